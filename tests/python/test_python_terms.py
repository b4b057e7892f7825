"""The package in Python's terms: bool and masked arrays refused with the
identifiers Octave gives logical input, the stop warning's constant text and
its attributes, the time axis keyword, messages in Python's syntax."""

import subprocess
import sys
import warnings

import numpy as np
import pytest

import spikefold
from conftest import assert_bits
from spikefold import _api

try:
    from numpy.exceptions import AxisError
except ImportError:  # NumPy before 1.25
    AxisError = np.AxisError

RASTER = np.array([False, True, False, False, True])
MASKED = np.ma.array([1.0, 2.0, 3.0], mask=[False, True, False])

# Each argument a module refuses as logical in Octave, here as a bool
# array; and every masked array, whose mask the module would not read.
KIND_REFUSALS = [
    ("densify x bool", spikefold.densify, (RASTER, 2), "densify:xNotRealDouble", "x.astype(float)"),
    ("densify nbns bool", spikefold.densify, ([1.0], True), "densify:nbnsNotRealDouble",
     "nbns.astype(float)"),
    ("densify x masked", spikefold.densify, (MASKED, 2), "densify:xNotRealDouble",
     "x.compressed()"),
    ("pulsesum spinds raster", spikefold.pulsesum, (RASTER, [1.0], [0, 4]),
     "pulsesum:spindsNotDouble", "np.flatnonzero(spinds)"),
    ("pulsesum h_currents bool", spikefold.pulsesum, ([1.0], RASTER, [0, 4]),
     "pulsesum:hCurrentsNotDouble", "h_currents.astype(float)"),
    ("pulsesum twin masked", spikefold.pulsesum, ([1.0], [1.0], np.ma.array([0, 4])),
     "pulsesum:twinNotDouble", "twin.compressed()"),
    ("pulsesum weights bool", spikefold.pulsesum, ([1.0, 2.0], [1.0], [0, 4], [True, False]),
     "pulsesum:weightsNotRealDouble", "weights.astype(float)"),
    ("pulsesum weights masked", spikefold.pulsesum, ([1.0, 2.0], [1.0], [0, 4], MASKED[:2]),
     "pulsesum:weightsNotRealDouble", "weights.compressed()"),
    ("slidedot signal bool", spikefold.slidedot, (RASTER, [1.0]), "slidedot:signalNotRealDouble",
     "signal.astype(float)"),
    ("slidedot kernel masked", spikefold.slidedot, ([1.0, 2.0], MASKED),
     "slidedot:kernelNotRealDouble", "kernel.compressed()"),
    ("a Python bool", spikefold.slidedot, ([1.0, 2.0], True), "slidedot:kernelNotRealDouble",
     "kernel.astype(float)"),
    ("bool with an axis", lambda x, nb: spikefold.densify(x, nb, axis=-1),
     (np.ones((2, 3), dtype=bool), 2), "densify:xNotRealDouble", "x.astype(float)"),
]


@pytest.mark.parametrize("name,function,args,identifier,advice", KIND_REFUSALS,
                         ids=[c[0] for c in KIND_REFUSALS])
def test_bool_and_masked_arrays_are_refused(name, function, args, identifier, advice):
    with pytest.raises(spikefold.SpikefoldTypeError) as caught:
        function(*args)
    assert caught.value.identifier == identifier
    assert advice in str(caught.value)
    assert caught.value.__cause__ is None and caught.value.__suppress_context__


def test_a_masked_array_without_a_mask_is_refused_too():
    # Refused by its class, not by whether a mask is set: np.ma.masked_invalid
    # gives no mask where nothing is invalid.
    with pytest.raises(spikefold.SpikefoldTypeError):
        spikefold.densify(np.ma.masked_invalid([1.0, 2.0]), 2)


STOPS = [
    ("index 2 of 4", ([12, 9, 20, 11], [1, 2, 3, 4], [10, 14]), (2, 20.0, 15, 1)),
    ("NaN", ([11, np.nan, 12, 13], [1, 2, 3, 4], [10, 14]), (1, np.nan, 15, 2)),
    ("the largest double", ([1.7976931348623157e308, 11], [1, 2, 3, 4], [10, 14]),
     (0, 1.7976931348623157e308, 15, 1)),
    ("inf, negative window", ([-8, np.inf, -9, -9], [1, 2], [-10, -5]), (1, np.inf, -4, 2)),
    ("the window ends at 2^31 - 1", ([2147483648.5, 2147483647], [1, 2, 3, 4],
                                     [2147483647, 2147483647]), (0, 2147483648.5, 2147483648, 1)),
]


@pytest.mark.parametrize("name,args,where", STOPS, ids=[s[0] for s in STOPS])
def test_stopped_early_says_where_in_attributes(name, args, where):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        spikefold.pulsesum(*args)
    assert len(caught) == 1
    warning = caught[0].message
    assert str(warning) == _api._errors._STOPPED_TEXT
    got = (warning.index, warning.value, warning.limit, warning.left_out)
    assert got[0] == where[0] and got[2:] == where[2:]
    assert type(got[0]) is int and type(got[1]) is float
    assert np.array_equal(got[1], where[1], equal_nan=True)
    assert np.array_equal(float(args[0][got[0]]), got[1], equal_nan=True)  # spinds[index]


REPEATED = """
import sys, warnings, numpy as np, spikefold
spikes, h = np.array([12.0, 9, 20, 11]), np.ones(4)
registry = sys.modules["__main__"].__dict__.setdefault("__warningregistry__", {})
for i in range(1000):
    spikefold.pulsesum(spikes + i % 3, h, [10, 14])
print(len([k for k in registry if k != "version"]))
"""


def test_a_thousand_stops_at_one_line_print_one_warning_and_keep_one_entry():
    done = subprocess.run([sys.executable, "-c", REPEATED], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "1"
    assert done.stderr.count("StoppedEarlyWarning") == 1, done.stderr


def test_other_warnings_speak_python():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        spikefold.slidedot(np.ones((3, 1)), [1.0])
        spikefold.slidedot([1.0, 2.0], np.ones((2, 1)))
        spikefold.densify([1.0], 2.5)
    texts = [str(w.message) for w in caught]
    assert texts[0].endswith("only its first 1 element in Fortran order is the signal and the "
                             "other output elements are 0; pass one signal as a 1-D array, or "
                             "signals in columns as slidedot(x, kernel, axis=0)")
    assert texts[1].endswith("; pass a 1-D array or a row, h.ravel()")
    assert "np.fix(nbns) = 2 rows" in texts[2] and "fix(" not in texts[2].replace("np.fix(", "")
    for text in texts:
        assert "(:)" not in text and "storage order" not in text


RNG = np.random.default_rng(31)
X = RNG.standard_normal((6, 3))
H = RNG.standard_normal((5, 2))
SPIKES = np.sort(RNG.integers(-3, 20, 12)).astype(float)

# Each call with the time axis last, on the transposed (or moved) array,
# against the default call on the MATLAB layout, the result transposed back.
AXES = [
    ("densify axis -1", lambda: spikefold.densify(X.T, 3, axis=-1),
     lambda: spikefold.densify(X, 3).T),
    ("densify axis 1, C-ordered", lambda: spikefold.densify(np.ascontiguousarray(X.T), 4, axis=1),
     lambda: spikefold.densify(X, 4).T),
    ("densify axis 0 is the default", lambda: spikefold.densify(X, 3, axis=0),
     lambda: spikefold.densify(X, 3)),
    ("densify 1-D axis -1", lambda: spikefold.densify(X[:, 0], 3, axis=-1),
     lambda: spikefold.densify(X[:, 0], 3)),
    ("densify 3-D axis 1", lambda: spikefold.densify(np.moveaxis(X.reshape(6, 3, 1), 0, 1), 2,
                                                     axis=1),
     lambda: np.moveaxis(spikefold.densify(X, 2).reshape(12, 3, 1), 0, 1)),
    ("pulsesum axis -1", lambda: spikefold.pulsesum(SPIKES, H.T, [0, 20], axis=-1),
     lambda: spikefold.pulsesum(SPIKES, H, [0, 20]).T),
    ("pulsesum axis 1 with weights",
     lambda: spikefold.pulsesum(SPIKES, H.T, [0, 20], RNG.standard_normal((12, 2)) * 0 + 2.5,
                                axis=1),
     lambda: spikefold.pulsesum(SPIKES, H, [0, 20], np.full((12, 2), 2.5)).T),
    ("pulsesum 1-D axis -1", lambda: spikefold.pulsesum(SPIKES, H[:, 0], [0, 20], axis=-1),
     lambda: spikefold.pulsesum(SPIKES, H[:, 0], [0, 20])),
]


@pytest.mark.parametrize("name,call,want", AXES, ids=[a[0] for a in AXES])
def test_the_time_axis_last_gives_the_transposed_bits(name, call, want):
    got, expected = call(), want()
    assert got.shape == expected.shape
    assert_bits(got, expected)


X3 = RNG.standard_normal((2, 3, 4))
X4 = RNG.standard_normal((2, 3, 5, 4))
WEIGHTS = RNG.standard_normal((len(SPIKES), 30))


def densify_on(x, axis):
    return spikefold.densify(x, 3, axis=axis)


def pulsesum_on(h, axis):
    return spikefold.pulsesum(SPIKES, h, [-2, 17], axis=axis)


def weighted_on(h, axis):
    """A weight per spike and column: as many columns as h has time series."""
    return spikefold.pulsesum(SPIKES, h, [-2, 17], WEIGHTS[:, :h.size // h.shape[axis]], axis=axis)


def spike_weighted_on(h, axis):
    return spikefold.pulsesum(SPIKES, h, [-2, 17], WEIGHTS[:, 0], axis=axis)


def moved_by_hand(on, a, axis):
    """The call on axis 0 of the array with its time axis moved first and the
    other axes as columns in Fortran order, the result's axis moved back."""
    moved = np.moveaxis(a, axis, 0)
    out = on(moved.reshape((moved.shape[0], -1), order="F"), 0)
    return np.moveaxis(out.reshape((out.shape[0], *moved.shape[1:]), order="F"), 0, axis)


# Three and four dimensions, the time axis where the order that moves it
# first is not its own inverse (the last of three, the third and the last
# of four) and where it is (the second).
MOVED_AXES = [
    ("densify 3-D axis -1", densify_on, X3, -1, (2, 3, 12)),
    ("densify 3-D axis 2", densify_on, X3, 2, (2, 3, 12)),
    ("densify 3-D axis 1", densify_on, X3, 1, (2, 9, 4)),
    ("densify 4-D axis 2", densify_on, X4, 2, (2, 3, 15, 4)),
    ("densify 4-D axis -1", densify_on, X4, -1, (2, 3, 5, 12)),
    ("densify 4-D axis -3", densify_on, X4, -3, (2, 9, 5, 4)),
    ("pulsesum 3-D axis -1", pulsesum_on, X3, -1, (2, 3, 20)),
    ("pulsesum 3-D axis 1", pulsesum_on, X3, 1, (2, 20, 4)),
    ("pulsesum 4-D axis 2", pulsesum_on, X4, 2, (2, 3, 20, 4)),
    ("pulsesum 4-D axis 3", pulsesum_on, X4, 3, (2, 3, 5, 20)),
    ("pulsesum 4-D axis -1, a weight per spike and column", weighted_on, X4, -1, (2, 3, 5, 20)),
    ("pulsesum 4-D axis 2, a weight per spike and column", weighted_on, X4, 2, (2, 3, 20, 4)),
    ("pulsesum 3-D axis 2, a weight per spike", spike_weighted_on, X3, 2, (2, 3, 20)),
]


@pytest.mark.parametrize("name,on,a,axis,shape", MOVED_AXES, ids=[m[0] for m in MOVED_AXES])
def test_the_time_axis_goes_back_where_it_was(name, on, a, axis, shape):
    got, want = on(a, axis), moved_by_hand(on, a, axis)
    assert got.shape == want.shape == shape
    assert_bits(got, want)


def test_a_channels_by_time_array_keeps_its_layout():
    y = spikefold.densify(np.zeros((8, 1000)), 4, axis=-1)
    assert y.shape == (8, 4000)
    y, t = spikefold.densify(np.zeros((8, 1000)), 4, positions=True, axis=-1)
    assert y.shape == (8, 4000) and t.shape == (4000,)
    assert spikefold.pulsesum([1.0], np.zeros((2, 50)), [0, 99], axis=-1).shape == (2, 100)


BAD_AXES = [
    ("densify 2-D axis 2", lambda: spikefold.densify(X, 2, axis=2), AxisError),
    ("densify 1-D axis 1", lambda: spikefold.densify([1.0, 2.0], 2, axis=1), AxisError),
    ("densify axis -3", lambda: spikefold.densify(X, 2, axis=-3), AxisError),
    ("pulsesum axis 5", lambda: spikefold.pulsesum([1.0], H, [0, 3], axis=5), AxisError),
    ("an axis that is not an integer", lambda: spikefold.densify(X, 2, axis=1.0), TypeError),
]


@pytest.mark.parametrize("name,call,kind", BAD_AXES, ids=[b[0] for b in BAD_AXES])
def test_a_bad_axis_is_refused(name, call, kind):
    with pytest.raises(kind):
        call()
    if kind is AxisError:
        with pytest.raises(ValueError):
            call()
