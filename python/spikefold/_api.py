"""The module functions, one per module mex_build.txt lists: arguments
bound and described, the compiled module called, the result shaped.

Shapes follow MATLAB's: a 2-D array is the matrix of the same shape; a 1-D
array (or a scalar) is the vector the function takes naturally, a column
for densify's x and pulsesum's spinds and h_currents, a row for slidedot's
signal and kernel, and the result then comes back 1-D. An array of more
dimensions is the matrix of its first dimension by the product of the
others, in Fortran order, as MATLAB reads it. densify's x and pulsesum's
h_currents take an axis keyword, the time axis: the function then reads the
array with that axis moved first, and gives the result with it moved back.
"""

import importlib
import inspect
import numbers
import operator

import numpy as np

from . import _errors, _modules

try:
    from numpy.exceptions import AxisError
except ImportError:  # NumPy before 1.25
    AxisError = np.AxisError

# The compiled module of each module the manifest lists (_modules.py, which
# the build writes from it): _COMPILED[name] is the extension _<name>, and
# this file's function name() calls it.
_COMPILED = {name: importlib.import_module(f"{__package__}._{name}") for name in _modules.MODULES}

__all__ = list(_modules.MODULES)

# in_default_mode(function, *args): function(*args) with the thread in the
# IEEE default floating-point mode (the modules' own), garbage collection
# deferred until it returns, and the caller's mode and raised exception
# flags kept. Every conversion of an input runs under it, so that its bits
# are the default mode's whatever mode the caller's thread is in.
# Every compiled module has it; the first one's serves all.
_in_default_mode = _COMPILED[_modules.MODULES[0]].in_default_mode

# The flags of an input's description, as the binding reads them.
_NUMBER_CLASS = 1
_COMPLEX = 2
_SPARSE = 4

_TEXT = 8  # a str, read as the text of a MATLAB char row

_COLUMN = True
_ROW = False
_ndarray = np.ndarray


def _is_sparse(obj):
    """Whether obj is a SciPy sparse array or matrix (SciPy not imported for it)."""
    return type(obj).__module__.startswith("scipy.sparse") and hasattr(obj, "nnz")


def _counts(shape, column):
    """MATLAB's row and column counts of an array of this shape."""
    if len(shape) == 0:
        return 1, 1
    if len(shape) == 1:
        return (shape[0], 1) if column else (1, shape[0])
    cols = 1
    for extent in shape[1:]:
        cols *= int(extent)
    return int(shape[0]), cols


def _describe(obj, column):
    """(flags, rows, columns, array) for the binding, and the array's ndim.

    Numbers of every NumPy type that converts to float64 but bool are of a
    number class (the binding converts them when the module reads them);
    complex numbers are complex doubles; sparse arrays are sparse; anything
    else (bool, as MATLAB's logical, strings, dates, objects that are not
    numbers, ragged lists, masked arrays, whose masks the module cannot
    read) is of another class, which the module refuses where it reads it.
    """
    cls = type(obj)
    if cls is _Text:
        return (_TEXT, 1, len(obj), str(obj)), 1
    if cls is float or (cls is int and -2**63 <= obj < 2**63):
        # A Python number (not a bool), which the binding reads itself.
        return (_NUMBER_CLASS, 1, 1, obj), 0
    if cls is np.ndarray and obj.dtype.kind == "f":
        # The common case, first: an array of floats.
        shape = obj.shape
        ndim = len(shape)
        if ndim == 1:
            return ((_NUMBER_CLASS, shape[0], 1, obj) if column
                    else (_NUMBER_CLASS, 1, shape[0], obj)), 1
        if ndim == 2:
            return (_NUMBER_CLASS, shape[0], shape[1], obj), 2
        if ndim == 0:
            return (_NUMBER_CLASS, 1, 1, obj), 0
    if isinstance(obj, np.ma.MaskedArray):
        rows, cols = _counts(obj.shape, column)
        return (0, rows, cols, None), obj.ndim
    if _is_sparse(obj):
        kind = np.dtype(obj.dtype).kind
        flags = _SPARSE
        if kind in "iufc":
            flags |= _NUMBER_CLASS
        if kind == "c":
            flags |= _COMPLEX
        rows, cols = _counts(tuple(obj.shape), column)
        return (flags, rows, cols, None), len(obj.shape)
    try:
        array = _in_default_mode(np.asarray, obj)
    except (TypeError, ValueError):
        if not _is_empty(obj):
            return (0, 1, 1, None), 0
        # An empty sequence NumPy cannot read (NEURON's empty h.Vector()):
        # no numbers, so an empty vector of them.
        array = np.zeros(0)
    kind = array.dtype.kind
    if kind == "O":
        array, kind = _numbers_of(array)
    rows, cols = _counts(array.shape, column)
    if kind in "iuf":
        flags = _NUMBER_CLASS
    elif kind == "c":
        flags = _NUMBER_CLASS | _COMPLEX
    else:
        flags = 0
    return (flags, rows, cols, array), array.ndim


def _numbers_of(array):
    """An object array as real or complex numbers, where its elements are
    numbers (None, which NumPy would turn into NaN, is not one)."""
    values = array.reshape(-1).tolist()
    if any(isinstance(v, (bool, np.bool_)) for v in values):
        return array, "O"
    if all(isinstance(v, numbers.Real) for v in values):
        dtype = np.float64
    elif all(isinstance(v, numbers.Complex) for v in values):
        dtype = np.complex128
    elif all(isinstance(v, numbers.Number) for v in values):
        dtype = np.float64
    else:
        return array, "O"
    try:
        converted = _in_default_mode(array.astype, dtype)
    except (TypeError, ValueError, ArithmeticError):
        return array, "O"
    return converted, converted.dtype.kind


def _column_major(array):
    """The real parts of array as contiguous, aligned, native float64 in
    Fortran order: the array itself where it already is, else a copy. The
    binding calls it for the inputs it cannot read in place, in the default
    floating-point mode."""
    if np.iscomplexobj(array):
        array = array.real
    return np.require(array, dtype=np.float64, requirements=("F", "A"))


def _bind(name, parameters, args, kwargs):
    """The arguments in order, keywords placed by their names. Only the
    leading run of them is passed on: the module itself refuses a call with
    too few, with its own identifier."""
    if not kwargs:
        return args
    for key in kwargs:
        if key not in parameters:
            raise TypeError(f"{name}() got an unexpected keyword argument {key!r}")
        if parameters.index(key) < len(args):
            raise TypeError(f"{name}() got multiple values for argument {key!r}")
    bound = list(args)
    for key in parameters[len(args):]:
        if key not in kwargs:
            break
        bound.append(kwargs[key])
    return tuple(bound)


def _run(module, args, columns, shaping, results=1):
    """Calls the compiled module on args; the results are 1-D when the input
    at index shaping was a vector (0-D or 1-D), else 2-D. With results = 2
    the module's two results come back as a tuple, the second 1-D."""
    described = []
    flat = 0
    i = 0
    for arg in args:
        column = columns[i] if i < len(columns) else _COLUMN
        if type(arg) is _ndarray and arg.dtype.kind == "f" and arg.ndim == 1:
            # The common case inline: a 1-D array of floats.
            n = arg.shape[0]
            described.append((_NUMBER_CLASS, n, 1, arg) if column else (_NUMBER_CLASS, 1, n, arg))
            if i == shaping:
                flat = 1
        else:
            description, ndim = _describe(arg, column)
            described.append(description)
            if i == shaping and ndim <= 1:
                flat = 1
        i += 1
    try:
        return module.call(described, results, flat if results == 1 else flat | 2)
    except _errors.SpikefoldTypeError as error:
        raise _refusal_of(error, args) from None
    except _errors.SpikefoldValueError as error:
        if error.identifier == "pulsesum:weightsSize" and len(args) == 4:
            raise _weights_size_of(error, args[3]) from None
        raise


def _weights_size_of(error, weights):
    """The weights' size refusal with the shapes as NumPy gives them, from
    the counts the module handed over: weights' rows and columns, the spikes
    and the waveforms."""
    values = getattr(error, "_values", ())
    if len(values) != 4:
        return error
    spikes, waveforms = values[2], values[3]
    shape = np.shape(weights)
    if waveforms == 1:
        text = (f"weights has shape {shape}; with one waveform it must be ({spikes},) or "
                f"({spikes}, K) (one weight per spike for each of K output columns)")
    else:
        text = (f"weights has shape {shape}; it must be ({spikes},) or ({spikes}, 1) (one weight "
                f"per spike) or ({spikes}, {waveforms}) (one per spike and waveform)")
    refused = type(error)(error.identifier, text)
    refused._values = values
    return refused


def _refusal_of(error, args):
    """The module's refusal of an argument's kind, saying so where the
    argument is a bool or a masked array, which NumPy would take as numbers."""
    name = error.identifier.partition(":")[2]
    for suffix in _errors._TYPE_SUFFIXES:
        if name.endswith(suffix):
            name = name[:-len(suffix)]
            break
    else:
        return error
    index = {"x": 0, "nbns": 1, "spinds": 0, "hCurrents": 1, "twin": 2, "weights": 3,
             "signal": 0, "kernel": 1}.get(name)
    if index is None or index >= len(args):
        return error
    shown = "h_currents" if name == "hCurrents" else name
    arg = args[index]
    if isinstance(arg, np.ma.MaskedArray):
        note = (f"; {shown} is a masked array, whose mask would be lost: pass "
                f"{shown}.compressed() or {shown}.filled(value)")
    elif _is_bool(arg) and shown == "spinds":
        note = ("; spinds is a bool array: for the spike times of a raster pass "
                "np.flatnonzero(spinds), the indices of its True elements")
    elif _is_bool(arg):
        note = f"; {shown} is a bool array: pass {shown}.astype(float) for its 0s and 1s"
    else:
        return error
    return type(error)(error.identifier, error.message + note)


def _is_bool(obj):
    if _is_sparse(obj):
        return np.dtype(obj.dtype).kind == "b"
    try:
        return _in_default_mode(np.asarray, obj).dtype.kind == "b"
    except (TypeError, ValueError):
        return False


def _is_empty(obj):
    """Whether obj is a sequence of no elements (len 0)."""
    try:
        return len(obj) == 0
    except Exception:  # no len, or one that fails
        return False


# The packages whose arrays carry units, by the module and name of their
# class (or of a base class): neither is imported to recognise them.
_UNIT_CLASSES = (("quantities", "Quantity"), ("brian2", "Quantity"))


def _units_of(obj):
    """The units of obj where it is an array of numbers with units, as a
    text, else None: a quantities array (a neo.SpikeTrain or AnalogSignal
    is one), a Brian quantity, or another object with a units, unit or
    dimensions attribute. Numbers without dimensions have none: a Brian
    quantity that is dimensionless, a quantities array whose units are
    exactly dimensionless (not a ratio such as ms/s, whose numbers are not
    yet scaled: its .simplified is)."""
    cls = type(obj)
    if cls in (np.ndarray, list, tuple, float, int) or isinstance(obj, (str, bytes)):
        return None
    for base in cls.__mro__:
        found = (base.__module__.partition(".")[0], base.__name__)
        if found == _UNIT_CLASSES[0]:
            units = obj.dimensionality
            return str(units) if len(units) else None
        if found == _UNIT_CLASSES[1]:
            return None if obj.is_dimensionless else str(obj.dim)
    for attribute in ("units", "unit", "dimensions"):
        try:
            units = getattr(obj, attribute, None)
        except Exception:  # a property that fails: no units read
            units = None
        if units is not None and not callable(units):
            text = str(units)
            return None if text in ("", "dimensionless") else text
    return None


# What to pass instead of times or a window with units: sample numbers,
# counted from the recording's first sample at its sampling rate.
_SAMPLES_OF_UNITS = (
    "For a neo.SpikeTrain or a quantities array, with t0 the time of sample 0 and fs the "
    "sampling rate (a recording's t_start and sampling_rate, or the train's): "
    "np.round(((train.times - t0) * fs).simplified.magnitude); for Brian 2: "
    "np.round(spikes.t / defaultclock.dt).")


def _refuse_units(spinds, twin):
    """Refuses pulsesum's spike times or window where they carry units,
    which NumPy would drop, leaving numbers in the units' own scale."""
    for identifier, name, what, arg in (
            ("pulsesum:spindsHasUnits", "spinds", "spike times", spinds),
            ("pulsesum:twinHasUnits", "twin", "a window", twin)):
        units = _units_of(arg)
        if units is None:
            continue
        if name == "twin":
            advice = ("a window in seconds is a mistake. Pass sample numbers, [0, n - 1] for n "
                      "recorded samples, or for times with units np.round(((twin - t0) * "
                      "fs).simplified.magnitude) (quantities) or np.round(twin / "
                      "defaultclock.dt) (Brian 2).")
        else:
            advice = "pass sample numbers. " + _SAMPLES_OF_UNITS
        raise _errors._error(
            identifier,
            f"{name} has units ({units}), which would be dropped: pulsesum takes {what} in "
            f"samples, so {advice}")


def _normalized_axis(axis, ndim):
    """axis as an index from 0 into ndim dimensions (a 0-D array has one)."""
    try:
        index = operator.index(axis)
    except TypeError:
        raise TypeError(f"axis must be an integer, not {type(axis).__name__}") from None
    ndim = max(ndim, 1)
    if not -ndim <= index < ndim:
        raise AxisError(index, ndim)
    return index % ndim


def _time_axis_first(obj, axis):
    """obj with its time axis moved first, and the function that moves the
    result's time axis back (None where nothing moves: axis 0, or an
    argument that is not an array, which the module refuses)."""
    if type(axis) is int and axis == 0:
        return obj, None
    if _is_sparse(obj):
        _normalized_axis(axis, 2)
        return obj, None
    try:
        array = obj if isinstance(obj, np.ndarray) else _in_default_mode(np.asarray, obj)
    except (TypeError, ValueError):
        return obj, None
    index = _normalized_axis(axis, array.ndim)
    if index == 0:
        return obj, None
    order = (index, *(i for i in range(array.ndim) if i != index))
    moved = array.transpose(order)
    back = tuple(np.argsort(order))
    rest = moved.shape[1:]

    def restore(out):
        return out.reshape((out.shape[0], *rest), order="F").transpose(back)

    return moved, restore


class _Text(str):
    """A str passed to the module as text (slidedot's shape)."""


def _signature(*names):
    return inspect.Signature(
        [inspect.Parameter(n, inspect.Parameter.POSITIONAL_OR_KEYWORD) for n in names]
    )


def densify(*args, **kwargs):
    """Upsample every column by linear interpolation, ramping to zero at the ends.

    ``densify(x, nbns)`` upsamples each column of ``x`` by the whole factor
    ``nb = fix(nbns)`` (``nbns`` truncated toward zero): every sample becomes
    ``nb`` rows, so the result is ``nb*M`` by ``N`` for an ``M`` by ``N``
    ``x``. Rows between two neighbouring samples are filled by linear
    interpolation; before the first sample and after the last one the values
    ramp towards zero, as if a zero sample stood one step beyond each end of
    the column. Every column is a separate signal.

    Parameters
    ----------
    x : array_like of real numbers
        A 1-D array is one signal (a column) and gives a 1-D result; a 2-D
        ``M`` by ``N`` array is ``N`` signals, one per column, and gives a 2-D
        result. A 1 by N row is N signals of one sample each. Time runs
        along ``axis``.
    nbns : array_like of real numbers
        Only its first element is read. The row count follows
        ``nb = fix(nbns)``, the weights follow ``1/nbns``, so a non-whole
        ``nbns`` such as 2.5 gives 2 rows per sample weighted by multiples of
        0.4, and a ``FractionalFactorWarning``.

    positions : bool, keyword only
        When true, also return the input position of every output row.
    axis : int, keyword only
        The time axis of ``x`` and of the result. The default, 0, is
        MATLAB's layout: time down the rows, one signal per column, as
        above. ``axis=-1`` (or 1) takes a (channels, time) array and gives
        the result in that layout: ``densify(x, nb, axis=-1)`` is
        ``densify(x.T, nb).T``, bit for bit. With more than two dimensions
        and an axis other than 0, the result has the dimensions of ``x``,
        the time axis ``nb`` times as long. A bool or masked ``x`` is
        refused (``densify:xNotRealDouble``), as MATLAB's logical is.

    Returns
    -------
    numpy.ndarray of float64
        ``nb*M`` rows (1-D for a 1-D ``x``). When 2-D it is C-ordered where
        ``x`` is read in place row by row: a 2-D float64 array (native byte
        order, aligned) with more than one row, its channels adjacent
        (``x.strides[1] == 8``) and its rows a positive multiple of 8 bytes
        apart, not Fortran-contiguous: a C-ordered array, or a slice of its
        rows (``x[::2]``) or of its channels (``x[:, 2:5]``). Otherwise it
        is Fortran-ordered: for an ``x`` in Fortran order or of one row or
        column, read in place, and for the layouts first copied to Fortran
        order (other types, byte orders or strides). The bits
        are the same either way. With ``axis=-1`` the result is the
        transpose of the call on the moved ``x``: Fortran-ordered for a
        Fortran-ordered (channels, time) ``x``, whose transpose is read in
        place. Row ``r`` (from 0) stands for
        the input position ``(r - k + 1)/nb``, with ``h = nb // 2`` and
        ``k = nb - h``, counting ``x``'s samples from 0 (``x[m]`` at ``m``).
        ``nb`` below 1 (``nbns`` below 1, NaN, infinite, or beyond the 32-bit
        range) computes nothing: the result is zeros, with ``nb*M`` rows
        taken as a 32-bit product, 0 where that is negative.
    t : numpy.ndarray of float64, 1-D, with ``positions=True``
        The position each row stands for, as the fill weighs it: the sample
        before the row plus the weight ``q * dt`` the row gives the sample
        after it (see Notes); NaN in every row when ``nb`` is below 1.
        **These positions count the samples from 1, as MATLAB does, not
        from 0 as NumPy indexes:** ``x[0]`` is at 1, ``x[m]`` at ``m + 1``,
        the zero before the first sample at 0, so row ``r`` is near
        ``(r - k + 1)/nb + 1``; use ``t - 1`` for NumPy's count. They are
        the module's own bits, the same in MATLAB, Octave and Python and in
        every floating-point mode, which a shift computed here would not be
        (``t - 1`` rounds once more, in the caller's mode).

    Raises
    ------
    SpikefoldTypeError
        ``densify:nargin`` (any number of arguments but two: "densify needs
        2 input args: x, nbns"), ``densify:xNotRealDouble``,
        ``densify:nbnsNotRealDouble`` (complex, sparse, strings, objects
        that are not numbers).
    SpikefoldValueError
        ``densify:nbnsEmpty``, ``densify:xNoRows``, ``densify:xTooLarge``,
        ``densify:outputTooLarge``; ``densify:nargout`` (more than two
        results asked of the module, which this function never asks).

    Warns
    -----
    FractionalFactorWarning
        ``densify:fractionalFactor``: ``nbns`` is not a whole number while
        ``nb >= 1``; the result is scaled by ``fix(nbns)/nbns``.
    XRowWarning
        ``densify:xRow``: ``x`` is a 2-D array of one row and more than one
        column, that many signals of one sample each; pass one signal 1-D.

    Notes
    -----
    With ``dt = 1/nbns``, every product and every sum rounded on its own, in
    the order written (rows and samples counted from 0)::

        head rows q = 1..k:       y[q-1] = x[0] * ((q + h) * dt)
        interior, one column:     y[r] = (q*x[m] + (nb-q)*x[m-1]) * dt
        interior, other widths:   y[r] = (q*dt)*x[m] + ((nb-q)*dt)*x[m-1]
        tail rows i = 0..h-1:     y[R-h+i] = x[M-1] * ((nb-1-i) * dt)

    and the positions, with ``positions=True``::

        head rows q = 1..k:                 t[q-1] = 0 + (q + h) * dt
        interior m = 1..M-1, q = 1..nb:     t[k + (m-1)*nb + q-1] = m + q * dt
        tail rows i = 0..h-1:               t[R-h+i] = M + (i + 1) * dt

    A single column rounds differently from a column among others, so a
    column's bits depend on its company: ``densify([1, 7], 3)`` has 3 and 5
    in rows 2 and 3, the first column of ``densify([[1, 0], [7, 0]], 3)``
    has 2.9999999999999996 and 4.999999999999999 there. Results are the
    same, bit for bit, as the MATLAB and Octave modules give.

    A recording too long for one call goes in chunks of input rows
    ``[a, b)``, each called with one sample of overlap before it,
    ``x[a-1]``; of each result keep the rows between its samples, those of
    the pairs ``(a-1, a)`` to ``(b-2, b-1)``, with the head rows in the first
    chunk and the tail rows in the last. With ``nb >= 1``, ``x`` a NumPy
    array (time along axis 0) and ``c`` samples per chunk, ``y`` is the one
    call's, bit for bit::

        nb = int(np.fix(nbns)); h = nb // 2; k = nb - h; M = x.shape[0]
        y = np.zeros((nb * M,) + x.shape[1:])
        for a in range(0, M, c):
            b = min(a + c, M); a0 = max(a - 1, 0)
            yc = spikefold.densify(x[a0:b], nbns)
            r0 = 0 if a == 0 else k + (a - 1) * nb
            r1 = nb * M if b == M else k + (b - 1) * nb
            y[r0:r1] = yc[r0 - a0 * nb:r1 - a0 * nb]

    The rows of the pair of samples ``(m-1, m)`` are ``k + (m-1)*nb`` to
    ``k + m*nb - 1``, each computed from those two samples alone; the ``k``
    head rows come from ``x[0]`` and the ``h`` tail rows from ``x[M-1]``. A
    chunk keeps the column count of ``x``, so each row has the one call's
    formula and operands (a 1-D ``x`` stays one column). Chunks of columns
    are another matter: a lone column takes the one-column form.

    Examples
    --------
    >>> import spikefold
    >>> spikefold.densify([4, 8], 4)
    array([3., 4., 5., 6., 7., 8., 6., 4.])
    >>> spikefold.densify([[1, 10], [3, 30]], 2)
    array([[ 1. , 10. ],
           [ 2. , 20. ],
           [ 3. , 30. ],
           [ 1.5, 15. ]])
    >>> spikefold.densify([1, 7], 3)[2:4].tolist()
    [3.0, 5.0]
    >>> spikefold.densify([[1, 0], [7, 0]], 3)[2:4, 0].tolist()
    [2.9999999999999996, 4.999999999999999]
    >>> y, t = spikefold.densify([4, 8], 4, positions=True)
    >>> t
    array([0.75, 1.  , 1.25, 1.5 , 1.75, 2.  , 2.25, 2.5 ])
    >>> spikefold.densify([[1, 3], [10, 30]], 2, axis=-1)
    array([[ 1. ,  2. ,  3. ,  1.5],
           [10. , 20. , 30. , 15. ]])
    """
    positions = axis = False
    if kwargs:
        positions = bool(kwargs.pop("positions", False))
        axis = kwargs.pop("axis", 0)
        args = _bind("densify", ("x", "nbns"), args, kwargs)
    restore = None
    if axis is not False and args:
        x, restore = _time_axis_first(args[0], axis)
        args = (x, *args[1:])
    if not positions:
        y = _run(_COMPILED["densify"], args, (_COLUMN, _COLUMN), 0)
        return y if restore is None else restore(y)
    y, t = _run(_COMPILED["densify"], args, (_COLUMN, _COLUMN), 0, 2)
    return (y if restore is None else restore(y)), t


def pulsesum(*args, **kwargs):
    """Sum current waveforms laid at spike times over a window of samples.

    ``pulsesum(spinds, h_currents, twin)`` lays one copy of every column of
    ``h_currents`` at each spike time in ``spinds``, the copy starting on the
    spike's own sample, and returns the sum of all copies over the samples of
    the window ``twin``, one column per waveform.
    ``pulsesum(spinds, h_currents, twin, weights)`` scales each spike's
    copies by its weight (a synapse's weight, a unit's amplitude): one call
    for spikes of many weights. With a single waveform ``h`` (an ``L`` by 1
    array) and ``N`` by ``K`` weights, ``pulsesum(spinds, h, twin, W)``
    gives ``K`` columns, column ``n`` the spikes weighted by ``W[:, n]``:
    the bits of the call with ``h`` repeated ``K`` times (``np.tile(h, (1,
    K))``), without the repeated waveform.

    Parameters
    ----------
    spinds : array_like of real numbers
        Spike times in samples, ascending, as a 1-D array or a column; a
        time ``s`` is placed on sample ``fix(s)``. Times may be non-whole,
        negative, NaN or infinite. An empty sequence (``[]``, ``()``,
        ``np.array([])``, NEURON's empty ``h.Vector()``) is a train of no
        spikes. Sample numbers, not times with units: a ``neo.SpikeTrain``,
        a ``quantities`` array or a Brian quantity with units is refused
        (``pulsesum:spindsHasUnits``), as NumPy would drop the units and
        keep the numbers of their scale (ms or s). With ``t0`` the time of
        sample 0 and ``fs`` the sampling rate (a recording's ``t_start`` and
        ``sampling_rate``, or the train's own)::

            s = np.round(((train.times - t0) * fs).simplified.magnitude)

        and for Brian 2 ``np.round(spikes.t / defaultclock.dt)`` (see From
        a simulator for the sample that shows a spike). A quantity without
        dimensions is read as its numbers: a dimensionless Brian quantity,
        a ``quantities`` array whose units are exactly ``dimensionless``;
        a ratio of units such as ms/s is refused, as its numbers are not
        yet scaled (its ``.simplified`` is).
    h_currents : array_like of real numbers
        A 1-D array is one waveform and gives a 1-D result; an ``L`` by ``K``
        array holds ``K`` waveforms of ``L`` samples, row ``q`` (from 0) the
        value ``q`` samples after the spike.
    twin : array_like of real numbers
        At least two elements; the window runs from sample
        ``t0 = fix(twin[0])`` to sample ``t1 = fix(twin[1])``, both ends
        included, counted as the spike times are. A window in seconds is a
        mistake: with a sampling rate ``fs`` in Hz, pass
        ``np.round(np.array([start, stop]) * fs)``, and spike times
        ``np.round(ts * fs)``; a window with units is refused
        (``pulsesum:twinHasUnits``), dimensionless quantities read as for
        ``spinds``.
    weights : array_like of real numbers, optional
        ``N = len(spinds)`` weights, one per spike for every waveform (a
        1-D array or an ``N`` by 1 column), or an ``N`` by ``K`` array, one
        per spike and waveform; with a single waveform, ``N`` by any ``K``,
        one output column per weight column. Spike ``i`` adds ``weights[i]`` times its
        waveforms, each product rounded on its own (see Notes), in the
        order of the call without weights; weights of ones give that
        call's bits. The weights of spikes that add nothing (skipped, lost
        after a stop, -inf) are not read. ``None`` (the default): no
        weights. Complex weights are refused.
    axis : int, keyword only
        The time axis of ``h_currents`` and of the result: 0 (the default,
        MATLAB's layout) for ``L`` by ``K``, -1 (or 1) for ``K`` waveforms
        by ``L`` samples, which gives ``K`` by ``t1 - t0 + 1``. ``weights``
        stays ``N`` by ``K`` either way.

    Returns
    -------
    numpy.ndarray of float64
        ``t1 - t0 + 1`` rows by ``K``, the columns of ``h_currents`` or,
        with a single waveform, of ``weights`` (1-D for a 1-D
        ``h_currents`` without weights or with 1-D or one-column weights;
        a single waveform with ``K > 1`` weight columns gives ``K``
        columns, 1-D or not); row
        ``r`` is sample ``t0 + r``. Each element is the sum of its terms in
        spike order, from +0; a window with ``t1 < t0`` gives no rows.

    Leading times below ``t0 - L + 1`` are skipped, and processing stops at
    the first time that is not below ``t1 + 1`` (NaN and +inf included):
    with unsorted times every later spike is lost, even one inside the
    window, and a ``StoppedEarlyWarning`` says so. Pass
    ``np.sort(s[~np.isnan(s)])``. Times converted from seconds can fall
    just below a whole number (``1.2106 * 1e4`` is ``12105.999999999998``):
    pass ``np.round(ts * fs)``. Complex inputs but ``weights`` are read by
    their real parts.

    Raises
    ------
    SpikefoldTypeError
        ``pulsesum:nargin`` ("needs 3 input args:  pulsesum(spinds,
        h_currents, twin), or 4:  pulsesum(spinds, h_currents, twin,
        weights)"), ``pulsesum:spindsNotDouble``,
        ``pulsesum:hCurrentsNotDouble``, ``pulsesum:twinNotDouble``,
        ``pulsesum:weightsNotRealDouble``; ``pulsesum:spindsHasUnits`` and
        ``pulsesum:twinHasUnits`` (Python only): ``spinds`` or ``twin``
        carries units (a ``neo.SpikeTrain``, a ``quantities`` array, a
        Brian quantity), and the message says how to get sample numbers.
    SpikefoldValueError
        ``pulsesum:spindsNotColumn`` ("pulsesum: Spike Times Must Be Passed
        in As a COLUMN Vector!!"), ``pulsesum:twinTooShort``,
        ``pulsesum:twinOutOfRange``, ``pulsesum:inputTooLarge``,
        ``pulsesum:outputTooLarge``, ``pulsesum:weightsSize`` (weights
        neither ``N`` by 1 nor ``N`` by ``K``; with a single waveform, not
        ``N`` rows), ``pulsesum:weightsTooLarge``;
        ``pulsesum:nargout`` (more than one result asked of the module,
        which this function never asks).

    Warns
    -----
    StoppedEarlyWarning
        ``pulsesum:stoppedEarly``: processing stopped before a later spike
        that would have added to the window (see above).
    HCurrentsRowWarning
        ``pulsesum:hCurrentsRow``: ``h_currents`` is a 2-D array of one row
        and more than one column, that many one-sample waveforms; pass one
        waveform 1-D.
    ComplexInputWarning
        ``pulsesum:complexInput``: ``spinds``, ``h_currents`` or ``twin`` is
        complex; only the real parts are read (complex ``weights`` are
        refused, as are complex inputs of ``densify`` and ``slidedot``).

    Notes
    -----
    The result starts at +0. For each spike ``s = spinds[i]`` that is taken,
    in list order (see above), with ``p = fix(s)`` and for each sample ``t``
    from ``max(p, t0)`` to ``min(p + L - 1, t1)``, rows of the 2-D ``y`` and
    ``h_currents`` counted from 0, without and with weights (``weights[i]``
    a number or a row of ``K``)::

        y[t-t0] = y[t-t0] + h_currents[t-p]
        y[t-t0] = y[t-t0] + weights[i] * h_currents[t-p]

    each product and each sum rounded on its own, in this order.

    Trains ``s1`` and ``s2`` with weights ``w1`` and ``w2`` (one per spike)
    go in one call once their times are merged in order, each weight
    following its spike (a stable sort puts NaN times last, where
    processing stops)::

        s = np.concatenate([s1, s2]); w = np.concatenate([w1, w2])
        i = np.argsort(s, kind="stable"); s, w = s[i], w[i]
        y = spikefold.pulsesum(s, h, twin, w)

    A long window ``[T0, T1]`` goes in consecutive windows ``[t0, t1]``
    that tile it, ``c`` samples each, every call given the spikes that can
    reach its rows (times from ``t0 - L + 1`` to below ``t1 + 1``) with
    their weights. For ascending times the rows are the one call's, bit for
    bit (``h`` an ``L`` by ``K`` array, ``w`` an ``N`` by 1 or ``N`` by ``K``
    one; ``K`` columns of ``w`` with a single waveform)::

        L = h.shape[0]; y = np.zeros((T1 - T0 + 1, max(h.shape[1], w.shape[1])))
        for t0 in range(T0, T1 + 1, c):
            t1 = min(t0 + c - 1, T1)
            k = (s >= t0 - L + 1) & (s < t1 + 1)
            y[t0 - T0:t1 - T0 + 1] = spikefold.pulsesum(s[k], h, [t0, t1], w[k])

    Each element is the sum of the same terms in the same order from +0: a
    chunk's call takes, in list order, every spike that reaches its rows.
    Given all spikes, ``spikefold.pulsesum(s, h, [t0, t1], w)``, a chunk
    gives the same bits: it skips the leading times below ``t0 - L + 1``
    and stops at the first time not below ``t1 + 1``, which with ascending
    times leaves out only spikes that do not reach it (and warns of
    nothing). Without weights, leave out ``w`` and ``w[k]``. Times out of
    order lose spikes at each chunk's own stop, so sort them first; and a
    non-whole negative time just below a chunk's ``t0 - L + 1`` is skipped
    there although ``fix`` places it within reach (the skip compares the
    time itself): pass whole times, ``np.round(s)``.

    One waveform, many targets: a simulator's synapses often share one
    kernel, ``h`` (an ``L`` by 1 array) the current of one synaptic event
    of weight 1, and ``W[i, j]`` the weight of spike ``i``'s synapse onto
    target neuron ``j`` (0 where there is none). Over ``n`` recorded
    samples one call gives every target's current, column ``j`` for neuron
    ``j``::

        y = spikefold.pulsesum(s, h, [0, n - 1], W)

    Each column has the bits of the call with ``h`` repeated,
    ``spikefold.pulsesum(s, np.tile(h, (1, W.shape[1])), [0, n - 1], W)``,
    and of the call for that target alone, ``spikefold.pulsesum(s, h, [0,
    n - 1], W[:, [j]])``: terms ``W[i, j] * h[q]``, each rounded, summed in
    spike order from +0.

    From a simulator
    ----------------
    Count samples as the simulator records them: sample ``k`` (from 0) is
    the one taken at time ``k * dt``, so ``twin = [0, n - 1]`` for ``n``
    recorded samples and ``y[k]`` is the recording's sample ``k``. A
    spike's index is the first sample that shows it; row ``q`` of the
    waveform is what a spike of weight 1 adds ``q`` samples later. An
    exponential of time constant ``tau`` sampled at ``dt``, long enough
    (``L >= 40 * tau / dt``) that what is cut off (``exp(-40)``, 4e-18 of
    the peak) is below the precision::

        L = int(np.ceil(40 * tau / dt)); h = np.exp(-np.arange(L) * dt / tau)

    Brian 2, fixed ``dt``: ``spikes`` a ``SpikeMonitor`` of the group
    ``source``, ``S`` its ``Synapses`` onto the group ``target``
    (``on_pre="I_post += w"``, ``dI/dt = -I / tau``), ``n`` the samples of
    a ``StateMonitor`` of ``I`` on the clock. ``W[i, j]`` is the weight of
    source ``i`` onto target neuron ``j`` (the weights of repeated pairs
    added, 0 where there is no synapse), and column ``j`` of ``y`` neuron
    ``j``'s current (for one target, ``W[:, 0]``)::

        t, dt = spikes.t_, defaultclock.dt_  # both in seconds
        W = np.zeros((len(source), len(target))); np.add.at(W, (S.i[:], S.j[:]), S.w[:])
        s = np.round(t / dt) + 1  # when="start", the default: see the table
        y = spikefold.pulsesum(s, h, [0, n - 1], W[spikes.i])

    The sample that first shows a spike depends on the monitor's ``when``:
    before the group's update (``groups``), between it and the synapses'
    (``synapses``), or after both. The table gives ``s`` and ``h`` for
    ``I`` above, and ``s`` for an alpha synapse's ``g`` (``dg/dt = (x - g)
    / tau``, ``dx/dt = -x / tau``, ``on_pre="x_post += w"``), whose
    waveform starts at 0, with ``q = np.arange(L)``::

        ha = q * dt / tau * np.exp(-q * dt / tau)
        h1 = np.exp(-np.arange(1, L + 1) * dt / tau)  # the exponential a step further

    ==================  ======================  ====  ======================
    when                s (I)                   h     s (g, h = ha)
    ==================  ======================  ====  ======================
    before_start        np.round(t / dt) + 1    h     np.round(t / dt) + 1
    start               np.round(t / dt) + 1    h     np.round(t / dt) + 1
    after_start         np.round(t / dt) + 1    h     np.round(t / dt) + 1
    before_groups       np.round(t / dt) + 1    h     np.round(t / dt) + 1
    groups              np.round(t / dt) + 1    h1    np.round(t / dt)
    after_groups        np.round(t / dt) + 1    h1    np.round(t / dt)
    before_thresholds   np.round(t / dt) + 1    h1    np.round(t / dt)
    thresholds          np.round(t / dt) + 1    h1    np.round(t / dt)
    after_thresholds    np.round(t / dt) + 1    h1    np.round(t / dt)
    before_synapses     np.round(t / dt) + 1    h1    np.round(t / dt)
    synapses            np.round(t / dt)        h     np.round(t / dt)
    after_synapses      np.round(t / dt)        h     np.round(t / dt)
    before_resets       np.round(t / dt)        h     np.round(t / dt)
    resets              np.round(t / dt)        h     np.round(t / dt)
    after_resets        np.round(t / dt)        h     np.round(t / dt)
    before_end          np.round(t / dt)        h     np.round(t / dt)
    end                 np.round(t / dt)        h     np.round(t / dt)
    after_end           np.round(t / dt)        h     np.round(t / dt)
    ==================  ======================  ====  ======================

    Within a slot Brian runs its objects by ``order``, then by name: the
    synapses' pathway has order -1, before a monitor's 0; in ``groups`` the
    group's state updater and the monitor both have 0, and Brian's own
    names (``neurongroup_stateupdater``, ``statemonitor``) put the update
    first, as the table says. With names of your own, or to be sure, give
    the monitor ``order=1``. Another row's rule misses every spike (by 2e-2
    to 0.3 of the peak), and ``np.fix(t / dt)`` a step for the times that
    fall just below theirs (about 6% of spikes).

    A ``StateMonitor(..., dt=...)`` coarser than the clock records every
    ``m``-th step, from step 0: rebuild on the clock and keep every
    ``m``-th sample, ``n`` the monitor's samples and ``monitor_dt`` its
    ``dt`` in seconds (the monitor's own ``dt`` in place of the clock's
    misses the steps)::

        m = int(np.round(monitor_dt / dt))
        y = spikefold.pulsesum(s, h, [0, m * (n - 1)], W[spikes.i])[::m]

    With synaptic delays (``S.delay``, one per synapse) a spike reaches
    each of its synapses at a step of its own: one event per spike and
    synapse at ``np.round((t + delay) / dt) + 1`` (``when="start"``; the
    other slots as the table), sorted with their weights::

        si, sj, sw, sd = S.i[:], S.j[:], S.w[:], S.delay_[:]  # one per synapse
        k = np.argsort(si, kind="stable"); first = np.searchsorted(si[k], spikes.i)
        count = np.searchsorted(si[k], spikes.i, "right") - first
        e = np.repeat(np.arange(len(t)), count)  # each event's spike
        syn = k[np.repeat(first - np.cumsum(count) + count, count) + np.arange(len(e))]
        se = np.round((t[e] + sd[syn]) / dt) + 1
        We = np.zeros((len(se), len(target))); We[np.arange(len(se)), sj[syn]] = sw[syn]
        o = np.argsort(se, kind="stable")
        y = spikefold.pulsesum(se[o], h, [0, n - 1], We[o])

    NEURON, fixed step (``h.cvode_active(0)``): ``te`` the times of the
    events onto a synapse, ``d`` and ``w`` the delay and weight of each
    one's NetCon (arrays, one element per event), ``trec`` the recorded
    ``h.t``. An event is delivered at the start of the step from the first
    sample ``k`` with ``trec[k] + dt/2 >= te + d`` and shows from sample
    ``k + 1``::

        s = np.searchsorted(trec + dt / 2, te + d) + 1
        i = np.argsort(s, kind="stable"); s, w = s[i], w[i]
        y = spikefold.pulsesum(s, h, [0, n - 1], w)

    ``np.floor((te + d) / dt + 0.5) + 1`` misses events on exact half
    steps, where the accumulated time decides. The times of a source's
    spikes: NEURON keeps one record vector per source, the last
    ``record`` call winning, so with a record of each NetCon all but the
    last of a source's NetCons (fan-out) record nothing. Record once per
    source, and give those times to each of its NetCons with that
    NetCon's delay and weight (keep ``rec``; for a cell's spikes,
    ``h.NetCon(sec(0.5)._ref_v, None, sec=sec)``)::

        times = h.Vector(); rec = h.NetCon(source, None); rec.record(times)

    ExpSyn's current ``i`` and Exp2Syn's ``g`` and ``i`` are set before
    the step's update: ``h`` as above, for Exp2Syn with ``L`` from
    ``tau2`` (its ``h[0]`` is 0)::

        q = np.arange(L); tp = tau1 * tau2 / (tau2 - tau1) * np.log(tau2 / tau1)
        h = (np.exp(-q * dt / tau2) - np.exp(-q * dt / tau1)) / (
            np.exp(-tp / tau2) - np.exp(-tp / tau1))

    ExpSyn's ``g`` is its state, a step further:
    ``h = np.exp(-np.arange(1, L + 1) * dt / tau)``. The current ``i =
    g * (v - e)`` takes the ``v`` of the step's start, the sample before
    (also with ``h.secondorder = 2``), with ``y`` the ``g`` set before the
    update (ExpSyn's with ``h`` as above, not its state's), ``v`` the
    recorded ``_ref_v`` of the synapse's segment and ``e`` its reversal
    potential (``v`` of the same sample is off by up to a few percent of
    the peak)::

        vprev = np.concatenate([v[:1], v[:-1]])  # the v of each step's start
        i = y * (vprev - e)

    A current recorded under a voltage clamp with series resistance (an
    SEClamp's ``rs``) is not exactly linear in the weights, as the clamped
    voltage moves with it (in a small test cell, 3e-4 of the peak at
    ``rs = 0.01`` MOhm, 3e-2 at 1 MOhm): rebuild the conductance, which is.

    Examples
    --------
    >>> import spikefold
    >>> spikefold.pulsesum([2, 7.9, 8, 12.5, 14, 15], [1, 2, 3, 4], [10, 14])
    array([7., 4., 1., 2., 4.])
    >>> spikefold.pulsesum([4, 4], [[1, 10], [2, 20], [3, 30]], [3, 8])
    array([[ 0.,  0.],
           [ 2., 20.],
           [ 4., 40.],
           [ 6., 60.],
           [ 0.,  0.],
           [ 0.,  0.]])
    >>> spikefold.pulsesum([11, 12], [1, 2], [10, 13], [2, -1])
    array([ 0.,  2.,  3., -2.])
    >>> spikefold.pulsesum([11, 12], [[1], [2]], [10, 13], [[2, 1], [-1, 3]])
    array([[ 0.,  0.],
           [ 2.,  1.],
           [ 3.,  5.],
           [-2.,  6.]])
    """
    axis = False
    if kwargs:
        axis = kwargs.pop("axis", 0)
        args = _bind("pulsesum", ("spinds", "h_currents", "twin", "weights"), args, kwargs)
    if len(args) == 4 and args[3] is None:
        args = args[:3]
    if len(args) >= 3 and (type(args[0]) is not _ndarray or type(args[2]) is not _ndarray):
        _refuse_units(args[0], args[2])
    restore = None
    if axis is not False and len(args) >= 2:
        h, restore = _time_axis_first(args[1], axis)
        args = (args[0], h, *args[2:])
    y = _run(_COMPILED["pulsesum"], args, (_COLUMN, _COLUMN, _COLUMN, _COLUMN), 1)
    # One waveform for K weight columns: K columns, whatever the waveform's
    # dimensions.
    if len(args) == 4 and y.ndim == 1 and np.ndim(args[3]) == 2 and np.shape(args[3])[1] > 1:
        y = y.reshape((-1, np.shape(args[3])[1]), order="F")
    return y if restore is None else restore(y)


def slidedot(*args, **kwargs):
    """Sliding dot product of a kernel over a signal, at the lags a mode names.

    ``slidedot(signal, kernel)`` returns, for every position ``i`` of the
    signal, the dot product of the kernel with the signal from ``i`` on::

        y[i] = 0 + h[0]*x[i] + h[1]*x[i+1] + ... + h[L-1]*x[i+L-1],  L = min(m, n-i)

    every product and every sum rounded on its own, in this order. Near the
    end the terms that would reach past the signal are left out, not taken
    as zero.

    ``slidedot(signal, kernel, mode)`` gives the element at each lag ``k``
    of the mode::

        y(k) = 0 + h[l]*x[k+l] + ... over l = 0, 1, ..., m-1 with 0 <= k+l <= n-1

    summed from +0 with ``l`` ascending, cut short at both ends (no product
    with a zero in place of a missing sample). The modes and their lags:

    ``"forward"`` (the default): ``0 .. n-1``, the form above;
    ``"valid"``: ``0 .. n-m`` (``n-m+1`` elements, none when ``m > n``);
    ``"same"``: ``-(m//2) .. n-1-(m//2)`` (``n`` elements);
    ``"full"``: ``-(m-1) .. n-1`` (``n+m-1`` elements).
    An empty kernel (``m = 0``) gives +0 at every lag, with the counts of
    these formulas: ``n+1`` for ``"valid"``, ``n`` for ``"same"``, ``n-1``
    for ``"full"``.

    ``slidedot(X, kernel, mode, axis=a)`` treats every 1-D slice of ``X``
    along axis ``a`` as a signal: the result has ``X``'s shape with that
    axis's length replaced by the mode's count, each slice the bits of its
    own 1-D call. Without ``axis`` a 2-D array is read as before (see
    ``signal``).

    Relations, for 1-D real ``x`` and ``h`` (values; the bits agree only
    where the other function sums in the same order, which none of them
    promises):
    ``slidedot(x, h, mode)`` has the elements of ``np.correlate(x, h, mode)``
    and ``scipy.signal.correlate(x, h, mode)`` for ``"valid"``, ``"same"``
    and ``"full"`` where ``n >= m``. Where ``m > n`` NumPy swaps the inputs:
    its ``"valid"`` gives ``m-n+1`` elements (this function none) and its
    ``"same"`` ``m`` elements (this function ``n``, as SciPy's ``"same"``;
    SciPy's ``"valid"`` swaps too); ``"full"`` agrees. ``"full"`` is
    ``np.convolve(x, h[::-1])``; ``"forward"`` is the last ``n`` elements of
    ``"full"``. NaN and infinities of the kernel reach only the lags whose
    sums take them, where zero padding would give NaN (``inf * 0``).

    Parameters
    ----------
    signal : array_like of real numbers
        A 1-D array of ``n`` elements is a row. For a 2-D array without
        ``axis``, ``n`` is its column count and the signal its first ``n``
        elements in Fortran order, and a ``SignalNotRowWarning`` says so
        when it has more than one row; the result then has the signal's
        rows and one column per lag (its shape for ``"forward"``), the
        elements first in Fortran order and zeros after them. With ``axis``,
        any array of real numbers.
    kernel : array_like of real numbers
        A 1-D array of ``m`` elements is a row; without ``axis``, for 2-D
        arrays, as for the signal (``KernelNotRowWarning``); with ``axis``,
        all its elements in Fortran order.
    mode : str, optional
        ``"forward"``, ``"valid"``, ``"same"`` or ``"full"``, in any letter
        case.
    axis : int, optional (keyword only)
        The axis along which ``signal`` holds its signals.

    Returns
    -------
    numpy.ndarray of float64
        1-D for a 1-D signal.

    Raises
    ------
    SpikefoldTypeError
        ``slidedot:notEnoughInputs`` ("slidedot needs 2 input args: signal,
        kernel"), ``slidedot:signalNotRealDouble``,
        ``slidedot:kernelNotRealDouble``; ``slidedot:tooManyInputs`` (more
        than four arguments given to the module, which this function never
        gives).
    SpikefoldValueError
        ``slidedot:badShape``: ``mode`` is not one of the four strings;
        ``slidedot:inputTooLarge``; ``slidedot:outputTooLarge``: the result
        would have more than 2**31 - 1 elements; ``slidedot:badDim`` and
        ``slidedot:outOfMemory`` (from MATLAB's and Octave's ``dim``, which
        this function never passes: a bad ``axis`` raises NumPy's
        ``AxisError``); ``slidedot:nargout`` (more than one result asked of
        the module, which this function never asks).

    Warns
    -----
    SignalNotRowWarning
        ``slidedot:signalNotRow``: the signal has more than one row.
    KernelNotRowWarning
        ``slidedot:kernelNotRow``: the kernel has more than one row (with
        ``axis``: more than one row and column).

    Notes
    -----
    A long recording in chunks, with the bits of one call (``m >= 1``):
    the element at lag ``k`` reads only the samples ``k .. k+m-1`` that
    exist, so the lags ``k0 .. k1-1`` of the whole (``k1 <= n``) are those
    of ``"full"`` on the chunk ``x[s:min(k1+m-1, n)]``, ``s = max(k0, 0)``,
    at its elements ``k0-s+m-1 .. k1-s+m-2``: each chunk overlaps the next
    by ``m - 1`` samples. The lags of each mode run from ``first`` (0 for
    ``"forward"`` and ``"valid"``, ``-(m//2)`` for ``"same"``, ``-(m-1)``
    for ``"full"``) for its count; the pieces, concatenated, equal the one
    call bit for bit (tested)::

        def chunked(x, h, mode, step):
            n, m = len(x), len(h)
            first = {"forward": 0, "valid": 0, "same": -(m // 2), "full": -(m - 1)}[mode]
            count = {"forward": n, "valid": max(n - m + 1, 0), "same": n,
                     "full": n + m - 1}[mode]
            parts = [np.zeros(0)]
            for k0 in range(first, first + count, step):
                k1 = min(k0 + step, first + count)
                s = max(k0, 0)
                y = spikefold.slidedot(x[s:min(k1 + m - 1, n)], h, "full")
                parts.append(y[k0 - s + m - 1:k1 - s + m - 1])
            return np.concatenate(parts)

    Examples
    --------
    >>> import spikefold
    >>> spikefold.slidedot([1, 2, 3, 4, 5], [1, 10, 100])
    array([321., 432., 543.,  54.,   5.])
    >>> spikefold.slidedot([1, 2, 3, 4, 5], [1, 10, 100], "full")
    array([100., 210., 321., 432., 543.,  54.,   5.])
    >>> spikefold.slidedot([1, 2, 3, 4, 5], [1, 10, 100], mode="same")
    array([210., 321., 432., 543.,  54.])
    >>> spikefold.slidedot([[1, 2, 3], [4, 5, 6]], [1, 10], "valid", axis=1)
    array([[21., 32.],
           [54., 65.]])
    >>> spikefold.slidedot([1, 2, 3], [1, float("inf")])
    array([inf, inf,  3.])

    See also ``numpy.correlate``, ``numpy.convolve``,
    ``scipy.signal.correlate``, ``spikefold.densify``, ``spikefold.pulsesum``.
    """
    axis = kwargs.pop("axis", None) if "axis" in kwargs else None
    if kwargs:
        args = _bind("slidedot", ("signal", "kernel", "mode"), args, kwargs)
    if len(args) > 3:
        raise TypeError(f"slidedot() takes from 2 to 3 positional arguments but {len(args)} "
                        f"were given")
    if len(args) == 3 and isinstance(args[2], str):
        args = (args[0], args[1], _Text(args[2]))
    if axis is None or len(args) < 2:
        return _run(_COMPILED["slidedot"], args, (_ROW, _ROW), 0)
    # Every slice along the axis: the array with that axis first, as the
    # columns of a matrix (a view where the layout allows), read by the
    # module with dim 1, and the result's axis put back.
    signal = args[0]
    mode = args[2] if len(args) == 3 else _Text("forward")
    if _is_sparse(signal):
        _normalized_axis(axis, 2)
        return _run(_COMPILED["slidedot"], (signal, args[1], mode, 1.0), (_COLUMN, _ROW), -1)
    try:
        array = signal if isinstance(signal, np.ndarray) else _in_default_mode(np.asarray, signal)
    except (TypeError, ValueError):
        return _run(_COMPILED["slidedot"], (signal, args[1], mode, 1.0), (_COLUMN, _ROW), -1)
    index = _normalized_axis(axis, array.ndim)
    if array.ndim <= 1 or isinstance(array, np.ma.MaskedArray) or array.dtype.kind not in "iuf":
        if array.ndim <= 1:
            return _run(_COMPILED["slidedot"], (signal, args[1], mode), (_ROW, _ROW), 0)
        return _run(_COMPILED["slidedot"], (signal, args[1], mode, 1.0), (_COLUMN, _ROW), -1)
    moved = np.moveaxis(array, index, 0)
    rest = moved.shape[1:]
    matrix = moved.reshape((moved.shape[0], -1), order="F")
    y = _run(_COMPILED["slidedot"], (matrix, args[1], mode, 1.0), (_COLUMN, _ROW), -1)
    return np.moveaxis(y.reshape((y.shape[0], *rest), order="F"), 0, index)


densify.__signature__ = _signature("x", "nbns").replace(
    parameters=[*_signature("x", "nbns").parameters.values(),
                inspect.Parameter("positions", inspect.Parameter.KEYWORD_ONLY, default=False),
                inspect.Parameter("axis", inspect.Parameter.KEYWORD_ONLY, default=0)]
)
pulsesum.__signature__ = _signature("spinds", "h_currents", "twin").replace(
    parameters=[*_signature("spinds", "h_currents", "twin").parameters.values(),
                inspect.Parameter("weights", inspect.Parameter.POSITIONAL_OR_KEYWORD, default=None),
                inspect.Parameter("axis", inspect.Parameter.KEYWORD_ONLY, default=0)]
)
slidedot.__signature__ = _signature("signal", "kernel").replace(
    parameters=[*_signature("signal", "kernel").parameters.values(),
                inspect.Parameter("mode", inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                  default="forward"),
                inspect.Parameter("axis", inspect.Parameter.KEYWORD_ONLY, default=None)]
)
