"""pulsesum's weights in Python: hand-worked sums, the bits of the call
without weights for weights of ones, one weight per spike against equal
columns, the refusals, the docstring's formula evaluated as written, and the
bits of Octave's native build."""

import re
import warnings

import numpy as np
import pytest

import spikefold
from conftest import assert_bits, bits

NAN, INF = np.nan, np.inf
RAMP = [1, 2, 3, 4]

# (what, spinds, h_currents, twin, weights, want). NaN weights belong to
# spikes that add nothing (skipped, stopping, lost, -inf): never read.
CASES = [
    ("one weight per spike, skipped and stopping ones unread", [2, 7.9, 8, 12.5, 14, 15], RAMP,
     [10, 14], [NAN, 0.5, 2, -1, 10, NAN], [8, 8, -1, -2, 7]),
    ("a weight per spike and column, a lost spike unread", [1, 4, 6, 9, 2],
     [[1, 10], [2, 20], [3, 30]], [3, 8], [[2, 0.5], [3, 0], [-1, 1], [NAN, NAN], [NAN, NAN]],
     [[6, 15], [3, 0], [6, 0], [8, 10], [-2, 20], [-3, 30]]),
    ("one weight for both columns", [4, 5], [[1, 10], [2, 20]], [3, 7], [3, -2],
     [[0, 0], [3, 30], [4, 40], [-4, -40], [0, 0]]),
    ("-inf time and NaN stop: their weights and later ones unread", [11, -INF, 12, NAN, 13], RAMP,
     [10, 14], [1, NAN, 2, NAN, NAN], [0, 1, 4, 7, 10]),
    ("NaN and inf weights propagate", [11, 12], [1, 0, -1, 2], [10, 14], [INF, NAN],
     [0, INF, NAN, NAN, NAN]),
    ("products rounded before the add", [11, 11], [3], [11, 11], [0.1, -0.1], [0]),
    ("-0 weights sum to +0", [11, 12], [1, 1], [10, 14], [-0.0, -0.0], [0, 0, 0, 0, 0]),
    ("single and integer weights as their doubles", np.array([11, 12], dtype=np.int32),
     np.array(RAMP, dtype=np.float32), [10, 14], np.array([0.5, -3], dtype=np.float32),
     [0, 0.5, -2, -4.5, -7]),
    ("no spikes", [], RAMP, [10, 14], [], [0, 0, 0, 0, 0]),
]


@pytest.mark.parametrize("what,spinds,h,twin,weights,want", CASES, ids=[c[0] for c in CASES])
def test_weighted_sums_match_hand_worked_values(what, spinds, h, twin, weights, want):
    assert_bits(spikefold.pulsesum(spinds, h, twin, weights), np.array(want, dtype=float))
    assert_bits(spikefold.pulsesum(spinds, h, twin, weights=weights), np.array(want, dtype=float))


def random_train(rng, count=300, stop=True):
    spikes = np.sort(rng.integers(-50, 400, size=count)).astype(float) + 0.5
    if stop:
        spikes = np.concatenate([spikes[:200], [1000.0], spikes[200:]])  # the rest are lost
    return spikes


def test_without_weights_nothing_changes_and_ones_give_the_same_bits():
    rng = np.random.default_rng(25)
    h = rng.standard_normal((40, 3))
    spikes = random_train(rng)
    n = len(spikes)
    with warnings.catch_warnings(record=True) as plain_warnings:
        warnings.simplefilter("always")
        plain = spikefold.pulsesum(spikes, h, [0, 299])
    for weights in (None, np.ones(n), np.ones((n, 1)), np.ones((n, 3))):
        with warnings.catch_warnings(record=True) as got_warnings:
            warnings.simplefilter("always")
            got = spikefold.pulsesum(spikes, h, [0, 299], weights)
        assert bits(got) == bits(plain)
        # The stop and its count do not depend on the weights (the advice
        # does: with weights it reorders them too).
        def stops(caught):
            return [(w.message.index, w.message.value, w.message.limit, w.message.left_out)
                    for w in caught]
        assert stops(got_warnings) == stops(plain_warnings)
        assert len(got_warnings) == 1
    w = rng.standard_normal(n)
    assert bits(spikefold.pulsesum(spikes, h, [0, 299], w)) == bits(
        spikefold.pulsesum(spikes, h, [0, 299], np.repeat(w[:, None], 3, axis=1)))


def test_docstring_formula_evaluated_as_written_gives_the_bits():
    lines = re.findall(r"^\s*(y\[t-t0\] = .*)$", spikefold.pulsesum.__doc__, re.MULTILINE)
    assert len(lines) == 2, lines
    plain_line, weighted_line = (compile(line, "docstring", "exec") for line in lines)
    rng = np.random.default_rng(7)
    for length, k, columns in ((1, 1, 1), (3, 4, 1), (3, 4, 4), (40, 2, 2), (40, 2, 1)):
        t0, t1 = -20, 150
        spinds = np.sort(np.concatenate([np.fix(rng.random(50) * 220) - 60,
                                         rng.random(30) * 200 - 40]))
        h_currents = rng.standard_normal((length, k))
        weights = rng.standard_normal((len(spinds), columns))
        if columns == 1 and k == 4:
            weights = weights[:, 0]  # a 1-D array: weights[i] is a number
        for formula, given in ((plain_line, None), (weighted_line, weights)):
            y = np.zeros((t1 - t0 + 1, k))
            # Ascending times: those taken lie from t0 - L + 1 up to t1 + 1.
            for i in np.flatnonzero((spinds >= t0 - length + 1) & (spinds < t1 + 1)):
                p = int(np.fix(spinds[i]))
                for t in range(max(p, t0), min(p + length - 1, t1) + 1):
                    exec(formula, {"y": y, "h_currents": h_currents, "weights": given,
                                   "i": i, "t": t, "t0": t0, "p": p})
            got = spikefold.pulsesum(spinds, h_currents, [t0, t1], given)
            assert bits(got) == bits(y), (length, k, columns, given is None)


def test_the_docstrings_merged_trains_give_one_call_for_many():
    rng = np.random.default_rng(3)
    h = rng.standard_normal((30, 1))
    s1, s2 = np.sort(rng.integers(0, 500, 100)) + 0.0, np.sort(rng.integers(0, 500, 80)) + 0.0
    w1, w2 = rng.standard_normal(100), rng.standard_normal(80)
    twin = [0, 520]
    code = re.search(r"::\n\n(\s+s = np\.concatenate.*?)\n\n", spikefold.pulsesum.__doc__,
                     re.DOTALL).group(1)
    scope = {"np": np, "spikefold": spikefold, "s1": s1, "s2": s2, "w1": w1, "w2": w2, "h": h,
             "twin": twin}
    exec("\n".join(line.strip() for line in code.splitlines()), scope)
    # The same sums as one train after the other, up to rounding in another
    # order: both trains' every spike is taken.
    apart = spikefold.pulsesum(s1, h, twin, w1) + spikefold.pulsesum(s2, h, twin, w2)
    np.testing.assert_allclose(scope["y"], apart, rtol=0, atol=1e-12)
    s = np.concatenate([s1, s2])
    i = np.argsort(s, kind="stable")
    assert bits(scope["y"]) == bits(spikefold.pulsesum(s[i], h, twin, np.concatenate([w1, w2])[i]))


COUNT = ("needs 3 input args:  pulsesum(spinds, h_currents, twin), or 4:  "
         "pulsesum(spinds, h_currents, twin, weights)")
NOT_REAL = ("weights must be an array of real numbers (floats or integers; not complex, bool, "
            "masked, sparse, strings or objects)")

REFUSALS = [
    ("five arguments", ([1], [1], [0, 1], [1], [1]), "pulsesum:nargin", TypeError, COUNT),
    ("complex weights", ([1], [1], [0, 1], [1j]), "pulsesum:weightsNotRealDouble", TypeError,
     NOT_REAL),
    ("strings", ([1], [1], [0, 1], ["a"]), "pulsesum:weightsNotRealDouble", TypeError, NOT_REAL),
    ("too few", ([1, 2, 3], [[1, 2]], [0, 1], [1, 2]), "pulsesum:weightsSize", ValueError,
     "weights has shape (2,); it must be (3,) or (3, 1) (one weight per spike) or (3, 2) (one "
     "per spike and waveform)"),
    ("neither 1 nor K columns", ([1, 2], [[1, 2]], [0, 1], np.ones((2, 3))),
     "pulsesum:weightsSize", ValueError,
     "weights has shape (2, 3); it must be (2,) or (2, 1) (one weight per spike) or (2, 2) (one "
     "per spike and waveform)"),
    ("a row of weights", ([1, 2], [1], [0, 1], [[1, 2]]), "pulsesum:weightsSize", ValueError,
     "weights has shape (1, 2); with one waveform it must be (2,) or (2, K) (one weight per spike "
     "for each of K output columns)"),
]


@pytest.mark.parametrize("what,args,identifier,kind,message", REFUSALS,
                         ids=[r[0] for r in REFUSALS])
def test_weights_of_another_size_or_kind_are_refused(what, args, identifier, kind, message):
    with pytest.raises(spikefold.SpikefoldError) as caught:
        spikefold.pulsesum(*args)
    assert isinstance(caught.value, kind)
    assert caught.value.identifier == identifier
    if message is not None:
        assert str(caught.value) == message


def test_weighted_calls_give_octaves_bits(octave):
    rng = np.random.default_rng(1925)
    calls = []
    for k in (1, 3, 8):
        for length in (1, 16, 100):
            for columns in sorted({1, k}):
                spikes = np.sort(rng.uniform(-20, 220, size=int(rng.integers(1, 60))))
                h = rng.standard_normal((length, k))
                weights = rng.standard_normal((len(spikes), columns))
                twin = np.array([[rng.integers(-30, 50), rng.integers(50, 250)]], dtype=float)
                calls.append([spikes.reshape(-1, 1), h, twin, weights])
    unsorted = rng.uniform(0, 100, size=(40, 1))
    calls.append([unsorted, rng.standard_normal((7, 3)), np.array([[10.0, 90.0]]),
                  rng.standard_normal((40, 3))])
    native = octave.run("pulsesum", calls)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", spikefold.SpikefoldWarning)
        for number, (args, want) in enumerate(zip(calls, native)):
            assert bits(spikefold.pulsesum(*args)) == bits(want), f"call {number}"
