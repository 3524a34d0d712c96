#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Task.h"

namespace engine {
class Image;
class RawImage;
class SpriteRenderer;
} // namespace engine

/// Sets sprites on UI images and 2D sprite renderers by asset name through the resource manager
/// (`GameMgr::ResMgr`), binding each loaded sprite to the element that shows it. Class-wide, no state;
/// main thread only.
class ResMgrExtension {
public:
    ResMgrExtension() = delete;

    /// The name that stands for the blank sprite.
    static constexpr std::string_view EmptyName = "empty";

    /// Shows the resource manager's blank sprite (`ResMgr::Empty`); nothing without a manager.
    static void SetEmpty(engine::Image* image);
    static void SetEmpty(engine::SpriteRenderer* renderer);
    /// Shows the resource manager's blank texture (`ResMgr::EmptyTexture`).
    static void SetEmpty(engine::RawImage* image);

    /// Shows the sprite `spName`: nothing for a missing renderer; the blank sprite for an empty name or
    /// "empty" (without `onFinished`); nothing when the renderer already shows a sprite of that name
    /// with a texture; otherwise loads it in a detached task (`SetSpriteInternal`), and `onFinished`
    /// runs once it is shown.
    static void SetSprite(engine::SpriteRenderer* renderer, std::string_view spName,
                          std::function<void(engine::SpriteRenderer*)> onFinished = {});
    /// As for a renderer, except that an image whose sprite has that name is left as it is whatever
    /// its texture, and a failed load is a warning instead of an error.
    static void SetSprite(engine::Image* image, std::string_view spName,
                          std::function<void(engine::Image*)> onFinished = {});

    /// Loads the sprite, binds it to the element (and, when it is the first holder of a UI-atlas
    /// sprite, to the resource manager's object, so it stays loaded), then shows it and calls
    /// `onFinished` if the element still exists. An element destroyed meanwhile gets nothing, and the
    /// load's reference is released without binding.
    static engine::Task<> SetSpriteInternal(engine::SpriteRenderer* renderer, std::string spName,
                                            std::function<void(engine::SpriteRenderer*)> onFinished);
    static engine::Task<> SetSpriteInternal(engine::Image* image, std::string spName,
                                            std::function<void(engine::Image*)> onFinished);
};
