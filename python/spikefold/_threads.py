"""The threads a large call shares its work among: read, set, and set for a
block of code.

The setting is the process's environment variable SPIKEFOLD_NUM_THREADS,
which the compiled modules read at each large call (as in MATLAB and
Octave, where spikefold_threads sets the same variable); the count a call
would use is asked of the compiled code itself, so that it is the modules'
own: the setting, else the CPUs this process may run on (its affinity mask
and, on Linux, its cgroup's CPU quota), at most 256.
"""

import contextlib
import numbers
import os

from . import _errors, _pulsesum

_NAME = "SPIKEFOLD_NUM_THREADS"


def get_num_threads():
    """The threads a large call of densify, pulsesum or slidedot uses now.

    SPIKEFOLD_NUM_THREADS when it holds a whole number from 1 on (at most
    256), else the CPUs this process may run on. Small calls run on the
    calling thread alone whatever the count; results have the same bits at
    every count.

    >>> with num_threads(2):
    ...     get_num_threads()
    2
    """
    return int(_pulsesum.threads_for_call())


def _setting_of(n):
    """The variable's text for n, None for the automatic count."""
    if n is None or (isinstance(n, str) and n.lower() == "auto"):
        return None
    if isinstance(n, numbers.Integral) and not isinstance(n, bool) and n >= 0:
        return None if n == 0 else str(int(n))
    raise _errors._error(
        "spikefold:badThreadCount",
        "the thread count must be a whole number from 1 on, or 0, None or 'auto' "
        f"for the automatic count; it was given {n!r}")


def _put(setting):
    if setting is None:
        os.environ.pop(_NAME, None)
    else:
        os.environ[_NAME] = setting


def set_num_threads(n):
    """Sets the threads large calls use from now on, in this process and the
    processes it starts: n a whole number from 1 on (1: the calling thread
    alone), or 0, None or "auto" for the automatic count. Anything else
    raises SpikefoldValueError with identifier spikefold:badThreadCount.
    Set it between calls, not while another thread calls a module.
    """
    _put(_setting_of(n))


@contextlib.contextmanager
def num_threads(n):
    """The thread count n (as set_num_threads takes it) inside a with
    block, the setting before it back after it."""
    setting = _setting_of(n)
    before = os.environ.get(_NAME)
    _put(setting)
    try:
        yield
    finally:
        _put(before)
