"""The thread count: spikefold.get_num_threads, set_num_threads and
num_threads over SPIKEFOLD_NUM_THREADS; bad counts refused; the same bits
at every count; calls in processes forked after a call in the parent; and
the count Octave's spikefold_threads reads agreeing with the compiled
code's."""

import multiprocessing
import os
import shutil
import sys
import subprocess

import numpy as np
import pytest

import spikefold
from conftest import assert_bits, bits

NAME = "SPIKEFOLD_NUM_THREADS"


@pytest.fixture(autouse=True)
def setting_kept():
    before = os.environ.get(NAME)
    yield
    if before is None:
        os.environ.pop(NAME, None)
    else:
        os.environ[NAME] = before


def automatic():
    os.environ.pop(NAME, None)
    return spikefold.get_num_threads()


# (what set_num_threads is given, the count read back (None: automatic),
#  the variable after it (None: unset))
SETS = [
    ("three", 3, 3, "3"),
    ("one", 1, 1, "1"),
    ("numpy integer", np.int16(5), 5, "5"),
    ("above the most", 300, 256, "300"),
    ("auto", "auto", None, None),
    ("seven", 7, 7, "7"),
    ("zero", 0, None, None),
    ("AUTO", "AUTO", None, None),
    ("None", None, None, None),
]


@pytest.mark.parametrize("name,given,count,setting", SETS, ids=[s[0] for s in SETS])
def test_set_and_read_back(name, given, count, setting):
    auto = automatic()
    os.environ[NAME] = "2"
    spikefold.set_num_threads(given)
    assert spikefold.get_num_threads() == (auto if count is None else count)
    assert os.environ.get(NAME) == setting


# The variable as typed by hand, read as the modules read it.
TYPED = [("6", 6), (" 6 ", 6), ("08", 8), ("", None), ("0", None), ("-3", None),
         ("2.5", None), ("4 threads", None), ("many", None)]


@pytest.mark.parametrize("text,count", TYPED, ids=[repr(t[0]) for t in TYPED])
def test_setting_typed_by_hand(text, count):
    auto = automatic()
    os.environ[NAME] = text
    assert spikefold.get_num_threads() == (auto if count is None else count)


BAD = [("negative", -1), ("float", 2.0), ("fraction", 2.5), ("nan", float("nan")),
       ("bool", True), ("word", "four"), ("empty text", ""), ("list", [2]),
       ("array", np.array([2]))]


@pytest.mark.parametrize("name,given", BAD, ids=[b[0] for b in BAD])
def test_bad_counts_are_refused(name, given):
    spikefold.set_num_threads(3)
    with pytest.raises(spikefold.SpikefoldValueError) as raised:
        spikefold.set_num_threads(given)
    assert raised.value.identifier == "spikefold:badThreadCount"
    with pytest.raises(spikefold.SpikefoldValueError):
        with spikefold.num_threads(given):
            pass
    assert spikefold.get_num_threads() == 3


def test_num_threads_gives_the_setting_back():
    os.environ[NAME] = " 5 "
    with spikefold.num_threads(2):
        assert spikefold.get_num_threads() == 2
    assert os.environ[NAME] == " 5 "
    os.environ.pop(NAME)
    with pytest.raises(KeyError):
        with spikefold.num_threads(1):
            assert os.environ[NAME] == "1"
            raise KeyError("inside")
    assert NAME not in os.environ


def large_calls():
    """Calls above the size from which work is cut into pieces."""
    rng = np.random.default_rng(7)
    spikes = np.sort(rng.random(4000)) * 5000
    currents = rng.random((1000, 2)) - 0.5
    weights = rng.random((4000, 2))
    signal = rng.random(20000) - 0.5
    kernel = rng.random(300) - 0.5
    x = rng.random((20000, 3)) - 0.5
    return [
        ("pulsesum", lambda: spikefold.pulsesum(spikes, currents, [1, 6000])),
        ("weighted pulsesum", lambda: spikefold.pulsesum(spikes, currents, [1, 6000], weights)),
        ("slidedot", lambda: spikefold.slidedot(signal, kernel)),
        ("densify", lambda: spikefold.densify(x, 40)),
    ]


def test_every_count_gives_the_bits_of_one():
    for name, call in large_calls():
        with spikefold.num_threads(1):
            one = call()
        for count in (2, 3, 7):
            with spikefold.num_threads(count):
                assert_bits(call(), one)


def child_results(_):
    return [bits(call()) for _, call in large_calls()]


@pytest.mark.skipif("fork" not in multiprocessing.get_all_start_methods(),
                    reason="no fork on this system")
def test_calls_in_forked_children():
    spikefold.set_num_threads(4)
    parent = [bits(call()) for _, call in large_calls()]
    with multiprocessing.get_context("fork").Pool(2) as pool:
        children = pool.map(child_results, range(2))
    assert children == [parent, parent]


@pytest.mark.skipif(shutil.which("taskset") is None or (os.cpu_count() or 1) < 3,
                    reason="needs taskset and three CPUs")
def test_octave_reads_the_count_the_modules_use(octave):
    """spikefold_threads in Octave reads the count as the compiled code
    does: on CPUs 0 to 2, and with the setting."""
    env = dict(os.environ)
    env.pop(NAME, None)
    code = ("import spikefold; print(spikefold.get_num_threads(), spikefold._pulsesum.cpus_available())")
    for setting in (None, "5", " 6 ", "x"):
        if setting is not None:
            env[NAME] = setting
        python = subprocess.run(["taskset", "-c", "0-2", sys.executable, "-c", code], env=env,
                                capture_output=True, text=True, check=True).stdout.split()
        command = (f"addpath('{octave.oct_dir}'); printf('%d\\n', spikefold_threads())")
        got = subprocess.run(["taskset", "-c", "0-2", octave.cli, "--quiet", "--norc",
                              "--no-history", "--no-window-system", "--eval", command], env=env,
                             capture_output=True, text=True, check=True).stdout.split()
        assert got[-1] == python[0], (setting, got, python)
        assert int(python[1]) <= 3
