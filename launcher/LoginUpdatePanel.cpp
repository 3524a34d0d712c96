/*
 * Supplies the progress bar and its text line: FindWidgets passes both fields with their object
 * names to WidgetLookup, and Fields shows the same two to a visitor after the base component's.
 */
#include "launcher/LoginUpdatePanel.h"

#include "engine/Fields.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launcher/WidgetLookup.h"

void LoginUpdatePanel::FindWidgets() {
    const engine::GameObject& root = *GetGameObject();
    WidgetLookup::Fill(SliderProgress, root, "SliderProgress");
    WidgetLookup::Fill(DesProgress, root, "DesProgress");
}

void LoginUpdatePanel::Awake() {
    FindWidgets();
}

void LoginUpdatePanel::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("SliderProgress", SliderProgress);
    visitor.Field("DesProgress", DesProgress);
}
