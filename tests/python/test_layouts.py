"""Every layout of the same numbers gives the same bits: 1-D, 2-D in C and
Fortran order, strided views, read-only, other byte orders, misaligned,
integer and float32 inputs (converted exactly), lists, empty arrays."""

import numpy as np
import pytest

import spikefold
from conftest import assert_bits

# Which random stream these tests draw from, the same every run.
STREAM = 19


def layouts(a):
    """The same values as a in many layouts, by name."""
    out = {
        "fortran": np.asfortranarray(a),
        "c-order": np.ascontiguousarray(a),
        "list": a.tolist(),
        "big-endian": a.astype(">f8"),
    }
    read_only = np.asfortranarray(a).copy(order="F")
    read_only.flags.writeable = False
    out["read-only"] = read_only
    wide = np.zeros((a.shape[0] * 2,) + a.shape[1:], order="F")
    wide[::2] = a
    out["strided rows"] = wide[::2]
    reversed_ = np.asfortranarray(a[::-1])[::-1]
    out["negative strides"] = reversed_
    raw = np.zeros(a.size * 8 + 1, dtype=np.uint8)
    misaligned = raw[1:].view(np.float64).reshape(a.shape, order="F")
    misaligned[...] = a
    out["misaligned"] = misaligned
    return out


def shapes_of(rng):
    return {"column 1-D": rng.standard_normal(37), "matrix": rng.standard_normal((23, 5)),
            "row matrix": rng.standard_normal((1, 9))}


CALLS = {
    "densify": lambda x: spikefold.densify(x, 7),
    "pulsesum h_currents": lambda h: spikefold.pulsesum([-3, 0, 2, 2, 9.5], h, [-5, 30]),
    "slidedot signal": lambda x: spikefold.slidedot(x, [0.5, -1.25, 3.0]),
    "slidedot kernel": lambda h: spikefold.slidedot(np.arange(60.0) * 0.1, h),
}


@pytest.mark.filterwarnings("ignore::spikefold.SpikefoldWarning")
@pytest.mark.parametrize("call", sorted(CALLS))
def test_every_layout_gives_the_same_bits(call):
    rng = np.random.default_rng(STREAM)
    for shape_name, a in shapes_of(rng).items():
        want = CALLS[call](np.asfortranarray(a))
        for name, arranged in layouts(a).items():
            got = CALLS[call](arranged)
            assert_bits(got, want), (shape_name, name)


def test_outputs_are_new_fortran_ordered_float64():
    rng = np.random.default_rng(STREAM)
    x = np.asfortranarray(rng.standard_normal((4, 3)))
    y = spikefold.densify(x, 3)
    assert y.dtype == np.float64 and y.flags.f_contiguous and y.flags.owndata
    assert y.flags.writeable and not np.shares_memory(y, x)
    # A C-ordered x gives a C-ordered result (tests/python/test_row_major.py).
    y = spikefold.densify(np.ascontiguousarray(x), 3)
    assert y.flags.c_contiguous and y.flags.owndata and not np.shares_memory(y, x)
    v = spikefold.slidedot(rng.standard_normal(10), [1.0, 2.0])
    assert v.ndim == 1 and v.flags.c_contiguous and v.flags.writeable


EXACT_CONVERSIONS = [
    ("int32", np.array([3, -7, 11], dtype=np.int32)),
    ("int64", np.array([2**53, -5, 0], dtype=np.int64)),
    ("uint8", np.array([0, 255, 7], dtype=np.uint8)),
    ("float32", np.array([0.1, -3.5, 1e30], dtype=np.float32)),
    ("float16", np.array([0.1, 2.5, -1], dtype=np.float16)),
]


@pytest.mark.filterwarnings("ignore::spikefold.StoppedEarlyWarning")
@pytest.mark.parametrize("name,a", EXACT_CONVERSIONS, ids=[c[0] for c in EXACT_CONVERSIONS])
def test_other_number_types_are_converted_exactly(name, a):
    as_double = a.astype(np.float64)
    assert_bits(spikefold.densify(a, 3), spikefold.densify(as_double, 3))
    assert_bits(spikefold.slidedot(a, a[:2]), spikefold.slidedot(as_double, as_double[:2]))
    assert_bits(spikefold.pulsesum(a, a, [0, 10]), spikefold.pulsesum(as_double, as_double, [0, 10]))


# Python numbers, which the binding reads itself, and integer arrays, which
# it converts itself where they are contiguous and column-major: the bits of
# the same values as a float64 array, converted by NumPy.
NUMBERS = [
    ("a float", 0.1, [0.1]),
    ("an int", -7, [-7.0]),
    ("an int beyond 2**53, to nearest even", 2**53 + 1, [2.0**53]),
    ("the largest int64", 2**63 - 1, [2.0**63]),
    ("an int beyond int64", 2**64 + 2**11, [2.0**64]),
    ("an int16 row", np.array([[-32768, 5, 32767]], dtype=np.int16), [-32768.0, 5.0, 32767.0]),
    ("a uint64 column", np.array([[2**64 - 1], [2**53 + 3]], dtype=np.uint64),
     [2.0**64, 2.0**53 + 4]),
    ("a C-ordered int32 matrix", np.array([[1, 2], [3, 4]], dtype=np.int32), [1.0, 3.0, 2.0, 4.0]),
]


@pytest.mark.parametrize("name,value,want", NUMBERS, ids=[n[0] for n in NUMBERS])
def test_python_numbers_and_integer_arrays_are_read_as_their_doubles(name, value, want):
    # slidedot of a one-element signal by the value as kernel gives
    # 1 * its first element; densify(v, 1) of the value as a row, itself.
    first = spikefold.slidedot([1.0], value)
    assert_bits(first, [want[0]])
    row = np.reshape(np.asarray(value), (1, -1), order="F")
    assert_bits(spikefold.densify(row, 1), [want])


# The ends of every type's range, and for the 64-bit integers 2**53 + 1
# and 2**53 + 3, with their doubles written by hand: beyond 2**53 they
# round to nearest, ties to even. densify(v, 1) of a 1 by n row gives v's
# doubles themselves (one row, weight (1 + 0) * (1/1)).
RANGE_ENDS = [
    ("int8", [-128, 127], [-128.0, 127.0]),
    ("uint8", [0, 255], [0.0, 255.0]),
    ("int16", [-32768, 32767], [-32768.0, 32767.0]),
    ("uint16", [0, 65535], [0.0, 65535.0]),
    ("int32", [-2**31, 2**31 - 1], [-2147483648.0, 2147483647.0]),
    ("uint32", [0, 2**32 - 1], [0.0, 4294967295.0]),
    ("int64", [-2**63, 2**63 - 1, 2**53 + 1, 2**53 + 3],
     [-9223372036854775808.0, 9223372036854775808.0, 9007199254740992.0, 9007199254740996.0]),
    ("uint64", [0, 2**64 - 1, 2**53 + 1, 2**53 + 3],
     [0.0, 18446744073709551616.0, 9007199254740992.0, 9007199254740996.0]),
    ("float32", [-np.finfo(np.float32).max, np.float32(2.0**-149)],
     [-(2 - 2.0**-23) * 2.0**127, 2.0**-149]),
]


@pytest.mark.parametrize("dtype,values,want", RANGE_ENDS, ids=[c[0] for c in RANGE_ENDS])
def test_the_ends_of_every_number_type_reach_the_result_exactly(dtype, values, want):
    v = np.array([values], dtype=dtype)
    assert v.tolist() == [values]  # made exactly in the type itself
    assert_bits(spikefold.densify(v, 1), [want])


EMPTY = [
    ("densify 0x0", lambda: spikefold.densify(np.zeros((0, 0)), 2), (0, 0)),
    ("densify 3x0", lambda: spikefold.densify(np.zeros((3, 0)), 2), (6, 0)),
    ("densify 1-D empty, factor 0", lambda: spikefold.densify([], 0), (0,)),
    ("pulsesum no spikes", lambda: spikefold.pulsesum([], [[1, 2], [3, 4]], [10, 14]), (5, 2)),
    ("pulsesum no waveform samples", lambda: spikefold.pulsesum([11], np.zeros((0, 3)), [10, 14]),
     (5, 3)),
    ("pulsesum reversed window", lambda: spikefold.pulsesum([5], [[1, 2, 3]], [5, 1]), (0, 3)),
    ("slidedot empty signal", lambda: spikefold.slidedot([], [1]), (0,)),
    ("slidedot empty kernel", lambda: spikefold.slidedot([1, 2, 3], []), (3,)),
    ("slidedot 0x4 signal", lambda: spikefold.slidedot(np.zeros((0, 4)), [1, 2]), (0, 4)),
]


@pytest.mark.parametrize("name,call,shape", EMPTY, ids=[e[0] for e in EMPTY])
def test_empty_arrays(name, call, shape):
    got = call()
    assert got.shape == shape
    assert_bits(got, np.zeros(shape))


def test_arrays_of_more_dimensions_are_matrices_of_their_first_by_the_rest():
    rng = np.random.default_rng(STREAM)
    a = rng.standard_normal((5, 2, 3))
    assert_bits(spikefold.densify(a, 4), spikefold.densify(a.reshape(5, 6, order="F"), 4))
    assert_bits(spikefold.densify(np.ascontiguousarray(a), 4),
                spikefold.densify(a.reshape(5, 6, order="F"), 4))


def test_a_column_major_float64_input_is_read_in_place_and_others_copied(monkeypatch):
    from spikefold import _api

    copied = []
    original = _api._column_major
    monkeypatch.setattr(_api, "_column_major", lambda a: copied.append(a.shape) or original(a))
    x = np.asfortranarray(np.ones((6, 4)))
    spikefold.densify(x, 2.0)
    spikefold.densify(np.ones(6), 2.0)
    spikefold.slidedot(np.ones((1, 8)), np.ones(3))
    assert copied == []
    # densify reads a C-ordered x row by row, in place too.
    spikefold.densify(np.ascontiguousarray(x), 2.0)
    assert copied == []
    spikefold.pulsesum([1.0], np.ascontiguousarray(x), [0, 3])
    spikefold.densify(np.ones(12)[::2], 2.0)
    assert copied == [(6, 4), (6,)]
