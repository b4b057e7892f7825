// The calling thread's floating-point control mode during a call: the IEEE
// default while the module computes, the caller's own again whenever the
// host takes over and when the call ends. Host-neutral: every binding's call
// runs under it (host/call.cpp).
//
// The IEEE default is round to nearest, subnormal inputs and results kept
// (no flush-to-zero, no denormals-are-zero) and every exception masked
// (results, not traps). A library loaded into the same process may leave the
// thread in another mode: one built with -ffast-math sets flush-to-zero when
// it loads, an interval toolbox rounds upward. The modules' bits must not
// depend on that, so each call reads the control register once; only where
// it differs from the default is the default written, and the caller's
// control bits are written back afterwards, exactly as they were. The status
// bits (exceptions raised so far) are never reset: what the call raised
// stays raised, as after any arithmetic of the caller's own.
//
//   x86-64:  MXCSR. Control: exception masks (bits 7-12), rounding (13-14),
//            flush-to-zero (15), denormals-are-zero (6); status: bits 0-5.
//            The x87 unit is not used by the modules' arithmetic.
//   arm64:   FPCR (status is in FPSR, not touched). Every bit that changes
//            double arithmetic: FIZ, AH, NEP (0-2), the exception trap
//            enables (8-12, 15), rounding (22-23), flush-to-zero (24) and
//            default NaN (25); all zero in the default.
//   MSVC on arm64: the same settings through _controlfp.
//   elsewhere: the mode is left as it is.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define SPIKEFOLD_FLOAT_MODE_MXCSR 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define SPIKEFOLD_FLOAT_MODE_FPCR 1
#elif defined(_M_ARM64) && defined(_MSC_VER)
#include <float.h>
#define SPIKEFOLD_FLOAT_MODE_CONTROLFP 1
#endif

namespace host {

namespace floatmode {

#if defined(SPIKEFOLD_FLOAT_MODE_MXCSR)
using Register = std::uint32_t;
constexpr Register kStatus = 0x003F;
constexpr Register kDefault = 0x1F80;  // all masked, to nearest, subnormals kept
inline Register read() {
    return _mm_getcsr();
}
inline void write(Register value) {
    _mm_setcsr(value);
}
// The control bits of `control` with the status bits the register holds now.
inline Register withStatusNow(Register control) {
    return (control & ~kStatus) | (read() & kStatus);
}
inline bool isDefault(Register value) {
    return (value & ~kStatus) == kDefault;
}
inline Register defaultOf(Register) {
    return withStatusNow(kDefault);
}
#elif defined(SPIKEFOLD_FLOAT_MODE_FPCR)
using Register = std::uint64_t;
constexpr Register kArithmetic = 0x7 | 0x1F00 | 0x8000 | 0x00C00000 | 0x01000000 | 0x02000000;
inline Register read() {
    Register value;
    __asm__ volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
inline void write(Register value) {
    __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory");
}
inline Register withStatusNow(Register control) {
    return control;
}
inline bool isDefault(Register value) {
    return (value & kArithmetic) == 0;
}
inline Register defaultOf(Register value) {
    return value & ~kArithmetic;
}
#elif defined(SPIKEFOLD_FLOAT_MODE_CONTROLFP)
using Register = unsigned int;
constexpr Register kMask = _MCW_EM | _MCW_RC | _MCW_DN;
constexpr Register kDefault = _MCW_EM | _RC_NEAR | _DN_SAVE;
inline Register read() {
    return _controlfp(0, 0);
}
inline void write(Register value) {
    _controlfp(value, kMask);
}
inline Register withStatusNow(Register control) {
    return control;
}
inline bool isDefault(Register value) {
    return (value & kMask) == kDefault;
}
inline Register defaultOf(Register) {
    return kDefault;
}
#else
using Register = unsigned int;
inline Register read() {
    return 0;
}
inline void write(Register) {}
inline Register withStatusNow(Register control) {
    return control;
}
inline bool isDefault(Register) {
    return true;
}
inline Register defaultOf(Register value) {
    return value;
}
#endif

}  // namespace floatmode

// Puts the thread in the default mode for the guard's lifetime, where it is
// not already, and gives the caller's mode back at its end. Where the mode
// already is the default, the guard costs one read of the register and
// writes nothing.
class DefaultFloatMode {
public:
    DefaultFloatMode() : caller_(floatmode::read()), changed_(!floatmode::isDefault(caller_)) {
        if (changed_) {
            floatmode::write(floatmode::defaultOf(caller_));
        }
    }
    ~DefaultFloatMode() { leave(); }
    DefaultFloatMode(const DefaultFloatMode&) = delete;
    DefaultFloatMode& operator=(const DefaultFloatMode&) = delete;

    // The caller's control mode, as it was when the guard began, for the
    // host's own code: before an error ends the call, around a warning.
    void leave() {
        if (changed_) {
            floatmode::write(floatmode::withStatusNow(caller_));
        }
    }
    // The default again, after leave(): read again, since the host's code
    // in between (a warning's handler, a garbage collector's callback) may
    // have set another mode; written only where the register differs.
    void enter() {
        const floatmode::Register now = floatmode::read();
        if (!floatmode::isDefault(now)) {
            changed_ = true;
            floatmode::write(floatmode::defaultOf(now));
        }
    }

private:
    floatmode::Register caller_;
    bool changed_;
};

}  // namespace host
