#pragma once

#include <string>
#include <string_view>

/// What the choice of the interface language depends on.
struct LanguageContext {
    /// The package's market area (`GamePackageSetting.Area`); empty reads as "cn".
    std::string Area;
    /// The package's own channel id (`GamePackageSetting.ChannelId`).
    std::string PackageChannelId;
    /// The composed channel id (`GameConfig::GamePackage_ChannelId`).
    std::string ChannelId;
    /// The device's language name ("German", "Chinese (Simplified)").
    std::string DeviceLanguage;

    /// From the package settings, the game manager's SDK channel and the localisation service.
    static LanguageContext FromGame();
};

/// The choice of the interface language and the stored language code. Class-wide; main thread only,
/// with a live runtime (the stored code lives in the settings store).
class LanguageSelection {
public:
    LanguageSelection() = delete;

    /// The settings key of the stored language code.
    static constexpr std::string_view StoreLanguageKey = "SettingMgr.StoreLanguageKey";

    /// The language name for a first start: "-jp" channels Japanese, composed channels ending "-ru"
    /// Russian, then by area; area "en" follows the device language.
    static std::string GetDefaultLanguage(const LanguageContext& context);
    static std::string GetDefaultLanguage();
    /// Stores the default language's code when none is stored, then sets the localisation service's
    /// current language: the stored value (or the name on a first start) outside area "en"; in area
    /// "en" English, Japanese or Russian by the package channel.
    static void SetDefaultLanguage(const LanguageContext& context);
    /// The same for the running game; loads the shipped translation table first when the service has
    /// none (`LocalLocalizeTool::LoadTranslations`).
    static void SetDefaultLanguage();
    /// The code of a language name, by exact, case-sensitive match; throws std::out_of_range carrying
    /// "GetCurrentLanguage 没有找到语言 : " + the name for any other name.
    static std::string LanguageNameToCode(std::string_view languageStr);
    /// Stores `languageCode` and flushes the store.
    static void SaveStoreLanguageCode(std::string_view languageCode);
    /// The stored value; empty when none.
    static std::string GetStoreLanguageName();
};
