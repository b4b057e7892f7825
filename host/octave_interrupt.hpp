// Octave's interrupt, as both kinds of Octave module see it: asked between
// a call's pieces, thrown once its threads are joined.
#pragma once

#include <exception>

#include <octave/quit.h>

namespace host {
namespace octaveinterrupt {

// Octave's documented check for compiled code, OCTAVE_QUIT (octave_quit()):
// where a signal was caught, it has Octave handle it, and a Ctrl-C throws
// octave::interrupt_exception. Thrown from between the pieces, it would
// leave the call's threads running: it is kept instead, and thrown again by
// rethrow once they are joined. A signal Octave handles without an
// exception lets the call go on.
inline bool pending(std::exception_ptr& kept) {
    if (kept) return true;
    try {
        octave_quit();
    } catch (...) {
        kept = std::current_exception();
        return true;
    }
    return false;
}

// The interrupt as Octave threw it: the interpreter ends the call as it
// ends any interrupted builtin (no result assigned, back to the prompt).
[[noreturn]] inline void rethrow(std::exception_ptr& kept) {
    if (kept) {
        std::exception_ptr interrupt = kept;
        kept = nullptr;
        std::rethrow_exception(interrupt);
    }
    throw octave::interrupt_exception();
}

}  // namespace octaveinterrupt
}  // namespace host
