#pragma once

#include "engine/Result.h"

namespace engine {
class TypeRegistry;
}

/// Makes the shell's components known to the engine's type registry under their class names, so
/// scenes and templates (built-in and downloaded) can carry them and instantiate can copy them.
/// Called once per runtime, before the first scene loads.
engine::Status RegisterShellTypes(engine::TypeRegistry& registry);
