/*
 * Checks how culture names are normalised, read from the environment, overridden for the device
 * and installed as the process default. The first two are tested without touching the real
 * environment, since the reader is passed in as a function. Installing a default alters ICU and
 * the global C++ locale, so those tests share a fixture that saves both before the body runs and
 * restores them after it.
 */
#include "platform/l10n/ProcessCulture.h"

#include <gtest/gtest.h>

#include <locale>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/LogCapture.h"

namespace platform::l10n {
namespace {

// `normalised` is empty both for names that stand for no particular culture and for text that is
// no name at all.
struct NameCase {
    std::string name;
    std::string input;
    std::string normalised;
};

class ProcessCultureNormalises : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProcessCultureNormalises, PosixNamesAndTagsToLanguageTags) {
    EXPECT_EQ(ProcessCulture::NormaliseCultureName(GetParam().input), GetParam().normalised);
}

// The code set after "." and the modifier after "@" are dropped, underscores become hyphens, and
// each part gets its usual case: "zh-hans-cn" becomes "zh-Hans-CN".
INSTANTIATE_TEST_SUITE_P(ProcessCulture, ProcessCultureNormalises,
                         ::testing::Values(NameCase{"PosixWithCodeSet", "en_US.UTF-8", "en-US"},
                                           NameCase{"PosixWithModifier", "de_DE@euro", "de-DE"},
                                           NameCase{"TagWithScriptInLowerCase", "zh-hans-cn", "zh-Hans-CN"},
                                           NameCase{"LanguageOnly", "fr", "fr"},
                                           NameCase{"AlreadyATag", "pt-BR", "pt-BR"},
                                           NameCase{"CLocale", "C", ""},
                                           NameCase{"CUtf8Locale", "C.UTF-8", ""},
                                           NameCase{"PosixLocale", "POSIX", ""},
                                           NameCase{"Empty", "", ""},
                                           NameCase{"NotATag", "not a culture", ""}),
                         [](const ::testing::TestParamInfo<NameCase>& row) { return row.param.name; });

// Stands in for `getenv`: null for a variable that is not in the map, and a pointer to an empty
// string for one set to nothing. The pointers lead into the map held by the closure, so they are
// valid only while the reader lives.
ProcessCulture::EnvironmentReader Environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* variable) -> const char* {
        const auto found = values.find(variable);
        return found == values.end() ? nullptr : found->second.c_str();
    };
}

TEST(ProcessCulture, EnvironmentPrefersLcAllThenLcMessagesThenLang) {
    EXPECT_EQ(ProcessCulture::CultureFromEnvironment(
                  Environment({{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "ja_JP.UTF-8"}})),
              "de-DE");
    // LC_ALL is present but empty, which counts as unset, so LC_MESSAGES is used next.
    EXPECT_EQ(ProcessCulture::CultureFromEnvironment(
                  Environment({{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "ja_JP.UTF-8"}})),
              "fr-FR");
    EXPECT_EQ(ProcessCulture::CultureFromEnvironment(Environment({{"LANG", "ja_JP.UTF-8"}})), "ja-JP");
    EXPECT_EQ(ProcessCulture::CultureFromEnvironment(Environment({{"LANG", "C.UTF-8"}})), "");
    EXPECT_EQ(ProcessCulture::CultureFromEnvironment(Environment({})), "");
}

TEST(ProcessCulture, DeviceCultureOverrideReplacesTheEnvironment) {
    ProcessCulture::SetDeviceCultureOverride("ko_KR.UTF-8");
    EXPECT_EQ(ProcessCulture::DeviceCultureName(), "ko-KR");
    ProcessCulture::SetDeviceCultureOverride("");
    // The machine's own culture is unknown to the test, so it can only check that the override is
    // gone.
    EXPECT_NE(ProcessCulture::DeviceCultureName(), "ko-KR");
}

// SetDefault changes process-wide state; every test puts it back.
class ProcessCultureDefault : public ::testing::Test {
protected:
    // `SetDefault` restores the ICU default but can also change the global C++ locale, so the
    // saved locale is put back again after it. If no ICU name was saved, "en-US" is used.
    void TearDown() override {
        std::locale::global(_savedLocale);
        ASSERT_TRUE(ProcessCulture::SetDefault(_savedIcuDefault.empty() ? "en-US" : _savedIcuDefault));
        std::locale::global(_savedLocale);
    }

private:
    // A default-constructed `std::locale` copies the global one. GoogleTest builds a new fixture
    // object for each test, so both members are captured before the body changes anything.
    std::locale _savedLocale;
    std::string _savedIcuDefault = ProcessCulture::DefaultName();
};

TEST_F(ProcessCultureDefault, SetsIcuDefaultAndKeepsStreamNumbersPlain) {
    ASSERT_TRUE(ProcessCulture::SetDefault("en-US"));
    EXPECT_EQ(ProcessCulture::DefaultName(), "en-US");
    // A stream takes the global locale when it is constructed, so it has to be created after
    // `SetDefault`.
    std::ostringstream text;
    text << 1234567 << ' ' << 1234.5;
    EXPECT_EQ(text.str(), "1234567 1234.5");
}

// German usage would write this number with a decimal comma. Streams must keep the point whatever
// the culture, so that text meant for machines stays readable.
TEST_F(ProcessCultureDefault, CultureWhoseNumbersUseCommasStillWritesPlainStreamNumbers) {
    ASSERT_TRUE(ProcessCulture::SetDefault("de-DE"));
    EXPECT_EQ(ProcessCulture::DefaultName(), "de-DE");
    std::ostringstream text;
    text << 1234.5;
    EXPECT_EQ(text.str(), "1234.5");
}

// "xx-YY" is well formed, so the call succeeds and ICU takes the name; the lack of a matching
// system locale costs only a warning.
TEST_F(ProcessCultureDefault, MissingSystemLocaleFallsBackWithAWarning) {
    engine::test::LogCapture log;
    ASSERT_TRUE(ProcessCulture::SetDefault("xx-YY"));
    EXPECT_EQ(ProcessCulture::DefaultName(), "xx-YY");
    const auto warnings = log.Lines(engine::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1U);
    // `rfind` with position 0 tests for a prefix. The end of the message names the locale used
    // instead, which is left open here.
    EXPECT_EQ(warnings[0].rfind("[ProcessCulture] The system locale xx_YY.UTF-8 is not installed; C++ streams use ", 0),
              0U)
        << warnings[0];
}

TEST_F(ProcessCultureDefault, InvalidNameFailsAndChangesNothing) {
    // Sets a known default first, so that the last check can show the failed call left it alone.
    ASSERT_TRUE(ProcessCulture::SetDefault("en-US"));
    const auto set = ProcessCulture::SetDefault("not a culture");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.Error(), "\"not a culture\" is not a culture name");
    EXPECT_EQ(ProcessCulture::DefaultName(), "en-US");
}

} // namespace
} // namespace platform::l10n
