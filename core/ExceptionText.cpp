#include "core/ExceptionText.h"

#include <boost/stacktrace.hpp>

#include "engine/Errors.h"

std::string ExceptionText(const std::exception_ptr& error) {
    // Skip this function's own frame so the trace starts at the catch site.
    return engine::ErrorMessage(error) + "\n" + boost::stacktrace::to_string(boost::stacktrace::stacktrace(1, 64));
}
