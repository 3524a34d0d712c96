/*
 * Chooses the language the game starts in and remembers the choice in the settings store. A
 * context gathers the area, the channel ids and the device language; the default is worked out
 * from that context alone, turned into a code and saved when nothing is stored yet. The result
 * then goes to the localization manager, with area "en" applying its own rule last.
 */
#include "core/LanguageSelection.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "core/GameConfig.h"
#include "core/GameStorage.h"
#include "core/LocalLocalizeTool.h"
#include "platform/l10n/LocalizationManager.h"

namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Every name that the default choice can return needs a row here, because it is converted before
// it is saved; a language added to the device list must be added here too. The array size must
// match the rows: a spare slot would be an empty pair that matches an empty name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kLanguageCodes{{
    {"Chinese (Simplified)", "Simplified"},
    {"Chinese (Traditional)", "Traditional"},
    {"English", "English"},
    {"Japanese", "Japanese"},
    {"Korean", "Korean"},
    {"German", "German"},
    {"French", "French"},
    {"Spanish", "Spanish"},
    {"Portuguese", "Portuguese"},
    {"Vietnamese", "Vietnamese"},
    {"Thai", "Thai"},
    {"Indonesian", "Indonesian"},
    {"Russian", "Russian"},
    {"Turkish", "Turkish"},
    {"Italian", "Italian"},
    {"Polish", "Polish"},
    {"Arabic", "Arabic"},
}};

// Area "en" tests the device language for these, in this order; "Chinese" stands for both Chinese
// languages and gives the traditional one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kDeviceLanguages{{
    {"Chinese", "Chinese (Traditional)"},
    {"German", "German"},
    {"French", "French"},
    {"Spanish", "Spanish"},
    {"Portuguese", "Portuguese"},
    {"Vietnamese", "Vietnamese"},
    {"Thai", "Thai"},
    {"Indonesian", "Indonesian"},
    {"Russian", "Russian"},
    {"Turkish", "Turkish"},
    {"Italian", "Italian"},
    {"Polish", "Polish"},
    {"Arabic", "Arabic"},
}};

} // namespace

LanguageContext LanguageContext::FromGame() {
    const auto& package = GameConfig::GamePackageSetting();
    LanguageContext context;
    context.Area = package.Area;
    context.PackageChannelId = package.ChannelId;
    context.ChannelId = GameConfig::GamePackage_ChannelId();
    context.DeviceLanguage = platform::l10n::LocalizationManager::Current().DeviceLanguage();
    return context;
}

// The first match wins, so channel marks outrank the area: "-jp" anywhere in the package channel
// id gives Japanese even in area "kr". The "-ru" mark is tested on the other channel id and counts
// only at its end.
std::string LanguageSelection::GetDefaultLanguage(const LanguageContext& context) {
    if (Contains(context.PackageChannelId, "-jp")) {
        return "Japanese";
    }
    if (EndsWith(context.ChannelId, "-ru")) {
        return "Russian";
    }
    // An empty area counts as "cn" and so ends in simplified Chinese, as does an area that none of
    // the tests below knows.
    const std::string_view area = context.Area.empty() ? std::string_view("cn") : std::string_view(context.Area);
    if (area == "tw") {
        return "Chinese (Traditional)";
    }
    if (area == "kr") {
        return "Korean";
    }
    if (area == "jp") {
        return "Japanese";
    }
    if (area != "en") {
        return "Chinese (Simplified)";
    }
    // A substring is enough, so a device language "German (Austria)" would give German. Japanese
    // and Korean are not in the list, so in area "en" such devices get English.
    for (const auto& [part, language] : kDeviceLanguages) {
        if (Contains(context.DeviceLanguage, part)) {
            return std::string(language);
        }
    }
    return "English";
}

std::string LanguageSelection::GetDefaultLanguage() { return GetDefaultLanguage(LanguageContext::FromGame()); }

void LanguageSelection::SetDefaultLanguage(const LanguageContext& context) {
    std::string language = GetStoreLanguageName();
    // An empty string means that no choice has been stored. The default is saved at once, so a
    // later change of the device language does not alter the stored value.
    if (language.empty()) {
        language = GetDefaultLanguage(context);
        SaveStoreLanguageCode(LanguageNameToCode(language));
    }
    std::string current = std::move(language);
    // In area "en" the package channel decides the language for this run, whatever was stored; the
    // stored value itself is left alone.
    if (context.Area == "en") {
        current = "English";
        if (Contains(context.PackageChannelId, "-jp")) {
            current = "Japanese";
        } else if (Contains(context.PackageChannelId, "-ru")) {
            current = "Russian";
        }
    }
    platform::l10n::LocalizationManager::Current().SetCurrentLanguage(current);
}

void LanguageSelection::SetDefaultLanguage() {
    if (!platform::l10n::LocalizationManager::Current().HasTables()) {
        // Without a table every text shows its fallback; the choice itself is still made and stored.
        (void)LocalLocalizeTool::LoadTranslations();
    }
    SetDefaultLanguage(LanguageContext::FromGame());
}

// The match is exact and case-sensitive; an unknown name throws instead of falling back to a
// default.
std::string LanguageSelection::LanguageNameToCode(std::string_view languageStr) {
    for (const auto& [name, code] : kLanguageCodes) {
        if (name == languageStr) {
            return std::string(code);
        }
    }
    throw std::out_of_range("GetCurrentLanguage 没有找到语言 : " + std::string(languageStr));
}

// Saves at once so that the choice survives a crash. The status can be dropped because the storage
// class logs a failed save itself.
void LanguageSelection::SaveStoreLanguageCode(std::string_view languageCode) {
    GameStorage::SetString(StoreLanguageKey, languageCode);
    (void)GameStorage::Save();
}

std::string LanguageSelection::GetStoreLanguageName() { return GameStorage::GetString(StoreLanguageKey, ""); }
