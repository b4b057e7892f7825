"""The values the compiled modules hand over beside a text: the stopped-early
warning's fields and the weights-size refusal's counts, exact where the text
would mislead a reader of it (a -0 time, a position counted from 1 in the
text, a position past 2^21, weights given or not), and built from the values
alone, never from the text."""

import warnings

import numpy as np
import pytest

import spikefold
from spikefold import _errors

H = [1.0, 2, 3, 4]
LONG = 3_000_000
# A long train: every spike before the window, then one past it, then one
# inside it, which is left out.
LONG_TRAIN = np.concatenate([np.zeros(LONG - 2), [100.0, 11.0]])

# (what, args, (index, value, limit, left_out), weighted). Worked by hand:
# the stop is the first time not below fix(twin[1]) + 1 (NaN included), and
# each later time whose waveform meets the window is one left out.
STOPS = [
    ("-0 stops a window ending at -1", ([-0.0, -5], H, [-10, -1]), (0, -0.0, 0, 1), False),
    ("a stop at 2999998, shown as spinds(2999999)", (LONG_TRAIN, H, [10, 14]),
     (LONG - 2, 100.0, 15, 1), False),
    ("NaN with one weight per spike", ([11, np.nan, 12, 13], H, [10, 14], [1, 2, 3, 4]),
     (1, np.nan, 15, 2), True),
    ("inf with a weight per spike and column",
     ([11, np.inf, 12], [[1, 2], [3, 4]], [10, 14], [[1, 1], [2, 2], [3, 3]]),
     (1, np.inf, 15, 1), True),
    ("a time past 2^53 as its double", ([2.0**53 + 2, 11], H, [10, 14]),
     (0, 2.0**53 + 2, 15, 1), False),
]


@pytest.mark.parametrize("what,args,want,weighted", STOPS, ids=[s[0] for s in STOPS])
def test_the_stop_fields_are_the_modules_own(what, args, want, weighted):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        spikefold.pulsesum(*args)
    assert len(caught) == 1 and caught[0].category is spikefold.StoppedEarlyWarning
    warning = caught[0].message
    got = (warning.index, warning.value, warning.limit, warning.left_out)
    assert [type(g) for g in got] == [int, float, int, int]
    assert (got[0], got[2], got[3]) == (want[0], want[2], want[3])
    assert np.float64(got[1]).tobytes() == np.float64(want[1]).tobytes()
    # The time at spinds[index], bit for bit.
    assert np.float64(args[0][got[0]]).tobytes() == np.float64(got[1]).tobytes()
    text = _errors._STOPPED_WEIGHTED_TEXT if weighted else _errors._STOPPED_TEXT
    assert str(warning) == text


def test_the_warning_is_built_from_the_values_not_the_text():
    # A text that names other numbers and weights: the values decide.
    text = ("processing stopped at spinds(99) = 5, which is not below the window's last "
            "sample + 1 (3); 7 later spikes that would have added to the window were left out. "
            "Spike times must ascend: pass them sorted and the weights in their order")
    warning = _errors._warning("pulsesum:stoppedEarly", text, (4, -0.0, -2147483647, 2**40, 0))
    assert (warning.index, warning.limit, warning.left_out) == (4, -2147483647, 2**40)
    assert np.float64(warning.value).tobytes() == np.float64(-0.0).tobytes()
    assert str(warning) == _errors._STOPPED_TEXT
    assert warning.identifier == "pulsesum:stoppedEarly"


# (what, args, the counts handed over: rows, columns, spikes, waveforms, the text).
WEIGHT_SIZES = [
    ("a row for two waveforms", ([1, 2, 3], [[1, 2]], [0, 1], [[1, 2, 3]]), (1, 3, 3, 2),
     "weights has shape (1, 3); it must be (3,) or (3, 1) (one weight per spike) or (3, 2) (one "
     "per spike and waveform)"),
    ("too many rows for one waveform", ([5], [1], [0, 1], [[1, 2], [3, 4]]), (2, 2, 1, 1),
     "weights has shape (2, 2); with one waveform it must be (1,) or (1, K) (one weight per "
     "spike for each of K output columns)"),
]


@pytest.mark.parametrize("what,args,counts,text", WEIGHT_SIZES, ids=[w[0] for w in WEIGHT_SIZES])
def test_the_weights_size_counts_are_the_modules_own(what, args, counts, text):
    with pytest.raises(spikefold.SpikefoldValueError) as caught:
        spikefold.pulsesum(*args)
    assert caught.value.identifier == "pulsesum:weightsSize"
    assert caught.value._values == counts
    assert str(caught.value) == text


def test_the_weights_size_text_is_built_from_the_values_not_the_text():
    error = _errors._error("pulsesum:weightsSize", "weights is 9 by 9; it must be 9 by 1",
                           (2, 3, 4, 5))
    assert type(error) is spikefold.SpikefoldValueError
    assert str(error) == (
        "weights is read as 2 by 3 (a 1-D array as a column); it must be len(spinds) by 1 or 1-D "
        "(one weight per spike) or len(spinds) by the number of waveforms (one per spike and "
        "waveform): 4 by 1 or 4 by 5")


def test_a_row_outside_the_tables_grammar_is_refused(tmp_path):
    table = tmp_path / "identifiers.hpp"
    table.write_text('#define SPIKEFOLD_IDENTIFIERS(FIXED_ERROR, ERROR, WARNING, PYTHON_ERROR) \\\n'
                     '    FIXED_ERROR(densify, nargin, SpikefoldTypeError, "a \\n b")\n'
                     '// clang-format on\n', encoding="utf-8")
    with pytest.raises(ValueError, match="outside the table's grammar"):
        _errors.read_table(str(table))


def test_every_row_has_its_class_and_the_compiled_texts_are_the_tables():
    rows = _errors.read_table()
    assert len({identifier for _, identifier, _, _ in rows}) == len(rows)
    for kind, identifier, name, _ in rows:
        assert _errors._CLASSES[identifier] is getattr(spikefold, name)
    # A fixed text as the module raises it (the few whose Python text is the
    # module's own).
    fixed = {identifier: text for kind, identifier, _, text in rows if kind == "FIXED_ERROR"}
    for identifier, call in (("densify:nbnsEmpty", lambda: spikefold.densify([1.0], [])),
                             ("pulsesum:twinTooShort", lambda: spikefold.pulsesum([1.0], H, [1]))):
        with pytest.raises(spikefold.SpikefoldError) as caught:
            call()
        assert (caught.value.identifier, str(caught.value)) == (identifier, fixed[identifier])
