#pragma once

#include <exception>
#include <string>

/// How the shell logs an error it caught around foreign code (SDK calls, registered callbacks): the message, a line break and the stack trace of the
/// place that caught it (C++ exceptions carry no trace of their own). Call from inside the catch block.
std::string ExceptionText(const std::exception_ptr& error);
