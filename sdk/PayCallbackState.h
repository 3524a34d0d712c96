#pragma once

#include <cstdint>

/// Outcome of a payment.
enum class PayCallbackState : std::int32_t {
    None = 0,
    PaySuccess = 1,
    PayFailure = 2,
    PayCancel = 3,
};
