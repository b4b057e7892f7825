// Helpers of the host-neutral interface, built on the primitive operations
// of whichever binding the module is linked with.
#include "host/call.hpp"

#include <cstring>

#include "host/float_mode.hpp"
#include "host/threads.hpp"

namespace host {

namespace {

std::int32_t low32(std::uint64_t count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count & 0xFFFFFFFFu));
}

}  // namespace

void Call::run() {
    DefaultFloatMode mode;
    mode_ = &mode;
    moduleEntry(*this);
    mode_ = nullptr;
}

void Call::fail(const FixedError& error) {
    fail(ErrorId{error.id}, error.text);
}

void Call::fail(const ErrorId& error, const char* message, const MessageValues& values) {
    if (mode_ != nullptr) {
        mode_->leave();
    }
    reportError(error.id, message, values);
}

void Call::warn(const WarningId& warning, const char* message, const MessageValues& values) {
    if (mode_ != nullptr) {
        mode_->leave();
    }
    reportWarning(warning.id, message, values);
    if (mode_ != nullptr) {
        mode_->enter();
    }
}

const char* afterModuleName(const char* message, const char* module) {
    const std::size_t n = std::strlen(module);
    if (n == 0 || std::strncmp(message, module, n) != 0) return message;
    if (message[n] == ':' && message[n + 1] == ' ') return message + n + 2;
    if (message[n] == ' ') return message + n + 1;
    return message;
}

int Call::threadsFor(std::int64_t terms) {
    if (terms < kThreadedFromTerms) {
        threads_ = 1;
        return threads_;
    }
    // The host's bound is the host's code (MATLAB runs a function for it):
    // asked in the caller's floating-point mode.
    if (mode_ != nullptr) mode_->leave();
    const int limit = hostThreadLimit();
    if (mode_ != nullptr) mode_->enter();
    threads_ = threadsForCall(limit);
    return threads_;
}

void Call::compute(const WorkPieces& work) {
    if (work.count <= 0) return;
    if (work.count == 1) {
        work.run(work.plan, 0);
        return;
    }
    // The host is asked in the caller's floating-point mode.
    struct Watch {
        Call* call;
        static bool pending(void* context) {
            Call& call = *static_cast<Watch*>(context)->call;
            if (call.mode_ != nullptr) call.mode_->leave();
            const bool interrupted = call.interruptPending();
            if (call.mode_ != nullptr) call.mode_->enter();
            return interrupted;
        }
    } watch{this};
    if (!runPieces(work, threads_, InterruptWatch{&Watch::pending, &watch})) {
        if (mode_ != nullptr) mode_->leave();
        reportInterrupt();
    }
}

std::int32_t Call::rows32(int i) const {
    return low32(rowCount(i));
}

std::int32_t Call::cols32(int i) const {
    return low32(columnCount(i));
}

ConstDoubleMatrix Call::inputView(int i) {
    ConstDoubleMatrix view;
    view.rows = rows32(i);
    view.cols = cols32(i);
    view.data = realData(i);
    return view;
}

DoubleMatrix Call::createOutput(std::int64_t rows, std::int32_t cols, Fill fill, int slot) {
    DoubleMatrix view;
    view.rows = rows < 0 ? 0 : static_cast<std::int32_t>(rows);
    view.cols = cols < 0 ? 0 : cols;
    view.data = createOutputData(slot, view.rows, view.cols, fill);
    return view;
}

RowMajorMatrix Call::createRowMajorOutput(std::int64_t rows, std::int32_t cols, Fill fill,
                                          int slot) {
    RowMajorMatrix view;
    view.rows = rows < 0 ? 0 : static_cast<std::int32_t>(rows);
    view.cols = cols < 0 ? 0 : cols;
    view.stride = view.cols;
    view.data = createOutputData(slot, view.rows, view.cols, fill, Order::RowMajor);
    return view;
}

bool Call::isFullNumeric(int i) const {
    return isNumeric(i) && !isSparse(i);
}

bool Call::isRealFullNumeric(int i) const {
    return isFullNumeric(i) && !isComplex(i);
}

bool Call::fits32(int i) const {
    const std::uint64_t rows = rowCount(i);
    const std::uint64_t cols = columnCount(i);
    constexpr auto most = static_cast<std::uint64_t>(kMaxElements);
    if (rows > most || cols > most) {
        return false;
    }
    return rows * cols <= most;
}

std::uint64_t Call::elementCount(int i) const {
    return rowCount(i) * columnCount(i);
}

}  // namespace host
