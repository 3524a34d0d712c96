/*
 * Answers atlas requests from a process-wide cache and asks subscribers for what it lacks. Each
 * subscriber gets a reply function to call at once or later; the first non-null atlas is cached,
 * announced to the registered handlers and then passed to the requester. An exception leaving a
 * handler is reported and the remaining handlers still run.
 */
#include "engine/render/SpriteAtlasService.h"

#include <vector>

#include "engine/Errors.h"

namespace engine {

struct SpriteAtlasService::State {
    std::map<int, RequestHandler> requested;
    std::map<int, RegisteredHandler> registered;
    std::map<std::string, std::shared_ptr<const SpriteAtlas>, std::less<>> loaded;
    // Shared by both kinds of subscription, so their ids do not overlap.
    int nextId = 1;
};

SpriteAtlasService::State& SpriteAtlasService::Get() {
    static State state;
    return state;
}

int SpriteAtlasService::SubscribeAtlasRequested(RequestHandler handler) {
    const int id = Get().nextId++;
    Get().requested.emplace(id, std::move(handler));
    return id;
}

void SpriteAtlasService::UnsubscribeAtlasRequested(int id) { Get().requested.erase(id); }

int SpriteAtlasService::SubscribeAtlasRegistered(RegisteredHandler handler) {
    const int id = Get().nextId++;
    Get().registered.emplace(id, std::move(handler));
    return id;
}

void SpriteAtlasService::UnsubscribeAtlasRegistered(int id) { Get().registered.erase(id); }

void SpriteAtlasService::Request(const std::string& atlasName, std::function<void(std::shared_ptr<const SpriteAtlas>)> onReady) {
    if (auto atlas = Find(atlasName)) {
        if (onReady) {
            onReady(atlas);
        }
        return;
    }
    // Every subscriber gets its own copy of the reply; the shared flag lets the first answer
    // silence them all.
    auto answered = std::make_shared<bool>(false);
    auto reply = [answered, onReady = std::move(onReady)](std::shared_ptr<const SpriteAtlas> atlas) {
        // A null answer leaves the request open for another subscriber.
        if (!atlas || *answered) {
            return;
        }
        *answered = true;
        // Registering first means `onReady` can already find the atlas by name.
        Register(atlas);
        if (onReady) {
            onReady(atlas);
        }
    };
    // Subscribers may unsubscribe while being asked; walk a copy.
    const auto handlers = Get().requested;
    for (const auto& [id, handler] : handlers) {
        try {
            handler(atlasName, reply);
        } catch (...) {
            ReportUnobservedError(std::current_exception(), "atlas requested");
        }
    }
}

void SpriteAtlasService::Register(std::shared_ptr<const SpriteAtlas> atlas) {
    if (!atlas) {
        return;
    }
    // Replaces an atlas already kept under this name.
    Get().loaded[atlas->Name()] = atlas;
    // The copy lets handlers subscribe or unsubscribe during the walk; one removed meanwhile is
    // still called.
    const auto handlers = Get().registered;
    for (const auto& [id, handler] : handlers) {
        try {
            handler(*atlas);
        } catch (...) {
            ReportUnobservedError(std::current_exception(), "atlas registered");
        }
    }
}

std::shared_ptr<const SpriteAtlas> SpriteAtlasService::Find(const std::string& atlasName) {
    const auto found = Get().loaded.find(atlasName);
    return found != Get().loaded.end() ? found->second : nullptr;
}

void SpriteAtlasService::Unload(const std::string& atlasName) { Get().loaded.erase(atlasName); }

// Ids restart at 1, so those handed out earlier must not be used afterwards.
void SpriteAtlasService::Reset() { Get() = State{}; }

} // namespace engine
