#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "platform/assets/AssetPackage.h"

namespace engine {
class SpriteAtlas;
}

/// Answers the engine's late-bound atlas requests: loads the atlas by its name through the resource
/// manager, keeps it loaded (bound to this object) and hands it to every requester that asked while
/// it loaded; later requests are answered from the cache. One load per atlas name at a time.
///
/// A failed load (no such key, or not an atlas) clears the name's loading mark, so the next request
/// loads it again, and drops the callbacks that waited for it with a warning: the engine ignores an
/// empty answer anyway, and answering downloaded code with nothing would only move the failure there.
///
/// A component on the game manager's object, kept as `GameMgr::SpriteMgr`. Main thread only.
class GameSpriteMgr : public engine::Component {
public:
    using AtlasPtr = std::shared_ptr<const engine::SpriteAtlas>;
    using AtlasCallback = std::function<void(AtlasPtr)>;

    /// Requesters waiting for an atlas, in arrival order.
    std::map<std::string, std::vector<AtlasCallback>, std::less<>> LoadingActions;
    /// Atlases being loaded now.
    std::vector<std::string> Loading;
    /// Atlases loaded and held.
    std::map<std::string, AtlasPtr, std::less<>> SpriteAtlasDictionary;
    /// The load handle of each held atlas (same keys as `SpriteAtlasDictionary`).
    std::map<std::string, std::shared_ptr<platform::assets::LoadHandle>, std::less<>> SpriteAtlasAssetsDictionary;

    /// The engine's atlas request: answered inside the call when the atlas is held, else once loaded.
    void OnAtlasRequested(const std::string& spriteAtlasName, AtlasCallback onReturn);
    /// The engine's notice that an atlas was registered; logged.
    void OnAtlasRegistered(const engine::SpriteAtlas& obj);
    /// Calls `action` with the atlas: at once when held; otherwise it joins the requesters, and the
    /// first of them starts the load (waiting for the resource manager's name table first).
    engine::Task<> LoadAtlas(std::string spriteAtlasName, AtlasCallback action = {});
    /// `LoadAtlas` without a callback: loads an atlas ahead of need.
    engine::Task<> LoadSpriteAtlas(std::string atlasName);
    /// Lets go of a held atlas: its handle's hold on this object, and the engine's atlas object.
    void Unload(const std::string& spriteAtlasName);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int _requestedSubscription = 0;
    int _registeredSubscription = 0;
};
