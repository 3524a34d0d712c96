#pragma once

#include "engine/Result.h"

namespace engine {
class TypeRegistry;
}

/// Registers the resource components under their own names ("ResMgr", "GameSpriteMgr", "FontMgr",
/// "HeroRelation", "SkeletonRelation"), so templates such as the built-in "ResMgr" can name them and
/// instantiate can copy them. Call once at start-up, before the first template is built; registering
/// twice succeeds. Fails, naming the type, when a name is taken by another type.
engine::Status RegisterResourceTypes(engine::TypeRegistry& registry);
