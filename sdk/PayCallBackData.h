#pragma once

#include <string>

#include "sdk/PayCallbackState.h"

/// The result of a payment, as an adapter hands it to the game.
struct PayCallBackData {
    /// Name of the adapter that took the payment.
    std::string PaySDK;
    PayCallbackState State = PayCallbackState::None;
    /// The adapter's raw result on success; empty on failure.
    std::string Params;
};
