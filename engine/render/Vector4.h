#pragma once

namespace engine {

/// Four floats, as shader vectors hold them.
struct Vector4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    friend bool operator==(Vector4, Vector4) = default;
};

} // namespace engine
