/*
 * Translates between the launcher's widgets and plain values that a text front end can print. The
 * Read functions check that a screen is showing and copy its texts into a snapshot, or return no
 * value; Press and Answer carry a chosen action back to the screen. Nothing is cached between
 * calls, so a snapshot is only as fresh as its last read, and the bool from an action tells
 * whether it was taken.
 */
#include "app/LauncherScreens.h"

#include "core/GameStorage.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginPermissionView.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/WidgetLookup.h"

namespace app {

namespace {

constexpr std::string_view kFilingNoticeName = "DesInfo_BeiAn";

// Missing, hidden and disabled labels all give an empty string, so callers need no null check but
// cannot tell these cases from a label without text.
std::string Shown(const engine::Ref<engine::Text>& label) {
    const engine::Text* text = label.Get();
    return text != nullptr && text->IsActiveAndEnabled() ? text->VisibleText() : std::string{};
}

// Looks at the game object, not at whether the component itself is enabled.
bool IsShown(const engine::Component* component) {
    return component != nullptr && component->GetGameObject()->ActiveInHierarchy();
}

/// The caption of a button: the first label shown on or below it.
std::string ButtonCaption(const engine::GameObject* button) {
    const auto* label = button != nullptr ? button->GetComponentInChildren<engine::Text>() : nullptr;
    return label != nullptr && label->IsActiveAndEnabled() ? label->VisibleText() : std::string{};
}

} // namespace

// No value means that the box is closed. HasCancel separates a box with two choices from one that
// can only be confirmed; CancelCaption is filled in just for the former.
std::optional<BoxScreen> LauncherScreens::ReadBox(const LoginMessageBoxTipsView& view) {
    if (!view.GetGameObject()->ActiveInHierarchy()) {
        return std::nullopt;
    }
    BoxScreen box;
    box.Title = Shown(view.DesTitle);
    box.Content = Shown(view.DesContent);
    box.ConfirmCaption = Shown(view.DesConfirm);
    box.HasCancel = IsShown(view.BtnCancel.Get());
    if (box.HasCancel) {
        box.CancelCaption = Shown(view.DesCancel);
    }
    return box;
}

// Goes through the button's own Click, so the result is false when the button is missing or Click
// reports false. Agree and Quit belong to the agreement screen and leave `button` null.
bool LauncherScreens::Press(LoginMessageBoxTipsView& view, ScreenAction action) {
    engine::Button* button = nullptr;
    switch (action) {
    case ScreenAction::ClickConfirm:
        button = view.BtnConfirm.Get();
        break;
    case ScreenAction::ClickCancel:
        button = view.BtnCancel.Get();
        break;
    case ScreenAction::ClickBack:
        button = view.BtnBack.Get();
        break;
    case ScreenAction::Agree:
    case ScreenAction::Quit:
        break;
    }
    return button != nullptr && button->Click();
}

std::optional<AgreementScreen> LauncherScreens::ReadAgreement(const LoginPermissionView& view) {
    // Once the agreement key is stored the question is settled, so the screen counts as gone even
    // while its view is still active.
    if (!view.IsActiveAndEnabled() || GameStorage::HasKey(LoginPermissionView::PermissionAgreeKey)) {
        return std::nullopt;
    }
    const engine::GameObject& root = *view.GetGameObject();
    const engine::GameObject* agree = WidgetLookup::FindDescendant(root, LoginPermissionView::AgreeButtonName);
    const engine::GameObject* quit = WidgetLookup::FindDescendant(root, LoginPermissionView::QuitButtonName);
    AgreementScreen screen;
    screen.AgreeCaption = ButtonCaption(agree);
    screen.QuitCaption = ButtonCaption(quit);
    for (const engine::Text* label : root.GetComponentsInChildren<engine::Text>()) {
        const engine::GameObject* owner = label->GetGameObject();
        // Button labels already appear as captions; without this test they would be repeated among
        // the text lines. A label counts when it sits on the button object itself or anywhere
        // below it.
        const bool onButton = (agree != nullptr && (owner == agree || owner->IsChildOf(agree))) ||
                              (quit != nullptr && (owner == quit || owner->IsChildOf(quit)));
        if (onButton || !label->Enabled()) {
            continue;
        }
        if (std::string text = label->VisibleText(); !text.empty()) {
            screen.Lines.push_back(std::move(text));
        }
    }
    return screen;
}

// Calls the view directly instead of clicking its buttons, so a missing button does not matter
// here. The three Click actions change nothing and return false.
bool LauncherScreens::Answer(LoginPermissionView& view, ScreenAction action) {
    if (action == ScreenAction::Agree) {
        view.Agree();
        return true;
    }
    if (action == ScreenAction::Quit) {
        view.Quit();
        return true;
    }
    return false;
}

// One of the two widgets is enough: without a slider the value reads 0, without a visible text the
// string is empty. Only when both are missing, or the panel is hidden, is there no reading.
std::optional<ProgressReading> LauncherScreens::ReadProgress(const LoginUpdatePanel& panel) {
    const engine::Slider* slider = panel.SliderProgress.Get();
    const engine::Text* text = panel.DesProgress.Get();
    if (!panel.GetGameObject()->ActiveInHierarchy() || (slider == nullptr && text == nullptr)) {
        return std::nullopt;
    }
    ProgressReading reading;
    reading.Value = slider != nullptr ? slider->Value() : 0.0F;
    reading.Text = Shown(panel.DesProgress);
    return reading;
}

// Searches by object name, so renaming that object makes the result null. Null also comes back
// when the object has no Text component, and callers must check for it.
engine::Text* LauncherScreens::FindFilingNotice() {
    engine::GameObject* label = engine::GameObject::Find(kFilingNoticeName);
    return label != nullptr ? label->GetComponent<engine::Text>() : nullptr;
}

} // namespace app
