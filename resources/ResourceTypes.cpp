/*
 * Registers the resource components with the engine's type registry and returns the first failure,
 * if there is one.
 */
#include "resources/ResourceTypes.h"

#include "engine/TypeRegistry.h"
#include "resources/FontMgr.h"
#include "resources/GameSpriteMgr.h"
#include "resources/HeroRelation.h"
#include "resources/ResMgr.h"
#include "resources/SkeletonRelation.h"

engine::Status RegisterResourceTypes(engine::TypeRegistry& registry) {
    // The braced list runs all five registrations before the loop reads a result, so a failed one
    // does not keep the later ones from being tried.
    for (engine::Status status : {
             registry.Register<ResMgr>("ResMgr"),
             registry.Register<GameSpriteMgr>("GameSpriteMgr"),
             registry.Register<FontMgr>("FontMgr"),
             registry.Register<HeroRelation>("HeroRelation"),
             registry.Register<SkeletonRelation>("SkeletonRelation"),
         }) {
        if (!status) {
            return status;
        }
    }
    return engine::Succeeded();
}
