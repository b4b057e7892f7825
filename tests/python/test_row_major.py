"""densify reads a C-ordered x (and views of one with adjacent channels) in
place, row by row, and gives its result C-ordered: the bits of the call on
the same numbers in Fortran order and of the formula written as a loop, on
one thread and many; every other layout is copied and gives a
Fortran-ordered result, as before."""

import numpy as np
import pytest

import spikefold
from conftest import assert_bits

pytestmark = pytest.mark.filterwarnings("ignore::spikefold.SpikefoldWarning")


def plain_densify(x, nbns):
    """The formula of densify's Notes, one element at a time in Python
    floats (each operation rounded on its own), for a 2-D x."""
    x = np.asarray(x, dtype=np.float64)
    M, N = x.shape
    nb = int(np.fix(nbns))
    dt = 1.0 / nbns
    h = nb // 2
    k = nb - h
    y = np.zeros((nb * M, N))
    for j in range(N):
        col = [float(v) for v in x[:, j]]
        for q in range(1, k + 1):
            y[q - 1, j] = col[0] * (float(q + h) * dt)
        for m in range(1, M):
            for q in range(1, nb + 1):
                r = k + (m - 1) * nb + q - 1
                if N == 1:
                    y[r, j] = (float(q) * col[m] + float(nb - q) * col[m - 1]) * dt
                else:
                    y[r, j] = (float(q) * dt) * col[m] + (float(nb - q) * dt) * col[m - 1]
        for i in range(h):
            y[nb * M - h + i, j] = col[M - 1] * (float(nb - 1 - i) * dt)
    return y


def views_read_in_place(rng):
    """Arrays densify reads row by row, by name."""
    a = rng.standard_normal((31, 9))
    wide = rng.standard_normal((62, 14))
    ro = np.ascontiguousarray(rng.standard_normal((12, 5)))
    ro.flags.writeable = False
    return {
        "C-ordered": a,
        "every other row": wide[::2],
        "some channels": wide[:, 3:11],
        "rows apart and some channels": wide[1::3, 2:13],
        "one channel of many, strided": wide[:, 4:5],
        "two rows": rng.standard_normal((2, 7)),
        "read-only": ro,
        "with NaN, inf and -0": np.array([[1.0, -0.0, np.nan], [np.inf, 2.5, -1e-310],
                                          [-np.inf, 0.0, 3.0]]),
    }


@pytest.mark.parametrize("nbns", [1, 2, 3, 4, 7, 8, 16, 17, 2.5])
def test_views_read_in_place_give_the_fortran_calls_bits_c_ordered(nbns):
    rng = np.random.default_rng()
    for name, x in views_read_in_place(rng).items():
        got = spikefold.densify(x, nbns)
        want = spikefold.densify(np.asfortranarray(x), nbns)
        assert_bits(got, want), name
        assert_bits(got, plain_densify(x, nbns)), name
        assert got.flags.c_contiguous and got.flags.owndata, name
        assert not np.shares_memory(got, x), name


def test_the_fortran_ordered_call_still_gives_a_fortran_ordered_result():
    x = np.asfortranarray(np.random.default_rng().standard_normal((20, 6)))
    y = spikefold.densify(x, 3)
    assert y.flags.f_contiguous and not y.flags.c_contiguous
    assert_bits(y, plain_densify(x, 3))


# Layouts that are copied: the result is Fortran-ordered, its bits the same.
COPIED = {
    "one row, C-ordered (also Fortran-contiguous)": lambda a: np.ascontiguousarray(a[:1]),
    "one column, C-ordered (also Fortran-contiguous)": lambda a: np.ascontiguousarray(a[:, :1]),
    "negative row stride": lambda a: a[::-1][::-1].copy()[::-1],
    "channels not adjacent": lambda a: np.ascontiguousarray(a)[:, ::2],
    "big-endian": lambda a: a.astype(">f8"),
    "float32": lambda a: a.astype(np.float32),
    "int32": lambda a: (a * 100).astype(np.int32),
}


@pytest.mark.parametrize("name", sorted(COPIED))
def test_other_layouts_are_copied_and_give_a_fortran_ordered_result(name):
    a = np.random.default_rng().standard_normal((17, 6))
    x = COPIED[name](a)
    got = spikefold.densify(x, 5)
    assert_bits(got, spikefold.densify(np.asfortranarray(x, dtype=np.float64), 5))
    assert got.flags.f_contiguous


def test_positions_are_the_same_for_a_c_ordered_x():
    x = np.random.default_rng().standard_normal((9, 4))
    y, t = spikefold.densify(x, 6, positions=True)
    yf, tf = spikefold.densify(np.asfortranarray(x), 6, positions=True)
    assert_bits(y, yf)
    assert_bits(t, tf)
    assert y.flags.c_contiguous and t.ndim == 1


def test_a_fortran_ordered_channels_by_time_array_along_axis_minus_1():
    # x.T is C-ordered (time, channels): read in place; the result moved
    # back is Fortran-ordered (channels, time), as x is.
    x = np.asfortranarray(np.random.default_rng().standard_normal((5, 40)))
    got = spikefold.densify(x, 4, axis=-1)
    assert_bits(got, spikefold.densify(np.asfortranarray(x.T), 4).T)
    assert got.flags.f_contiguous and got.shape == (5, 160)


def test_no_factor_gives_c_ordered_zeros():
    x = np.random.default_rng().standard_normal((6, 3))
    y = spikefold.densify(x, 0.5)
    assert y.shape == (0, 3) and y.flags.c_contiguous


@pytest.mark.parametrize("threads", [1, 2, 3, 7, 16])
def test_large_c_ordered_calls_give_the_same_bits_on_every_thread_count(threads):
    rng = np.random.default_rng()
    cases = [(rng.standard_normal((70000, 32)), 4), (rng.standard_normal((3, 400000)), 2),
             (rng.standard_normal((140000, 12))[:, 1:11], 5)]
    for x, nb in cases:
        want = spikefold.densify(np.asfortranarray(x), nb)
        with spikefold.num_threads(threads):
            got = spikefold.densify(x, nb)
        assert_bits(got, want)
        assert got.flags.c_contiguous
