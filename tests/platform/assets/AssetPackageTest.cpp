/*
 * Checks the text that AssetPackage::FormatBytes produces for a byte count, with units in steps of
 * 1024 from B to GB.
 */
#include "platform/assets/AssetPackage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform::assets {
namespace {

struct SizeTextCase {
    const char* name;
    std::int64_t bytes;
    const char* text;
};

class FormatBytes : public ::testing::TestWithParam<SizeTextCase> {};

TEST_P(FormatBytes, UsesTheLargestUnitWithAtMostTwoDecimals) {
    EXPECT_EQ(AssetPackage::FormatBytes(GetParam().bytes), GetParam().text);
}

// 1152 / 1024 is exactly 1.125 and must give 1.13, where rounding half to even would give 1.12.
// 1029 / 1024 is about 1.005, just low enough to round to 1.00 and lose its zeros. The unit is
// chosen before rounding, so 1048575, one byte short of a megabyte, reads 1024 KB. GB is the last
// unit, so larger counts just get a larger number.
INSTANTIATE_TEST_SUITE_P(
    Counts, FormatBytes,
    ::testing::Values(SizeTextCase{"Zero", 0, "0 B"}, SizeTextCase{"Negative", -5, "0 B"},
                      SizeTextCase{"OneByte", 1, "1 B"}, SizeTextCase{"BelowOneKilobyte", 1023, "1023 B"},
                      SizeTextCase{"OneKilobyte", 1024, "1 KB"}, SizeTextCase{"HalfKilobyte", 1536, "1.5 KB"},
                      SizeTextCase{"RoundsToOneDecimal", 1126, "1.1 KB"},
                      SizeTextCase{"DropsTrailingZeros", 1029, "1 KB"},
                      SizeTextCase{"RoundsToTwoDecimals", 1030, "1.01 KB"},
                      SizeTextCase{"HalfwayRoundsAwayFromZero", 1152, "1.13 KB"},
                      SizeTextCase{"MegabytesWithHalf", 1572864, "1.5 MB"},
                      SizeTextCase{"WholeMegabytes", 4194304, "4 MB"},
                      SizeTextCase{"AlmostAMegabyteRoundsUp", 1048575, "1024 KB"},
                      SizeTextCase{"Gigabytes", 1342177280, "1.25 GB"},
                      SizeTextCase{"ManyGigabytes", std::int64_t{5000} << 30, "5000 GB"}),
    [](const ::testing::TestParamInfo<SizeTextCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace platform::assets
