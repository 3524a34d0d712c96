#pragma once

#include <string>

namespace engine {

/// A texture asset as the render model knows it: a name and a size in pixels, no pixels. Immutable;
/// held as `std::shared_ptr<const Texture>` by the sprites and components that use it.
class Texture {
public:
    /// Negative sizes are stored as 0.
    Texture(std::string name, int width, int height);

    const std::string& Name() const { return _name; }
    int Width() const { return _width; }
    int Height() const { return _height; }

private:
    std::string _name;
    int _width;
    int _height;
};

} // namespace engine
