"""Ctrl-C during a large call: SIGINT sent to the host process a second
into a pulsesum call that would run for seconds more ends the call within
a few seconds of the signal, assigns no result, and the host goes on to
its next command. Python (KeyboardInterrupt) and Octave's native and MEX
modules (Octave reading its commands from a pipe, as at its prompt), on one
thread and on four.

The call is sized to take at least ten seconds on its threads here: 4e6
spikes over a window of 1e6 samples, with waveforms 4e4 samples long per
thread, each spike's waveform cut at the window's end."""

import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time

import pytest

SIGNAL_AFTER = 1.0  # seconds after the call starts
STOPPED_WITHIN = 3.0  # seconds after the signal

PYTHON_CHILD = r"""
import sys, time
import numpy as np
import spikefold
threads = int(sys.argv[1])
rng = np.random.default_rng()
spikes = np.sort(rng.random(4_000_000)) * 1e6
currents = rng.random(40_000 * threads)
y = None
print("started", flush=True)
start = time.monotonic()
try:
    y = spikefold.pulsesum(spikes, currents, [0, 1e6])
    print("finished", time.monotonic() - start, flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic() - start, flush=True)
print("assigned" if y is not None else "unassigned", flush=True)
print("next", spikefold.slidedot([1.0, 2, 3], [1, 10]).tolist(), flush=True)
"""

OCTAVE_COMMANDS = """addpath('{folder}');
spikes = sort(rand(4e6, 1)) * 1e6; currents = rand(40000 * {threads}, 1);
printf('started\\n'); fflush(stdout); start = tic; y = pulsesum(spikes, currents, [0 1e6]); printf('finished %g\\n', toc(start)); fflush(stdout);
printf('%s\\n', ifelse_text(exist('y', 'var'))); fflush(stdout);
printf('next %s\\n', mat2str(slidedot([1 2 3], [1 10]))); fflush(stdout);
"""


def interrupt(command, env, stdin_text=None):
    """Starts the host, waits for its "started", sends SIGINT a second later;
    the lines it wrote after that, the seconds from the signal to its exit,
    and what it wrote to stderr."""
    with tempfile.TemporaryFile(mode="w+") as errors:
        child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=errors, env=env, text=True)
        try:
            if stdin_text is not None:
                child.stdin.write(stdin_text)
            child.stdin.close()
            first = child.stdout.readline()
            errors.seek(0)
            assert first.strip() == "started", first + errors.read()
            time.sleep(SIGNAL_AFTER)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            out = child.stdout.read()
            child.wait(timeout=120)
            seconds = time.monotonic() - sent
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        errors.seek(0)
        return out.splitlines(), seconds, errors.read()


@pytest.mark.parametrize("threads", [1, 4])
def test_python_call_stops_at_ctrl_c(threads):
    env = dict(os.environ, SPIKEFOLD_NUM_THREADS=str(threads))
    lines, seconds, err = interrupt([sys.executable, "-c", PYTHON_CHILD, str(threads)], env)
    assert lines[0].startswith("interrupted"), (lines, err)
    assert float(lines[0].split()[1]) < SIGNAL_AFTER + STOPPED_WITHIN, lines
    assert lines[1:] == ["unassigned", "next [21.0, 32.0, 3.0]"], (lines, err)
    assert seconds < STOPPED_WITHIN, (seconds, lines)


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("kind", ["oct", "mex"])
def test_octave_call_stops_at_ctrl_c(kind, threads):
    cli, oct_dir = os.environ.get("SPIKEFOLD_OCTAVE_CLI"), os.environ.get("SPIKEFOLD_OCT_DIR")
    if not cli or not oct_dir:
        pytest.skip("Octave's modules are not given (SPIKEFOLD_OCTAVE_CLI, SPIKEFOLD_OCT_DIR)")
    folder = pathlib.Path(oct_dir).parent / kind
    env = dict(os.environ, SPIKEFOLD_NUM_THREADS=str(threads))
    commands = OCTAVE_COMMANDS.format(folder=str(folder).replace("'", "''"), threads=threads)
    commands = commands.replace(
        "ifelse_text(exist('y', 'var'))",
        "strrep(strrep(num2str(exist('y', 'var')), '1', 'assigned'), '0', 'unassigned')")
    lines, seconds, err = interrupt(
        [cli, "--quiet", "--norc", "--no-history", "--no-window-system"], env, commands)
    assert not any(line.startswith("finished") for line in lines), (lines, err)
    assert lines == ["unassigned", "next [21 32 3]"], (lines, err)
    assert seconds < STOPPED_WITHIN, (seconds, lines)
