"""spikefold: fast, exact numerical modules for spike trains and sampled signals.

The same compiled modules as for MATLAB and GNU Octave, with the same bits:

    densify(x, nbns, positions=False)    upsample every column by linear interpolation
    pulsesum(spinds, h_currents, twin, weights=None)
                                         sum current waveforms laid at spike times
    slidedot(signal, kernel)             forward sliding dot product
    selftest(verbose=False)              check the modules against the calls whose
                                         bits every release keeps

Every product and every sum is rounded on its own, in a fixed order, with
no fused multiply-add, so every element that is not NaN is the same on
every machine, compiler and vector unit, in Python as in MATLAB and Octave.
The modules release the interpreter lock while they compute, and share a
large call's work among threads (get_num_threads, set_num_threads,
num_threads): each element is computed whole by one thread, so every
thread count gives the same bits. Ctrl-C stops a large call between its
pieces with KeyboardInterrupt.

Raises
------
SpikefoldValueError
    ``spikefold:binding`` (any function): the module made an output in a
    result slot the call lacks; ``spikefold:internal`` (any function): the
    column-major copy of an input could not be read. Each is a defect of
    the module or of this package, which no argument causes.

The errors of each function are in its own docstring.
"""

from . import _api, _errors, _modules
from ._errors import *  # noqa: F401,F403 - the error and warning classes, as _errors lists them
from ._selftest import selftest
from ._threads import get_num_threads, num_threads, set_num_threads
from ._version import __version__

# The function of each module mex_build.txt lists (_modules.py, which the
# build writes from it), as _api.py defines it; the stubs (__init__.pyi)
# state each one's signature.
globals().update({name: getattr(_api, name) for name in _modules.MODULES})

__all__ = [
    *_modules.MODULES,
    "get_num_threads",
    "set_num_threads",
    "num_threads",
    "selftest",
    *_errors.__all__,
    "__version__",
]
