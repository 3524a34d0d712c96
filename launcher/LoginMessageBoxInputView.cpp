/*
 * Connects the input box to its widgets in two ways: the field visitor exposes the references
 * under fixed names, and waking looks up widgets by those same names below the view's object.
 */
#include "launcher/LoginMessageBoxInputView.h"

#include "engine/Fields.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "launcher/WidgetLookup.h"

void LoginMessageBoxInputView::FindWidgets() {
    const engine::GameObject& root = *GetGameObject();
    WidgetLookup::Fill(DesTitle, root, "DesTitle");
    WidgetLookup::Fill(InputField, root, "InputField");
    WidgetLookup::Fill(BtnConfirm, root, "BtnConfirm");
    WidgetLookup::Fill(BtnCancel, root, "BtnCancel");
}

void LoginMessageBoxInputView::Awake() {
    FindWidgets();
}

// The base class's fields are visited first. The names here match the lookup names in FindWidgets,
// so rename both together.
void LoginMessageBoxInputView::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("DesTitle", DesTitle);
    visitor.Field("InputField", InputField);
    visitor.Field("BtnConfirm", BtnConfirm);
    visitor.Field("BtnCancel", BtnCancel);
}
