/*
 * Falls back at wake to the input field on its own object, and exposes the reference to field
 * visitors as "input".
 */
#include "launcher/TextInputController.h"

#include "engine/Fields.h"

void TextInputController::Awake() {
    if (!input) {
        input = GetComponent<engine::InputField>();
    }
}

void TextInputController::OnPointerClick() {}

void TextInputController::OnPointerExit() {}

void TextInputController::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("input", input);
}
