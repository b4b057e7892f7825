"""The exceptions and warnings of spikefold.

Every error a module reports is a SpikefoldError that carries the module's
identifier ("densify:nargin", "pulsesum:twinOutOfRange", ...), the same as
in MATLAB and Octave, and a text in Python's terms: where the module's own
text (which MATLAB and Octave show) writes MATLAB's indexing or syntax,
_PYTHON_TEXTS gives the Python text for that identifier. Each is also a
TypeError (a wrong number of arguments, an argument of the wrong kind) or a
ValueError (an argument of the right kind whose size or value the module
cannot take).

Each identifier's class is the one the table of identifiers gives, the C++
header host/identifiers.hpp that the modules are built with (read at import
from the package's copy, identifiers.hpp beside this file, else from the
source tree). The compiled modules hand over the values a text shows as a
tuple beside it; the fields of an error or warning are built from those,
never read back from the text.

Every warning is a SpikefoldWarning, through Python's warnings module, with
a category of its own per identifier, so that one of them can be silenced:

    warnings.simplefilter("ignore", spikefold.StoppedEarlyWarning)
"""

import ast
import os
import re
import warnings

__all__ = [
    "SpikefoldError",
    "SpikefoldTypeError",
    "SpikefoldValueError",
    "SpikefoldWarning",
    "FractionalFactorWarning",
    "StoppedEarlyWarning",
    "SignalNotRowWarning",
    "KernelNotRowWarning",
    "XRowWarning",
    "HCurrentsRowWarning",
    "ComplexInputWarning",
]


class SpikefoldError(Exception):
    """An error a module reported; ``identifier`` is "module:reason"."""

    def __init__(self, identifier, message):
        super().__init__(message)
        self.identifier = identifier
        self.message = message

    def __reduce__(self):
        return (type(self), (self.identifier, self.message))


class SpikefoldTypeError(SpikefoldError, TypeError):
    """A wrong number of arguments, or an argument of the wrong kind."""


class SpikefoldValueError(SpikefoldError, ValueError):
    """An argument whose size or value the module cannot take."""


# The endings of the reasons that refuse an argument's kind, after which
# the argument's name is left (_api._refusal_of).
_TYPE_SUFFIXES = ("NotRealDouble", "NotDouble", "HasUnits")

# The table's rows: KIND(module, reason, Class) or, for a fixed error,
# FIXED_ERROR(module, reason, Class, "text" ...).
_TABLE = "identifiers.hpp"
_KINDS = ("FIXED_ERROR", "ERROR", "WARNING", "PYTHON_ERROR")
_LITERAL = r'"(?:[^"\\]|\\["\\])*"'
_ROW = re.compile(r"\s*(?P<kind>[A-Z_]+)\(\s*(?P<module>[a-z]+),\s*(?P<reason>[A-Za-z]+),\s*"
                  rf"(?P<cls>[A-Za-z]+)(?:,(?P<text>(?:\s*{_LITERAL})+))?\s*\)\s*")


def table_file():
    """The table of identifiers: the package's copy, else the source tree's."""
    here = os.path.dirname(os.path.abspath(__file__))
    beside = os.path.join(here, _TABLE)
    if os.path.isfile(beside):
        return beside
    return os.path.join(os.path.dirname(os.path.dirname(here)), "host", _TABLE)


def read_table(path=None):
    """The rows of the table of identifiers, in its order, as (kind,
    identifier, class name, text) tuples: kind the row's (FIXED_ERROR,
    ERROR, WARNING or PYTHON_ERROR), text a fixed error's text, else None.
    A row outside the grammar host/identifiers.hpp states is refused with
    ValueError."""
    path = table_file() if path is None else path
    with open(path, encoding="utf-8") as f:
        source = f.read()
    start = source.find("#define SPIKEFOLD_IDENTIFIERS(")
    end = source.find("// clang-format on", start)
    if start < 0 or end < 0:
        raise ValueError(f"{path}: no SPIKEFOLD_IDENTIFIERS table")
    # The macro's lines, without their continuations and its head.
    body = source[start:end].replace("\\\n", "\n")
    body = body[body.index(")") + 1:]
    rows = []
    for line in body.rstrip().split("\n"):
        if not line.strip():
            continue
        if rows and line.split("(")[0].strip() not in _KINDS:
            rows[-1] += " " + line  # a row's continued line
        else:
            rows.append(line)
    found = []
    for row in rows:
        match = _ROW.fullmatch(row)
        if match is None or match["kind"] not in _KINDS or (
                (match["text"] is not None) != (match["kind"] == "FIXED_ERROR")):
            raise ValueError(f"{path}: a row outside the table's grammar: {row.strip()}")
        text = None if match["text"] is None else ast.literal_eval(match["text"].strip())
        found.append((match["kind"], f"{match['module']}:{match['reason']}", match["cls"], text))
    return found


_REAL = "{} must be an array of real numbers (floats or integers; not complex, bool, masked, " \
    "sparse, strings or objects)"
_NUMBERS = "{} must be an array of numbers (floats or integers, complex ones read by their real " \
    "parts; not bool, masked, sparse, strings or objects)"


def _weights_size(message, values):
    """From the module's counts: weights' rows and columns, the spikes and
    the waveforms."""
    if len(values) != 4:
        return message
    rows, cols, spikes, waveforms = values
    if waveforms == 1:
        return (f"weights is read as {rows} by {cols}; with one waveform it must be len(spinds) "
                f"by K (one weight per spike for each of K output columns) or 1-D: {spikes} by K")
    return (f"weights is read as {rows} by {cols} (a 1-D array as a column); it must be "
            f"len(spinds) by 1 or 1-D (one weight per spike) or len(spinds) by the number of "
            f"waveforms (one per spike and waveform): {spikes} by 1 or {spikes} by {waveforms}")


def _not_a_row(message, values):
    return (message.replace(" in storage order ", " in Fortran order ")
            .replace("pass one signal as a row, x(:).', or signals in columns as "
                     "slidedot(x, kernel, 'forward', 1)",
                     "pass one signal as a 1-D array, or signals in columns as "
                     "slidedot(x, kernel, axis=0)")
            .replace("pass a row, h(:).'", "pass a 1-D array or a row, h.ravel()"))


# The Python text of each identifier whose module text speaks MATLAB: a
# fixed text, or a function of the module's text and the values it shows.
# The others keep it.
_PYTHON_TEXTS = {
    "densify:xNotRealDouble": _REAL.format("x"),
    "densify:nbnsNotRealDouble": _REAL.format("nbns"),
    "densify:xNoRows": "x must have at least one sample along its time axis when it has signals "
                       "and nbns >= 1",
    "densify:xTooLarge": "x must have at most 2**31 - 1 rows, columns and elements",
    "densify:outputTooLarge": "the output, int(nbns) times the samples of x by the signals of x, "
                              "must stay within 2**31 - 1 elements",
    "densify:fractionalFactor": lambda m, v: m.replace("fix(nbns)", "np.fix(nbns)"),
    "pulsesum:spindsNotDouble": _NUMBERS.format("spinds"),
    "pulsesum:hCurrentsNotDouble": _NUMBERS.format("h_currents"),
    "pulsesum:twinNotDouble": _NUMBERS.format("twin"),
    "pulsesum:weightsNotRealDouble": _REAL.format("weights"),
    "pulsesum:weightsSize": _weights_size,
    "pulsesum:weightsTooLarge": "weights must have at most 2**31 - 1 elements",
    "pulsesum:inputTooLarge": "spinds and h_currents must have at most 2**31 - 1 rows, columns and "
                              "elements",
    "pulsesum:twinOutOfRange": "twin must hold finite window bounds whose truncations lie in "
                               "[-2**31, 2**31 - 1]",
    "pulsesum:outputTooLarge": "the window twin[0] .. twin[1] by the number of waveforms must stay "
                               "within 2**31 - 1 elements",
    "slidedot:signalNotRealDouble": _REAL.format("signal"),
    "slidedot:kernelNotRealDouble": _REAL.format("kernel"),
    "slidedot:inputTooLarge": "signal and kernel must have at most 2**31 - 1 rows, columns and "
                              "elements",
    "densify:xRow": lambda m, v: m.replace("a signal of one sample; to upsample one signal pass it "
                                        "as a column, densify(x(:), nbns)",
                                        "a signal of one sample; to upsample one signal pass it "
                                        "1-D, densify(x.ravel(), nbns)"),
    "pulsesum:complexInput": lambda m, v: m.replace("pass real(...) to say so, or the magnitudes "
                                                 "abs(...) if they were meant",
                                                 "pass np.real(...) to say so, or the magnitudes "
                                                 "np.abs(...) if they were meant"),
    "pulsesum:hCurrentsRow": lambda m, v: m.replace("as a column, h_currents(:)",
                                                 "1-D, h_currents.ravel()"),
    "slidedot:signalNotRow": _not_a_row,
    "slidedot:badShape": lambda m, v: m.replace("shape must", "mode must").replace("(a char row)",
                                                                             "(a str)"),
    "slidedot:kernelNotRow": _not_a_row,
}


def _python_text(identifier, message, values):
    text = _PYTHON_TEXTS.get(identifier)
    if text is None:
        return message
    return text if isinstance(text, str) else text(message, values)


def _error(identifier, message, values=()):
    """The exception for an error of the table (of the compiled module or of
    the package's own code): of the table's class, SpikefoldValueError for an
    identifier the table lacks. values are the ones the module's text shows,
    kept for the package's own text (_api._weights_size_of)."""
    error = _CLASSES.get(identifier, SpikefoldValueError)(
        identifier, _python_text(identifier, message, values))
    error._values = tuple(values)
    return error


class SpikefoldWarning(UserWarning):
    """A warning a module gave; ``identifier`` is "module:reason"."""

    identifier = ""


# Each category's identifier is the table's (set below).


class FractionalFactorWarning(SpikefoldWarning):
    """densify: nbns is not a whole number; the result is scaled by fix(nbns)/nbns."""


class StoppedEarlyWarning(SpikefoldWarning):
    """pulsesum: processing stopped before a later spike that would have added to the window.

    Its text is the same at every call, so that Python's filters show it
    once per line of the caller's code; where and how many are in its
    attributes:

    index : int
        Where processing stopped: ``spinds[index]``, counted from 0.
    value : float
        That spike time, ``spinds[index]`` (NaN, inf or a time not below
        ``limit``).
    limit : int
        The window's last sample + 1, ``fix(twin[1]) + 1``.
    left_out : int
        How many later spikes that would have added to the window were
        left out (at least 1).
    """

    index = None
    value = None
    limit = None
    left_out = None


class SignalNotRowWarning(SpikefoldWarning):
    """slidedot: the signal has more than one row; its length is its column count."""


class KernelNotRowWarning(SpikefoldWarning):
    """slidedot: the kernel has more than one row; its length is its column count."""


class XRowWarning(SpikefoldWarning):
    """densify: x is one row of several columns, that many signals of one sample each."""


class HCurrentsRowWarning(SpikefoldWarning):
    """pulsesum: h_currents is one row of several columns, that many one-sample waveforms."""


class ComplexInputWarning(SpikefoldWarning):
    """pulsesum: spinds, h_currents or twin is complex; only the real parts are read."""


def _classes():
    """{identifier: its class} from the table; a class the table names that
    this module lacks is refused with ValueError."""
    classes = {}
    for kind, identifier, name, _ in read_table():
        cls = globals().get(name)
        base = SpikefoldWarning if kind == "WARNING" else SpikefoldError
        if not (isinstance(cls, type) and issubclass(cls, base)):
            raise ValueError(f"{table_file()}: {identifier} is raised as {name}, which is not a "
                             f"{base.__name__} of spikefold._errors")
        classes[identifier] = cls
    return classes


# Every identifier's class, and each warning's category of its own.
_CLASSES = _classes()
_CATEGORIES = {identifier: cls for identifier, cls in _CLASSES.items()
               if issubclass(cls, SpikefoldWarning)}
for _identifier, _category in _CATEGORIES.items():
    _category.identifier = _identifier
del _identifier, _category

_STOPPED_TEXT = (
    "processing stopped at a spike time not below the window's last sample + 1, and later spikes "
    "that would have added to the window were left out. Spike times must ascend: pass "
    "np.sort(spinds[~np.isnan(spinds)]). The warning's index, value, limit and left_out say where "
    "it stopped and how many were left out.")
# With weights, which must follow their spikes (a stable sort keeps the
# order of equal times, and with it the order of their terms).
_STOPPED_WEIGHTED_TEXT = (
    "processing stopped at a spike time not below the window's last sample + 1, and later spikes "
    "that would have added to the window were left out. Spike times must ascend: pass them "
    "sorted and the weights in their order, keep = ~np.isnan(spinds); "
    "order = np.argsort(spinds[keep], kind='stable'); spinds = spinds[keep][order]; "
    "weights = weights[keep][order]. The warning's index, value, limit and left_out say where "
    "it stopped and how many were left out.")


def _warning(identifier, message, values=()):
    """The warning object for a warning the compiled module reported, with
    the values its text shows."""
    category = _CATEGORIES.get(identifier, SpikefoldWarning)
    if category is StoppedEarlyWarning and len(values) == 5:
        # Where it stopped (from 0), the time read there, the window's last
        # sample + 1, how many were left out, whether weights were given.
        index, value, limit, left_out, weighted = values
        warning = category(_STOPPED_WEIGHTED_TEXT if weighted else _STOPPED_TEXT)
        warning.index = int(index)
        warning.value = float(value)
        warning.limit = int(limit)
        warning.left_out = int(left_out)
    else:
        warning = category(_python_text(identifier, message, values))
    warning.identifier = identifier
    return warning


def _warn(identifier, message, values=()):
    """Gives a warning the compiled module reported, at the caller's line."""
    warning = _warning(identifier, message, values)
    # 1 is this function, 2 _api._run, which called the module, 3 the
    # package's function, 4 its caller.
    warnings.warn(warning, stacklevel=4)
