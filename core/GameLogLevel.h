#pragma once

#include <cstdint>

/// Highest level of detail that is logged; `GameMgr::CheckLogLevel` guards detail lines with it.
enum class GameLogLevel : std::int32_t {
    None = 0,
    Exception = 1,
    Error = 2,
    Warning = 3,
    Debug = 4,
    Info = 5,
};
