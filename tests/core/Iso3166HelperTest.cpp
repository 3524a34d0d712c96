/*
 * Checks the country table of Iso3166Helper for overall consistency, for a handful of known rows
 * and through region lookup. The first tests prove that the codes are well formed, unique and
 * sorted, and that the numeric dictionary agrees with the table. The parameterized suite then
 * compares single rows in full. The last tests pass a RegionInfo to NumericIsoCode and use
 * LogCapture to see whether the lookup stayed silent or logged an error.
 */
#include "core/Iso3166Helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/support/LogCapture.h"

namespace {

// The size is compared first because all_of accepts an empty range. The comparison is by byte
// value, so lowercase letters and the bytes of non-ASCII characters fail whatever the locale.
bool IsUpperAscii(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

TEST(Iso3166Helper, TableHoldsEveryAssignedCodeOnce) {
    const auto countries = Iso3166Helper::Countries();
    ASSERT_EQ(countries.size(), 249U);
    std::set<std::string_view> alpha2;
    std::set<std::string_view> alpha3;
    std::set<std::int32_t> numeric;
    for (const auto& country : countries) {
        EXPECT_TRUE(IsUpperAscii(country.Alpha2, 2)) << country.Alpha2;
        EXPECT_TRUE(IsUpperAscii(country.Alpha3, 3)) << country.Alpha3;
        // Zero must stay out of the table because NumericIsoCode returns 0 for a region without a
        // code.
        EXPECT_GT(country.Numeric, 0) << country.Alpha2;
        EXPECT_LT(country.Numeric, 1000) << country.Alpha2;
        EXPECT_FALSE(country.Name.empty()) << country.Alpha2;
        alpha2.insert(country.Alpha2);
        alpha3.insert(country.Alpha3);
        numeric.insert(country.Numeric);
    }
    // A set drops duplicates, so a repeated code would leave its set smaller than the 249 rows.
    EXPECT_EQ(alpha2.size(), 249U);
    EXPECT_EQ(alpha3.size(), 249U);
    EXPECT_EQ(numeric.size(), 249U);
    EXPECT_TRUE(std::is_sorted(countries.begin(), countries.end(),
                               [](const auto& left, const auto& right) { return left.Alpha2 < right.Alpha2; }));
}

TEST(Iso3166Helper, NumericDictionaryHasOneEntryPerRow) {
    const auto& dictionary = Iso3166Helper::Iso3166NumericDictionary();
    ASSERT_EQ(dictionary.size(), 249U);
    for (const auto& country : Iso3166Helper::Countries()) {
        // A missing key makes at() throw, which also fails the test. With equal sizes and unique
        // keys, a match for each row leaves no room for extra entries.
        EXPECT_EQ(dictionary.at(std::string(country.Alpha2)), country.Numeric) << country.Alpha2;
    }
}

struct KnownRow {
    std::string alpha2;
    std::string alpha3;
    std::int32_t numeric;
    std::string name;
};

class Iso3166KnownRow : public ::testing::TestWithParam<KnownRow> {};

TEST_P(Iso3166KnownRow, IsInTheTable) {
    const auto countries = Iso3166Helper::Countries();
    const std::string& alpha2 = GetParam().alpha2;
    const auto found = std::find_if(countries.begin(), countries.end(),
                                    [&alpha2](const auto& country) { return country.Alpha2 == alpha2; });
    // This must be fatal, since the checks below dereference the iterator.
    ASSERT_NE(found, countries.end());
    EXPECT_EQ(found->Alpha3, GetParam().alpha3);
    EXPECT_EQ(found->Numeric, GetParam().numeric);
    EXPECT_EQ(found->Name, GetParam().name);
}

// The alpha-2 code doubles as the test name, so it has to be unique and alphanumeric. Names such
// as "Åland Islands" are compared byte by byte, so the table needs the same encoding as this
// source.
INSTANTIATE_TEST_SUITE_P(Iso3166Helper, Iso3166KnownRow,
                         ::testing::Values(KnownRow{"AF", "AFG", 4, "Afghanistan"},
                                           KnownRow{"AX", "ALA", 248, "Åland Islands"},
                                           KnownRow{"CN", "CHN", 156, "China"},
                                           KnownRow{"CW", "CUW", 531, "Curaçao"},
                                           KnownRow{"GB", "GBR", 826,
                                                    "United Kingdom of Great Britain and Northern Ireland"},
                                           KnownRow{"KR", "KOR", 410, "Korea, Republic of"},
                                           KnownRow{"SS", "SSD", 728, "South Sudan"},
                                           KnownRow{"TW", "TWN", 158, "Taiwan, Province of China"},
                                           KnownRow{"US", "USA", 840, "United States of America"},
                                           KnownRow{"ZW", "ZWE", 716, "Zimbabwe"}),
                         [](const ::testing::TestParamInfo<KnownRow>& row) { return row.param.alpha2; });

TEST(Iso3166Helper, ReservedAndWithdrawnCodesAreNotAssigned) {
    const auto& dictionary = Iso3166Helper::Iso3166NumericDictionary();
    for (const char* code : {"XK", "UK", "EU", "AN", "CS", "YU", "EA"}) {
        EXPECT_FALSE(dictionary.contains(code)) << code;
    }
}

TEST(Iso3166Helper, NumericIsoCodeOfAKnownRegion) {
    engine::test::LogCapture log;
    platform::l10n::RegionInfo germany;
    germany.Name = "Germany";
    germany.TwoLetterISORegionName = "DE";
    EXPECT_EQ(Iso3166Helper::NumericIsoCode(germany), 276);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Iso3166Helper, UnknownRegionGivesZeroAndOneErrorLine) {
    engine::test::LogCapture log;
    platform::l10n::RegionInfo kosovo;
    kosovo.Name = "Kosovo";
    kosovo.TwoLetterISORegionName = "XK";
    EXPECT_EQ(Iso3166Helper::NumericIsoCode(kosovo), 0);
    // The message carries the region's Name, "Kosovo", and not its code "XK".
    EXPECT_EQ(log.Lines(engine::LogLevel::Error),
              (std::vector<std::string>{"There is no numeric value for regionInfo Kosovo"}));
    // Counting lines of any level shows that nothing else accompanies the error.
    EXPECT_EQ(log.Lines().size(), 1U);
}

} // namespace
