// The one table of the identifiers ("module:reason") of every error and
// warning the modules, the bindings and the Python layer raise: each row its
// kind, its identifier, the Python class it is raised as, and its text where
// that text is the same at every raise. The modules and the bindings raise
// the typed names below (host::ids::densify_nargin, ...); the Python package
// reads this file for each identifier's class (spikefold/_errors.py), and
// tests/check_identifiers.py checks that every row is documented.
//
// A row is one of
//   FIXED_ERROR(module, reason, PythonClass, "text")  an error of one text;
//   ERROR(module, reason, PythonClass)   an error whose raise composes its
//                                        text (values, or one of several);
//   WARNING(module, reason, Category)    a warning, its text composed;
//   PYTHON_ERROR(module, reason, PythonClass)  raised by the Python layer
//                                        alone, never by compiled code.
// A text is one or more adjacent string literals, with no escape but \" and
// \\ (so that C++ and Python read the same characters).
#pragma once

// clang-format off
#define SPIKEFOLD_IDENTIFIERS(FIXED_ERROR, ERROR, WARNING, PYTHON_ERROR)                          \
    FIXED_ERROR(densify, nargin, SpikefoldTypeError, "densify needs 2 input args: x, nbns")      \
    FIXED_ERROR(densify, nargout, SpikefoldValueError, "densify returns at most 2 outputs: y, t") \
    FIXED_ERROR(densify, xNotRealDouble, SpikefoldTypeError,                                      \
                "x must be a real, full (non-sparse) double, single or integer array")            \
    FIXED_ERROR(densify, nbnsNotRealDouble, SpikefoldTypeError,                                   \
                "nbns must be a real, full (non-sparse) double, single or integer array")         \
    FIXED_ERROR(densify, nbnsEmpty, SpikefoldValueError, "nbns must hold at least one element")  \
    FIXED_ERROR(densify, xTooLarge, SpikefoldValueError,                                          \
                "x must have at most 2^31 - 1 rows, columns and elements")                        \
    FIXED_ERROR(densify, xNoRows, SpikefoldValueError,                                            \
                "x must have at least one row when it has columns and nbns >= 1")                 \
    FIXED_ERROR(densify, outputTooLarge, SpikefoldValueError,                                     \
                "nbns * rows(x) rows by columns(x) must stay within 2^31 - 1 elements")           \
    WARNING(densify, fractionalFactor, FractionalFactorWarning)                                   \
    WARNING(densify, xRow, XRowWarning)                                                           \
    FIXED_ERROR(pulsesum, nargin, SpikefoldTypeError,                                             \
                "needs 3 input args:  pulsesum(spinds, h_currents, twin), or 4:  "                \
                "pulsesum(spinds, h_currents, twin, weights)")                                    \
    FIXED_ERROR(pulsesum, nargout, SpikefoldValueError, "pulsesum returns at most 1 output: y")  \
    FIXED_ERROR(pulsesum, spindsNotDouble, SpikefoldTypeError,                                    \
                "spinds must be a full (non-sparse) double, single or integer array")             \
    FIXED_ERROR(pulsesum, spindsNotColumn, SpikefoldValueError,                                   \
                "pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!")                   \
    FIXED_ERROR(pulsesum, hCurrentsNotDouble, SpikefoldTypeError,                                 \
                "h_currents must be a full (non-sparse) double, single or integer array")         \
    FIXED_ERROR(pulsesum, twinNotDouble, SpikefoldTypeError,                                      \
                "twin must be a full (non-sparse) double, single or integer array")               \
    FIXED_ERROR(pulsesum, inputTooLarge, SpikefoldValueError,                                     \
                "spinds and h_currents must have at most 2^31 - 1 rows, columns and elements")    \
    FIXED_ERROR(pulsesum, twinTooShort, SpikefoldValueError,                                      \
                "twin must hold at least two elements")                                           \
    FIXED_ERROR(pulsesum, weightsNotRealDouble, SpikefoldTypeError,                               \
                "weights must be a real, full (non-sparse) double, single or integer array")      \
    ERROR(pulsesum, weightsSize, SpikefoldValueError)                                             \
    FIXED_ERROR(pulsesum, weightsTooLarge, SpikefoldValueError,                                   \
                "weights must have at most 2^31 - 1 elements")                                    \
    FIXED_ERROR(pulsesum, twinOutOfRange, SpikefoldValueError,                                    \
                "twin must hold finite window bounds whose truncations lie in "                   \
                "[-2^31, 2^31 - 1]")                                                              \
    FIXED_ERROR(pulsesum, outputTooLarge, SpikefoldValueError,                                    \
                "the window twin(1) .. twin(2) by columns(h_currents) must stay within "          \
                "2^31 - 1 elements")                                                              \
    PYTHON_ERROR(pulsesum, spindsHasUnits, SpikefoldTypeError)                                    \
    PYTHON_ERROR(pulsesum, twinHasUnits, SpikefoldTypeError)                                      \
    WARNING(pulsesum, stoppedEarly, StoppedEarlyWarning)                                          \
    WARNING(pulsesum, complexInput, ComplexInputWarning)                                          \
    WARNING(pulsesum, hCurrentsRow, HCurrentsRowWarning)                                          \
    FIXED_ERROR(slidedot, notEnoughInputs, SpikefoldTypeError,                                    \
                "slidedot needs 2 input args: signal, kernel")                                    \
    FIXED_ERROR(slidedot, tooManyInputs, SpikefoldTypeError,                                      \
                "slidedot takes at most 4 input args: signal, kernel, shape, dim")                \
    FIXED_ERROR(slidedot, nargout, SpikefoldValueError, "slidedot returns at most 1 output: y")  \
    FIXED_ERROR(slidedot, signalNotRealDouble, SpikefoldTypeError,                                \
                "signal must be a real, full (non-sparse) double, single or integer array")       \
    FIXED_ERROR(slidedot, kernelNotRealDouble, SpikefoldTypeError,                                \
                "kernel must be a real, full (non-sparse) double, single or integer array")       \
    FIXED_ERROR(slidedot, inputTooLarge, SpikefoldValueError,                                     \
                "signal and kernel must have at most 2^31 - 1 rows, columns and elements")        \
    ERROR(slidedot, badShape, SpikefoldValueError)                                                \
    FIXED_ERROR(slidedot, badDim, SpikefoldValueError,                                            \
                "dim must be 1 (every column a signal) or 2 (every row a signal), a real "        \
                "scalar")                                                                         \
    FIXED_ERROR(slidedot, outputTooLarge, SpikefoldValueError,                                    \
                "the result would have more than 2^31 - 1 elements")                              \
    FIXED_ERROR(slidedot, outOfMemory, SpikefoldValueError,                                       \
                "no memory for a copy of the signal's rows (dim 2)")                              \
    WARNING(slidedot, signalNotRow, SignalNotRowWarning)                                          \
    WARNING(slidedot, kernelNotRow, KernelNotRowWarning)                                          \
    ERROR(spikefold, binding, SpikefoldValueError)                                                \
    ERROR(spikefold, internal, SpikefoldValueError)
// clang-format on

namespace host {

// An error whose text is the same at every raise: the table's.
struct FixedError {
    const char* id;
    const char* text;
};

// An error whose raise composes its text.
struct ErrorId {
    const char* id;
};

// A warning; its raise composes its text.
struct WarningId {
    const char* id;
};

// The rows as typed names, module_reason: host::ids::pulsesum_weightsSize
// is {"pulsesum:weightsSize"}. Python's own rows name nothing here.
namespace ids {
#define SPIKEFOLD_FIXED_ERROR_(module, reason, cls, text) \
    inline constexpr FixedError module##_##reason{#module ":" #reason, text};
#define SPIKEFOLD_ERROR_(module, reason, cls) \
    inline constexpr ErrorId module##_##reason{#module ":" #reason};
#define SPIKEFOLD_WARNING_(module, reason, cls) \
    inline constexpr WarningId module##_##reason{#module ":" #reason};
#define SPIKEFOLD_PYTHON_ERROR_(module, reason, cls)
SPIKEFOLD_IDENTIFIERS(SPIKEFOLD_FIXED_ERROR_, SPIKEFOLD_ERROR_, SPIKEFOLD_WARNING_,
                      SPIKEFOLD_PYTHON_ERROR_)
#undef SPIKEFOLD_FIXED_ERROR_
#undef SPIKEFOLD_ERROR_
#undef SPIKEFOLD_WARNING_
#undef SPIKEFOLD_PYTHON_ERROR_
}  // namespace ids

}  // namespace host
