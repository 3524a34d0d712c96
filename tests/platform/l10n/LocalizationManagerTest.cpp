/*
 * Exercises the process-wide localization manager: choosing a language, looking up terms, merging
 * tables and deriving the device language. The fixture loads one four-language table into the
 * shared manager before each of its tests and resets it afterwards, so tests may change the
 * current language or add a table freely. Lookups go from the term and the chosen language name to
 * a column entry, and Arabic text is reordered on the way out. The culture-to-language mapping is
 * a static function, so its rows run without the fixture.
 */
#include "platform/l10n/LocalizationManager.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/l10n/ProcessCulture.h"
#include "tests/support/LogCapture.h"

namespace platform::l10n {
namespace {

// An entry belongs to the language at the same position in "languages", so in the first row "OK"
// is English. The second row has an empty English entry and a null Arabic one. The Arabic entry of
// the first row mixes scripts so that reordering is visible.
constexpr std::string_view kTable = R"json({
  "languages": ["Chinese (Simplified)", "Chinese (Traditional)", "English", "Arabic"],
  "terms": {
    "确定": ["确定", "確定", "OK", "مرحبا abc"],
    "取消": ["取消", "取消", "", null]
  }
})json";

// Tests share one manager through `Current()`, so whatever a test selects or loads would reach the
// next one without the resets.
class LocalizationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what earlier code in the same process may have loaded; otherwise the column order
        // and language count the tests rely on could differ.
        LocalizationManager::Reset();
        // A fatal failure here keeps the test body from running, so no test goes on without its
        // table.
        ASSERT_TRUE(Service().AddTableText(kTable, "test.json"));
    }
    void TearDown() override {
        LocalizationManager::Reset();
        // The culture override is set on ProcessCulture, not on the manager, and is therefore
        // cleared separately. The empty string removes it.
        ProcessCulture::SetDeviceCultureOverride("");
    }
    // Fetched anew on each use, so no test keeps a reference across a reset.
    static LocalizationManager& Service() { return LocalizationManager::Current(); }
};

// `request` is what the caller passes; `selected` is the full column name the manager must then
// report. `name` becomes part of the test name, where GoogleTest does not accept spaces or
// brackets.
struct LanguageRequest {
    std::string name;
    std::string request;
    std::string selected;
};

// The base fixture already derives from `::testing::Test`, so the parameter comes in through
// `WithParamInterface` instead of `TestWithParam`, which would bring in a second `Test` base.
class LocalizationManagerSelects : public LocalizationManagerTest,
                                   public ::testing::WithParamInterface<LanguageRequest> {};

TEST_P(LocalizationManagerSelects, LanguageByNameOrByAWordOfIt) {
    EXPECT_TRUE(Service().SetCurrentLanguage(GetParam().request));
    EXPECT_EQ(Service().CurrentLanguage(), GetParam().selected);
}

// A request matches a whole column name or one word of it, ignoring case. "Chinese" is a word of
// the first two columns and takes the first, so the order of "languages" in the table decides such
// ties.
INSTANTIATE_TEST_SUITE_P(
    LocalizationManager, LocalizationManagerSelects,
    ::testing::Values(LanguageRequest{"FullName", "Chinese (Traditional)", "Chinese (Traditional)"},
                      LanguageRequest{"StoredCodeSimplified", "Simplified", "Chinese (Simplified)"},
                      LanguageRequest{"StoredCodeTraditional", "Traditional", "Chinese (Traditional)"},
                      LanguageRequest{"SingleWordName", "English", "English"},
                      LanguageRequest{"NameIgnoringCase", "chinese (traditional)", "Chinese (Traditional)"},
                      LanguageRequest{"CodeIgnoringCase", "simplified", "Chinese (Simplified)"},
                      LanguageRequest{"SharedWordTakesFirstColumn", "Chinese", "Chinese (Simplified)"}),
    [](const ::testing::TestParamInfo<LanguageRequest>& row) { return row.param.name; });

// A false result does not mean that nothing changed: the unknown name becomes the current
// language, and lookups in it give empty text until a table supplies that language.
TEST_F(LocalizationManagerTest, UnknownLanguageIsKeptAsGivenWithAWarning) {
    // Must exist before the call whose warning it is to record.
    engine::test::LogCapture log;
    EXPECT_FALSE(Service().SetCurrentLanguage("Klingon"));
    EXPECT_EQ(Service().CurrentLanguage(), "Klingon");
    EXPECT_EQ(Service().GetTranslation("确定"), "");
    // Comparing the whole list also proves that the lookup above adds no warning of its own.
    EXPECT_EQ(log.Lines(engine::LogLevel::Warning),
              (std::vector<std::string>{
                  "[Localization] No translation table has the language \"Klingon\"; texts in it will show their fallbacks"}));
}

// Words match only in full: "Simple" begins "Simplified" and "Eng" begins "English", yet both are
// refused.
TEST_F(LocalizationManagerTest, PartOfAWordSelectsNothing) {
    EXPECT_FALSE(Service().SetCurrentLanguage("Simple"));
    EXPECT_FALSE(Service().SetCurrentLanguage("Eng"));
}

TEST_F(LocalizationManagerTest, TranslatesInTheCurrentLanguage) {
    Service().SetCurrentLanguage("Traditional");
    EXPECT_EQ(Service().GetTranslation("确定"), "確定");
    Service().SetCurrentLanguage("English");
    EXPECT_EQ(Service().GetTranslation("确定"), "OK");
    // An entry that is empty in the table and a term that no table has both give empty text, so a
    // caller cannot tell them apart by the result.
    EXPECT_EQ(Service().GetTranslation("取消"), "");
    EXPECT_EQ(Service().GetTranslation("没有这个词"), "");
    // A language passed explicitly wins over the current one, which is still English here.
    EXPECT_EQ(Service().GetTranslation("确定", "Chinese (Simplified)"), "确定");
}

TEST_F(LocalizationManagerTest, RightToLeftLanguagesComeInVisualOrder) {
    Service().SetCurrentLanguage("Arabic");
    // The table holds the greeting in logical order before "abc". The result has "abc" first and
    // the Arabic letters reversed, written as escapes so that an editor's own bidirectional
    // display cannot hide their stored order.
    EXPECT_EQ(Service().GetTranslation("确定"), "abc \u0627\u0628\u062D\u0631\u0645");
}

// Columns are merged by language name, not by position: English is third in the first table and
// first in this one. German is new and goes to the end of the list.
TEST_F(LocalizationManagerTest, LaterTableFillsAndReplacesButEmptyEntriesKeepEarlierOnes) {
    ASSERT_TRUE(Service().AddTableText(R"json({
      "languages": ["English", "German"],
      "terms": {"确定": ["Okay", ""], "取消": ["Cancel", "Abbrechen"], "新词": [null, "Neu"]}
    })json",
                                       "second.json"));
    EXPECT_EQ(Service().Languages(),
              (std::vector<std::string>{"Chinese (Simplified)", "Chinese (Traditional)", "English", "Arabic", "German"}));
    // A non-empty entry replaces the earlier "OK"; the next check shows one filling an entry that
    // was empty before.
    EXPECT_EQ(Service().GetTranslation("确定", "English"), "Okay");
    EXPECT_EQ(Service().GetTranslation("取消", "English"), "Cancel");
    EXPECT_EQ(Service().GetTranslation("取消", "German"), "Abbrechen");
    EXPECT_EQ(Service().GetTranslation("确定", "German"), "");
    EXPECT_EQ(Service().GetTranslation("新词", "German"), "Neu");
    // The second table has no Traditional Chinese column, so the earlier entry stays.
    EXPECT_EQ(Service().GetTranslation("确定", "Chinese (Traditional)"), "確定");
}

// The row has no entry for its one language, so the table is refused as a whole. German is not
// added either, which leaves the four languages of the first table.
TEST_F(LocalizationManagerTest, InvalidTableIsRejectedAndChangesNothing) {
    const auto added = Service().AddTableText(R"json({"languages": ["German"], "terms": {"确定": []}})json", "broken.json");
    ASSERT_FALSE(added);
    EXPECT_NE(added.Error().find("broken.json"), std::string::npos);
    EXPECT_EQ(Service().Languages().size(), 4U);
}

TEST_F(LocalizationManagerTest, DeviceLanguageFollowsTheDeviceCultureUnlessSet) {
    ProcessCulture::SetDeviceCultureOverride("de-DE");
    // No loaded table has German, so the device language is not limited to the languages
    // available.
    EXPECT_EQ(Service().DeviceLanguage(), "German");
    ProcessCulture::SetDeviceCultureOverride("zh_TW.UTF-8");
    EXPECT_EQ(Service().DeviceLanguage(), "Chinese (Traditional)");
    // The manager's own override wins although the device culture is still the Taiwanese one set
    // above.
    Service().SetDeviceLanguageOverride("Thai");
    EXPECT_EQ(Service().DeviceLanguage(), "Thai");
}

// An empty `language` is the expected result for text that is no culture name.
struct CultureLanguage {
    std::string name;
    std::string culture;
    std::string language;
};

class LanguageNameForCulture : public ::testing::TestWithParam<CultureLanguage> {};

TEST_P(LanguageNameForCulture, IsTheEnglishLanguageName) {
    EXPECT_EQ(LocalizationManager::LanguageNameForCulture(GetParam().culture), GetParam().language);
}

// For Chinese the script decides before the region: "zh-CN" is Simplified, but "zh-Hant-CN" is
// Traditional. Without a script the region decides, and bare "zh" counts as Simplified. An empty
// name, "C" and "POSIX" give English, while malformed text gives an empty string rather than
// English.
INSTANTIATE_TEST_SUITE_P(
    LocalizationManager, LanguageNameForCulture,
    ::testing::Values(CultureLanguage{"ChinaSimplified", "zh-CN", "Chinese (Simplified)"},
                      CultureLanguage{"SingaporeSimplified", "zh_SG", "Chinese (Simplified)"},
                      CultureLanguage{"BareChineseSimplified", "zh", "Chinese (Simplified)"},
                      CultureLanguage{"TaiwanTraditional", "zh-TW", "Chinese (Traditional)"},
                      CultureLanguage{"HongKongTraditional", "zh_HK.UTF-8", "Chinese (Traditional)"},
                      CultureLanguage{"MacaoTraditional", "zh-MO", "Chinese (Traditional)"},
                      CultureLanguage{"ScriptBeatsRegionHant", "zh-Hant-CN", "Chinese (Traditional)"},
                      CultureLanguage{"ScriptBeatsRegionHans", "zh-Hans-HK", "Chinese (Simplified)"},
                      CultureLanguage{"German", "de_DE.UTF-8", "German"},
                      CultureLanguage{"French", "fr-CA", "French"},
                      CultureLanguage{"Spanish", "es-MX", "Spanish"},
                      CultureLanguage{"Portuguese", "pt-BR", "Portuguese"},
                      CultureLanguage{"Vietnamese", "vi-VN", "Vietnamese"},
                      CultureLanguage{"Thai", "th-TH", "Thai"},
                      CultureLanguage{"Indonesian", "id-ID", "Indonesian"},
                      CultureLanguage{"Russian", "ru-RU", "Russian"},
                      CultureLanguage{"Turkish", "tr-TR", "Turkish"},
                      CultureLanguage{"Italian", "it-IT", "Italian"},
                      CultureLanguage{"Polish", "pl-PL", "Polish"},
                      CultureLanguage{"Arabic", "ar-SA", "Arabic"},
                      CultureLanguage{"Japanese", "ja-JP", "Japanese"},
                      CultureLanguage{"Korean", "ko-KR", "Korean"},
                      CultureLanguage{"English", "en-US", "English"},
                      CultureLanguage{"NoCultureIsEnglish", "", "English"},
                      CultureLanguage{"CLocaleIsEnglish", "C", "English"},
                      CultureLanguage{"PosixLocaleIsEnglish", "POSIX", "English"},
                      CultureLanguage{"NotACulture", "no culture!", ""}),
    [](const ::testing::TestParamInfo<CultureLanguage>& row) { return row.param.name; });

} // namespace
} // namespace platform::l10n
