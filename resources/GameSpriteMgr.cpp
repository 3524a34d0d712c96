/*
 * Turns atlas requests into one running resource load per name and fans the result out to the
 * callbacks. A request is answered from the held atlases, joins the callbacks of a running load,
 * or starts a load. A started load waits for the resource manager, binds the handle to this
 * object, fills both dictionaries and then calls the waiting callbacks.
 */
#include "resources/GameSpriteMgr.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/GameMgr.h"
#include "engine/Await.h"
#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/SpriteAtlasService.h"
#include "resources/ResMgr.h"

namespace {

bool ResMgrReady() { return GameMgr::ResMgr && GameMgr::ResMgr->Initialized; }

} // namespace

void GameSpriteMgr::Awake() {
    const engine::Ref<GameSpriteMgr> self(this);
    _registeredSubscription = engine::SpriteAtlasService::SubscribeAtlasRegistered([self](const engine::SpriteAtlas& atlas) {
        if (self) {
            self->OnAtlasRegistered(atlas);
        }
    });
    _requestedSubscription = engine::SpriteAtlasService::SubscribeAtlasRequested(
        [self](const std::string& name, engine::SpriteAtlasService::Reply reply) {
            if (self) {
                self->OnAtlasRequested(name, std::move(reply));
            }
        });
}

void GameSpriteMgr::OnDestroy() {
    engine::SpriteAtlasService::UnsubscribeAtlasRegistered(_registeredSubscription);
    engine::SpriteAtlasService::UnsubscribeAtlasRequested(_requestedSubscription);
}

void GameSpriteMgr::OnAtlasRegistered(const engine::SpriteAtlas& obj) {
    engine::Log::Info("[GameSpriteMgr] OnAtlasRegistered : " + obj.Name());
}

void GameSpriteMgr::OnAtlasRequested(const std::string& spriteAtlasName, AtlasCallback onReturn) {
    engine::Log::Info("[GameSpriteMgr] OnAtlasRequested : " + spriteAtlasName);
    if (const auto held = SpriteAtlasDictionary.find(spriteAtlasName); held != SpriteAtlasDictionary.end()) {
        if (onReturn) {
            onReturn(held->second);
        }
        return;
    }
    LoadAtlas(spriteAtlasName, std::move(onReturn)).Named("GameSpriteMgr.LoadAtlas " + spriteAtlasName).Forget();
}

engine::Task<> GameSpriteMgr::LoadAtlas(std::string spriteAtlasName, AtlasCallback action) {
    const engine::Ref<GameSpriteMgr> self(this);
    if (const auto held = SpriteAtlasDictionary.find(spriteAtlasName); held != SpriteAtlasDictionary.end()) {
        if (action) {
            action(held->second);
        }
        co_return;
    }
    auto& waiting = LoadingActions[spriteAtlasName];
    // The callback joins before the test for a running load, so a second request for the same name
    // is kept and answered by the first one's load.
    if (action) {
        waiting.push_back(std::move(action));
    }
    if (std::find(Loading.begin(), Loading.end(), spriteAtlasName) != Loading.end()) {
        co_return;
    }
    // Marked before the first await, so a request that arrives while this task is suspended joins
    // it and starts no second load.
    Loading.push_back(spriteAtlasName);

    if (!ResMgrReady()) {
        const engine::WaitInstruction ready = engine::WaitUntil(ResMgrReady);
        co_await ready;
    }
    if (!self) {
        co_return;
    }
    auto loading = GameMgr::ResMgr->LoadAssetAsync<engine::SpriteAtlas>(spriteAtlasName);
    const ResMgr::HandlePtr handle = co_await loading;
    if (!self) {
        if (handle) {
            handle->Release();
        }
        co_return;
    }
    std::erase(Loading, spriteAtlasName);
    std::vector<AtlasCallback> requesters;
    if (const auto found = LoadingActions.find(spriteAtlasName); found != LoadingActions.end()) {
        // The callbacks are moved out and the entry erased before any of them runs, because a
        // callback may request an atlas and change these maps.
        requesters = std::move(found->second);
        LoadingActions.erase(found);
    }
    if (!handle) {
        engine::Log::Warning("[GameSpriteMgr] The atlas " + spriteAtlasName + " could not be loaded; " +
                             std::to_string(requesters.size()) +
                             " waiting request(s) get no atlas, and the next request loads it again");
        co_return;
    }
    handle->BindTo(GetGameObject());
    handle->Release();
    const AtlasPtr atlas = ResMgr::AssetOf<engine::SpriteAtlas>(*handle);
    SpriteAtlasAssetsDictionary[spriteAtlasName] = handle;
    SpriteAtlasDictionary[spriteAtlasName] = atlas;

    // Both dictionaries are filled by now, so a callback that asks for this atlas again is
    // answered from the cache. The loop uses only locals and so survives a callback that destroys
    // this object.
    for (std::size_t index = 0; index < requesters.size(); ++index) {
        if (!requesters[index]) {
            continue;
        }
        // One throwing callback does not keep the later ones from their atlas. The number logged
        // counts from 1, so index 0 appears as requester 1.
        try {
            requesters[index](atlas);
        } catch (...) {
            engine::Log::Error(engine::ErrorMessage(std::current_exception()) + "\n" +
                               "at GameSpriteMgr::LoadAtlas, requester " + std::to_string(index + 1) + " of " +
                               spriteAtlasName);
        }
    }
}

// The task can also end without a held atlas: when the load fails, or at once when another request
// is already loading the name.
engine::Task<> GameSpriteMgr::LoadSpriteAtlas(std::string atlasName) {
    auto loading = LoadAtlas(std::move(atlasName));
    co_await loading;
}

// A name that is still loading counts as not loaded: it gets the warning, and its load goes on.
void GameSpriteMgr::Unload(const std::string& spriteAtlasName) {
    const auto held = SpriteAtlasDictionary.find(spriteAtlasName);
    if (held == SpriteAtlasDictionary.end()) {
        engine::Log::Warning("尚未加载图集 ： " + spriteAtlasName);
        return;
    }
    if (const auto handle = SpriteAtlasAssetsDictionary.find(spriteAtlasName); handle != SpriteAtlasAssetsDictionary.end()) {
        handle->second->UnbindFrom(GetGameObject());
        handle->second->Release();
        SpriteAtlasAssetsDictionary.erase(handle);
    }
    engine::SpriteAtlasService::Unload(spriteAtlasName);
    SpriteAtlasDictionary.erase(held);
}
