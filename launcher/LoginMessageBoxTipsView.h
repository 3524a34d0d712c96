#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace engine {
class Button;
class Text;
} // namespace engine

/// The launcher's message box in the login scene: a title, a text, a confirm and a cancel button.
/// The widgets are set in the scene; a field the scene leaves empty is taken from the descendant
/// object of the same name ("DesTitle", "BtnConfirm", ...). `LoginMessageBoxTipsViewMgr` drives it.
/// Main thread only.
class LoginMessageBoxTipsView : public engine::Component {
public:
    /// The box frame; not touched by the controller.
    engine::Ref<engine::GameObject> Frame;
    /// Answers false.
    engine::Ref<engine::Button> BtnBack;
    /// The dimming background; not touched by the controller.
    engine::Ref<engine::GameObject> MaskBg;
    engine::Ref<engine::Text> DesTitle;
    engine::Ref<engine::Text> DesContent;
    /// Caption of the confirm button.
    engine::Ref<engine::Text> DesConfirm;
    /// Caption of the cancel button.
    engine::Ref<engine::Text> DesCancel;
    /// Answers true.
    engine::Ref<engine::Button> BtnConfirm;
    /// Not wired by the controller.
    engine::Ref<engine::Button> BtnClose;
    /// Answers false.
    engine::Ref<engine::Button> BtnCancel;

    /// Fills the fields the scene left empty by name. Runs when the view wakes; the controller calls
    /// it too, since a box that the scene builds hidden has not woken when it is wired. Idempotent.
    void FindWidgets();

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
};
