#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"

namespace engine {
class Button;
class InputField;
class Text;
} // namespace engine

/// The input box of the login scene: a title, a text input and two buttons. The shell declares it
/// for the scene and the downloaded code and does not drive it. Fields the scene leaves empty are
/// taken from the descendant objects of the same names. Main thread only.
class LoginMessageBoxInputView : public engine::Component {
public:
    engine::Ref<engine::Text> DesTitle;
    engine::Ref<engine::InputField> InputField;
    engine::Ref<engine::Button> BtnConfirm;
    engine::Ref<engine::Button> BtnCancel;

    /// Fills the fields the scene left empty by name; runs when the view wakes. Idempotent.
    void FindWidgets();

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
};
