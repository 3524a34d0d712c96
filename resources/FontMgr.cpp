/*
 * Registers the font list as a field and publishes the woken component.
 */
#include "resources/FontMgr.h"

#include "engine/Fields.h"

void FontMgr::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("FontList", FontList);
}

void FontMgr::Awake() { Instance = this; }
