/*
 * Loads the shipped scenes in an engine runtime and checks that they build without unresolved
 * fields, that the game manager is present where it should be, and that agreeing on the first
 * screen leads to the login scene. The fixture clears the class-wide states, creates the runtime
 * on a virtual clock and registers the shell's types before a test loads a scene. After a load,
 * the tests reach the woken components through the static `Instance` members or by object name.
 */
#include "core/CoroutineMgr.h"
#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/GameStorage.h"
#include "core/LogMgr.h"
#include "core/ShellTypes.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxInputView.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginPermissionView.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginView.h"
#include "platform/l10n/LocalizationManager.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::test::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::filesystem::path kShellData = GS_SHELL_DATA_DIR;

std::vector<std::string> SceneFiles() {
    std::vector<std::string> names;
    // Runs while gtest registers the parameterised tests, before a fixture exists, so it may use
    // the data folder but not the runtime. A missing folder throws instead of giving an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(kShellData / "Scenes")) {
        if (entry.path().extension() == ".scene") {
            names.push_back(entry.path().stem().string());
        }
    }
    // Directory iteration has no defined order; sorting keeps the test order stable and allows the
    // comparison with the sorted build list.
    std::sort(names.begin(), names.end());
    return names;
}

/// The client's runtime over the shipped sample data, with the shell's types registered. Scene
/// objects wake for real (a game manager runs its whole start-up), so the class-wide states are
/// reset around each test.
class ShellScenesTest : public ::testing::Test {
protected:
    ShellScenesTest() {
        ResetClassStates();
        engine::RuntimeOptions options;
        options.clock = std::make_shared<engine::VirtualClock>();
        options.dataDirectory = kShellData;
        _runtime = std::make_unique<engine::Runtime>(std::move(options));
        EXPECT_TRUE(RegisterShellTypes(_runtime->Types()));
    }
    ~ShellScenesTest() override {
        // The runtime goes before the reset, so nothing its objects do while being destroyed is
        // left in the class-wide states.
        _runtime.reset();
        ResetClassStates();
    }
    static void ResetClassStates() {
        GameMgr::ResetClassState();
        GameConfig::ResetClassState();
        LogMgr::ResetClassState();
        CoroutineMgr::ResetClassState();
        platform::l10n::LocalizationManager::Reset();
    }

    engine::SceneManager& Scenes() { return _runtime->Scenes(); }
    /// Field and reference problems of a build are warnings that name the scene document.
    static std::vector<std::string> BuildWarnings(const LogCapture& log) {
        std::vector<std::string> found;
        for (const std::string& line : log.Lines(engine::LogLevel::Warning)) {
            if (line.find(".scene:") != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::unique_ptr<engine::Runtime> _runtime;
};

TEST_F(ShellScenesTest, BuildListNamesEverySceneFileWithTheAgreementFirst) {
    std::vector<std::string> listed = Scenes().BuildList();
    ASSERT_GE(listed.size(), 2U);
    // Positions matter for the first two scenes, so they are checked before the sort below loses
    // the order.
    EXPECT_EQ(listed[0], "agreement");
    EXPECT_EQ(listed[1], "login");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, SceneFiles());
}

class ShellScenesLoad : public ShellScenesTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShellScenesLoad, BuildsWithEveryFieldAndReferenceResolved) {
    const std::string& name = GetParam();
    // Has to exist before the load, because the build warnings are logged during it.
    const LogCapture log;
    ASSERT_TRUE(Scenes().LoadScene(name));
    EXPECT_EQ(Scenes().ActiveScene().Name(), name);
    EXPECT_THAT(BuildWarnings(log), IsEmpty());
    if (name == "agreement") {
        EXPECT_FALSE(GameMgr::Instance) << "the agreement screen comes before the game manager";
    } else {
        ASSERT_TRUE(GameMgr::Instance) << "every entry scene carries the game manager";
        EXPECT_EQ(GameMgr::Instance->CurrentStartMode, GameMgr::StartModeFor(name));
    }
}

// The file stem becomes the test name, so a scene's name must be made of letters, digits and
// underscores. A new scene file gets its load test without an edit here.
INSTANTIATE_TEST_SUITE_P(Shipped, ShellScenesLoad, ::testing::ValuesIn(SceneFiles()),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

TEST_F(ShellScenesTest, LoginSceneHoldsTheViewHierarchyTheLauncherUses) {
    ASSERT_TRUE(Scenes().LoadScene("login"));
    ASSERT_TRUE(LoginView::Instance);
    LoginView& view = *LoginView::Instance;
    ASSERT_TRUE(view.TipsView);
    ASSERT_TRUE(view.InputView);
    ASSERT_TRUE(view.LoginUpdatePanel);
    EXPECT_TRUE(view.DesVersion);
    EXPECT_TRUE(view.DesBuildVersion);
    ASSERT_TRUE(view.ViewPanel);
    ASSERT_TRUE(view.AgeTipsView);
    // The age tips must be wired up but start hidden.
    EXPECT_FALSE(view.AgeTipsView->ActiveSelf());
    EXPECT_NE(view.UICamera(), nullptr);

    const LoginMessageBoxTipsView& box = *view.TipsView;
    // Ten references share one expectation: a failure says that something is unassigned, not which
    // one.
    EXPECT_TRUE(box.Frame && box.BtnBack && box.MaskBg && box.DesTitle && box.DesContent && box.DesConfirm &&
                box.DesCancel && box.BtnConfirm && box.BtnClose && box.BtnCancel);
    // A label taken from another button would also be non-null and pass the check above, so its
    // parent is compared too.
    EXPECT_EQ(box.DesConfirm->GetGameObject()->Parent(), box.BtnConfirm->GetGameObject());
    const LoginMessageBoxInputView& input = *view.InputView;
    EXPECT_TRUE(input.DesTitle && input.InputField && input.BtnConfirm && input.BtnCancel);
    EXPECT_TRUE(view.LoginUpdatePanel->SliderProgress && view.LoginUpdatePanel->DesProgress);

    // This child is looked up by name and not through a field, so renaming it in the scene gives
    // no build warning; this lookup is what notices.
    engine::GameObject* beiAn = view.ViewPanel->FindChild(LoginView::BeiAnChildName);
    ASSERT_NE(beiAn, nullptr);
    EXPECT_NE(beiAn->GetComponent<engine::Text>(), nullptr);
    EXPECT_NE(beiAn->GetComponent<engine::Button>(), nullptr);
}

TEST_F(ShellScenesTest, AgreeingOnTheFirstSceneEntersTheLoginScene) {
    // Index 0 of the build list, which is "agreement".
    ASSERT_TRUE(Scenes().LoadScene(0));
    engine::GameObject* agree = engine::GameObject::Find(LoginPermissionView::AgreeButtonName);
    ASSERT_NE(agree, nullptr);
    // Outside a frame the scene change happens inside the click.
    ASSERT_TRUE(agree->GetComponent<engine::Button>()->Click());
    EXPECT_EQ(Scenes().ActiveScene().Name(), "login");
    // Consent is stored as the integer 1. The default of 0 makes a missing key fail the check.
    EXPECT_EQ(GameStorage::GetInt("PermissionAgree", 0), 1);
    ASSERT_TRUE(GameMgr::Instance);
    EXPECT_EQ(GameMgr::Instance->CurrentStartMode, StartMode::FromLogin);
}

} // namespace
