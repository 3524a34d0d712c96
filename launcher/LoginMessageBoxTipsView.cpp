/*
 * Connects the message box to its widgets. The field visitor exposes each reference under a fixed
 * name, and FindWidgets looks for the same names below the view's own object. It holds no click
 * logic of its own.
 */
#include "launcher/LoginMessageBoxTipsView.h"

#include "engine/Fields.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "launcher/WidgetLookup.h"

void LoginMessageBoxTipsView::FindWidgets() {
    // The object is dereferenced unchecked, so the view must be attached to one before this is
    // called, also when the call does not come from Awake.
    const engine::GameObject& root = *GetGameObject();
    WidgetLookup::Fill(Frame, root, "Frame");
    WidgetLookup::Fill(BtnBack, root, "BtnBack");
    WidgetLookup::Fill(MaskBg, root, "MaskBg");
    WidgetLookup::Fill(DesTitle, root, "DesTitle");
    WidgetLookup::Fill(DesContent, root, "DesContent");
    WidgetLookup::Fill(DesConfirm, root, "DesConfirm");
    WidgetLookup::Fill(DesCancel, root, "DesCancel");
    WidgetLookup::Fill(BtnConfirm, root, "BtnConfirm");
    WidgetLookup::Fill(BtnClose, root, "BtnClose");
    WidgetLookup::Fill(BtnCancel, root, "BtnCancel");
}

void LoginMessageBoxTipsView::Awake() {
    FindWidgets();
}

// A new widget needs an entry here and in FindWidgets, under one name, or one of the two ways of
// filling it is lost.
void LoginMessageBoxTipsView::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("Frame", Frame);
    visitor.Field("BtnBack", BtnBack);
    visitor.Field("MaskBg", MaskBg);
    visitor.Field("DesTitle", DesTitle);
    visitor.Field("DesContent", DesContent);
    visitor.Field("DesConfirm", DesConfirm);
    visitor.Field("DesCancel", DesCancel);
    visitor.Field("BtnConfirm", BtnConfirm);
    visitor.Field("BtnClose", BtnClose);
    visitor.Field("BtnCancel", BtnCancel);
}
