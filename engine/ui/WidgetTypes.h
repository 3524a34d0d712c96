#pragma once

#include "engine/Result.h"

namespace engine {

class TypeRegistry;

/// Registers the widget components under "engine.<Type>" ("engine.Button", "engine.RectTransform"...),
/// so object-tree documents can name them and instantiate can copy them. Fails, naming the type, when
/// one of the names or types is already registered otherwise; registering twice succeeds.
Status RegisterWidgetTypes(TypeRegistry& registry);

} // namespace engine
