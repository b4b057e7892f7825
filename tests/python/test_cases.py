"""Exact results, errors and warnings of the Python modules.

The hand-worked cases are the tables of the Octave tests
(tests/octave/test_*.m), read through Octave itself, so that both hosts
check one table; each case runs here with 2-D arrays, MATLAB's matrices."""

import tracemalloc
import warnings

import numpy as np
import pytest

import spikefold
from conftest import assert_bits
from spikefold import _api

MODULES = {"densify": spikefold.densify, "pulsesum": spikefold.pulsesum,
           "slidedot": spikefold.slidedot}


@pytest.mark.parametrize("module", sorted(MODULES))
def test_the_octave_tests_case_table(octave, module):
    cases = octave.cases(module)
    assert len(cases) >= 20
    for number, case in enumerate(cases, start=1):
        *args, want = case
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", spikefold.SpikefoldWarning)
            got = MODULES[module](*args)
        try:
            assert_bits(got, want)
        except AssertionError as failed:
            raise AssertionError(f"{module} case {number}: {args}") from failed


# 1-D arguments and Python numbers: the vector each function takes.
VECTOR_CASES = [
    ("densify column", spikefold.densify, ([4, 8], 4), [3, 4, 5, 6, 7, 8, 6, 4]),
    ("densify scalar", spikefold.densify, (7, 4), [5.25, 7, 5.25, 3.5]),
    ("densify factor 49", spikefold.densify, ([1, 2], 49.0), None),
    ("densify below 1", spikefold.densify, ([1, 2], 0.5), np.zeros(0)),
    ("pulsesum worked 2", spikefold.pulsesum,
     ([2, 7.9, 8, 12.5, 14, 15], [1, 2, 3, 4], [10, 14]), [7, 4, 1, 2, 4]),
    ("pulsesum one-sample window", spikefold.pulsesum, ([3, 4, 5, 6], [1, 2, 3], (5, 5)), [6]),
    ("pulsesum -0 sums to +0", spikefold.pulsesum, ([11, 12], [-0.0, -0.0], [10, 14]),
     [0, 0, 0, 0, 0]),
    ("slidedot row", spikefold.slidedot, ([1, 2, 3, 4, 5], [1, 10, 100]), [321, 432, 543, 54, 5]),
    ("slidedot starts from +0", spikefold.slidedot, ([0, 1, -3], [-2]), [0, -2, 6]),
    ("slidedot no fused multiply-add", spikefold.slidedot,
     ([1, 1 + 2**-30], [-1, 1 + 2**-30]), [2**-29, -(1 + 2**-30)]),
    ("slidedot order of the sum", spikefold.slidedot,
     ([2.0**53, 1, -2.0**53], [1, 1, 1]), [0, 1 - 2**53, -2.0**53]),
]


@pytest.mark.parametrize("name,function,args,want", VECTOR_CASES,
                         ids=[c[0] for c in VECTOR_CASES])
def test_vectors_give_1d_results(name, function, args, want):
    got = function(*args)
    assert got.ndim == 1
    if name == "densify factor 49":
        assert got[[24, 73]].tolist() == [0.9999999999999999, 1.9999999999999998]
    else:
        assert_bits(got, want)


def test_slidedot_third_argument_is_the_mode():
    assert_bits(spikefold.slidedot([1, 2, 3], [1, 1], "forward"), [3, 5, 3])
    assert_bits(spikefold.slidedot([1, 2, 3], [1, 1], "full"), [1, 3, 5, 3])


def test_keywords_name_the_arguments():
    assert_bits(spikefold.densify(x=[4, 8], nbns=4), [3, 4, 5, 6, 7, 8, 6, 4])
    assert_bits(spikefold.pulsesum([4, 4], [1, 2, 3], twin=[3, 8]), [0, 2, 4, 6, 0, 0])
    with pytest.raises(TypeError, match="unexpected keyword argument 'nb'"):
        spikefold.densify([1], nb=2)
    with pytest.raises(TypeError, match="multiple values for argument 'x'"):
        spikefold.densify([1], 2, x=3)


class Ragged:
    """An object that is not a number."""


# The texts of the refusals of an argument's kind, in Python's terms.
REAL = ("must be an array of real numbers (floats or integers; not complex, bool, masked, sparse, "
        "strings or objects)")
NUMBERS = ("must be an array of numbers (floats or integers, complex ones read by their real "
           "parts; not bool, masked, sparse, strings or objects)")


ERRORS = [
    ("densify:nargin", spikefold.densify, ([1],), TypeError, "densify needs 2 input args: x, nbns"),
    ("densify:nargin", spikefold.densify, ([1], 2, 3), TypeError,
     "densify needs 2 input args: x, nbns"),
    ("densify:xNotRealDouble", spikefold.densify, ([1j], 2), TypeError,
     "x " + REAL),
    ("densify:xNotRealDouble", spikefold.densify, (["a"], 2), TypeError, None),
    ("densify:xNotRealDouble", spikefold.densify, (Ragged(), 2), TypeError, None),
    ("densify:xNotRealDouble", spikefold.densify, ([[1, 2], [3]], 2), TypeError, None),
    ("densify:nbnsNotRealDouble", spikefold.densify, ([1], None), TypeError,
     "nbns " + REAL),
    ("densify:nbnsEmpty", spikefold.densify, ([1], []), ValueError,
     "nbns must hold at least one element"),
    ("densify:xNoRows", spikefold.densify, (np.zeros((0, 3)), 2), ValueError,
     "x must have at least one sample along its time axis when it has signals and nbns >= 1"),
    ("densify:xTooLarge", spikefold.densify, (np.broadcast_to(0.0, (2**31,)), 1), ValueError,
     "x must have at most 2**31 - 1 rows, columns and elements"),
    ("densify:outputTooLarge", spikefold.densify, (np.ones(3), 1431655766), ValueError,
     "the output, int(nbns) times the samples of x by the signals of x, must stay within "
     "2**31 - 1 elements"),
    ("pulsesum:nargin", spikefold.pulsesum, ([1], [2]), TypeError,
     "needs 3 input args:  pulsesum(spinds, h_currents, twin), or 4:  "
     "pulsesum(spinds, h_currents, twin, weights)"),
    ("pulsesum:spindsNotColumn", spikefold.pulsesum, ([[1, 2]], [1], [0, 1]), ValueError,
     "pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!"),
    ("pulsesum:spindsNotDouble", spikefold.pulsesum, ("a", [1], [0, 1]), TypeError,
     "spinds " + NUMBERS),
    ("pulsesum:hCurrentsNotDouble", spikefold.pulsesum, ([1], [None], [0, 1]), TypeError,
     "h_currents " + NUMBERS),
    ("pulsesum:twinNotDouble", spikefold.pulsesum, ([1], [1], np.array(["0", "1"])), TypeError,
     "twin " + NUMBERS),
    ("pulsesum:twinTooShort", spikefold.pulsesum, ([1], [1], [3]), ValueError,
     "twin must hold at least two elements"),
    ("pulsesum:twinOutOfRange", spikefold.pulsesum, ([1], [1], [0, np.nan]), ValueError,
     "twin must hold finite window bounds whose truncations lie in [-2**31, 2**31 - 1]"),
    ("pulsesum:inputTooLarge", spikefold.pulsesum,
     ([1], np.broadcast_to(0.0, (2**31,)), [0, 1]), ValueError,
     "spinds and h_currents must have at most 2**31 - 1 rows, columns and elements"),
    ("pulsesum:outputTooLarge", spikefold.pulsesum, ([1], [1], [-2**31, 2**31 - 1]), ValueError,
     "the window twin[0] .. twin[1] by the number of waveforms must stay within 2**31 - 1 elements"),
    ("slidedot:notEnoughInputs", spikefold.slidedot, ([1],), TypeError,
     "slidedot needs 2 input args: signal, kernel"),
    ("slidedot:signalNotRealDouble", spikefold.slidedot, ([1j], [1]), TypeError,
     "signal " + REAL),
    ("slidedot:kernelNotRealDouble", spikefold.slidedot, ([1], ["x"]), TypeError,
     "kernel " + REAL),
    ("slidedot:inputTooLarge", spikefold.slidedot,
     (np.broadcast_to(0.0, (1, 2**31)), [1]), ValueError,
     "signal and kernel must have at most 2**31 - 1 rows, columns and elements"),
]


@pytest.mark.parametrize("identifier,function,args,kind,message", ERRORS,
                         ids=[f"{e[0]}-{i}" for i, e in enumerate(ERRORS)])
def test_refusals_carry_identifier_and_text(identifier, function, args, kind, message):
    with pytest.raises(spikefold.SpikefoldError) as caught:
        function(*args)
    assert isinstance(caught.value, kind)
    assert caught.value.identifier == identifier
    if message is not None:
        assert str(caught.value) == message


# The compiled modules' own call, asked for more results than the module
# makes: refused with the module's identifier before anything is made, as
# in MATLAB and Octave, however many are asked for.
NARGOUT = [
    ("densify", ([4, 8], 4), 2, "densify returns at most 2 outputs: y, t"),
    ("pulsesum", ([8], [1, 2, 3, 4], [10, 14]), 1, "pulsesum returns at most 1 output: y"),
    ("slidedot", ([1, 2, 3], [1, 10]), 1, "slidedot returns at most 1 output: y"),
]


@pytest.mark.parametrize("name,args,most,message", NARGOUT, ids=[n[0] for n in NARGOUT])
def test_more_results_than_a_module_makes_are_refused(name, args, most, message):
    module = getattr(spikefold, f"_{name}")
    column = name != "slidedot"
    described = [_api._describe(np.asarray(a, dtype=np.float64), column)[0] for a in args]
    for results in (0, 1, most):
        made = module.call(described, results)
        if results > 1:
            assert isinstance(made, tuple) and len(made) == most
        else:
            assert isinstance(made, np.ndarray), results
    for results in (most + 1, 4, 1000):
        with pytest.raises(spikefold.SpikefoldValueError) as caught:
            module.call(described, results)
        assert caught.value.identifier == f"{name}:nargout", results
        assert str(caught.value) == message


def test_sparse_inputs_are_refused():
    sparse = pytest.importorskip("scipy.sparse")
    m = sparse.csc_matrix(np.eye(2))
    for function, args, identifier in [
        (spikefold.densify, (m, 2), "densify:xNotRealDouble"),
        (spikefold.pulsesum, ([1], m, [0, 1]), "pulsesum:hCurrentsNotDouble"),
        (spikefold.slidedot, ([1, 2], m), "slidedot:kernelNotRealDouble"),
    ]:
        with pytest.raises(spikefold.SpikefoldTypeError) as caught:
            function(*args)
        assert caught.value.identifier == identifier


def test_complex_inputs_of_pulsesum_are_read_by_their_real_parts():
    with pytest.warns(spikefold.ComplexInputWarning, match="spinds, h_currents, twin are complex"):
        got = spikefold.pulsesum([11 + 5j], [1 + 9j, 2], [10 + 1j, 12])
    assert_bits(got, [0, 1, 2])


# Complex inputs with every warning made an error: pulsesum reads the real
# parts and says so in a warning of its own; a call that refuses them, or
# that warns, raises its own class before it makes its output (of 2^20 rows
# here, 8 MiB).
COMPLEX_UNDER_ERRORS = [
    ("pulsesum reads the real parts", spikefold.pulsesum,
     ([11 + 5j], [1 + 9j, 2], [10, 2**20 + 9]), spikefold.ComplexInputWarning, None),
    ("pulsesum stops early", spikefold.pulsesum,
     ([12, 9, 2**21, 11], [1, 2, 3, 4], [10, 2**20 + 9]), spikefold.StoppedEarlyWarning, None),
    ("densify refuses", spikefold.densify, ([1 + 1j], 2**20), spikefold.SpikefoldTypeError, None),
    ("slidedot refuses", spikefold.slidedot, (np.broadcast_to(0.0, (2**20,)), [1j]),
     spikefold.SpikefoldTypeError, None),
]


@pytest.mark.parametrize("name,function,args,raised,want", COMPLEX_UNDER_ERRORS,
                         ids=[c[0] for c in COMPLEX_UNDER_ERRORS])
def test_complex_inputs_with_warnings_made_errors(name, function, args, raised, want):
    tracing = tracemalloc.is_tracing()
    if not tracing:
        tracemalloc.start()
    tracemalloc.reset_peak()
    before = tracemalloc.get_traced_memory()[0]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            if raised is None:
                assert_bits(function(*args), want)
                return
            with pytest.raises(raised) as caught:
                function(*args)
        peak = tracemalloc.get_traced_memory()[1] - before
    finally:
        if not tracing:
            tracemalloc.stop()
    assert type(caught.value) is raised
    assert peak < 2**20, f"{peak} bytes were taken before the call raised"


def test_an_error_pickles_with_its_identifier():
    import pickle

    try:
        spikefold.densify([1])
    except spikefold.SpikefoldError as error:
        again = pickle.loads(pickle.dumps(error))
    assert type(again) is spikefold.SpikefoldTypeError
    assert (again.identifier, str(again)) == ("densify:nargin", "densify needs 2 input args: x, nbns")


WARNINGS = [
    ("densify:fractionalFactor", spikefold.FractionalFactorWarning, spikefold.densify,
     ([1, 3], 2.5), [0.8, 1.6, 2.4000000000000004, 1.2000000000000002], "nbns = 2.5 is not"),
    ("pulsesum:stoppedEarly", spikefold.StoppedEarlyWarning, spikefold.pulsesum,
     ([12, 9, 20, 11], [1, 2, 3, 4], [10, 14]), [2, 3, 5, 2, 3],
     "processing stopped at a spike time not below the window's last sample + 1, and later "
     "spikes that would have added to the window were left out. Spike times must ascend: pass "
     "np.sort(spinds[~np.isnan(spinds)])."),
    ("densify:xRow", spikefold.XRowWarning, spikefold.densify, (np.array([[1.0, 3, 5]]), 2),
     [[1, 3, 5], [0.5, 1.5, 2.5]], "x is 1 by 3, a row: each of its 3 columns is a signal of one "
     "sample; to upsample one signal pass it 1-D, densify(x.ravel(), nbns)"),
    ("pulsesum:complexInput", spikefold.ComplexInputWarning, spikefold.pulsesum,
     ([1, 2], np.array([1, 2j]), [0, 3]), [0, 1, 1, 0],
     "h_currents is complex: only the real parts are read; pass np.real(...) to say so"),
    ("pulsesum:hCurrentsRow", spikefold.HCurrentsRowWarning, spikefold.pulsesum,
     ([1, 2], np.array([[1.0, 2, 3]]), [0, 3]), [[0, 0, 0], [1, 2, 3], [1, 2, 3], [0, 0, 0]],
     "h_currents is 1 by 3, a row: each of its 3 columns is a waveform of one sample"),
    ("slidedot:signalNotRow", spikefold.SignalNotRowWarning, spikefold.slidedot,
     (np.array([[1.0], [2], [3]]), [4, 5]), [[4], [0], [0]], "signal is 3 by 1, not a row"),
    ("slidedot:signalNotRow", spikefold.SignalNotRowWarning, spikefold.slidedot,
     (np.array([[1.0, 10], [2, 20], [3, 30]]), [4, 5]), [[14, 0], [8, 0], [0, 0]],
     "signal is 3 by 2, not a row: its length is its column count, so only its first 2 elements "
     "in Fortran order are the signal and the other output elements are 0; pass one signal as a "
     "1-D array, or signals in columns as slidedot(x, kernel, axis=0)"),
    ("slidedot:kernelNotRow", spikefold.KernelNotRowWarning, spikefold.slidedot,
     ([1, 2, 3], np.array([[5.0], [6], [7]])), [5, 10, 15], "kernel is 3 by 1, not a row"),
]


@pytest.mark.parametrize("identifier,category,function,args,want,start", WARNINGS,
                         ids=[w[0] for w in WARNINGS])
def test_warnings_carry_identifier_and_text(identifier, category, function, args, want, start):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = function(*args)
    assert_bits(got, want)
    assert len(caught) == 1
    given = caught[0]
    assert given.category is category and issubclass(category, spikefold.SpikefoldWarning)
    assert given.message.identifier == identifier
    assert str(given.message).startswith(start)
    assert given.filename == __file__  # shown at the caller's line
    with warnings.catch_warnings():
        warnings.simplefilter("error", spikefold.SpikefoldWarning)
        warnings.simplefilter("ignore", category)
        assert_bits(function(*args), want)  # silenced by its own category
    with warnings.catch_warnings():
        warnings.simplefilter("error", spikefold.SpikefoldWarning)
        with pytest.raises(category):
            function(*args)
