/*
 * Checks that a culture name yields the region's English name, its two- and three-letter codes and
 * its numeric id, and that names without a usable region fail with a message quoting the input.
 * Valid cultures are rows of one parameterised test; the two kinds of failure have tests of their
 * own because their messages differ.
 */
#include "platform/l10n/RegionInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::l10n {
namespace {

struct RegionCase {
    std::string name;
    std::string culture;
    std::string regionName;
    std::string twoLetter;
    std::string threeLetter;
    std::int32_t geoId;
};

class RegionInfoFromCulture : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionInfoFromCulture, GivesNameCodesAndGeoId) {
    const auto region = RegionInfo::FromCulture(GetParam().culture);
    // Stops before the dereferences below, which need a successful result.
    ASSERT_TRUE(region) << region.Error();
    EXPECT_EQ(region->Name, GetParam().regionName);
    EXPECT_EQ(region->TwoLetterISORegionName, GetParam().twoLetter);
    EXPECT_EQ(region->ThreeLetterISORegionName, GetParam().threeLetter);
    EXPECT_EQ(region->GeoId, GetParam().geoId);
}

// POSIX names and tags are both accepted, a script part is passed over ("zh-Hans-CN" gives CN),
// and a lower-case region still yields upper-case codes ("ja-jp" gives JP).
INSTANTIATE_TEST_SUITE_P(
    RegionInfo, RegionInfoFromCulture,
    ::testing::Values(RegionCase{"UnitedStates", "en-US", "United States", "US", "USA", 840},
                      RegionCase{"GermanyFromPosixName", "de_DE.UTF-8", "Germany", "DE", "DEU", 276},
                      RegionCase{"ChinaWithScript", "zh-Hans-CN", "China", "CN", "CHN", 156},
                      RegionCase{"Taiwan", "zh-TW", "Taiwan", "TW", "TWN", 158},
                      RegionCase{"UnitedKingdom", "en-GB", "United Kingdom", "GB", "GBR", 826},
                      RegionCase{"Brazil", "pt-BR", "Brazil", "BR", "BRA", 76},
                      RegionCase{"SaudiArabia", "ar-SA", "Saudi Arabia", "SA", "SAU", 682},
                      RegionCase{"JapanLowerCaseRegion", "ja-jp", "Japan", "JP", "JPN", 392}),
    [](const ::testing::TestParamInfo<RegionCase>& row) { return row.param.name; });

// "en" is a valid culture, so the message differs from the one for malformed text.
TEST(RegionInfo, CultureWithoutRegionFailsNamingTheCulture) {
    const auto region = RegionInfo::FromCulture("en");
    ASSERT_FALSE(region);
    EXPECT_EQ(region.Error(), "culture \"en\" names no region");
}

TEST(RegionInfo, TextThatIsNoCultureFails) {
    // "C" and "POSIX" are locale names but count as no culture here, just like empty text.
    for (const char* name : {"", "C", "POSIX", "not a culture"}) {
        const auto region = RegionInfo::FromCulture(name);
        ASSERT_FALSE(region) << name;
        EXPECT_EQ(region.Error(), "culture \"" + std::string(name) + "\" is not a culture name");
    }
}

} // namespace
} // namespace platform::l10n
