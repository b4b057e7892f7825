"""The docstrings' recipes for a long recording in chunks, taken from the
text as help() shows it and run as written, give the one call's bits:
densify with one sample of overlap and the rows between each chunk's
samples kept, pulsesum by consecutive windows given the spikes that reach
each one (and given all spikes)."""

import textwrap
import warnings

import numpy as np
import pytest

import spikefold
from conftest import assert_bits


def recipe(function, first):
    """The literal block of function's docstring whose first line starts
    with first, up to the blank line that ends it."""
    lines = textwrap.dedent(function.__doc__).splitlines()
    starts = [i for i, line in enumerate(lines) if line.strip().startswith(first)]
    assert len(starts) == 1, (function.__name__, first, starts)
    block = []
    for line in lines[starts[0]:]:
        if not line.strip():
            break
        block.append(line)
    return textwrap.dedent("\n".join(block))


DENSIFY = recipe(spikefold.densify, "nb = int(np.fix(nbns)); h = nb // 2")

# name, shape of x (time first), samples per chunk, nbns, non-finite samples
DENSIFY_CASES = [
    ("one column, chunks of 7", (100,), 7, 4, False),
    ("one column, chunks of one sample", (12,), 1, 3, False),
    ("one column 2-D, chunks of two, nb 1", (9, 1), 2, 1, False),
    ("one column, one chunk longer", (5,), 8, 5, False),
    ("three columns, chunks of 13, nb 10", (200, 3), 13, 10, False),
    ("two columns, chunks of 2, nbns 2.5", (31, 2), 2, 2.5, False),
    ("eight columns, chunks of 50, nb 17", (333, 8), 50, 17, False),
    ("one sample", (1,), 3, 6, False),
    ("a row of signals", (1, 5), 1, 4, False),
    ("non-finite samples, chunks of 3", (40, 2), 3, 7, True),
    ("non-finite samples, one column, chunks of 4", (40,), 4, 6, True),
]


@pytest.mark.filterwarnings("ignore::spikefold.FractionalFactorWarning")
@pytest.mark.parametrize("name,shape,c,nbns,nasty", DENSIFY_CASES,
                         ids=[case[0] for case in DENSIFY_CASES])
def test_densify_in_chunks_as_written_gives_the_one_calls_bits(name, shape, c, nbns, nasty):
    rng = np.random.default_rng()
    x = rng.standard_normal(shape)
    if nasty:
        flat = x.reshape(-1)
        flat[rng.choice(flat.size, 6, replace=False)] = [np.nan, np.inf, -np.inf, -0.0,
                                                          5e-324, np.nan]
    want = spikefold.densify(x, nbns)
    names = {"np": np, "spikefold": spikefold, "x": x, "nbns": nbns, "c": c}
    exec(DENSIFY, names)
    assert_bits(names["y"], want)


PULSESUM = recipe(spikefold.pulsesum, "L = h.shape[0]; y = np.zeros((T1 - T0 + 1")
CHUNK_CALL = "spikefold.pulsesum(s[k], h, [t0, t1], w[k])"
WHOLE = PULSESUM.replace(CHUNK_CALL, "spikefold.pulsesum(s, h, [t0, t1], w)")

# name, window, samples per chunk, L, waveform columns, weight columns
PULSESUM_CASES = [
    ("chunks of 10, L 30", (-50, 400), 10, 30, 2, 1),
    ("chunks of one sample", (0, 60), 1, 7, 1, 1),
    ("chunks of 97, L 5, one weight each", (20, 1000), 97, 5, 3, 1),
    ("one chunk longer than the window", (5, 40), 100, 12, 1, 1),
    ("one waveform, seven weight columns", (0, 300), 23, 40, 1, 7),
    ("L 1, three columns, weights each", (-3, 200), 9, 1, 3, 3),
]


@pytest.mark.parametrize("form", ["spikes that reach the chunk", "all spikes"])
@pytest.mark.parametrize("name,window,c,L,K,W", PULSESUM_CASES,
                         ids=[case[0] for case in PULSESUM_CASES])
def test_pulsesum_in_chunks_as_written_gives_the_one_calls_bits(name, window, c, L, K, W, form):
    assert CHUNK_CALL in PULSESUM
    rng = np.random.default_rng()
    T0, T1 = window
    span = T1 - T0 + 2 * L + 20
    # Duplicates, whole times before, inside and past the window, non-whole
    # ones that are not negative (a negative one just below a later chunk's
    # t0 - L + 1 is the docstring's exception), NaN last.
    s = np.sort(np.concatenate([
        np.fix(rng.random(300) * span) + T0 - L - 10,
        rng.random(60) * span + max(T0 - L - 10, 0),
        np.full(4, T0 + 3.0), [np.nan]]))
    h = rng.standard_normal((L, K))
    w = rng.standard_normal((s.size, W))
    w[rng.choice(s.size, 3, replace=False), -1] = [np.nan, np.inf, -np.inf]
    want = spikefold.pulsesum(s, h, [T0, T1], w)
    names = {"np": np, "spikefold": spikefold, "s": s, "h": h, "w": w, "T0": T0, "T1": T1,
             "c": c}
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # ascending times: no chunk stops early
        # One-sample waveforms in a row, meant so.
        warnings.simplefilter("ignore", spikefold.HCurrentsRowWarning)
        exec(PULSESUM if form == "spikes that reach the chunk" else WHOLE, names)
    assert_bits(names["y"], want)
