/*
 * Checks the state MonitorMgr has right after it is added to an object, at two target frame rates.
 * Each case sets the rate on the runtime, adds the component and reads its public fields without
 * running a frame.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/MonitorMgr.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "tests/support/RuntimeFixture.h"

namespace {

struct FrameRateCase {
    std::string name;
    int targetFrameRate;
    // Ten times the target rate in both rows (60 gives 600), while addCount equals the rate
    // itself.
    std::int32_t recordCount;
    std::int32_t addCount;
};

class MonitorMgrSetUp : public engine::test::RuntimeFixture, public ::testing::WithParamInterface<FrameRateCase> {};

TEST_P(MonitorMgrSetUp, CountsFollowTheTargetFrameRateAndExtremesStartOutOfRange) {
    Engine().GetTime().SetTargetFrameRate(GetParam().targetFrameRate);
    // The rate must be set before this line: the counts are already expected to match it here.
    const auto* monitor = engine::GameObject::Create("GameMgr")->AddComponent<MonitorMgr>();

    EXPECT_EQ(monitor->RecordCount, GetParam().recordCount);
    EXPECT_EQ(monitor->AddCount, GetParam().addCount);
    // The best value starts below the worst one, an inverted pair.
    EXPECT_EQ(monitor->GoodestFrame, -10000.0F);
    EXPECT_EQ(monitor->BaddestFrame, 10000.0F);
    EXPECT_EQ(monitor->Frame, 0.0F);
    EXPECT_EQ(monitor->AddNum, 0);
    EXPECT_EQ(monitor->TotalNum, 0);
}

INSTANTIATE_TEST_SUITE_P(MonitorMgr, MonitorMgrSetUp,
                         ::testing::Values(FrameRateCase{"SixtyAsTheGameManagerSets", 60, 600, 60},
                                           FrameRateCase{"Thirty", 30, 300, 30}),
                         [](const auto& row) { return row.param.name; });

} // namespace
