#pragma once

#include <cstdint>

/// Outcome of a login.
enum class LoginState : std::int32_t {
    None = 0,
    Success = 1,
    Fail = 2,
};
