/*
 * Runs one scenario against four SDK managers: an empty instance is registered first, then the
 * working adapter "A", then one operation is called. Each table row holds that scenario as a
 * script along with the calls and the error line it must produce. The test body runs the script
 * and compares both, so covering another manager takes only another row.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sdk/LoginSDKMgr.h"
#include "sdk/PaySDKMgr.h"
#include "sdk/StatisticSDKMgr.h"
#include "sdk/WhatTheFuckSDKMgr.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sdktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

/// A registered type that implements no interface of its kind reaches its manager as an empty
/// instance; the managers leave it out, so it can neither be current nor break a fan-out.
struct EmptyInstanceCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and a valid
    // identifier part.
    std::string name;
    // Lets googletest print a failing row by its name instead of dumping the bytes of the struct.
    friend void PrintTo(const EmptyInstanceCase& row, std::ostream* os) { *os << row.name; }
    /// Hands a new manager an empty instance, then adapter "A", then calls one operation.
    std::function<void(SdkFixture&)> script;
    std::vector<std::string> calls;
    // Compared as the whole line, and as the only error: a second error line fails the row too.
    std::string error;
};

class EmptyInstanceTest : public SdkFixture, public ::testing::WithParamInterface<EmptyInstanceCase> {};

TEST_P(EmptyInstanceTest, IsLoggedAndLeftOut) {
    // Must exist before the script runs, because the error is written inside AddSDK.
    engine::test::LogCapture log;

    GetParam().script(*this);

    EXPECT_THAT(Calls.Take(), ElementsAreArray(GetParam().calls));
    EXPECT_THAT(log.Lines(engine::LogLevel::Error), ElementsAre(GetParam().error));
}

const EmptyInstanceCase kEmptyInstanceCases[] = {
    {"LoginSDKMgr",
     [](SdkFixture& f) {
         auto* manager = f.AddManager<LoginSDKMgr>();
         // The empty instance goes in first on purpose. With no name set the manager uses its
         // first adapter, so a kept empty entry would be picked here and A.Login would be missing.
         manager->AddSDK(f.AddEmptyInstance<ILoginSDK>());
         manager->AddSDK(SDKRef<ILoginSDK>(f.AddAdapter<FakeLoginSDK>(f.Calls, "A")));
         // The count is 1 after two AddSDK calls, which shows that the empty instance was not
         // stored at all.
         EXPECT_EQ(manager->SDKCount(), 1);
         manager->Login([](const LoginCallBackData&) {});
     },
     {"A.Login"},
     "[LoginSDKMgr] AddSDK: the instance is not a login SDK (ILoginSDK); it is ignored"},
    {"PaySDKMgr",
     [](SdkFixture& f) {
         auto* manager = f.AddManager<PaySDKMgr>();
         manager->AddSDK(f.AddEmptyInstance<IPaySDK>());
         manager->AddSDK(SDKRef<IPaySDK>(f.AddAdapter<FakePaySDK>(f.Calls, "A")));
         manager->StartPay("p");
     },
     {"A.StartPay(p)"},
     "[PaySDKMgr] AddSDK: the instance is not a payment SDK (IPaySDK); it is ignored"},
    {"StatisticSDKMgr",
     [](SdkFixture& f) {
         auto* manager = f.AddManager<StatisticSDKMgr>();
         manager->AddSDK(f.AddEmptyInstance<IStatisticSDK>());
         manager->AddSDK(SDKRef<IStatisticSDK>(f.AddAdapter<FakeStatisticSDK>(f.Calls, "A")));
         // A fan-out visits the stored adapters in turn, so a kept empty entry would be reached
         // before "A".
         manager->OtherEvent("e");
     },
     {"A.OtherEvent(e)"},
     "[StatisticSDK] AddSDK: the instance is not a statistics SDK (IStatisticSDK); it is ignored"},
    {"WhatTheFuckSDKMgr",
     [](SdkFixture& f) {
         auto* manager = f.AddManager<WhatTheFuckSDKMgr>();
         manager->AddSDK(f.AddEmptyInstance<IWhatTheFuckSDK>());
         manager->AddSDK(SDKRef<IWhatTheFuckSDK>(f.AddAdapter<FakeWhatTheFuckSDK>(f.Calls, "A")));
         manager->Initial();
     },
     {"A.Initial"},
     "[WTFSDK] AddSDK: the instance is not a miscellaneous SDK (IWhatTheFuckSDK); it is ignored"},
};

INSTANTIATE_TEST_SUITE_P(Managers, EmptyInstanceTest, ::testing::ValuesIn(kEmptyInstanceCases),
                         [](const ::testing::TestParamInfo<EmptyInstanceCase>& row) { return row.param.name; });

} // namespace
} // namespace sdktest
