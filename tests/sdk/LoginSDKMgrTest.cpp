/*
 * Checks how the login manager routes calls between two fake adapters, "A" and "B", registered in
 * that order. Login, the floating button, the channel id and account switching go to the current
 * adapter, which is found by name or is the first one when the name is empty. Logout, ExitGame and
 * Initial go to both adapters whatever the current name is. The fakes and the test callbacks write
 * to one call log, so a single comparison covers who was called and in what order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Lifecycle.h"
#include "sdk/LoginSDKMgr.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sdktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class LoginSDKMgrTest : public SdkFixture {
protected:
    void SetUp() override {
        // The base set-up creates the root object that AddManager and AddAdapter attach to, so it
        // has to run first.
        SdkFixture::SetUp();
        Manager = AddManager<LoginSDKMgr>();
        A = AddAdapter<FakeLoginSDK>(Calls, "A", "channel-a");
        B = AddAdapter<FakeLoginSDK>(Calls, "B", "channel-b");
        // The registration order matters below: "A" is the default adapter and comes first in each
        // fan-out.
        Manager->AddSDK(SDKRef<ILoginSDK>(A));
        Manager->AddSDK(SDKRef<ILoginSDK>(B));
    }

    /// Every operation that goes to the current adapter only.
    void CallCurrentAdapterOperations() {
        // The callback writes to the same log as the adapters, so its entry must appear directly
        // after the Login entry of the adapter that ran it.
        Manager->Login([this](const LoginCallBackData& data) { Calls.Add("onLogin:" + data.SDKName); });
        Manager->ShowFloating();
        Manager->HideFloating();
        Manager->SwitchAccount();
    }

    LoginSDKMgr* Manager = nullptr;
    FakeLoginSDK* A = nullptr;
    FakeLoginSDK* B = nullptr;
};

struct CurrentAdapterCase {
    std::string name;
    friend void PrintTo(const CurrentAdapterCase& row, std::ostream* os) { *os << row.name; }
    // Changes the selection on a manager that already holds both adapters; an empty body leaves
    // the default in place.
    std::function<void(LoginSDKMgr&)> select;
    std::optional<std::string> current; ///< none: no current adapter
};

// Inherits the two registered adapters and adds the table row as parameter.
class LoginCurrentAdapterTest : public LoginSDKMgrTest, public ::testing::WithParamInterface<CurrentAdapterCase> {};

TEST_P(LoginCurrentAdapterTest, OnlyTheCurrentAdapterIsCalled) {
    GetParam().select(*Manager);

    CallCurrentAdapterOperations();
    // Both queries are stored before the log is read, which fixes their entries as the last two of
    // the expected sequence.
    const bool floating = Manager->HasFloating();
    const std::string channel = Manager->GetChannelId();

    EXPECT_EQ(Manager->SDKName(), GetParam().current);
    if (const auto& current = GetParam().current) {
        EXPECT_THAT(Calls.Take(), ElementsAre(*current + ".Login", "onLogin:" + *current, *current + ".ShowFloating",
                                              *current + ".HideFloating", *current + ".SwitchAccount",
                                              *current + ".HasFloating", *current + ".GetChannelId"));
        // The fake answers true while the manager answers false without a current adapter, so true
        // proves that the adapter was asked.
        EXPECT_TRUE(floating);
        EXPECT_EQ(channel, *current == "A" ? "channel-a" : "channel-b");
    } else {
        EXPECT_THAT(Calls.Take(), IsEmpty());
        EXPECT_FALSE(Manager->LoginSDK());
        EXPECT_FALSE(floating);
        EXPECT_EQ(channel, "");
    }
}

// An empty name means the first adapter, but a name that matches none means no adapter at all:
// with "A" and "B" registered, both "C" and "b" select nothing. Writing CurrentSDKName directly
// works like SetSDKName, so the name is looked up when it is used.
INSTANTIATE_TEST_SUITE_P(
    LoginSDKMgr, LoginCurrentAdapterTest,
    ::testing::Values(CurrentAdapterCase{"NoNameSelectsFirstAdapter", [](LoginSDKMgr&) {}, "A"},
                      CurrentAdapterCase{"EmptyNameSelectsFirstAdapter",
                                         [](LoginSDKMgr& m) { m.SetSDKName(""); }, "A"},
                      CurrentAdapterCase{"NameSelectsThatAdapter", [](LoginSDKMgr& m) { m.SetSDKName("B"); }, "B"},
                      CurrentAdapterCase{"NameSetThroughTheField",
                                         [](LoginSDKMgr& m) { m.CurrentSDKName = "B"; }, "B"},
                      CurrentAdapterCase{"UnknownNameSelectsNone", [](LoginSDKMgr& m) { m.SetSDKName("C"); },
                                         std::nullopt},
                      CurrentAdapterCase{"NameIsCaseSensitive", [](LoginSDKMgr& m) { m.SetSDKName("b"); },
                                         std::nullopt}),
    [](const ::testing::TestParamInfo<CurrentAdapterCase>& row) { return row.param.name; });

TEST_F(LoginSDKMgrTest, SetSDKNameStoresUnknownNamesUnchecked) {
    // The name is kept even though no adapter has it, unlike in the payment manager, which clears
    // an unknown name.
    Manager->SetSDKName("C");

    EXPECT_EQ(Manager->CurrentSDKName, "C");
}

TEST_F(LoginSDKMgrTest, LogoutAndExitGameReachEveryAdapterWithoutCurrentOne) {
    // Leaves the manager without a current adapter, to show that the two fan-outs don't depend on
    // one.
    Manager->SetSDKName("C");
    engine::test::LogCapture log;

    Manager->Logout();
    Manager->ExitGame();

    EXPECT_THAT(Calls.Take(), ElementsAre("A.Logout", "B.Logout", "A.ExitGame", "B.ExitGame"));
    // The trace lines differ in level: Logout is written as a warning, ExitGame as an error, even
    // when nothing fails.
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning), ElementsAre("[LoginSDKMgr][A] Logout", "[LoginSDKMgr][B] Logout"));
    EXPECT_THAT(log.Lines(engine::LogLevel::Error),
                ElementsAre("[LoginSDKMgr][A] ExitGame", "[LoginSDKMgr][B] ExitGame"));
}

struct GuardedCase {
    // Also the operation name in the expected entries, such as "A." + "Logout", so it must be
    // spelled as the fake records it.
    std::string name;
    friend void PrintTo(const GuardedCase& row, std::ostream* os) { *os << row.name; }
    std::function<void(FakeLoginSDK&)> makeFail;
    std::function<void(LoginSDKMgr&)> call;
    // Ends with the line break after the exception message, so it can't match the plain trace line
    // of the same operation.
    std::string failureLinePrefix;
};

class LoginGuardedFanOutTest : public LoginSDKMgrTest, public ::testing::WithParamInterface<GuardedCase> {};

TEST_P(LoginGuardedFanOutTest, FailingAdapterIsLoggedAndTheNextStillRuns) {
    // "A" is the one that fails because it runs first; only then does the entry of "B" prove that
    // the loop went on.
    GetParam().makeFail(*A);
    engine::test::LogCapture log;

    EXPECT_NO_THROW(GetParam().call(*Manager));

    EXPECT_THAT(Calls.Take(), ElementsAre("A." + GetParam().name, "B." + GetParam().name));
    std::vector<std::string> failures;
    // Error lines are filtered by prefix because a failing ExitGame writes two of them: its normal
    // trace line and the failure. Without the filter the count of one would not hold for that row.
    for (const std::string& line : log.Lines(engine::LogLevel::Error)) {
        if (line.rfind(GetParam().failureLinePrefix, 0) == 0) {
            failures.push_back(line);
        }
    }
    ASSERT_EQ(failures.size(), 1U);
    // The message is followed by a line break and a stack trace.
    EXPECT_GT(failures.front().size(), GetParam().failureLinePrefix.size());
}

INSTANTIATE_TEST_SUITE_P(
    LoginSDKMgr, LoginGuardedFanOutTest,
    ::testing::Values(GuardedCase{"Logout", [](FakeLoginSDK& sdk) { sdk.ThrowOnLogout = true; },
                                  [](LoginSDKMgr& m) { m.Logout(); }, "[LoginSDKMgr][A] Logout : A logout failed\n"},
                      GuardedCase{"ExitGame", [](FakeLoginSDK& sdk) { sdk.ThrowOnExitGame = true; },
                                  [](LoginSDKMgr& m) { m.ExitGame(); },
                                  "[LoginSDKMgr][A] ExitGame : A exit failed\n"}),
    [](const ::testing::TestParamInfo<GuardedCase>& row) { return row.param.name; });

TEST_F(LoginSDKMgrTest, InitialHandsBothCallbacksToEveryAdapterInOrder) {
    std::vector<std::string> game;

    Manager->Initial([&game] { game.push_back("logged out"); },
                     [&game](const std::function<void()>& next) { game.push_back(next ? "exit+next" : "exit"); });
    // The logout callback is fired through "B" and the exit callback through "A", so neither
    // adapter can have been skipped.
    B->OnLogOut();
    // A null argument becomes an empty std::function, which the game callback reports as "exit"
    // and not "exit+next".
    A->ExitGameRoutine(nullptr);

    EXPECT_THAT(Calls.Take(), ElementsAre("A.Initial", "B.Initial"));
    EXPECT_THAT(game, ElementsAre("logged out", "exit"));
}

TEST_F(LoginSDKMgrTest, DestroyedAdapterReadsAsGone) {
    // Destroys only the object of "A"; the manager is not told and has to notice it on its next
    // use.
    engine::DestroyImmediate(A->GetGameObject());

    Manager->Login([](const LoginCallBackData&) {});
    Manager->Logout();

    EXPECT_EQ(Manager->SDKCount(), 1);
    // No name was set, so the default moves on to the next living adapter.
    EXPECT_EQ(Manager->SDKName(), "B");
    EXPECT_THAT(Calls.Take(), ElementsAre("B.Login", "B.Logout"));
}

TEST_F(LoginSDKMgrTest, WithoutAdaptersNothingIsCalled) {
    // A second manager on the same root object, because the one from the set-up already has
    // adapters.
    auto* manager = AddManager<LoginSDKMgr>();
    engine::test::LogCapture log;
    bool called = false;

    manager->Login([&called](const LoginCallBackData&) { called = true; });
    manager->Logout();
    manager->ExitGame();

    EXPECT_FALSE(called);
    EXPECT_EQ(manager->SDKCount(), 0);
    EXPECT_EQ(manager->SDKName(), std::nullopt);
    EXPECT_FALSE(manager->HasFloating());
    EXPECT_EQ(manager->GetChannelId(), "");
    // The trace lines are written per adapter, so an empty manager stays silent even for Logout
    // and ExitGame.
    EXPECT_THAT(log.Lines(), IsEmpty());
}

} // namespace
} // namespace sdktest
