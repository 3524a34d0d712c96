/*
 * Exposes the skeletal asset key to the engine's field visitor.
 */
#include "resources/HeroRelation.h"

#include "engine/Fields.h"

void HeroRelation::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("SkeletonDataAsset", SkeletonDataAsset);
}
