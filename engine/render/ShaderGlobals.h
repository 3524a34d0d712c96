#pragma once

#include <string_view>

#include "engine/render/Vector4.h"

namespace engine {

/// Values every shader can read, by name. Class-wide, created on first use. Main thread only.
///
/// Integers are stored as floats, which is how shaders see them: `GetGlobalFloat` reads a value set by
/// `SetGlobalInt` and the other way round. Vectors live apart from numbers; one name may hold both.
class ShaderGlobals {
public:
    static void SetGlobalFloat(std::string_view name, float value);
    /// 0 when the name was never set.
    static float GetGlobalFloat(std::string_view name);
    static void SetGlobalInt(std::string_view name, int value);
    /// The stored float truncated towards zero; 0 when the name was never set.
    static int GetGlobalInt(std::string_view name);
    static void SetGlobalVector(std::string_view name, Vector4 value);
    /// All zeros when the name was never set.
    static Vector4 GetGlobalVector(std::string_view name);

    /// Forgets every value (tests).
    static void Reset();

private:
    struct State;
    static State& GetState();
};

} // namespace engine
