"""With the thread left in another floating-point mode by another library of
the process (flush-to-zero, denormals-are-zero, another rounding), every
function gives the default mode's bits, warnings and errors, and the thread
has its mode back after each call; importing the package leaves the
interpreter's own arithmetic in the default mode. The conversions of every
kind of input (long doubles, float32, lists mixing NumPy integers and
floats, object arrays, integers) give the default mode's bits too, with the
x87 unit rounding as SSE does; the exception flags the thread had raised
are still raised after each call; and a garbage collection callback that
runs during a call sees the caller's mode, never the module's, and the mode
it sets changes no result."""

import ctypes
import fractions
import gc
import os
import warnings

import numpy as np
import pytest

import spikefold
from conftest import assert_bits

HELPER = os.environ.get("SPIKEFOLD_FLOAT_MODE_HELPER")
pytestmark = pytest.mark.skipif(not HELPER, reason="the floating-point mode helper is not built")


def _helper():
    lib = ctypes.CDLL(HELPER)
    lib.float_mode_get.restype = ctypes.c_uint64
    lib.float_mode_set.argtypes = [ctypes.c_uint64]
    lib.float_mode_default.restype = ctypes.c_uint64
    lib.float_mode_name.restype = ctypes.c_char_p
    lib.float_mode_bits.restype = ctypes.c_uint64
    lib.float_mode_set_with_x87.argtypes = [ctypes.c_uint64]
    lib.float_mode_x87_get.restype = ctypes.c_uint64
    lib.float_mode_flag.argtypes = [ctypes.c_char_p]
    return lib


def _modes():
    if not HELPER:
        return []
    lib = _helper()
    return [(lib.float_mode_name(i).decode(), lib.float_mode_bits(i))
            for i in range(lib.float_mode_count())]


TINY = 2.0 ** -1074
RNG = np.random.default_rng(0)
TRAIN = np.floor(1000 * RNG.random(400))
CASES = [
    ("densify subnormal column", spikefold.densify,
     (np.array([TINY, -TINY, 3 * TINY, 2.0 ** -1060]), 2), {}),
    ("densify subnormal columns factor 3", spikefold.densify,
     (TINY * np.floor(2 ** 20 * RNG.random((30, 3))), 3), {}),
    ("densify random columns factor 7 with positions", spikefold.densify,
     (RNG.standard_normal((50, 3)), 7), {"positions": True}),
    ("densify float32 subnormals", spikefold.densify,
     (np.array([2.0 ** -140, -2.0 ** -149, 2.0 ** -126], dtype=np.float32), 4), {}),
    ("densify int64 beyond 2^53", spikefold.densify,
     (np.array([2 ** 53 + 1, -(2 ** 62) - 1], dtype=np.int64), 1), {}),
    ("densify uint64 and a Python int beyond 2^53", spikefold.densify,
     (np.array([2 ** 64 - 1, 2 ** 53 + 3], dtype=np.uint64), 2 ** 53 + 1), {}),
    ("slidedot a Python int kernel beyond 2^53", spikefold.slidedot, ([1.0], 2 ** 53 + 1), {}),
    ("densify fractional factor, which warns", spikefold.densify,
     (RNG.standard_normal(20), 2.5), {}),
    ("pulsesum ascending subnormal waveforms", spikefold.pulsesum,
     (np.sort(TRAIN), TINY * np.floor(2 ** 30 * RNG.random((30, 2))), [0, 999]), {}),
    ("pulsesum sums into the subnormals", spikefold.pulsesum,
     (np.array([5.0, 5, 5, 6, 7]),
      np.array([2.0 ** -1021, -1.5 * 2.0 ** -1021, TINY, -(2.0 ** -1022), 3 * TINY]),
      [0, 20]), {}),
    ("pulsesum unsorted random waveforms", spikefold.pulsesum,
     (TRAIN, RNG.standard_normal((25, 3)), [100, 900]), {}),
    ("pulsesum a stop that leaves spikes out, which warns", spikefold.pulsesum,
     (np.array([1.0, 30, 2]), RNG.standard_normal(4), [0, 10]), {}),
    ("slidedot random kernel of 37", spikefold.slidedot,
     (RNG.standard_normal(5000), RNG.standard_normal(37)), {}),
    ("slidedot random kernel of 512", spikefold.slidedot,
     (RNG.standard_normal(2000), RNG.standard_normal(512)), {}),
    ("slidedot subnormal products", spikefold.slidedot,
     (2.0 ** -535 * RNG.standard_normal(600), 2.0 ** -535 * RNG.standard_normal(40)), {}),
    ("slidedot subnormal signal", spikefold.slidedot,
     (TINY * np.floor(2 ** 40 * RNG.standard_normal(300)), RNG.standard_normal(8)), {}),
    ("slidedot strided signal", spikefold.slidedot,
     (RNG.standard_normal(4000)[::2], RNG.standard_normal(9)), {}),
]


def _run(function, args, kwargs):
    """The outputs (a tuple), the error's class and identifier, the warnings' texts."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = function(*args, **kwargs)
        except spikefold.SpikefoldError as error:
            return (), (type(error), error.identifier), []
    outputs = result if isinstance(result, tuple) else (result,)
    return outputs, None, [str(w.message) for w in caught]


def test_loading_the_modules_keeps_the_default_mode():
    lib = _helper()
    spikefold.densify(np.array([1.0, 2.0]), 2)
    spikefold.pulsesum(np.array([1.0]), np.array([1.0]), [1, 1])
    spikefold.slidedot(np.array([1.0]), np.array([1.0]))
    assert lib.float_mode_get() == lib.float_mode_default()
    product = np.float64(2.0 ** -1070) * np.float64(3.0)
    assert product == 3 * 2.0 ** -1070 and product != 0


@pytest.mark.parametrize("what,function,args,kwargs", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("mode,bits", _modes(), ids=[m[0] for m in _modes()])
def test_every_function_gives_the_default_modes_bits_in_any_mode(what, function, args, kwargs,
                                                                 mode, bits):
    lib = _helper()
    default = lib.float_mode_default()
    want = _run(function, args, kwargs)
    lib.float_mode_set(bits)
    try:
        got = _run(function, args, kwargs)
        after = lib.float_mode_get()
    finally:
        lib.float_mode_set(default)
    assert after == bits, f"{what}: the mode after the call is {after:#x}, not {bits:#x}"
    assert got[1] == want[1] and got[2] == want[2]
    assert len(got[0]) == len(want[0])
    for g, w in zip(got[0], want[0]):
        assert_bits(g, w)


# Inputs that are converted before the module reads them, each given to a
# function whose result holds the converted values exactly (a kernel of
# one, a factor of 1): long doubles between two doubles and in the
# subnormal range, float32 subnormals, NumPy integers beyond 2^53 in a list
# of floats (and a Python int there), object arrays of NumPy integers and of
# fractions (whose float() divides), integers read in place and strided.
LONG = np.longdouble
LONG_VALUES = (RNG.standard_normal(40).astype(LONG) * (1 + LONG(2) ** -60)
               * LONG(2) ** RNG.integers(-1070, 1000, 40).astype(LONG))
MIXED = [np.int64(2 ** 53 + 1), 0.5, np.int64(-(2 ** 62) - 1), 2.0 ** -1074,
         np.int64(2 ** 60 + 3), 2 ** 55 + 1, np.uint64(2 ** 64 - 1)]
THIRDS = [fractions.Fraction(1, 3), fractions.Fraction(-2, 3), fractions.Fraction(10, 7)]
INPUTS = [
    ("long double array", LONG_VALUES),
    ("long double 2-D array", LONG_VALUES.reshape(8, 5)),
    ("long double strided array", LONG_VALUES[::3]),
    ("float32 array", np.float32(2.0 ** -140) * RNG.integers(1, 99, 30).astype(np.float32)),
    ("list mixing np.int64 and floats", MIXED),
    ("nested lists mixing np.int64 and floats", [MIXED[:3], MIXED[3:6]]),
    ("object array of np.int64 and floats", np.array(MIXED, dtype=object)),
    ("object array of fractions", np.array(THIRDS * 3, dtype=object)),
    ("list of fractions and np.int64", [*THIRDS, np.int64(2 ** 53 + 1)]),
    ("int64 array", np.array([2 ** 53 + 1, -(2 ** 62) - 1, 2 ** 60 + 3], dtype=np.int64)),
    ("int64 strided array", np.arange(2 ** 53 - 8, 2 ** 53 + 40, dtype=np.int64)[::3]),
    ("uint64 2-D C-ordered array",
     np.array([[2 ** 64 - 1, 2 ** 53 + 1], [2 ** 63 + 1, 3]], dtype=np.uint64)),
]


def _as_converted(values):
    """The call that gives the converted values back: densify by a factor of
    1 for 2-D inputs, the time axis last for nested lists (its conversion
    made where the axis is moved); slidedot by a kernel of one for 1-D
    ones."""
    if isinstance(values, list) and isinstance(values[0], list):
        return lambda: spikefold.densify(values, 1, axis=-1)
    if np.ndim(values) == 2:
        return lambda: spikefold.densify(values, 1)
    return lambda: spikefold.slidedot(values, [1.0])


def _default_conversion(values):
    """What the input is in the default mode, by NumPy's own conversion (the
    caller's thread is in the default mode where this runs)."""
    return np.asarray(values, dtype=np.float64)


def _in_mode(lib, bits, function):
    """function() with the thread's SSE (or FPCR) and x87 units in the mode
    of bits; the mode the call leaves and the x87 control word after it."""
    lib.float_mode_set_with_x87(lib.float_mode_default())
    x87_default = lib.float_mode_x87_get()
    lib.float_mode_set_with_x87(bits)
    x87 = lib.float_mode_x87_get()
    try:
        result = function()
        after = (lib.float_mode_get(), lib.float_mode_x87_get())
    finally:
        lib.float_mode_set_with_x87(lib.float_mode_default())
    assert x87 == x87_default or bits != lib.float_mode_default()
    return result, after, (bits, x87)


def test_the_inputs_tell_the_modes_apart_without_the_guard():
    """NumPy's conversions of these inputs do depend on the mode: a layer
    that converted in the caller's mode would fail the test below."""
    lib = _helper()
    want = [_default_conversion(v) for _, v in INPUTS]
    for mode, bits in _modes():
        if "upward" not in mode and "downward" not in mode and "toward" not in mode:
            continue
        got, _, _ = _in_mode(lib, bits, lambda: [_default_conversion(v) for _, v in INPUTS])
        assert any(g.tobytes() != w.tobytes() for g, w in zip(got, want)), mode


@pytest.mark.parametrize("what,values", INPUTS, ids=[c[0] for c in INPUTS])
@pytest.mark.parametrize("mode,bits", _modes(), ids=[m[0] for m in _modes()])
def test_every_input_converts_to_the_default_modes_bits_in_any_mode(what, values, mode, bits):
    lib = _helper()
    call = _as_converted(values)
    want = call()
    assert_bits(want, _default_conversion(values))
    got, after, caller = _in_mode(lib, bits, call)
    assert after == caller, f"{what}: the mode after the call is not the caller's"
    assert_bits(got, want)


FLAGS = ["underflow", "inexact", "overflow"]
FLAG_CALLS = [(what, _as_converted(values)) for what, values in INPUTS] + [
    ("float64 array", lambda: spikefold.slidedot(RNG.standard_normal(50), [1.0, 2.0])),
    ("a warning", lambda: spikefold.densify(LONG_VALUES[:5], 2.5)),
    ("an error after the conversions", lambda: spikefold.pulsesum(MIXED, MIXED, [1.0])),
]
FLAG_MODES = [("default", None)] + [m for m in _modes() if m[0] == "upward"]


@pytest.mark.parametrize("what,call", FLAG_CALLS, ids=[c[0] for c in FLAG_CALLS])
@pytest.mark.parametrize("mode,bits", FLAG_MODES, ids=[m[0] for m in FLAG_MODES])
def test_the_flags_raised_before_a_call_are_raised_after_it(what, call, mode, bits):
    lib = _helper()
    for name in FLAGS:
        flag = lib.float_mode_flag(name.encode())
        lib.float_mode_clear_flags()
        lib.float_mode_raise(flag)
        assert lib.float_mode_raised(flag) == flag
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                _in_mode(lib, lib.float_mode_default() if bits is None else bits, call)
            except spikefold.SpikefoldError:
                pass
        raised = lib.float_mode_raised(flag)
        lib.float_mode_clear_flags()
        assert raised == flag, f"{what}: {name} raised before the call is not raised after it"


def _rounding(lib):
    """The rounding of the SSE (or FPCR) unit and of the x87 unit."""
    return lib.float_mode_get(), lib.float_mode_x87_get()


@pytest.mark.parametrize("what,values", INPUTS, ids=[c[0] for c in INPUTS])
def test_a_collection_callback_sees_the_callers_mode_and_changes_no_result(what, values):
    lib = _helper()
    modes = dict(_modes())
    if "downward" not in modes or "upward" not in modes:
        pytest.skip("no rounding modes on this machine")
    call = _as_converted(values)
    want = call()
    seen = []

    def callback(phase, info):
        seen.append(_rounding(lib))
        lib.float_mode_set_with_x87(modes["upward"])

    lib.float_mode_set_with_x87(modes["downward"])
    down = _rounding(lib)
    lib.float_mode_set_with_x87(modes["upward"])
    up = _rounding(lib)
    thresholds = gc.get_threshold()
    gc.callbacks.append(callback)
    try:
        lib.float_mode_set_with_x87(modes["downward"])
        gc.set_threshold(1)
        got = call()
    finally:
        gc.set_threshold(*thresholds)
        gc.callbacks.remove(callback)
        lib.float_mode_set_with_x87(lib.float_mode_default())
    assert seen, f"{what}: no collection ran during the call"
    assert set(seen) <= {down, up}, f"{what}: a callback ran in a mode not the caller's"
    assert_bits(got, want)
