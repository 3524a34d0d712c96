#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// Receives errors nobody observed: those that escape a detached task, a routine, or a callback the
/// engine invokes. `context` names where it happened (a task's name, "routine", a callback kind).
using UnobservedErrorHandler = std::function<void(std::exception_ptr error, std::string_view context)>;

/// Replaces the handler (the runtime installs one that writes to the engine log); returns the old one.
UnobservedErrorHandler SetUnobservedErrorHandler(UnobservedErrorHandler handler);
/// Hands an error to the handler. Never throws, also when the handler itself does.
void ReportUnobservedError(std::exception_ptr error, std::string_view context) noexcept;
/// The message of an error: `what()` for standard exceptions, a generic text otherwise.
std::string ErrorMessage(std::exception_ptr error);

} // namespace engine
