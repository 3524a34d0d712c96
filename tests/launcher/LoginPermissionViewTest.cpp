/*
 * Runs the agreement screen in an engine runtime, on scenes written into the test's data folder,
 * and checks what its two buttons and a stored answer do. The build list puts the agreement scene
 * at index 0 and the login scene after it, so a change of active scene shows that the player was
 * passed on. The answer sits in GameStorage under "PermissionAgree", which the tests seed or read
 * back. The last test builds its objects by hand instead, in order to leave one button out.
 */
#include "launcher/LoginPermissionView.h"

#include "core/GameStorage.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/SettingsStore.h"
#include "engine/ui/Button.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using engine::test::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kAgreementScene = R"({"format": 1, "objects": [
  {"name": "LoginPermissionView", "components": [{"type": "LoginPermissionView"}], "children": [
    {"name": "Frame", "children": [
      {"name": "BtnAgree", "components": [{"type": "engine.Button"}]},
      {"name": "BtnQuit", "components": [{"type": "engine.Button"}]}
    ]}
  ]}
]})";

class LoginPermissionViewTest : public engine::test::RuntimeFixture {
protected:
    LoginPermissionViewTest() {
        // Has to precede any scene load, because the scene text names the component by this
        // string.
        EXPECT_TRUE(Engine().Types().Register<LoginPermissionView>("LoginPermissionView"));
        Data().Write("Scenes/BuildSettings.json", R"({"scenes": ["agreement", "login"]})");
        Data().Write("Scenes/agreement.scene", kAgreementScene);
        Data().Write("Scenes/login.scene", R"({"format": 1, "objects": [{"name": "LoginView"}]})");
        EXPECT_TRUE(Engine().Scenes().ReadBuildList());
    }

    void EnterAgreement() { ASSERT_TRUE(Engine().Scenes().LoadScene(0)); }
    engine::Button* ButtonNamed(const char* name) {
        engine::GameObject* found = engine::GameObject::Find(name);
        return found != nullptr ? found->GetComponent<engine::Button>() : nullptr;
    }
    std::string ActiveScene() { return Engine().Scenes().ActiveScene().Name(); }
};

TEST_F(LoginPermissionViewTest, AgreeStoresTheAgreementAndMovesToTheLoginScene) {
    EnterAgreement();
    Frame();
    EXPECT_EQ(ActiveScene(), "agreement") << "the screen waits for the player";
    engine::Button* agree = ButtonNamed("BtnAgree");
    ASSERT_NE(agree, nullptr);
    ASSERT_TRUE(agree->Click());
    EXPECT_EQ(GameStorage::GetInt("PermissionAgree", 0), 1);
    // The answer is checked right after the click, the scene only after a further frame.
    Frame();
    EXPECT_EQ(ActiveScene(), "login");
}

TEST_F(LoginPermissionViewTest, StoredAgreementPassesOnWithoutShowingTheScreen) {
    GameStorage::SetInt("PermissionAgree", 1);
    EnterAgreement();
    Frame(2);
    EXPECT_EQ(ActiveScene(), "login");
}

TEST_F(LoginPermissionViewTest, QuitEndsTheApplication) {
    EnterAgreement();
    engine::Button* quit = ButtonNamed("BtnQuit");
    ASSERT_NE(quit, nullptr);
    ASSERT_TRUE(quit->Click());
    EXPECT_TRUE(Engine().IsQuitting());
    EXPECT_FALSE(GameStorage::HasKey("PermissionAgree"));
}

TEST_F(LoginPermissionViewTest, MissingButtonIsReportedAndTheOtherStillWorks) {
    const LogCapture log;
    engine::GameObject* screen = engine::GameObject::Create("Agreement");
    // Inactive while it is put together, so that the view wakes with its children in place and
    // only BtnAgree missing.
    screen->SetActive(false);
    engine::GameObject::Create("BtnQuit", screen)->AddComponent<engine::Button>();
    screen->AddComponent<LoginPermissionView>();
    screen->SetActive(true);
    // ElementsAre allows exactly one warning, so the button that was found must not be reported
    // too.
    EXPECT_THAT(log.Lines(engine::LogLevel::Warning), ElementsAre(HasSubstr("\"BtnAgree\"")));
    ASSERT_TRUE(ButtonNamed("BtnQuit")->Click());
    EXPECT_TRUE(Engine().IsQuitting());
}

} // namespace
