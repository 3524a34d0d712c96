/*
 * Exposes the skeleton asset keys to the engine's field visitor.
 */
#include "resources/SkeletonRelation.h"

#include "engine/Fields.h"

void SkeletonRelation::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("SkeletonDataAssets", SkeletonDataAssets);
}
