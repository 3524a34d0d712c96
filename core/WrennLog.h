#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

/// One record for the log service; the shell fills one per start-up milestone, and the downloaded
/// code may send its own. Strings that were never set travel as JSON null.
struct WrennLog {
    std::int32_t _id = 0;
    /// Wall-clock time, written as the local date-time with its offset.
    std::chrono::system_clock::time_point Time{};
    std::optional<std::string> Server;
    std::optional<std::string> RoleId;
    std::int32_t UserId = 0;
    std::optional<std::string> Command;
    std::optional<std::string> CommandParam;
    std::optional<std::string> CommandParamMain;
    std::optional<std::string> GainItemType;
    std::int32_t ItemGain = 0;
    std::int32_t ItemCost = 0;
    std::int32_t ItemCount = 0;
    std::optional<std::string> Atk;
    std::optional<std::string> AtkMul;
    std::optional<std::string> Def;
    std::optional<std::string> DefMul;
    std::optional<std::string> Hp;
    std::optional<std::string> HpMul;
    std::int64_t Level = 0;
    std::int64_t Stage = 0;

    /// Compact JSON, members in field order. Invalid UTF-8 in a string is replaced, never thrown.
    std::string ToJson() const;

    /// ISO 8601 local date-time in the process's time zone: seconds with up to seven fraction digits
    /// (trailing zeros and a bare dot dropped), then the offset, e.g. "2024-05-01T10:20:30.123+08:00".
    static std::string FormatLocalTime(std::chrono::system_clock::time_point time);
};
