/*
 * Checks the parsing of a single translation table from text or from a file, without the manager
 * that merges several. A lookup takes two steps: `LanguageIndex` turns a language name into a
 * column number, and `Translation` reads the term's row at that column. Unusable entries read as
 * empty text, whereas a malformed document fails as a whole with an error naming its source.
 */
#include "platform/l10n/TranslationTable.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDirectory.h"

namespace platform::l10n {
namespace {

// Each row needs one entry per language, in the same order. Null and the empty string both appear,
// to show that they read alike.
constexpr std::string_view kTable = R"json({
  "languages": ["Chinese (Simplified)", "English", "Arabic"],
  "terms": {
    "确定": ["确定", "OK", "موافق"],
    "版本号：{0}": ["版本号：{0}", "Version: {0}", null],
    "取消": ["取消", "", "إلغاء"]
  }
})json";

TEST(TranslationTable, ReadsLanguagesAsColumnsAndTermsAsRows) {
    const auto table = TranslationTable::Parse(kTable, "test.json");
    // The result holds either a table or an error, so success is asserted before the table is
    // used.
    ASSERT_TRUE(table) << table.Error();
    EXPECT_EQ(table->Languages(), (std::vector<std::string>{"Chinese (Simplified)", "English", "Arabic"}));
    EXPECT_EQ(table->TermCount(), 3U);
    EXPECT_EQ(table->Translation("确定", table->LanguageIndex("English")), "OK");
    EXPECT_EQ(table->Translation("取消", table->LanguageIndex("Arabic")), "إلغاء");
}

TEST(TranslationTable, NullEmptyAndUnknownEntriesReadAsMissing) {
    const auto table = TranslationTable::Parse(kTable, "test.json");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Translation("版本号：{0}", table->LanguageIndex("Arabic")), "");
    EXPECT_EQ(table->Translation("取消", table->LanguageIndex("English")), "");
    EXPECT_EQ(table->Translation("不存在", 0), "");
    // Column 7 lies beyond the three languages; the lookup gives empty text instead of failing.
    EXPECT_EQ(table->Translation("确定", 7), "");
    EXPECT_EQ(table->LanguageIndex("Klingon"), TranslationTable::npos);
}

// `expectedPart` is only a piece of the message, so its wording may change around that piece.
struct BadTable {
    std::string name;
    std::string json;
    std::string expectedPart;
};

class TranslationTableRejects : public ::testing::TestWithParam<BadTable> {};

TEST_P(TranslationTableRejects, NamesTheSourceAndTheFault) {
    const auto table = TranslationTable::Parse(GetParam().json, "Localization/bad.json");
    ASSERT_FALSE(table);
    // The source name must be in the message too, since with several tables the fault alone would
    // not tell which one to correct.
    EXPECT_NE(table.Error().find("Localization/bad.json"), std::string::npos) << table.Error();
    EXPECT_NE(table.Error().find(GetParam().expectedPart), std::string::npos) << table.Error();
}

// Each document breaks one rule, and an absent and an empty language list must both name
// "languages". In "RowTooShort" there are two languages but one entry, so the message asks for an
// array of 2. Null is allowed as an entry, but a number is not.
INSTANTIATE_TEST_SUITE_P(
    TranslationTable, TranslationTableRejects,
    ::testing::Values(
        BadTable{"NotJson", "{\"languages\": [", "not a JSON document"},
        BadTable{"NotAnObject", "[1, 2]", "must be a JSON object"},
        BadTable{"NoLanguages", R"json({"terms": {}})json", "\"languages\""},
        BadTable{"EmptyLanguages", R"json({"languages": [], "terms": {}})json", "\"languages\""},
        BadTable{"LanguageNotText", R"json({"languages": [3], "terms": {}})json", "non-empty string"},
        BadTable{"LanguageTwice", R"json({"languages": ["English", "English"], "terms": {}})json", "listed twice"},
        BadTable{"NoTerms", R"json({"languages": ["English"]})json", "\"terms\""},
        BadTable{"RowTooShort", R"json({"languages": ["English", "German"], "terms": {"确定": ["OK"]}})json",
                 "term \"确定\" must be an array of 2"},
        BadTable{"RowNotArray", R"json({"languages": ["English"], "terms": {"确定": "OK"}})json", "term \"确定\""},
        BadTable{"EntryNotText", R"json({"languages": ["English"], "terms": {"确定": [1]}})json",
                 "neither a string nor null"}),
    [](const ::testing::TestParamInfo<BadTable>& row) { return row.param.name; });

TEST(TranslationTable, LoadsAFileAndNamesAMissingOne) {
    engine::test::TempDirectory folder;
    const auto path = folder.Write("Translations.json", std::string(kTable));
    const auto loaded = TranslationTable::LoadFile(path);
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_EQ(loaded->TermCount(), 3U);

    // A file that cannot be found comes back as an error naming it.
    const auto missing = TranslationTable::LoadFile(folder.Path() / "none.json");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("none.json"), std::string::npos);
}

} // namespace
} // namespace platform::l10n
