/*
 * Checks how a stage key and a raw progress value become a position on the loading bar. Each row
 * goes through BarValue, and the result is compared with the expected value, or with no value for
 * an unknown key. A separate test pins the size of the stage table.
 */
#include "launcher/LoginViewBase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

struct BandCase {
    std::string name;
    std::string key;
    float progress;
    // Empty when the key has no band, which differs from a bar at 0.
    std::optional<float> bar;
};

class ProgressBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(ProgressBands, MapStageProgressOntoItsPartOfTheBar) {
    const std::optional<float> bar = LoginViewBase::BarValue(GetParam().key, GetParam().progress);

    // Must stop the test on a mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(bar.has_value(), GetParam().bar.has_value());
    if (bar) {
        EXPECT_NEAR(*bar, *GetParam().bar, 1e-6F);
    }
}

// The hotfix band starts at 0.25 and reaches 0.275 halfway, so -2 clamps to its start. NaN counts
// as 0 and gives 0.15, the start of the resource band.
INSTANTIATE_TEST_SUITE_P(
    LoginViewBase, ProgressBands,
    ::testing::Values(BandCase{"ServerListStart", "0.GetServerList 下载包体配置", 0.0F, 0.0F},
                      BandCase{"ServerListTenth", "0.GetServerList 下载包体配置", 0.1F, 0.005F},
                      BandCase{"ServerListEnd", "0.GetServerList 下载包体配置", 1.0F, 0.05F},
                      BandCase{"InitialHalf", std::string(LoginViewBase::LoadNotify_Key_Initial), 0.5F, 0.075F},
                      BandCase{"VersionHalf", "2.GetVersion 获得网络版本", 0.5F, 0.125F},
                      BandCase{"DownloadStartsTheBarAgain", "3.Download 下载更新", 0.0F, 0.0F},
                      BandCase{"DownloadSpansTheWholeBar", "3.Download 下载更新", 0.4F, 0.4F},
                      BandCase{"ResMgrStart", "5.InitialResMgr", 0.0F, 0.15F},
                      BandCase{"ResMgrEnd", "5.InitialResMgr", 1.0F, 0.25F},
                      BandCase{"HotfixHalf", "4.LoadHotfix", 0.5F, 0.275F},
                      BandCase{"BelowZeroClamps", "4.LoadHotfix", -2.0F, 0.25F},
                      BandCase{"AboveOneClamps", "2.GetVersion 获得网络版本", 7.0F, 0.15F},
                      BandCase{"NaNCountsAsNone", "5.InitialResMgr", std::numeric_limits<float>::quiet_NaN(), 0.15F},
                      BandCase{"UnknownKey", "6.Elsewhere", 0.5F, std::nullopt}),
    [](const auto& row) { return row.param.name; });

// A stage added to the table needs this count and the rows above updated.
TEST(LoginViewBase, BandTableHoldsExactlyTheSixStages) {
    EXPECT_EQ(LoginViewBase::ProgressDic().size(), 6U);
    EXPECT_TRUE(LoginViewBase::LoadNotify_Key_Initial.starts_with("1.Initial "));
}

} // namespace
