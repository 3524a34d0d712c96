#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/InputField.h"

/// Sits on a text input widget of the login scene and keeps a reference to its input field.
class TextInputController : public engine::Component {
public:
    /// Set in the scene; when left empty, the input field of the own object is taken at wake.
    engine::Ref<engine::InputField> input;

    /// Pointer events that front ends deliver to the widget; nothing is done with them.
    void OnPointerClick();
    void OnPointerExit();

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
};
