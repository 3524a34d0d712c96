/*
 * Checks how miscellaneous adapters and their manager start up and receive requests over the event
 * bus. Each adapter writes what reaches it into the shared `Calls` list, which a test takes at the
 * end and compares as a whole sequence, so a missing, extra or misplaced call fails it. Adapters
 * hear nothing until `Initial` has run, so the order of `Initial`, `Post` and changes to `GameMgr`
 * is what most tests are about.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "engine/Lifecycle.h"
#include "sdk/WhatTheFuckSDKBase.h"
#include "sdk/WhatTheFuckSDKMgr.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sdktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// A miscellaneous adapter that records what reaches `OnNotify`, read through the base's helpers.
class RecordingSDK : public WhatTheFuckSDKBase {
public:
    // Copies of a `CallLog` share one list, so entries added here show up in the log the test
    // passed in.
    RecordingSDK(CallLog log, std::string name) : _log(std::move(log)), _name(std::move(name)) {}

    std::optional<std::string> SDKName() const override { return _name; }

protected:
    void OnNotify(const std::string& eventType, Notify& notify) override {
        const PayloadValue count = GetOrDefaultObj(notify, "count", std::string("none"));
        // The "int:" prefix proves that the number arrived as an `int32_t` and not as text: 3 is
        // recorded as "int:3", a missing count as "none".
        const std::string countText =
            std::holds_alternative<std::int32_t>(count) ? "int:" + PayloadText(count) : PayloadText(count);
        _log.Add(_name + ".OnNotify(" + eventType + "," + GetOrDefault(notify, "msg", "no msg") + "," + countText + ")");
    }

private:
    CallLog _log;
    std::string _name;
};

class WhatTheFuckSDKTest : public SdkFixture {
protected:
    void Post(const std::string& name, Payload table) {
        NC().Post(name, std::make_shared<Payload>(std::move(table)));
    }
};

TEST_F(WhatTheFuckSDKTest, ManagerHasAnEmptyNameAndInitialisesEveryAdapterInOrder) {
    auto* manager = AddManager<WhatTheFuckSDKMgr>();
    manager->AddSDK(SDKRef<IWhatTheFuckSDK>(AddAdapter<FakeWhatTheFuckSDK>(Calls, "X")));
    manager->AddSDK(SDKRef<IWhatTheFuckSDK>(AddAdapter<FakeWhatTheFuckSDK>(Calls, "Y")));
    engine::test::LogCapture log;

    manager->Initial();

    EXPECT_EQ(manager->SDKName(), std::optional<std::string>(""));
    EXPECT_THAT(Calls.Take(), ElementsAre("X.Initial", "Y.Initial"));
    // One line for the manager itself comes first, then one for each adapter in the order added,
    // all at warning level.
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning),
                ElementsAre("[WTFSDK] Start Initial", "[WTFSDK] Start Initial : X", "[WTFSDK] Start Initial : Y"));
}

TEST_F(WhatTheFuckSDKTest, NotificationNamedAfterTheAdapterReachesOnNotifyWithItsEvent) {
    auto* manager = AddManager<WhatTheFuckSDKMgr>();
    manager->AddSDK(SDKRef<IWhatTheFuckSDK>(AddAdapter<RecordingSDK>(Calls, "Toaster")));
    // Posted before `Initial`, so nobody is subscribed yet and it leaves no entry in the expected
    // calls.
    Post("Toaster", {{"event", std::string("showToast")}});
    manager->Initial();

    Post("Toaster", {{"event", std::string("showToast")}, {"msg", std::string("hi")}, {"count", std::int32_t{3}}});
    Post("Toaster", {{"msg", std::string("no event")}});
    Post("OtherSDK", {{"event", std::string("showToast")}});
    // A post without a table still arrives, with an empty event and the default for every value.
    NC().Post("Toaster");

    EXPECT_THAT(Calls.Take(), ElementsAre("Toaster.OnNotify(showToast,hi,int:3)", "Toaster.OnNotify(,no event,none)",
                                          "Toaster.OnNotify(,no msg,none)"));
}

TEST_F(WhatTheFuckSDKTest, SubscriptionBelongsToTheGameManagerObject) {
    GameMgr::InstanceObject = Root();
    auto* sdk = AddAdapter<RecordingSDK>(Calls, "Toaster");
    sdk->Initial();

    // Removing the subscriptions of the adapter's own object changes nothing, so "a" arrives;
    // removing those of `Root()` ends it, so "b" does not.
    NC().RemoveAll(sdk->GetGameObject(), "Toaster");
    Post("Toaster", {{"event", std::string("a")}});
    NC().RemoveAll(Root(), "Toaster");
    Post("Toaster", {{"event", std::string("b")}});

    EXPECT_THAT(Calls.Take(), ElementsAre("Toaster.OnNotify(a,no msg,none)"));
}

TEST_F(WhatTheFuckSDKTest, SecondInitialDoesNotSubscribeAgain) {
    auto* sdk = AddAdapter<RecordingSDK>(Calls, "Toaster");

    sdk->Initial();
    sdk->Initial();
    // A second subscription would record this single post twice.
    Post("Toaster", {{"event", std::string("a")}});

    EXPECT_THAT(Calls.Take(), ElementsAre("Toaster.OnNotify(a,no msg,none)"));
}

TEST_F(WhatTheFuckSDKTest, DestroyedAdapterIsNoLongerCalled) {
    // The subscription belongs to `Root()`, which stays alive here, so destroying the adapter's
    // object does not end it by way of its owner.
    GameMgr::InstanceObject = Root();
    auto* sdk = AddAdapter<RecordingSDK>(Calls, "Toaster");
    sdk->Initial();
    engine::test::LogCapture log;

    engine::DestroyImmediate(sdk->GetGameObject());
    Post("Toaster", {{"event", std::string("a")}});

    EXPECT_THAT(Calls.Take(), IsEmpty());
    EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(WhatTheFuckSDKTest, WithoutEventBusInitialIsLoggedAndHarmless) {
    auto* sdk = AddAdapter<RecordingSDK>(Calls, "Toaster");
    // The bus has to be gone before `Initial`, since that is where the adapter subscribes.
    GameMgr::NC = nullptr;
    engine::test::LogCapture log;

    sdk->Initial();

    EXPECT_THAT(log.Lines(engine::LogLevel::Error),
                ElementsAre("[Toaster] Initial: there is no event bus (GameMgr::NC); requests will not arrive"));
}

} // namespace
} // namespace sdktest
