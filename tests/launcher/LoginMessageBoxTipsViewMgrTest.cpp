/*
 * Drives the confirm box of the login scene through real button presses and checks who is
 * answered, how often, and whether the box stays open. The controller shows texts and holds at
 * most one pending callback: confirm answers true, cancel and back answer false, and a new
 * question replaces the old one. Several tests have the callback or the test itself pull the
 * ground away, by asking again, dropping the controller or destroying the view. The last group
 * checks how the views find their widgets by name.
 */
#include "launcher/LoginMessageBoxTipsViewMgr.h"

#include "engine/Lifecycle.h"
#include "engine/ObjectTree.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxButtonType.h"
#include "launcher/LoginMessageBoxInputView.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginUpdatePanel.h"
#include "tests/launcher/LoginSceneFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace launcher_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LoginMessageBoxTipsViewMgrTest : public LoginSceneFixture {
protected:
    // Wires the controller to the scene's view, then hides the box, so each test starts with no
    // question open.
    LoginMessageBoxTipsViewMgrTest() {
        Box->InitialForLogin(View->TipsView.Get());
        Box->Hide();
    }

    /// Shows a box whose answers go to `Answers` as "name:true" / "name:false".
    void Ask(const std::string& name, const std::string& cancelName = {}) {
        // The callback shares ownership of the answer list instead of pointing at the fixture, so
        // it stays valid wherever the controller keeps it. An empty cancel name asks for a box
        // without a cancel button.
        Box->Show(name + " title", name + " content", "Yes", cancelName, [answers = Answers, name](bool confirmed) {
            answers->push_back(name + (confirmed ? ":true" : ":false"));
        });
    }
    bool Visible(const engine::Ref<engine::Button>& button) const {
        // Looks at the whole parent chain, so a button counts as hidden when the box around it is
        // hidden.
        return button->GetGameObject()->ActiveInHierarchy();
    }
    LoginMessageBoxTipsView& Tips() const { return *View->TipsView; }

    // Held by pointer so that a test can destroy the controller while the view and its buttons
    // live on.
    std::unique_ptr<LoginMessageBoxTipsViewMgr> Box = std::make_unique<LoginMessageBoxTipsViewMgr>();
    std::shared_ptr<std::vector<std::string>> Answers = std::make_shared<std::vector<std::string>>();
};

TEST_F(LoginMessageBoxTipsViewMgrTest, StartsHiddenWithNothingPending) {
    EXPECT_FALSE(BoxShown());
    EXPECT_FALSE(Box->HasPendingCallback());
    EXPECT_EQ(Box->TipsView, Box->View);
    EXPECT_EQ(Box->BoxObject.Get(), View->TipsView->GetGameObject());
}

TEST_F(LoginMessageBoxTipsViewMgrTest, ShowWithoutCancelNameLeavesOnlyConfirmAndBackStillAnswersFalse) {
    Ask("first");

    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "first title");
    EXPECT_EQ(BoxContent(), "first content");
    EXPECT_EQ(Tips().DesConfirm->GetText(), "Yes");
    EXPECT_TRUE(Visible(Tips().BtnConfirm));
    EXPECT_FALSE(Visible(Tips().BtnCancel));
    EXPECT_FALSE(Press("BtnCancel")) << "a hidden button cannot be pressed";

    // Leaving out the cancel caption removes only that button; back remains a way to decline and
    // answers false.
    ASSERT_TRUE(Press("BtnBack"));

    EXPECT_THAT(*Answers, ElementsAre("first:false"));
    EXPECT_FALSE(BoxShown());
    EXPECT_FALSE(Box->HasPendingCallback());
}

struct ButtonCase {
    std::string button;
    bool answer;
};

class ButtonAnswers : public LoginMessageBoxTipsViewMgrTest, public ::testing::WithParamInterface<ButtonCase> {};

// The exact match on the list catches a missing answer as well as a doubled one.
TEST_P(ButtonAnswers, EachButtonAnswersOnceAndHidesTheBox) {
    Ask("ask", "No");
    ASSERT_TRUE(Visible(Tips().BtnCancel));
    EXPECT_EQ(Tips().DesCancel->GetText(), "No");

    ASSERT_TRUE(Press(GetParam().button));

    EXPECT_THAT(*Answers, ElementsAre(GetParam().answer ? "ask:true" : "ask:false"));
    EXPECT_FALSE(BoxShown());
    EXPECT_FALSE(Box->HasPendingCallback());
}

INSTANTIATE_TEST_SUITE_P(LoginMessageBoxTipsViewMgr, ButtonAnswers,
                         ::testing::Values(ButtonCase{"BtnConfirm", true}, ButtonCase{"BtnCancel", false},
                                           ButtonCase{"BtnBack", false}),
                         [](const auto& row) { return row.param.button; });

// The press itself succeeds, as the button is visible and active, but no handler is attached:
// nobody is answered and the question stays open.
TEST_F(LoginMessageBoxTipsViewMgrTest, CloseButtonIsNotWired) {
    Ask("ask");
    ASSERT_TRUE(Press("BtnClose"));

    EXPECT_THAT(*Answers, IsEmpty());
    EXPECT_TRUE(BoxShown());
}

// Nothing of the first question may survive, including its cancel button, which was visible and
// has to disappear because the second caption is empty.
TEST_F(LoginMessageBoxTipsViewMgrTest, SecondShowReplacesTextsCaptionsAndCallback) {
    Ask("first", "Cancel");
    Box->Show("second title", "second content", "Fine", "", [answers = Answers](bool confirmed) {
        answers->push_back(std::string("second:") + (confirmed ? "true" : "false"));
    });

    EXPECT_EQ(BoxTitle(), "second title");
    EXPECT_EQ(BoxContent(), "second content");
    EXPECT_EQ(Tips().DesConfirm->GetText(), "Fine");
    EXPECT_FALSE(Visible(Tips().BtnCancel));
    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_THAT(*Answers, ElementsAre("second:true")) << "the first caller is never answered";
}

TEST_F(LoginMessageBoxTipsViewMgrTest, PressWithNoPendingCallbackOnlyHides) {
    Ask("ask");
    // A null callback is allowed and also discards the one from the first question, so the press
    // below answers nobody and just closes the box.
    Box->Show("bare", "no one waits", "OK", "", nullptr);

    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_THAT(*Answers, IsEmpty());
    EXPECT_FALSE(BoxShown());
}

TEST_F(LoginMessageBoxTipsViewMgrTest, HideForgetsThePendingCallback) {
    Ask("ask");
    // Hiding is not a refusal: the callback is dropped without being called, so no "ask:false" is
    // sent.
    Box->Hide();
    EXPECT_FALSE(BoxShown());

    Box->Show("again", "", "OK", "", nullptr);
    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_THAT(*Answers, IsEmpty());
}

// The callback runs while the box is still up, and hiding comes afterwards. That hide has to be
// skipped when the callback has opened a new question, or the follow-up would vanish at once and
// its caller would never be answered.
TEST_F(LoginMessageBoxTipsViewMgrTest, CallbackThatAsksAgainKeepsTheNewQuestionOpen) {
    Box->Show("first", "", "OK", "", [this](bool) { Ask("follow-up"); });

    ASSERT_TRUE(Press("BtnConfirm"));

    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(BoxTitle(), "follow-up title");
    ASSERT_TRUE(Press("BtnConfirm"));
    EXPECT_THAT(*Answers, ElementsAre("follow-up:true"));
    EXPECT_FALSE(BoxShown());
}

TEST_F(LoginMessageBoxTipsViewMgrTest, CallbackMayDropTheController) {
    // The controller is destroyed from inside its own button handler. The handler must therefore
    // keep the running callback alive outside the controller and must not touch any member once
    // the callback returns.
    Box->Show("first", "", "OK", "", [this](bool) { Box.reset(); });

    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_EQ(Box, nullptr);
    // Shows that the box is hidden after the callback and not before: with the controller gone,
    // that last step does not happen.
    EXPECT_TRUE(BoxShown()) << "nobody is left to hide it";
}

TEST_F(LoginMessageBoxTipsViewMgrTest, WiringTwiceAnswersOnce) {
    // The fixture has already wired the buttons, so this is a second wiring of the same view, and
    // one press must still give one answer.
    Box->Initial();
    Ask("ask");

    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_THAT(*Answers, ElementsAre("ask:true"));
}

TEST_F(LoginMessageBoxTipsViewMgrTest, GoneControllerLeavesTheButtonsUnwired) {
    Ask("ask");
    // The pending question goes with the controller and is not answered. The buttons stay in the
    // scene and can still be pressed, so nothing attached to them may lead back to the destroyed
    // object.
    Box.reset();

    ASSERT_TRUE(Press("BtnConfirm"));

    EXPECT_THAT(*Answers, IsEmpty());
}

TEST_F(LoginMessageBoxTipsViewMgrTest, GoneViewMakesShowAndHideDoNothing) {
    engine::GameObject* boxObject = View->TipsView->GetGameObject();
    // Destroys the view at once and not at the end of a frame, so the calls below already meet a
    // dead reference.
    engine::DestroyImmediate(boxObject);

    Ask("ask");
    Box->Hide();

    // A question that cannot be shown must not stay pending, since no button is left that could
    // answer it.
    EXPECT_FALSE(Box->HasPendingCallback());
    EXPECT_THAT(*Answers, IsEmpty());
}

// Pins the numeric values, so reordering the enumerators or inserting one in front fails here.
TEST(LoginMessageBoxButtonType, KeepsItsNumbers) {
    EXPECT_EQ(static_cast<int>(LoginMessageBoxButtonType::确定取消), 0);
    EXPECT_EQ(static_cast<int>(LoginMessageBoxButtonType::确定), 1);
}

/// The views of the login scene: fields the scene sets are kept, the others are found by name.
class LoginSceneViews : public LoginSceneFixture {};

TEST_F(LoginSceneViews, TipsViewKeepsSceneFieldsAndFindsTheRestByNameEvenBeforeItWakes) {
    LoginMessageBoxTipsView& tips = *View->TipsView;
    engine::GameObject& root = *tips.GetGameObject();
    ASSERT_FALSE(root.ActiveInHierarchy()) << "the scene builds the box hidden";
    EXPECT_TRUE(tips.DesTitle) << "set by the scene";
    EXPECT_FALSE(tips.DesContent) << "not looked up before it is needed";

    // Called by hand because the box is inactive and has not woken yet; the lookup has to work on
    // hidden objects too.
    tips.FindWidgets();

    EXPECT_EQ(tips.Frame.Get(), root.FindChild("Frame"));
    EXPECT_EQ(tips.MaskBg.Get(), root.FindChild("MaskBg"));
    // This field was set by the scene and the lookup leaves it as it is; it also happens to be the
    // widget found under that path.
    EXPECT_EQ(tips.DesTitle.Get(), root.FindChild("Frame/DesTitle")->GetComponent<engine::Text>());
    EXPECT_EQ(tips.DesContent.Get(), root.FindChild("Frame/DesContent")->GetComponent<engine::Text>());
    EXPECT_EQ(tips.DesConfirm.Get(), root.FindChild("Frame/BtnConfirm/DesConfirm")->GetComponent<engine::Text>());
    EXPECT_EQ(tips.DesCancel.Get(), root.FindChild("Frame/BtnCancel/DesCancel")->GetComponent<engine::Text>());
    EXPECT_EQ(tips.BtnConfirm.Get(), root.FindChild("Frame/BtnConfirm")->GetComponent<engine::Button>());
    EXPECT_EQ(tips.BtnCancel.Get(), root.FindChild("Frame/BtnCancel")->GetComponent<engine::Button>());
    EXPECT_EQ(tips.BtnBack.Get(), root.FindChild("Frame/BtnBack")->GetComponent<engine::Button>());
    EXPECT_EQ(tips.BtnClose.Get(), root.FindChild("Frame/BtnClose")->GetComponent<engine::Button>());
}

TEST_F(LoginSceneViews, SceneFieldWinsOverAWidgetOfTheSameName) {
    LoginMessageBoxTipsView& tips = *View->TipsView;
    engine::GameObject& root = *tips.GetGameObject();
    // Placed under a different name and path, so it can be told apart from the Text at
    // Frame/DesContent that a lookup would find.
    auto* elsewhere = engine::GameObject::Create("Elsewhere", &root)->AddComponent<engine::Text>();
    tips.DesContent = elsewhere;

    tips.FindWidgets();

    EXPECT_EQ(tips.DesContent.Get(), elsewhere);
}

TEST_F(LoginSceneViews, InputViewAndUpdatePanelFindTheirWidgetsWhenTheyWake) {
    // The panel is expected to be awake once the scene is built, so its widgets are checked
    // without any call.
    LoginUpdatePanel& panel = *View->LoginUpdatePanel;
    EXPECT_EQ(panel.SliderProgress.Get(),
              panel.GetGameObject()->FindChild("SliderProgress")->GetComponent<engine::Slider>());
    EXPECT_EQ(panel.DesProgress.Get(), panel.GetGameObject()->FindChild("DesProgress")->GetComponent<engine::Text>());

    engine::GameObject* inputObject = View->GetGameObject()->FindChild("LoginMessageBoxInputView");
    auto* input = inputObject->GetComponent<LoginMessageBoxInputView>();
    EXPECT_FALSE(input->InputField);
    // Activating the object is what wakes the view and starts its lookup; until then the field is
    // empty, as the check above shows.
    inputObject->SetActive(true);
    EXPECT_EQ(input->InputField.Get(), inputObject->FindChild("InputField")->GetComponent<engine::InputField>());
    EXPECT_EQ(input->DesTitle.Get(), inputObject->FindChild("DesTitle")->GetComponent<engine::Text>());
    EXPECT_EQ(input->BtnConfirm.Get(), inputObject->FindChild("BtnConfirm")->GetComponent<engine::Button>());
    EXPECT_EQ(input->BtnCancel.Get(), inputObject->FindChild("BtnCancel")->GetComponent<engine::Button>());
}

} // namespace
} // namespace launcher_test
