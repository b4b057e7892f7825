"""slidedot's modes and axes against a plain loop over the defining sum, bit
for bit, and the docstring's chunking recipe run as written against the
one call."""

import re
import textwrap

import numpy as np
import pytest

import spikefold
from conftest import assert_bits

MODES = ("forward", "valid", "same", "full")


def lags_of(mode, n, m):
    first = {"forward": 0, "valid": 0, "same": -(m // 2), "full": -(m - 1)}[mode]
    count = {"forward": n, "valid": n - m + 1, "same": n, "full": n + m - 1}[mode]
    return first, max(count, 0)


def plain(x, h, mode):
    """From +0, l ascending, only the samples inside the signal."""
    n, m = len(x), len(h)
    first, count = lags_of(mode, n, m)
    y = np.zeros(count)
    for i in range(count):
        k = first + i
        s = 0.0
        for l in range(m):
            if 0 <= k + l < n:
                s = s + float(h[l]) * float(x[k + l])
        y[i] = s
    return y


CASES = [
    ("full", [1, 2, 3, 4, 5], [1, 10, 100], "full", [100, 210, 321, 432, 543, 54, 5]),
    ("same, odd kernel", [1, 2, 3, 4, 5], [1, 10, 100], "same", [210, 321, 432, 543, 54]),
    ("same, even kernel", [1, 2, 3, 4, 5], [1, 10, 100, 1000], "same",
     [2100, 3210, 4321, 5432, 543]),
    ("valid", [1, 2, 3, 4, 5], [1, 10, 100], "valid", [321, 432, 543]),
    ("valid, kernel longer: empty", [1, 2], [1, 10, 100], "valid", []),
    ("same, kernel longer: n elements", [1, 2], [1, 10, 100], "same", [210, 21]),
    ("cut short at the start", [1, 2, 3], [np.inf, 1], "full", [1, np.inf, np.inf, np.inf]),
    ("empty kernel, valid: n + 1 zeros", [1, 2, 3], [], "valid", [0, 0, 0, 0]),
    ("-0 products summed from +0", [-0.0, 1], [1, 1], "full", [0, 1, 1]),
]


@pytest.mark.parametrize("what, x, h, mode, want", CASES, ids=[c[0] for c in CASES])
def test_hand_worked_values(what, x, h, mode, want):
    assert_bits(spikefold.slidedot(x, h, mode), np.array(want, dtype=float))
    assert_bits(spikefold.slidedot(x, h, mode=mode), np.array(want, dtype=float))


def test_every_mode_matches_the_plain_loop():
    rng = np.random.default_rng()
    for n in (0, 1, 2, 5, 17, 64, 129, 300):
        for m in sorted({0, 1, 2, 3, 8, 33, n, n + 1, n + 7}):
            x = rng.standard_normal(n)
            h = rng.standard_normal(m)
            if n > 3:
                x[1] = np.nan
                x[-1] = -0.0
            if m > 2:
                h[-1] = np.inf
            for mode in MODES:
                assert_bits(spikefold.slidedot(x, h, mode), plain(x, h, mode))


def test_np_correlate_agrees_in_value_where_n_is_at_least_m():
    # NumPy sums in its own order: the values agree within rounding only.
    rng = np.random.default_rng()
    x = rng.standard_normal(200)
    h = rng.standard_normal(9)
    for mode in ("valid", "same", "full"):
        np.testing.assert_allclose(spikefold.slidedot(x, h, mode), np.correlate(x, h, mode),
                                   rtol=1e-12, atol=1e-12)


def test_every_slice_along_an_axis_is_its_own_call():
    rng = np.random.default_rng()
    X = rng.standard_normal((5, 120, 3))
    h = rng.standard_normal(11)
    for mode in MODES:
        for axis in (0, 1, 2, -1):
            y = spikefold.slidedot(X, h, mode, axis=axis)
            want = np.apply_along_axis(lambda v: plain(v, h, mode), axis, X)
            assert y.shape == want.shape
            assert_bits(y, want)
    # A C-ordered 2-D array along its last axis, and its Fortran-ordered copy.
    Z = rng.standard_normal((4, 300))
    for array in (Z, np.asfortranarray(Z)):
        assert_bits(spikefold.slidedot(array, h, "same", axis=-1),
                    np.stack([plain(row, h, "same") for row in Z]))


def test_a_bad_mode_or_axis_is_refused():
    with pytest.raises(spikefold.SpikefoldValueError) as raised:
        spikefold.slidedot([1, 2, 3], [1, 1], "middle")
    assert raised.value.identifier == "slidedot:badShape"
    assert str(raised.value.message) == ("mode must be 'forward', 'valid', 'same' or 'full', "
                                         "not 'middle'")
    with pytest.raises(spikefold.SpikefoldValueError) as raised:
        spikefold.slidedot([1, 2, 3], [1, 1], 3)
    assert raised.value.message.endswith("(a str)")
    with pytest.raises(np.exceptions.AxisError if hasattr(np, "exceptions") else np.AxisError):
        spikefold.slidedot(np.zeros((2, 3)), [1], axis=2)


def chunked_from_the_docstring():
    """The recipe as the docstring gives it."""
    doc = spikefold.slidedot.__doc__
    found = re.search(r"\n( +def chunked\(.*?\n +return np\.concatenate\(parts\)\n)", doc, re.S)
    assert found is not None
    namespace = {"np": np, "spikefold": spikefold}
    exec(textwrap.dedent(found.group(1)), namespace)
    return namespace["chunked"]


def test_the_chunking_recipe_gives_the_one_call_bits():
    chunked = chunked_from_the_docstring()
    rng = np.random.default_rng()
    x = rng.standard_normal(2000)
    for m in (1, 2, 7, 64, 257):
        h = rng.standard_normal(m)
        for mode in MODES:
            for step in (7, 100, 999, 3000):
                assert_bits(chunked(x, h, mode, step), spikefold.slidedot(x, h, mode))
