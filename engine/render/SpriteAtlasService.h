#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/render/SpriteAtlas.h"

namespace engine {

/// The late-bound atlas service: when something is drawn from an atlas that is not in memory, the
/// service asks the game for it by name (atlas requested) and the game replies, at once or later,
/// through the callback it was given. Atlases handed over are registered (atlas registered) and kept
/// until unloaded. Class-wide, main thread only; `Reset` for tests.
class SpriteAtlasService {
public:
    using Reply = std::function<void(std::shared_ptr<const SpriteAtlas>)>;
    using RequestHandler = std::function<void(const std::string& atlasName, Reply reply)>;
    using RegisteredHandler = std::function<void(const SpriteAtlas& atlas)>;

    static int SubscribeAtlasRequested(RequestHandler handler);
    static void UnsubscribeAtlasRequested(int id);
    static int SubscribeAtlasRegistered(RegisteredHandler handler);
    static void UnsubscribeAtlasRegistered(int id);

    /// What the drawing side calls: answers from memory, else raises atlas requested to every
    /// subscriber; a non-null reply registers the atlas and then reaches `onReady` (once, even when
    /// several subscribers reply).
    static void Request(const std::string& atlasName, std::function<void(std::shared_ptr<const SpriteAtlas>)> onReady = {});
    /// Keeps the atlas in memory under its name and raises atlas registered.
    static void Register(std::shared_ptr<const SpriteAtlas> atlas);
    static std::shared_ptr<const SpriteAtlas> Find(const std::string& atlasName);
    /// Drops the atlas object from memory (the asset itself is the package's to free).
    static void Unload(const std::string& atlasName);
    static void Reset();

private:
    struct State;
    static State& Get();
};

} // namespace engine
