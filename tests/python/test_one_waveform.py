"""pulsesum(spinds, h, twin, W) with a single waveform h (L by 1) and K
weight columns: K columns with the bits of the call with h repeated K
times, and column j those of the call with W[:, j] alone; a reversed
window gives 0 by K."""

import warnings

import numpy as np
import pytest

import spikefold
from conftest import assert_bits

# name, K, L, window, spike order, the weight column with NaN and Inf (or None)
CASES = [
    ("K 1", 1, 20, (0, 500), "ascending", None),
    ("K 2", 2, 7, (-10, 300), "ascending", None),
    ("K 7, L 1", 7, 1, (0, 200), "ascending", None),
    ("K 33, long waveform", 33, 90, (5, 900), "ascending", None),
    ("K 7, NaN and Inf weights in column 4", 7, 15, (0, 400), "ascending", 3),
    ("K 2, NaN and Inf weights in column 1", 2, 15, (0, 400), "ascending", 0),
    ("K 7, descending spikes", 7, 12, (0, 300), "descending", None),
    ("K 33, duplicate spikes", 33, 9, (0, 300), "duplicates", None),
    ("K 7, unsorted with duplicates", 7, 12, (0, 300), "unsorted", 2),
    ("K 7, reversed window", 7, 12, (300, 10), "ascending", None),
    ("K 33, window of one sample", 33, 12, (50, 50), "ascending", None),
]


@pytest.mark.parametrize("name,K,L,twin,order,bad", CASES, ids=[c[0] for c in CASES])
def test_one_waveform_gives_the_bits_of_the_waveform_repeated(name, K, L, twin, order, bad):
    rng = np.random.default_rng()
    lo, span = min(twin), abs(twin[1] - twin[0]) + 2 * L + 10
    s = np.fix(rng.random(400) * span) + lo - L - 5
    s = np.concatenate([s, s[:40] + rng.random(40)])
    if order == "ascending":
        s = np.sort(s)
    elif order == "descending":
        s = np.sort(s)[::-1].copy()
    elif order == "duplicates":
        s = np.sort(np.concatenate([s, s[:100], np.full(5, s[6])]))
    else:
        s = np.concatenate([s, s[:100]])
    h = rng.standard_normal((L, 1))
    W = rng.standard_normal((s.size, K))
    if bad is not None:
        W[rng.choice(s.size, 9, replace=False), bad] = [np.nan, np.inf, -np.inf, np.nan, np.inf,
                                                         -np.inf, -0.0, 0.0, np.nan]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", spikefold.StoppedEarlyWarning)
        y = spikefold.pulsesum(s, h, twin, W)
        assert_bits(y, spikefold.pulsesum(s, np.tile(h, (1, K)), twin, W))
        for j in range(K):
            assert_bits(y[:, [j]], spikefold.pulsesum(s, h, twin, W[:, [j]]))
    if twin[1] < twin[0]:
        assert y.shape == (0, K)


# A 1-D waveform is the one waveform too: with K > 1 weight columns the
# result has K columns, those of the L by 1 waveform; with one weight
# column or 1-D weights, 1-D as before.
@pytest.mark.parametrize("weights_shape,want_shape", [((50, 3), (101, 3)), ((50, 1), (101,)),
                                                      ((50,), (101,))],
                         ids=["K 3", "one column", "1-D weights"])
def test_a_1d_waveform_is_the_one_waveform(weights_shape, want_shape):
    rng = np.random.default_rng()
    s = np.sort(rng.random(50) * 120 - 10)
    h = rng.standard_normal(12)
    w = rng.standard_normal(weights_shape)
    got = spikefold.pulsesum(s, h, [0, 100], w)
    assert got.shape == want_shape
    column = spikefold.pulsesum(s, h[:, None], [0, 100], w.reshape(50, -1))
    assert_bits(got.reshape(101, -1), column)
