/*
 * Keeps one process-wide handler in a function-local static, which SetUnobservedErrorHandler swaps
 * and ReportUnobservedError calls; while that handler is empty, the error's message goes to stderr
 * instead.
 */
#include "engine/Errors.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace engine {

namespace {
UnobservedErrorHandler& Handler() {
    static UnobservedErrorHandler handler;
    return handler;
}
} // namespace

UnobservedErrorHandler SetUnobservedErrorHandler(UnobservedErrorHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void ReportUnobservedError(std::exception_ptr error, std::string_view context) noexcept {
    try {
        if (Handler()) {
            Handler()(error, context);
            return;
        }
        // A string_view need not end in a zero byte, so its length is passed as the precision.
        std::fprintf(stderr, "%s\n%.*s\n", ErrorMessage(error).c_str(), static_cast<int>(context.size()), context.data());
    } catch (...) {
        // Reached when the handler or building the message throws; an exception leaving a noexcept
        // function would end the program.
        std::fprintf(stderr, "unobserved error (the error handler failed as well)\n");
    }
}

std::string ErrorMessage(std::exception_ptr error) {
    if (!error) {
        return "no error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error (not a standard exception)";
    }
}

} // namespace engine
