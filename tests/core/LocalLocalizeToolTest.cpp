/*
 * Checks that LocalLocalizeTool turns a term into display text and loads the shipped translation
 * table. The lookup tests put a small table straight into LocalizationManager and cover escapes,
 * right-to-left text and the fallback for missing translations. The load tests start without a
 * table and write the file into the data directory themselves. LogCapture shows which outcomes
 * stay silent, warn or report an error.
 */
#include "core/LocalLocalizeTool.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/l10n/LocalizationManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using platform::l10n::LocalizationManager;

// In this raw string "\\n" reaches the JSON parser as an escaped backslash, so the loaded key and
// text hold a backslash followed by "n" and no line break. A null entry means that the language
// has no text for the term.
constexpr std::string_view kTable = R"json({
  "languages": ["English", "Arabic"],
  "terms": {
    "确定": ["OK", "مرحبا abc"],
    "网络连接失败\\n请重试": ["Connection failed\\nPlease retry", null],
    "名称\\t等级{0}": ["Name\\tLevel {0}", null],
    "路径": ["C:\\\\new", null],
    "空": ["", null]
  }
})json";

class LocalLocalizeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalizationManager::Reset();
        ASSERT_TRUE(LocalizationManager::Current().AddTableText(kTable, "test.json"));
        LocalizationManager::Current().SetCurrentLanguage("English");
    }
    void TearDown() override { LocalizationManager::Reset(); }
};

TEST_F(LocalLocalizeToolTest, EmptyTermIsEmptyWithoutAWarning) {
    engine::test::LogCapture log;
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate(""), "");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LocalLocalizeToolTest, TranslationInTheCurrentLanguage) {
    engine::test::LogCapture log;
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate("确定"), "OK");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LocalLocalizeToolTest, EscapedLineBreaksAndTabsBecomeRealOnes) {
    // The C++ literal "\\n" is also a backslash and "n", so it matches the loaded key. Only the
    // result holds a real line break.
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate("网络连接失败\\n请重试"), "Connection failed\nPlease retry");
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate("名称\\t等级{0}"), "Name\tLevel {0}");
}

TEST_F(LocalLocalizeToolTest, RightToLeftTranslationIsFixedBeforeTheEscapes) {
    LocalizationManager::Current().SetCurrentLanguage("Arabic");
    // The letters of the Arabic word come out in reverse and the word moves behind "abc", while
    // the Latin letters keep their order.
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate("确定"), "abc \u0627\u0628\u062D\u0631\u0645");
}

struct FallbackCase {
    std::string name;
    std::string term;
    std::string result;
};

// Deriving from the plain fixture keeps its SetUp, so these cases run against the same table in
// English.
class LocalLocalizeToolFallback : public LocalLocalizeToolTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(LocalLocalizeToolFallback, MissingTranslationWarnsAndKeepsOnlyThePlaceholders) {
    engine::test::LogCapture log;
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate(GetParam().term), GetParam().result);
    // Comparing the whole log proves that the warning is the only line, whatever its level.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"缺少翻译---" + GetParam().term}));
    EXPECT_EQ(log.Lines(engine::LogLevel::Warning).size(), 1U);
}

// Placeholders are counted up from {0} until the first gap and returned in number order, whatever
// their place in the term. So "{0}{1}{3}" keeps "{0}{1}", and "剩余{1}" keeps nothing.
INSTANTIATE_TEST_SUITE_P(
    LocalLocalizeTool, LocalLocalizeToolFallback,
    ::testing::Values(FallbackCase{"AllFour", "{3}第{0}章{1}节{2}", "{0}{1}{2}{3}"},
                      FallbackCase{"ZeroOneTwo", "{0}/{1}/{2}", "{0}{1}{2}"},
                      FallbackCase{"ZeroAndOne", "等级{0}/{1}", "{0}{1}"},
                      FallbackCase{"ZeroOneAndThree", "{0}{1}{3}", "{0}{1}"},
                      FallbackCase{"ZeroOnly", "版本号：{0}", "{0}"},
                      FallbackCase{"OneWithoutZero", "剩余{1}", ""},
                      FallbackCase{"NoPlaceholder", "无此文本", ""},
                      FallbackCase{"EmptyTranslationCountsAsMissing", "空", ""}),
    [](const ::testing::TestParamInfo<FallbackCase>& row) { return row.param.name; });

TEST_F(LocalLocalizeToolTest, LanguageWithoutTheTermFallsBack) {
    LocalizationManager::Current().SetCurrentLanguage("Arabic");
    engine::test::LogCapture log;
    // The null Arabic entry leads to the placeholder fallback and not to the English text.
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate("名称\\t等级{0}"), "{0}");
    EXPECT_TRUE(log.Contains("缺少翻译---名称\\t等级{0}"));
}

class LocalLocalizeToolLoad : public engine::test::RuntimeFixture {
protected:
    LocalLocalizeToolLoad() { LocalizationManager::Reset(); }
    ~LocalLocalizeToolLoad() override { LocalizationManager::Reset(); }
};

TEST_F(LocalLocalizeToolLoad, LoadsTheShippedTable) {
    Data().Write("Resources/Localization/Translations.json", std::string(kTable));
    ASSERT_TRUE(LocalLocalizeTool::LoadTranslations());
    LocalizationManager::Current().SetCurrentLanguage("English");
    EXPECT_EQ(LocalLocalizeTool::GetLocalTranslate("确定"), "OK");
}

TEST_F(LocalLocalizeToolLoad, MissingTableIsAWarning) {
    engine::test::LogCapture log;
    EXPECT_FALSE(LocalLocalizeTool::LoadTranslations());
    const auto warnings = log.Lines(engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1U);
    // rfind with position 0 tests for a prefix, so the rest of the line can vary.
    EXPECT_EQ(warnings[0].rfind("[LocalLocalizeTool] No translation table: ", 0), 0U) << warnings[0];
    EXPECT_FALSE(LocalizationManager::Current().HasTables());
}

TEST_F(LocalLocalizeToolLoad, InvalidTableIsAnErrorNamingTheFile) {
    // This is valid JSON of the wrong shape: "languages" is a string where a list belongs.
    Data().Write("Resources/Localization/Translations.json", R"json({"languages": "English"})json");
    engine::test::LogCapture log;
    EXPECT_FALSE(LocalLocalizeTool::LoadTranslations());
    const auto errors = log.Lines(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_NE(errors[0].find("Resources/Localization/Translations"), std::string::npos) << errors[0];
    EXPECT_FALSE(LocalizationManager::Current().HasTables());
}

} // namespace
