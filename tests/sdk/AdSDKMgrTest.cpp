/*
 * Drives the ad manager with fake adapters and checks the three things it leaves behind: entries
 * in the shared call log, captured log lines and tickets handed to the finish callback. The
 * manager keeps a single adapter slot, so a later adapter takes the place of the earlier one and
 * an empty instance clears it. With the slot empty, its operations do nothing beyond the log line
 * that Initial writes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/AdSDKMgr.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sdktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AdSDKMgrTest : public SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        Manager = AddManager<AdSDKMgr>();
    }

    AdSDKMgr* Manager = nullptr;
};

TEST_F(AdSDKMgrTest, WithoutAdapterCheckAdNeverFinishes) {
    engine::test::LogCapture log;
    bool finished = false;

    Manager->Initial({{"k", "v"}}, [](const AdCallBackData&) {});
    Manager->CheckAd("video", [&finished](const std::string&) { finished = true; });
    Manager->StartAd("video");

    // The callback is dropped, not run with an empty ticket, so a caller can't treat its absence
    // as an answer.
    EXPECT_FALSE(finished);
    EXPECT_EQ(Manager->SDKName(), std::nullopt);
    EXPECT_THAT(log.Lines(), ElementsAre("AdSDK Initial : "));
}

TEST_F(AdSDKMgrTest, LaterAdapterReplacesTheEarlierOne) {
    Manager->AddSDK(SDKRef<IAdSDK>(AddAdapter<FakeAdSDK>(Calls, "First", "t1")));
    // Assigning the field reaches the same slot as AddSDK.
    Manager->IAdSDK = SDKRef<IAdSDK>(AddAdapter<FakeAdSDK>(Calls, "Second", "t2"));
    engine::test::LogCapture log;
    std::vector<std::string> tickets;

    Manager->Initial({{"k", "v"}}, [](const AdCallBackData&) {});
    Manager->CheckAd("video", [&tickets](const std::string& ticket) { tickets.push_back(ticket); });
    Manager->StartAd("video");

    EXPECT_EQ(Manager->SDKName(), "Second");
    EXPECT_THAT(log.Lines(), ElementsAre("AdSDK Initial : Second"));
    // Initial(1) carries the number of entries in the info map, here the single pair k=v.
    EXPECT_THAT(Calls.Take(), ElementsAre("Second.Initial(1)", "Second.CheckAd(video)", "Second.StartAd(video)"));
    EXPECT_THAT(tickets, ElementsAre("t2"));
}

TEST_F(AdSDKMgrTest, EmptyInstanceLeavesNoAdapter) {
    Manager->IAdSDK = SDKRef<IAdSDK>(AddAdapter<FakeAdSDK>(Calls, "A", "ticket"));
    Manager->IAdSDK = AddEmptyInstance<IAdSDK>();
    bool finished = false;

    Manager->CheckAd("video", [&finished](const std::string&) { finished = true; });
    Manager->StartAd("video");

    EXPECT_FALSE(finished);
    EXPECT_EQ(Manager->SDKName(), std::nullopt);
    EXPECT_THAT(Calls.Take(), IsEmpty());
}

} // namespace
} // namespace sdktest
