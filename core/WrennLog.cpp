/*
 * Turns a log record into one line of JSON, with its time point written as local text by the
 * formatter below. The ordered JSON type keeps members in insertion order, so the sequence of
 * assignments is the sequence in the output.
 */
#include "core/WrennLog.h"

#include <ctime>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

// A string that was set but is empty stays an empty string; only an unset one becomes null.
nlohmann::ordered_json TextOrNull(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Ticks of 100 ns: the finest unit the log service's date-times carry.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

} // namespace

std::string WrennLog::FormatLocalTime(std::chrono::system_clock::time_point time) {
    // Rounding down, not towards zero, keeps the fraction non-negative before 1970: -0.5 s gives
    // second -1 and fraction 5,000,000.
    const auto ticks = std::chrono::floor<Ticks>(time.time_since_epoch());
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(ticks);
    const auto fraction = (ticks - wholeSeconds).count();
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    localtime_r(&seconds, &local);

    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (fraction != 0) {
        // Padding to seven digits keeps leading zeros: 1,230,000 ends as "123", while 50 becomes
        // "0000050" and then "000005". The fraction is not zero here, so a digit to keep is always
        // found.
        std::string digits = fmt::format("{:07}", fraction);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long magnitude = std::labs(offsetMinutes);
    // The sign is chosen apart from the hours, since -30 minutes has zero whole hours and would
    // lose it; -210 gives "-03:30".
    text += fmt::format("{}{:02}:{:02}", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string WrennLog::ToJson() const {
    nlohmann::ordered_json json;
    json["_id"] = _id;
    json["Time"] = FormatLocalTime(Time);
    json["Server"] = TextOrNull(Server);
    json["RoleId"] = TextOrNull(RoleId);
    json["UserId"] = UserId;
    json["Command"] = TextOrNull(Command);
    json["CommandParam"] = TextOrNull(CommandParam);
    json["CommandParamMain"] = TextOrNull(CommandParamMain);
    json["GainItemType"] = TextOrNull(GainItemType);
    json["ItemGain"] = ItemGain;
    json["ItemCost"] = ItemCost;
    json["ItemCount"] = ItemCount;
    json["Atk"] = TextOrNull(Atk);
    json["AtkMul"] = TextOrNull(AtkMul);
    json["Def"] = TextOrNull(Def);
    json["DefMul"] = TextOrNull(DefMul);
    json["Hp"] = TextOrNull(Hp);
    json["HpMul"] = TextOrNull(HpMul);
    json["Level"] = Level;
    json["Stage"] = Stage;
    // The -1 selects compact output, and false leaves non-ASCII text as UTF-8 instead of escaping
    // it.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
