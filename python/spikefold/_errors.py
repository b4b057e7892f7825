"""The exceptions and warnings of spikefold.

Every error a module reports is a SpikefoldError that carries the module's
identifier ("densify:nargin", "pulsesum:twinOutOfRange", ...), the same as
in MATLAB and Octave, and a text in Python's terms: where the module's own
text (which MATLAB and Octave show) writes MATLAB's indexing or syntax,
_PYTHON_TEXTS gives the Python text for that identifier. Each is also a
TypeError (a wrong number of arguments, an argument of the wrong kind) or a
ValueError (an argument of the right kind whose size or value the module
cannot take).

Every warning is a SpikefoldWarning, through Python's warnings module, with
a category of its own per identifier, so that one of them can be silenced:

    warnings.simplefilter("ignore", spikefold.StoppedEarlyWarning)
"""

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


# Reasons that concern the number or the kind of the arguments.
_TYPE_REASONS = ("nargin", "notEnoughInputs", "tooManyInputs")
_TYPE_SUFFIXES = ("NotRealDouble", "NotDouble", "HasUnits")


_REAL = "{} must be an array of real numbers (floats or integers; not complex, bool, masked, " \
    "sparse, strings or objects)"
_NUMBERS = "{} must be an array of numbers (floats or integers, complex ones read by their real " \
    "parts; not bool, masked, sparse, strings or objects)"


def _weights_size(message):
    one = re.match(r"weights is (\d+) by (\d+); with one waveform column .*: (\d+) by K$", message)
    if one is not None:
        rows, cols, spikes = one.groups()
        return (f"weights is read as {rows} by {cols}; with one waveform it must be len(spinds) "
                f"by K (one weight per spike for each of K output columns) or 1-D: {spikes} by K")
    found = re.match(r"weights is (\d+) by (\d+);.*: (\d+) by 1 or \d+ by (\d+)$", message)
    if found is None:
        return message
    rows, cols, spikes, waveforms = found.groups()
    return (f"weights is read as {rows} by {cols} (a 1-D array as a column); it must be "
            f"len(spinds) by 1 or 1-D (one weight per spike) or len(spinds) by the number of "
            f"waveforms (one per spike and waveform): {spikes} by 1 or {spikes} by {waveforms}")


def _not_a_row(message):
    return (message.replace(" in storage order ", " in Fortran order ")
            .replace("pass one signal as a row, x(:).', or signals in columns as "
                     "slidedot(x, kernel, 'forward', 1)",
                     "pass one signal as a 1-D array, or signals in columns as "
                     "slidedot(x, kernel, axis=0)")
            .replace("pass a row, h(:).'", "pass a 1-D array or a row, h.ravel()"))


# The Python text of each identifier whose module text speaks MATLAB: a
# fixed text, or a function of the module's text. The others keep it.
_PYTHON_TEXTS = {
    "densify:xNotRealDouble": _REAL.format("x"),
    "densify:nbnsNotRealDouble": _REAL.format("nbns"),
    "densify:xNoRows": "x must have at least one sample along its time axis when it has signals "
                       "and nbns >= 1",
    "densify:xTooLarge": "x must have at most 2**31 - 1 rows, columns and elements",
    "densify:outputTooLarge": "the output, int(nbns) times the samples of x by the signals of x, "
                              "must stay within 2**31 - 1 elements",
    "densify:fractionalFactor": lambda m: m.replace("fix(nbns)", "np.fix(nbns)"),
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
    "densify:xRow": lambda m: m.replace("a signal of one sample; to upsample one signal pass it "
                                        "as a column, densify(x(:), nbns)",
                                        "a signal of one sample; to upsample one signal pass it "
                                        "1-D, densify(x.ravel(), nbns)"),
    "pulsesum:complexInput": lambda m: m.replace("pass real(...) to say so, or the magnitudes "
                                                 "abs(...) if they were meant",
                                                 "pass np.real(...) to say so, or the magnitudes "
                                                 "np.abs(...) if they were meant"),
    "pulsesum:hCurrentsRow": lambda m: m.replace("as a column, h_currents(:)",
                                                 "1-D, h_currents.ravel()"),
    "slidedot:signalNotRow": _not_a_row,
    "slidedot:badShape": lambda m: m.replace("shape must", "mode must").replace("(a char row)",
                                                                             "(a str)"),
    "slidedot:kernelNotRow": _not_a_row,
}


def _python_text(identifier, message):
    text = _PYTHON_TEXTS.get(identifier)
    if text is None:
        return message
    return text if isinstance(text, str) else text(message)


def _error(identifier, message):
    """The exception for an error the compiled module reported."""
    message = _python_text(identifier, message)
    reason = identifier.partition(":")[2]
    if reason in _TYPE_REASONS or reason.endswith(_TYPE_SUFFIXES):
        return SpikefoldTypeError(identifier, message)
    return SpikefoldValueError(identifier, message)


class SpikefoldWarning(UserWarning):
    """A warning a module gave; ``identifier`` is "module:reason"."""

    identifier = ""


class FractionalFactorWarning(SpikefoldWarning):
    """densify: nbns is not a whole number; the result is scaled by fix(nbns)/nbns."""

    identifier = "densify:fractionalFactor"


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

    identifier = "pulsesum:stoppedEarly"
    index = None
    value = None
    limit = None
    left_out = None


class SignalNotRowWarning(SpikefoldWarning):
    """slidedot: the signal has more than one row; its length is its column count."""

    identifier = "slidedot:signalNotRow"


class KernelNotRowWarning(SpikefoldWarning):
    """slidedot: the kernel has more than one row; its length is its column count."""

    identifier = "slidedot:kernelNotRow"


class XRowWarning(SpikefoldWarning):
    """densify: x is one row of several columns, that many signals of one sample each."""

    identifier = "densify:xRow"


class HCurrentsRowWarning(SpikefoldWarning):
    """pulsesum: h_currents is one row of several columns, that many one-sample waveforms."""

    identifier = "pulsesum:hCurrentsRow"


class ComplexInputWarning(SpikefoldWarning):
    """pulsesum: spinds, h_currents or twin is complex; only the real parts are read."""

    identifier = "pulsesum:complexInput"


_CATEGORIES = {
    category.identifier: category
    for category in (
        FractionalFactorWarning,
        StoppedEarlyWarning,
        SignalNotRowWarning,
        KernelNotRowWarning,
        XRowWarning,
        HCurrentsRowWarning,
        ComplexInputWarning,
    )
}


_STOPPED = re.compile(r"processing stopped at spinds\((\d+)\) = (\S+), which is not below the "
                      r"window's last sample \+ 1 \((-?\d+)\); (\d+) later spike")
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


def _warning(identifier, message):
    """The warning object for a warning the compiled module reported."""
    category = _CATEGORIES.get(identifier, SpikefoldWarning)
    if category is StoppedEarlyWarning:
        found = _STOPPED.match(message)
        weighted = "weights" in message
        warning = category(_STOPPED_WEIGHTED_TEXT if weighted else _STOPPED_TEXT)
        if found is not None:
            warning.index = int(found.group(1)) - 1
            warning.value = float(found.group(2))
            warning.limit = int(found.group(3))
            warning.left_out = int(found.group(4))
    else:
        warning = category(_python_text(identifier, message))
    warning.identifier = identifier
    return warning


def _warn(identifier, message):
    """Gives a warning the compiled module reported, at the caller's line."""
    warning = _warning(identifier, message)
    # 1 is this function, 2 _api._run, which called the module, 3 the
    # package's function, 4 its caller.
    warnings.warn(warning, stacklevel=4)
