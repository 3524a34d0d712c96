/*
 * Keeps named shader values in two process-wide maps, one for floats and one for vectors. Integers
 * share the float map, so setting an integer replaces a float of the same name.
 */
#include "engine/render/ShaderGlobals.h"

#include <functional>
#include <map>
#include <string>

namespace engine {

struct ShaderGlobals::State {
    // `std::less<>` lets `find` compare a `string_view` directly, without building a temporary
    // string.
    std::map<std::string, float, std::less<>> numbers;
    std::map<std::string, Vector4, std::less<>> vectors;
};

ShaderGlobals::State& ShaderGlobals::GetState() {
    static State state;
    return state;
}

namespace {

template <class Map, class Value>
void Store(Map& map, std::string_view name, Value value) {
    // Only a name that is new needs a string allocated for its key.
    if (auto found = map.find(name); found != map.end()) {
        found->second = value;
    } else {
        map.emplace(std::string(name), value);
    }
}

template <class Map>
typename Map::mapped_type Load(const Map& map, std::string_view name) {
    const auto found = map.find(name);
    return found != map.end() ? found->second : typename Map::mapped_type{};
}

} // namespace

void ShaderGlobals::SetGlobalFloat(std::string_view name, float value) { Store(GetState().numbers, name, value); }

float ShaderGlobals::GetGlobalFloat(std::string_view name) { return Load(GetState().numbers, name); }

void ShaderGlobals::SetGlobalInt(std::string_view name, int value) {
    // Floats hold consecutive integers exactly only up to 2^24: 16777217 reads back as 16777216.
    Store(GetState().numbers, name, static_cast<float>(value));
}

// A stored 2.9 reads as 2, and -2.9 as -2.
int ShaderGlobals::GetGlobalInt(std::string_view name) { return static_cast<int>(Load(GetState().numbers, name)); }

void ShaderGlobals::SetGlobalVector(std::string_view name, Vector4 value) { Store(GetState().vectors, name, value); }

Vector4 ShaderGlobals::GetGlobalVector(std::string_view name) { return Load(GetState().vectors, name); }

void ShaderGlobals::Reset() {
    State& state = GetState();
    state.numbers.clear();
    state.vectors.clear();
}

} // namespace engine
