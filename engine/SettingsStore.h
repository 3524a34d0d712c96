#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace engine {

/// The persistent key-value settings store: string, 32-bit integer and 32-bit float values by key.
///
/// Reads and writes work on memory; `Save` writes every change since the last save to SQLite (WAL
/// mode) in one transaction. A saved value survives a crash of the process; changes not yet saved
/// may be lost, but the file is never left corrupted. A value read with the wrong type gives the
/// default. Main thread only.
class SettingsStore {
public:
    /// Opens or creates the store file (and its folder). An empty path keeps values in memory only.
    static Result<std::unique_ptr<SettingsStore>> Open(const std::filesystem::path& file);
    virtual ~SettingsStore() = default;

    virtual std::string GetString(std::string_view key, std::string_view defaultValue = {}) const = 0;
    virtual std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const = 0;
    virtual float GetFloat(std::string_view key, float defaultValue = 0) const = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual void SetInt(std::string_view key, std::int32_t value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    /// Flushes the changes made since the last save; a failure names the file and the cause.
    virtual Status Save() = 0;
};

} // namespace engine
