"""spikefold.selftest: the calls of spikefold_cases.txt, run and compared bit for bit."""

import os
import warnings

import numpy as np

from ._errors import SpikefoldError, SpikefoldWarning

_FILE = "spikefold_cases.txt"

_DTYPES = {"double": np.float64, "single": np.float32, "int8": np.int8, "uint8": np.uint8,
           "int16": np.int16, "uint16": np.uint16, "int32": np.int32, "uint32": np.uint32,
           "int64": np.int64, "uint64": np.uint64}


class SelftestFailed(SpikefoldError, AssertionError):
    """A case of the file did not give its bits (``spikefold:selftestFailed``)."""


def cases_file():
    """The file of cases: the package's own, else the source tree's."""
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, _FILE)
    if not os.path.isfile(path):
        path = os.path.join(os.path.dirname(os.path.dirname(here)), "data", _FILE)
    return path


def _bad(path, line, what):
    return SpikefoldError("spikefold:selftestFile", f"{path} line {line}: {what}")


def _words(path, lines, i, parts, first):
    """The words of the array whose size parts[first:first + 2] gives, from
    lines[i] on; the next line's index after them."""
    if len(parts) != first + 2:
        raise _bad(path, i, "an array without its size")
    try:
        rows, cols = int(parts[first]), int(parts[first + 1])
    except ValueError:
        raise _bad(path, i, "an array without its size") from None
    n = rows * cols
    count = -(-n // 8)
    text = " ".join(lines[i:i + count]).split(" ") if n else []
    if len(text) != n or any(len(w) != 16 for w in text):
        raise _bad(path, i, "an array whose words are not 16 hex digits each")
    try:
        words = np.array([int(w, 16) for w in text], dtype=np.uint64)
    except ValueError:
        raise _bad(path, i, "a word that is not 16 hex digits") from None
    if any(w != w.lower() for w in text):
        raise _bad(path, i, "a word that is not 16 hex digits")
    return (rows, cols), words, i + count


def _as_class(words, cls, shape, path, line):
    if cls not in _DTYPES:
        raise _bad(path, line, f"an unknown class {cls}")
    if cls in ("double", "single"):
        values = words.view(np.float64).astype(_DTYPES[cls])
    elif cls == "uint64":
        values = words
    else:
        values = words.view(np.int64).astype(_DTYPES[cls])
    return values.reshape(shape, order="F")


def read_cases(path=None):
    """The cases of the file: (name, function, args, outputs) tuples, each
    output a (shape, words) pair of the expected bits."""
    path = cases_file() if path is None else os.fspath(path)
    try:
        with open(path, encoding="ascii") as f:
            lines = f.read().replace("\r", "").split("\n")
    except (OSError, UnicodeDecodeError) as e:
        raise SpikefoldError("spikefold:selftestFile", f"cannot read {path}: {e}") from None
    cases, current, seen_format = [], None, False
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line or line.startswith("#"):
            continue
        parts = line.split(" ")
        item = parts[0]
        if item == "format":
            if parts != ["format", "1"]:
                raise _bad(path, i, "format 1 expected")
            seen_format = True
        elif item == "case":
            if not seen_format or len(parts) != 4 or current is not None:
                raise _bad(path, i, "a case outside its place")
            current = (parts[1], parts[2], int(parts[3]), [], [])
        elif item == "arg" and current is not None and len(parts) >= 3:
            if parts[1] == "text":
                current[3].append(parts[2])
                continue
            shape, words, i = _words(path, lines, i, parts, 2)
            current[3].append(_as_class(words, parts[1], shape, path, i))
        elif item == "out" and current is not None:
            shape, words, i = _words(path, lines, i, parts, 1)
            current[4].append((shape, words))
        elif item == "end":
            if current is None or len(current[4]) != current[2]:
                raise _bad(path, i, "a case without its outputs")
            cases.append((current[0], current[1], current[3], current[4]))
            current = None
        elif item == "cases":
            if current is not None or len(parts) != 2 or parts[1] != str(len(cases)):
                raise _bad(path, i, "the count of cases differs")
            return cases
        else:
            raise _bad(path, i, f"an unknown item {item}")
    raise _bad(path, len(lines), "the file ends before its count of cases")


def _call(function, nargout, args):
    """The module's outputs for a case, in the arrays' own MATLAB layout."""
    from . import _api

    if function == "densify":
        got = _api.densify(*args, positions=nargout == 2)
        return list(got) if nargout == 2 else [got]
    if function == "pulsesum":
        return [_api.pulsesum(*args)]
    if function == "slidedot":
        mode = args[2] if len(args) > 2 else "forward"
        axis = int(args[3].reshape(-1)[0]) - 1 if len(args) > 3 else None
        return [_api.slidedot(args[0], args[1], mode, axis=axis)]
    raise SpikefoldError("spikefold:selftestFile", f"no function {function}")


def _difference(got, want):
    """'' when got has want's shape and bits (NaN as NaN), else what differs."""
    shape, words = want
    got = np.asarray(got)
    if got.dtype != np.float64:
        return f"the result is {got.dtype}, not float64"
    # A 1-D result (densify's positions) stands for a column or a row.
    if got.ndim == 1 and got.size == shape[0] * shape[1] and 1 in shape:
        got = got.reshape(shape, order="F")
    if got.shape != shape:
        return f"the result's shape is {got.shape}, not {shape}"
    g = got.reshape(-1, order="F").view(np.uint64)
    want_nan = np.isnan(words.view(np.float64))
    same = np.where(want_nan, np.isnan(g.view(np.float64)), g == words)
    if not same.all():
        k = int(np.flatnonzero(~same)[0])
        return f"element {k} is {int(g[k]):016x}, not {int(words[k]):016x}"
    return ""


def selftest(file=None, *, verbose=False):
    """Check that the modules give the bits every release keeps.

    Runs every case of the file of calls and outputs that ships with the
    package (``spikefold_cases.txt``) on ``densify``, ``pulsesum`` and
    ``slidedot`` and compares every output bit for bit.

    The file holds every calling form of the three functions on inputs of
    every class they read (float64, float32 and the integer types), with
    weights, slidedot's modes and axes and densify's positions, on
    subnormals, signed zeros, infinities and NaNs, empty and one-sample
    inputs, and sizes that reach the vector paths and the tiled sums. Its
    outputs are defined to the bit, the same on every machine, compiler and
    vector path, in Python, MATLAB and Octave (``spikefold_selftest`` there
    reads the same file), and a release keeps them unless its NEWS says
    otherwise. Every output element that is not NaN must have the file's
    bits exactly (signed zeros included); an output NaN matches any NaN,
    since IEEE 754 leaves the sign and payload of a NaN that an operation
    makes open. The cases run on the vector path the modules choose for each
    input, as every call does. The modules' warnings are silenced during the
    run.

    Parameters
    ----------
    file : str or os.PathLike, optional
        Another file of cases in the same grammar (its header states it).
    verbose : bool, optional
        Print a short report: the file, the number of cases, and each case
        that failed.

    Returns
    -------
    bool
        True, when every case gave its bits.

    Raises
    ------
    SpikefoldError
        ``spikefold:selftestFailed`` (a ``SpikefoldError`` that is also an
        ``AssertionError``) when a case gives other bits, another shape or
        an error, naming the first such case and how many failed;
        ``spikefold:selftestFile`` when the file cannot be read or breaks
        its grammar.

    Examples
    --------
    >>> import spikefold
    >>> spikefold.selftest()
    True
    """
    path = cases_file() if file is None else os.fspath(file)
    cases = read_cases(path)
    failures = []
    for name, function, args, outputs in cases:
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", SpikefoldWarning)
                got = _call(function, len(outputs), args)
            why = next((f"output {k + 1}: {d}" for k, d in
                        enumerate(_difference(g, w) for g, w in zip(got, outputs)) if d), "")
        except SpikefoldError as e:
            why = f"error {e.identifier}: {e}"
        if why:
            failures.append(f"{name} ({function}): {why}")
    if verbose:
        print(f"spikefold.selftest: {path}")
        print(f"  {len(cases)} cases, {len(cases) - len(failures)} passed, {len(failures)} failed")
        for failure in failures[:10]:
            print(f"  FAIL {failure}")
        if len(failures) > 10:
            print(f"  ... and {len(failures) - 10} more")
    if failures:
        raise SelftestFailed("spikefold:selftestFailed",
                             f"{len(failures)} of {len(cases)} cases failed, first {failures[0]}")
    return True
