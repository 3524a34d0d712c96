#pragma once

#include "engine/Result.h"

namespace engine {

class TypeRegistry;

/// Registers the render-model components under "engine.<Type>" ("engine.Camera", "engine.Volume"...),
/// so object-tree documents can name them and instantiate can copy them. Fails, naming the type, when
/// one of the names or types is already registered otherwise; registering twice succeeds.
Status RegisterRenderTypes(TypeRegistry& registry);

} // namespace engine
