/*
 * Tests one concrete login adapter, first by itself and then behind the login manager. Its Login
 * throws, while Logout and ExitGame do no more than run the callbacks stored by Initial. The last
 * test creates it through its registry entry and checks that the result still converts to the
 * login interface.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/LoginSDKMgr.h"
#include "sdk/LoginSDK_Sunmote.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/LogCapture.h"

namespace sdktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LoginSDK_SunmoteTest : public SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        Sdk = AddAdapter<LoginSDK_Sunmote>();
    }

    LoginSDK_Sunmote* Sdk = nullptr;
};

TEST_F(LoginSDK_SunmoteTest, RenamesItsObjectWhenItStarts) {
    EXPECT_EQ(Sdk->GetGameObject()->Name(), "GameObject");

    // The rename belongs to the start step, which runs with the first frame and not when the
    // component is added.
    Frame();

    EXPECT_EQ(Sdk->GetGameObject()->Name(), "LoginSDK_Sunmote");
}

TEST_F(LoginSDK_SunmoteTest, LoginThrowsBecauseTheGameLogsInItself) {
    bool called = false;
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared too.
    try {
        Sdk->Login([&called](const LoginCallBackData&) { called = true; });
        FAIL() << "Login returned";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "需要特殊处理，不跑这里");
    }
    EXPECT_FALSE(called);
}

TEST_F(LoginSDK_SunmoteTest, LogoutAndExitGameRunTheCallbacksFromInitial) {
    std::vector<std::string> game;
    // Before Initial there are no callbacks to run; both calls must return quietly instead of
    // invoking an empty function.
    Sdk->Logout();
    Sdk->ExitGame();
    Sdk->Initial([&game] { game.push_back("logged out"); },
                 [&game](const std::function<void()>& next) { game.push_back(next ? "exit+next" : "exit"); });

    Sdk->Logout();
    Sdk->ExitGame();

    // One entry each shows that the earlier calls were not replayed, and "exit" that ExitGame
    // passes an empty continuation.
    EXPECT_THAT(game, ElementsAre("logged out", "exit"));
}

TEST_F(LoginSDK_SunmoteTest, OffersNoFloatingButtonAndNoChannel) {
    Sdk->ShowFloating();
    Sdk->HideFloating();
    Sdk->SwitchAccount();

    EXPECT_EQ(Sdk->SDKName(), "Sunmote");
    EXPECT_FALSE(Sdk->HasFloating());
    EXPECT_EQ(Sdk->GetChannelId(), "");
}

TEST_F(LoginSDK_SunmoteTest, ThroughTheManagerLoginErrorReachesTheCallerAndLogoutIsGuarded) {
    auto* manager = AddManager<LoginSDKMgr>();
    manager->AddSDK(SDKRef<ILoginSDK>(Sdk));
    int logouts = 0;
    manager->Initial([&logouts] { ++logouts; }, [](const std::function<void()>&) {});
    engine::test::LogCapture log;

    // The manager guards Logout and ExitGame against exceptions but not Login, so the caller has
    // to handle this one.
    EXPECT_THROW(manager->Login([](const LoginCallBackData&) {}), std::logic_error);
    manager->Logout();

    EXPECT_EQ(manager->SDKName(), "Sunmote");
    EXPECT_EQ(logouts, 1);
    EXPECT_THAT(log.Lines(), ElementsAre("[LoginSDKMgr][Sunmote] Logout"));
}

TEST_F(LoginSDK_SunmoteTest, RegistryEntryCreatesTheAdapterUnderItsShortName) {
    const SDKType type = LoginSDK_Sunmote::Type();
    engine::GameObject* object = engine::GameObject::Create("GameObject", Root());

    engine::Component* created = type.AddTo(*object);

    EXPECT_EQ(type.ShortName(), "LoginSDK_Sunmote");
    EXPECT_NE(dynamic_cast<LoginSDK_Sunmote*>(created), nullptr);
    // The registry returns a plain component pointer, and the reference must still find the login
    // interface behind it.
    EXPECT_TRUE(SDKRef<ILoginSDK>(created));
}

} // namespace
} // namespace sdktest
