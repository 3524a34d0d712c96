/*
 * Checks how a language is chosen from area, channel ids and device language, how its name maps to
 * a stored code, and what ends up stored and shown at start. The first two suites call the pure
 * functions with tables of cases. The start tests call SetDefaultLanguage and then compare two
 * results that can differ: the code kept in GameStorage and the current language of
 * LocalizationManager. That manager is shared by the whole process, so the tests that touch it
 * reset it before and after. The last test uses two runtimes over one folder to show that the
 * stored code outlives the first.
 */
#include "core/LanguageSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/GameConfig.h"
#include "core/GameStorage.h"
#include "engine/Runtime.h"
#include "platform/l10n/LocalizationManager.h"
#include "tests/support/RuntimeFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using platform::l10n::LocalizationManager;

// The texts of a term stand in the same order as the languages, so the second entry, "確定", is the
// Chinese (Traditional) one.
constexpr std::string_view kTable = R"json({
  "languages": ["Chinese (Simplified)", "Chinese (Traditional)", "English", "Japanese", "Korean",
                "Russian", "German"],
  "terms": {"确定": ["确定", "確定", "OK", "決定", "확인", "ОК", "OK"]}
})json";

// Leaving out composedChannel gives both channel ids the same value, so Context("cn",
// "android-jp-ru") sets that text twice. Pass it only where the two ids must differ.
LanguageContext Context(std::string area, std::string packageChannel, std::string composedChannel = {},
                        std::string device = {}) {
    LanguageContext context;
    context.Area = std::move(area);
    context.PackageChannelId = std::move(packageChannel);
    // This copies from the context because packageChannel has already been moved from.
    context.ChannelId = composedChannel.empty() ? context.PackageChannelId : std::move(composedChannel);
    context.DeviceLanguage = std::move(device);
    return context;
}

struct DefaultCase {
    std::string name;
    LanguageContext context;
    std::string language;
};

class LanguageSelectionDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(LanguageSelectionDefault, FirstRuleThatAppliesWins) {
    EXPECT_EQ(LanguageSelection::GetDefaultLanguage(GetParam().context), GetParam().language);
}

// The cases pin the order of the rules. "-jp" anywhere in the package channel comes first, then
// "-ru" at the end of the composed channel, then the area. The device language counts only in area
// "en", which is why "de" and "EN" with a German device still give Chinese (Simplified). There, a
// device set to Chinese (Simplified) gives Chinese (Traditional), "Portuguese (Brazil)" matches by
// the language name inside it, and Japanese, Korean or an empty name give English.
INSTANTIATE_TEST_SUITE_P(
    LanguageSelection, LanguageSelectionDefault,
    ::testing::Values(
        DefaultCase{"JapanChannelBeatsArea", Context("en", "android-jp", "", "German"), "Japanese"},
        DefaultCase{"JapanChannelAnywhereInPackageChannel", Context("kr", "x-jp-store"), "Japanese"},
        DefaultCase{"JapanOnlyInComposedChannelIsNotJapan", Context("cn", "android", "android-jp"),
                    "Chinese (Simplified)"},
        DefaultCase{"ComposedChannelEndingRu", Context("cn", "android", "android-ru"), "Russian"},
        DefaultCase{"RuMustEndTheComposedChannel", Context("cn", "android-ru-store"), "Chinese (Simplified)"},
        DefaultCase{"JapanBeforeRussia", Context("cn", "android-jp-ru"), "Japanese"},
        DefaultCase{"AreaCn", Context("cn", "android"), "Chinese (Simplified)"},
        DefaultCase{"EmptyAreaReadsAsCn", Context("", "android"), "Chinese (Simplified)"},
        DefaultCase{"AreaTw", Context("tw", "android"), "Chinese (Traditional)"},
        DefaultCase{"AreaKr", Context("kr", "android"), "Korean"},
        DefaultCase{"AreaJp", Context("jp", "android"), "Japanese"},
        DefaultCase{"OtherAreaIsSimplifiedChinese", Context("de", "android", "", "German"), "Chinese (Simplified)"},
        DefaultCase{"AreaIsCaseSensitive", Context("EN", "android", "", "German"), "Chinese (Simplified)"},
        DefaultCase{"EnDeviceSimplifiedChineseGivesTraditional", Context("en", "android", "", "Chinese (Simplified)"),
                    "Chinese (Traditional)"},
        DefaultCase{"EnDeviceTraditionalChinese", Context("en", "android", "", "Chinese (Traditional)"),
                    "Chinese (Traditional)"},
        DefaultCase{"EnDeviceGerman", Context("en", "android", "", "German"), "German"},
        DefaultCase{"EnDeviceFrench", Context("en", "android", "", "French"), "French"},
        DefaultCase{"EnDeviceSpanish", Context("en", "android", "", "Spanish"), "Spanish"},
        DefaultCase{"EnDevicePortuguese", Context("en", "android", "", "Portuguese"), "Portuguese"},
        DefaultCase{"EnDeviceVietnamese", Context("en", "android", "", "Vietnamese"), "Vietnamese"},
        DefaultCase{"EnDeviceThai", Context("en", "android", "", "Thai"), "Thai"},
        DefaultCase{"EnDeviceIndonesian", Context("en", "android", "", "Indonesian"), "Indonesian"},
        DefaultCase{"EnDeviceRussian", Context("en", "android", "", "Russian"), "Russian"},
        DefaultCase{"EnDeviceTurkish", Context("en", "android", "", "Turkish"), "Turkish"},
        DefaultCase{"EnDeviceItalian", Context("en", "android", "", "Italian"), "Italian"},
        DefaultCase{"EnDevicePolish", Context("en", "android", "", "Polish"), "Polish"},
        DefaultCase{"EnDeviceArabic", Context("en", "android", "", "Arabic"), "Arabic"},
        DefaultCase{"EnDeviceNameContainingALanguage", Context("en", "android", "", "Portuguese (Brazil)"),
                    "Portuguese"},
        DefaultCase{"EnDeviceJapaneseIsEnglish", Context("en", "android", "", "Japanese"), "English"},
        DefaultCase{"EnDeviceKoreanIsEnglish", Context("en", "android", "", "Korean"), "English"},
        DefaultCase{"EnDeviceUnknownIsEnglish", Context("en", "android", "", ""), "English"}),
    [](const ::testing::TestParamInfo<DefaultCase>& row) { return row.param.name; });

struct CodeCase {
    std::string name;
    std::string code;
};

class LanguageSelectionCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(LanguageSelectionCode, NameGivesItsCode) {
    EXPECT_EQ(LanguageSelection::LanguageNameToCode(GetParam().name), GetParam().code);
}

// Only the two Chinese names differ from their codes; the other languages use the name itself as
// code.
INSTANTIATE_TEST_SUITE_P(
    LanguageSelection, LanguageSelectionCode,
    ::testing::Values(CodeCase{"Chinese (Simplified)", "Simplified"}, CodeCase{"Chinese (Traditional)", "Traditional"},
                      CodeCase{"English", "English"}, CodeCase{"Japanese", "Japanese"},
                      CodeCase{"Korean", "Korean"}, CodeCase{"German", "German"}, CodeCase{"French", "French"},
                      CodeCase{"Spanish", "Spanish"}, CodeCase{"Portuguese", "Portuguese"},
                      CodeCase{"Vietnamese", "Vietnamese"}, CodeCase{"Thai", "Thai"},
                      CodeCase{"Indonesian", "Indonesian"}, CodeCase{"Russian", "Russian"},
                      CodeCase{"Turkish", "Turkish"}, CodeCase{"Italian", "Italian"}, CodeCase{"Polish", "Polish"},
                      CodeCase{"Arabic", "Arabic"}),
    [](const ::testing::TestParamInfo<CodeCase>& row) {
        // Test names may hold only letters and digits here, so "Chinese (Simplified)" becomes
        // "ChineseSimplified".
        std::string name;
        for (const char c : row.param.name) {
            // The cast matters because isalnum is undefined for negative char values.
            if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
                name += c;
            }
        }
        return name;
    });

// The lookup is exact: another letter case, a missing space or a partial name counts as unknown.
TEST(LanguageSelection, NameOutsideTheTableIsOutOfRange) {
    for (const char* name : {"english", "Chinese", "Chinese(Simplified)", "", "Hindi"}) {
        // The exception is caught by hand because its message is checked as well as its type.
        try {
            LanguageSelection::LanguageNameToCode(name);
            ADD_FAILURE() << "no error for \"" << name << "\"";
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::string(error.what()), "GetCurrentLanguage 没有找到语言 : " + std::string(name));
        }
    }
}

// The base fixture is built first and destroyed last, so the runtime exists while the table is
// loaded and while the manager is reset.
class LanguageSelectionStart : public engine::test::RuntimeFixture {
protected:
    LanguageSelectionStart() {
        LocalizationManager::Reset();
        // A fatal assertion returns from its function and cannot be used in a constructor, hence
        // EXPECT_TRUE.
        EXPECT_TRUE(LocalizationManager::Current().AddTableText(kTable, "test.json"));
    }
    ~LanguageSelectionStart() override { LocalizationManager::Reset(); }
    static std::string Current() { return LocalizationManager::Current().CurrentLanguage(); }
    static std::string Stored() { return GameStorage::GetString("SettingMgr.StoreLanguageKey", "<none>"); }
};

TEST_F(LanguageSelectionStart, FirstStartInCnStoresTheCodeAndUsesTheName) {
    LanguageSelection::SetDefaultLanguage(Context("cn", "android"));
    EXPECT_EQ(Stored(), "Simplified");
    EXPECT_EQ(Current(), "Chinese (Simplified)");
}

TEST_F(LanguageSelectionStart, NextStartUsesTheStoredCode) {
    LanguageSelection::SetDefaultLanguage(Context("cn", "android"));
    // Moving the manager to another language first means the second start has to set the language
    // again for the check to hold.
    LocalizationManager::Current().SetCurrentLanguage("English");
    LanguageSelection::SetDefaultLanguage(Context("cn", "android"));
    EXPECT_EQ(Stored(), "Simplified");
    EXPECT_EQ(Current(), "Chinese (Simplified)");
}

TEST_F(LanguageSelectionStart, StoredChoiceOfTheGameWinsOutsideAreaEn) {
    // Korean is not the default for area "cn", so seeing it afterwards proves that the stored code
    // was read.
    LanguageSelection::SaveStoreLanguageCode("Korean");
    LanguageSelection::SetDefaultLanguage(Context("cn", "android"));
    EXPECT_EQ(Stored(), "Korean");
    EXPECT_EQ(Current(), "Korean");
}

TEST_F(LanguageSelectionStart, EmptyAreaIsTreatedAsCn) {
    LanguageSelection::SetDefaultLanguage(Context("", "android"));
    EXPECT_EQ(Stored(), "Simplified");
    EXPECT_EQ(Current(), "Chinese (Simplified)");
}

// Storing and showing follow separate rules in area "en". The device's Chinese (Simplified) is
// turned into Chinese (Traditional) and stored as "Traditional", while the screen starts in
// English.
TEST_F(LanguageSelectionStart, AreaEnStoresTheDeviceChoiceButShowsEnglish) {
    LanguageSelection::SetDefaultLanguage(Context("en", "android", "", "Chinese (Simplified)"));
    EXPECT_EQ(Stored(), "Traditional");
    EXPECT_EQ(Current(), "English");
}

TEST_F(LanguageSelectionStart, AreaEnIgnoresTheStoredChoice) {
    LanguageSelection::SaveStoreLanguageCode("German");
    LanguageSelection::SetDefaultLanguage(Context("en", "android", "", "German"));
    EXPECT_EQ(Stored(), "German");
    EXPECT_EQ(Current(), "English");
}

TEST_F(LanguageSelectionStart, AreaEnWithJapanChannelShowsJapanese) {
    LanguageSelection::SetDefaultLanguage(Context("en", "android-jp"));
    EXPECT_EQ(Stored(), "Japanese");
    EXPECT_EQ(Current(), "Japanese");
}

// "android-ru-store" does not end in "-ru", so the default rule falls through to the device and
// stores German. The shown language in area "en" accepts "-ru" inside the channel as well, so it
// is Russian.
TEST_F(LanguageSelectionStart, AreaEnWithRussiaChannelShowsRussian) {
    LanguageSelection::SetDefaultLanguage(Context("en", "android-ru-store", "", "German"));
    EXPECT_EQ(Stored(), "German");
    EXPECT_EQ(Current(), "Russian");
}

TEST_F(LanguageSelectionStart, RunningGameReadsThePackageAndShippedTable) {
    Data().Write("Resources/Configs/GamePackageSetting.json", R"json({"Area": "tw", "ChannelId": "android"})json");
    Data().Write("Resources/Localization/Translations.json", std::string(kTable));
    // The class state is dropped after the file is written, so that the settings are taken from
    // the new file.
    GameConfig::ResetClassState();
    // This removes the table loaded by the fixture, so the translation checked below can come only
    // from the file written above.
    LocalizationManager::Reset();
    LanguageSelection::SetDefaultLanguage();
    EXPECT_EQ(Stored(), "Traditional");
    EXPECT_EQ(Current(), "Chinese (Traditional)");
    EXPECT_EQ(LocalizationManager::Current().GetTranslation("确定"), "確定");
    // Clears the "tw" settings so that they do not reach later tests. The checks above are
    // non-fatal, so this line runs even when one of them fails.
    GameConfig::ResetClassState();
}

// A plain TEST fits here because the test builds its own runtimes instead of using the fixture's
// single one.
TEST(LanguageSelection, StoredCodeIsFlushedAtOnce) {
    engine::test::TempDirectory folder;
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = folder.Path();
    options.persistentDataDirectory = folder.Path() / "persistent";
    LocalizationManager::Reset();
    {
        engine::Runtime runtime(options);
        LanguageSelection::SetDefaultLanguage(Context("kr", "android"));
    }
    engine::Runtime runtime(options);
    // The second runtime has made no choice of its own, so Korean must come from the persistent
    // folder.
    EXPECT_EQ(LanguageSelection::GetStoreLanguageName(), "Korean");
    LocalizationManager::Reset();
}

} // namespace
