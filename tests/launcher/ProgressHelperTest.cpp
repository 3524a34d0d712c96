/*
 * Checks how Remap turns current out of total into a value between targetMin and targetMax and
 * hands it to a delegate together with targetTotal. The table covers clamping, truncation,
 * rounding and division by zero, and a last test covers a delegate with no target.
 */
#include "launcher/ProgressHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

using Game::ProgressHelper;

struct RemapRow {
    const char* name;
    std::int32_t current;
    std::int32_t total;
    std::int32_t targetMin;
    std::int32_t targetMax;
    // Passed through unchanged; it plays no part in the scaling, as the 7 beside a maximum of 100
    // shows.
    std::int32_t targetTotal;
    std::int32_t expected;
};

class ProgressHelperRemap : public ::testing::TestWithParam<RemapRow> {};

TEST_P(ProgressHelperRemap, CallsTheDelegateWithTheMappedValueAndTargetTotal) {
    const RemapRow& row = GetParam();
    // Stays empty unless the delegate runs, which tells a missing call from a call with zeros.
    std::optional<std::pair<std::int32_t, std::int32_t>> called;
    ProgressHelper::Remap(row.current, row.total, row.targetMin, row.targetMax, row.targetTotal,
                          [&](std::int32_t current, std::int32_t total) { called.emplace(current, total); });
    ASSERT_TRUE(called.has_value());
    EXPECT_EQ(called->first, row.expected);
    EXPECT_EQ(called->second, row.targetTotal);
}

// BandOffset works out as 20 + 1/4 * 60 = 35. A third of the way from -100 to 100 is -33.3, which
// must become -33, not the -34 of rounding down. For 29 of 50, double arithmetic lands just below
// 58 and would truncate to 57, while single precision rounds to 58. The full range is wider than
// an int32 can hold, so max - min must not be computed in that type.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressHelperRemap,
                         ::testing::Values(RemapRow{"Half", 5, 10, 0, 100, 7, 50},
                                           RemapRow{"BeyondTheEndClampsToMax", 12, 10, 0, 100, 7, 100},
                                           RemapRow{"Start", 0, 10, 20, 80, 100, 20},
                                           RemapRow{"End", 10, 10, 20, 80, 100, 80},
                                           RemapRow{"BandOffset", 1, 4, 20, 80, 100, 35},
                                           RemapRow{"TruncatesDown", 1, 3, 0, 100, 100, 33},
                                           RemapRow{"TruncatesTowardZeroBelowZero", 1, 3, -100, 100, 100, -33},
                                           RemapRow{"NegativeCurrentClampsToMin", -5, 10, 10, 90, 100, 10},
                                           RemapRow{"SinglePrecisionRatio", 29, 50, 0, 100, 100, 58},
                                           RemapRow{"ZeroTotalSaturatesToMax", 5, 0, 0, 100, 100, 100},
                                           RemapRow{"ZeroOfZeroIsMin", 0, 0, 10, 100, 100, 10},
                                           RemapRow{"HugeRatioSaturatesToMax", 2000000000, 1, 0, 100, 100, 100},
                                           RemapRow{"FullIntegerRange", 1, 1, INT32_MIN, INT32_MAX, 1, INT32_MAX},
                                           RemapRow{"InvertedRangeGivesMin", 5, 10, 100, 0, 1, 100}),
                         [](const ::testing::TestParamInfo<RemapRow>& row) { return std::string(row.param.name); });

// With no target to call, Remap must return without throwing.
TEST(ProgressHelper, EmptyDelegateIsNotCalled) {
    EXPECT_NO_THROW(ProgressHelper::Remap(5, 10, 0, 100, 7, Game::ProgressDelegate()));
}

} // namespace
