#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Result.h"

/// A thin front of the engine's persistent settings store (`engine::Runtime::Current().Settings()`):
/// no prefix, no encoding of its own. Writes stay in memory until `Save`; callers save when a value
/// must survive a crash. Class-wide; main thread only, with a live runtime.
class GameStorage {
public:
    GameStorage() = delete;

    /// The stored string, or `defaultValue` when the key is missing (or holds another kind).
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetString(std::string_view key, std::string_view value);
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0);
    static void SetInt(std::string_view key, std::int32_t value);
    static float GetFloat(std::string_view key, float defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    /// Flushes every change since the last save to persistent memory. A failure is logged as an error
    /// naming the cause and returned; the values stay readable for this run.
    static engine::Status Save();
};
