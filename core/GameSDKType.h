#pragma once

#include <cstdint>
#include <string_view>

/// Kind of SDK.
enum class GameSDKType : std::int32_t {
    None = 0,
    Ad = 1,
    Payment = 2,
    Login = 3,
    Statistic = 4,
    WhatTheFuck = 9, ///< miscellaneous platform functions
};

std::string_view ToString(GameSDKType type);
