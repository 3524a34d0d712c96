/*
 * Checks how the payment manager chooses the adapter that receives a payment, with "A" and "B"
 * registered in that order. StartPay goes to one adapter, while Initial reaches both. Unlike a
 * login, a payment with an unknown name falls back to the first adapter and logs an error. The
 * manager's name field, the call log and the error lines are compared together, because the two
 * ways of setting a name differ in how long that fallback lasts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Lifecycle.h"
#include "sdk/PaySDKMgr.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sdktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class PaySDKMgrTest : public SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        Manager = AddManager<PaySDKMgr>();
        A = AddAdapter<FakePaySDK>(Calls, "A");
        B = AddAdapter<FakePaySDK>(Calls, "B");
        // "A" goes in first and is therefore the adapter that fallbacks land on.
        Manager->AddSDK(SDKRef<IPaySDK>(A));
        Manager->AddSDK(SDKRef<IPaySDK>(B));
    }

    PaySDKMgr* Manager = nullptr;
    FakePaySDK* A = nullptr;
    FakePaySDK* B = nullptr;
};

struct PayCurrentCase {
    std::string name;
    friend void PrintTo(const PayCurrentCase& row, std::ostream* os) { *os << row.name; }
    std::function<void(PaySDKMgr&)> select;
    std::string currentSDKName; ///< `CurrentSDKName` after the selection
    std::vector<std::string> calls;
    // Error lines from the selection and both payments together, in order.
    std::vector<std::string> errors;
};

class PayCurrentAdapterTest : public PaySDKMgrTest, public ::testing::WithParamInterface<PayCurrentCase> {};

TEST_P(PayCurrentAdapterTest, TwoPaymentsReachTheCurrentAdapter) {
    // Starts before the selection because SetSDKName itself logs an error for an unknown name.
    engine::test::LogCapture log;
    GetParam().select(*Manager);

    // Two payments tell a lasting fallback from one that is repeated: the second shows whether the
    // unknown name is still there.
    Manager->StartPay("p1");
    Manager->StartPay("p2");

    EXPECT_EQ(Manager->CurrentSDKName, GetParam().currentSDKName);
    EXPECT_THAT(Calls.Take(), ElementsAreArray(GetParam().calls));
    EXPECT_THAT(log.Lines(engine::LogLevel::Error), ElementsAreArray(GetParam().errors));
}

// For the unknown name "C", SetSDKName clears the field and logs once, so both payments then use
// the default "A" silently. Writing "C" into the field bypasses that check: the name stays, and
// each StartPay falls back to "A" and logs, giving two error lines for two payments.
INSTANTIATE_TEST_SUITE_P(
    PaySDKMgr, PayCurrentAdapterTest,
    ::testing::Values(
        PayCurrentCase{"NoNameSelectsFirstAdapter", [](PaySDKMgr&) {}, "", {"A.StartPay(p1)", "A.StartPay(p2)"}, {}},
        PayCurrentCase{"KnownNameSelectsThatAdapter", [](PaySDKMgr& m) { m.SetSDKName("B"); }, "B",
                       {"B.StartPay(p1)", "B.StartPay(p2)"}, {}},
        PayCurrentCase{"UnknownNameIsClearedAndFirstAdapterPays",
                       [](PaySDKMgr& m) { m.SetSDKName("C"); },
                       "",
                       {"A.StartPay(p1)", "A.StartPay(p2)"},
                       {"[PaySDKMgr] 没有找到SDK(C)，切换到默认支付SDK : A"}},
        PayCurrentCase{"UnknownNameInTheFieldFallsBackOnEveryPayment",
                       [](PaySDKMgr& m) { m.CurrentSDKName = "C"; },
                       "C",
                       {"A.StartPay(p1)", "A.StartPay(p2)"},
                       {"[PaySDKMgr] 没有找到SDK(C)，切换到A", "[PaySDKMgr] 没有找到SDK(C)，切换到A"}}),
    [](const ::testing::TestParamInfo<PayCurrentCase>& row) { return row.param.name; });

TEST_F(PaySDKMgrTest, InitialLogsTheCurrentNameAndInitialisesEveryAdapter) {
    Manager->SetSDKName("B");
    engine::test::LogCapture log;
    std::vector<PayCallbackState> results;

    Manager->Initial([&results](const PayCallBackData& data) { results.push_back(data.State); });
    PayCallBackData success;
    success.State = PayCallbackState::PaySuccess;
    // Plays the part of the payment platform by firing the callback that "A" was given in Initial.
    // "A" is not the current adapter, yet its result still arrives.
    A->OnPayCallBack(success);

    // The line names the current adapter only, although both are initialised.
    EXPECT_THAT(log.Lines(engine::LogLevel::Info), ElementsAre("Payment SDK Initial : B"));
    EXPECT_THAT(Calls.Take(), ElementsAre("A.Initial", "B.Initial"));
    EXPECT_THAT(results, ElementsAre(PayCallbackState::PaySuccess));
}

TEST_F(PaySDKMgrTest, DestroyedFirstAdapterLeavesTheSecondAsDefault) {
    engine::DestroyImmediate(A->GetGameObject());

    Manager->StartPay("p");

    EXPECT_EQ(Manager->SDKName(), "B");
    // The destroyed adapter is left out of the list itself, not returned as an empty entry.
    EXPECT_EQ(Manager->All().size(), 1U);
    EXPECT_THAT(Calls.Take(), ElementsAre("B.StartPay(p)"));
}

TEST_F(PaySDKMgrTest, WithoutAdaptersPaymentsGoNowhere) {
    auto* manager = AddManager<PaySDKMgr>();
    engine::test::LogCapture log;

    // The line is written even with nothing to initialise; the name after the colon is then empty.
    manager->Initial([](const PayCallBackData&) {});
    manager->StartPay("p");
    // With no adapters even "A" is unknown, and the message ends without a default name because
    // there is nothing to fall back to.
    manager->SetSDKName("A");

    EXPECT_FALSE(manager->IPaySdk());
    EXPECT_EQ(manager->SDKName(), std::nullopt);
    EXPECT_THAT(Calls.Take(), IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre("Payment SDK Initial : ", "[PaySDKMgr] 没有找到SDK(A)，切换到默认支付SDK : "));
}

} // namespace
} // namespace sdktest
