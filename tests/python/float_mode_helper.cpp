// A test-only shared library, loaded by the Python tests through ctypes,
// that reads and sets the calling thread's floating-point control mode:
// another library of the process that leaves the thread in another mode;
// on x86-64 also the x87 unit's control word (where NumPy converts long
// doubles) and the exception flags raised.
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/float_modes.hpp"

namespace {

// The non-default modes of the C++ tests, less unmasked traps, which the
// interpreter's own code is not written for.
const std::vector<floatmodes::Mode>& modes() {
    static const std::vector<floatmodes::Mode> kept = [] {
        std::vector<floatmodes::Mode> all;
        for (const floatmodes::Mode& mode : floatmodes::nonDefaultModes()) {
            if (mode.name.find("traps") == std::string::npos) all.push_back(mode);
        }
        return all;
    }();
    return kept;
}

#if defined(__x86_64__)
std::uint16_t x87Control() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void setX87Control(std::uint16_t word) {
    __asm__ volatile("fldcw %0" : : "m"(word));
}
#endif

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint64_t float_mode_get() {
    return floatmodes::control();
}

__attribute__((visibility("default"))) void float_mode_set(std::uint64_t bits) {
    floatmodes::setControl(bits);
}

__attribute__((visibility("default"))) std::uint64_t float_mode_default() {
    return floatmodes::kDefault;
}

__attribute__((visibility("default"))) int float_mode_count() {
    return static_cast<int>(modes().size());
}

__attribute__((visibility("default"))) const char* float_mode_name(int i) {
    return modes()[static_cast<std::size_t>(i)].name.c_str();
}

__attribute__((visibility("default"))) std::uint64_t float_mode_bits(int i) {
    return modes()[static_cast<std::size_t>(i)].bits;
}

// The mode of `bits` with, on x86-64, the x87 unit rounding the same way
// (the MXCSR rounding field, bits 13-14, has the x87 field's encoding, bits
// 10-11), as fesetround sets both.
__attribute__((visibility("default"))) void float_mode_set_with_x87(std::uint64_t bits) {
    floatmodes::setControl(bits);
#if defined(__x86_64__)
    const auto rounding = static_cast<std::uint16_t>((bits >> 13) & 3u);
    setX87Control(static_cast<std::uint16_t>((x87Control() & ~0x0C00u) | (rounding << 10)));
#endif
}

// The x87 control word; 0 where there is none.
__attribute__((visibility("default"))) std::uint64_t float_mode_x87_get() {
#if defined(__x86_64__)
    return x87Control();
#else
    return 0;
#endif
}

// The exception flag of this name ("invalid", "divbyzero", "overflow",
// "underflow", "inexact") as <cfenv> gives it; 0 for any other name.
__attribute__((visibility("default"))) int float_mode_flag(const char* name) {
    const struct {
        const char* name;
        int flag;
    } flags[] = {{"invalid", FE_INVALID},
                 {"divbyzero", FE_DIVBYZERO},
                 {"overflow", FE_OVERFLOW},
                 {"underflow", FE_UNDERFLOW},
                 {"inexact", FE_INEXACT}};
    for (const auto& f : flags) {
        if (std::strcmp(f.name, name) == 0) return f.flag;
    }
    return 0;
}

__attribute__((visibility("default"))) void float_mode_raise(int flags) {
    std::feraiseexcept(flags);
}

__attribute__((visibility("default"))) int float_mode_raised(int flags) {
    return std::fetestexcept(flags);
}

__attribute__((visibility("default"))) void float_mode_clear_flags() {
    std::feclearexcept(FE_ALL_EXCEPT);
}
}
