/*
 * Puts a sprite on a UI image or 2D renderer by asset name. The public setters settle the cases
 * that need no load at once; otherwise they start a detached coroutine that awaits the resource
 * manager, ties the loaded asset's reference to the element and only then shows the sprite. Both
 * element kinds share one template body and differ there only in the log level of a failed load.
 */
#include "resources/ResMgrExtension.h"

#include <memory>
#include <utility>

#include "core/GameMgr.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "resources/ResMgr.h"

namespace {

// The comparison is exact, so "Empty" with a capital would be loaded as an ordinary asset name.
bool MeansEmpty(std::string_view spName) { return spName.empty() || spName == ResMgrExtension::EmptyName; }

/// The shared body of both element kinds; `Element` has `SetSprite(std::shared_ptr<const Sprite>)`.
template <class Element>
engine::Task<> LoadAndShow(engine::Ref<Element> element, std::string spName,
                           std::function<void(Element*)> onFinished, engine::LogLevel failureLevel) {
    const engine::Ref<ResMgr> manager = GameMgr::ResMgr;
    if (!manager) {
        engine::Log::Write(failureLevel, "加载Sprite失败 : " + spName);
        co_return;
    }
    auto loading = manager->LoadAssetAsync<engine::Sprite>(spName);
    const ResMgr::HandlePtr handle = co_await loading;
    if (!handle) {
        engine::Log::Write(failureLevel, "加载Sprite失败 : " + spName);
        co_return;
    }
    if (!element) {
        // Nothing is left to show it: the reference goes back at once instead of to a dead owner.
        handle->Release();
        co_return;
    }
    // Binding comes before the release so that the count does not touch zero in between, which
    // would let the sprite go before it is shown.
    handle->BindTo(element);
    handle->Release();
    // A count of 1 means the element is the sole holder. A fresh sprite goes from 1 (the load) to
    // 2 (bound) and back to 1, so an atlas sprite is also bound to the manager's object. For a
    // second element the count ends at 3, and the manager does not bind again. The global is
    // tested anew because the manager may have gone during the await.
    if (handle->ReferenceCount() == 1 && GameMgr::ResMgr && GameMgr::ResMgr->AssetNameToBundleUIAtlas.Contains(spName)) {
        handle->BindTo(GameMgr::ResMgr->GetGameObject());
    }
    element->SetSprite(ResMgr::AssetOf<engine::Sprite>(*handle));
    if (onFinished) {
        onFinished(element.Get());
    }
}

// Null without a manager, in which case the sprite setters below hand the element a null sprite.
std::shared_ptr<const engine::Sprite> EmptySprite() {
    return GameMgr::ResMgr ? GameMgr::ResMgr->Empty : nullptr;
}

} // namespace

void ResMgrExtension::SetEmpty(engine::Image* image) {
    if (image != nullptr) {
        image->SetSprite(EmptySprite());
    }
}

void ResMgrExtension::SetEmpty(engine::SpriteRenderer* renderer) {
    if (renderer != nullptr) {
        renderer->SetSprite(EmptySprite());
    }
}

void ResMgrExtension::SetEmpty(engine::RawImage* image) {
    if (image != nullptr) {
        image->SetTexture(GameMgr::ResMgr ? GameMgr::ResMgr->EmptyTexture : nullptr);
    }
}

void ResMgrExtension::SetSprite(engine::SpriteRenderer* renderer, std::string_view spName,
                                std::function<void(engine::SpriteRenderer*)> onFinished) {
    if (renderer == nullptr) {
        return;
    }
    if (MeansEmpty(spName)) {
        SetEmpty(renderer);
        return;
    }
    const auto& shown = renderer->GetSprite();
    // A sprite that has lost its texture does not count as shown and is loaded again. When this
    // returns early, `onFinished` is not called.
    if (shown && shown->Name() == spName && shown->GetTexture()) {
        return;
    }
    // The name is copied into a string because the view may refer to text that is gone by the time
    // the detached task resumes.
    SetSpriteInternal(renderer, std::string(spName), std::move(onFinished)).Named("ResMgrExtension.SetSprite").Forget();
}

void ResMgrExtension::SetSprite(engine::Image* image, std::string_view spName,
                                std::function<void(engine::Image*)> onFinished) {
    if (image == nullptr) {
        return;
    }
    if (MeansEmpty(spName)) {
        SetEmpty(image);
        return;
    }
    const auto& shown = image->GetSprite();
    if (shown && shown->Name() == spName) {
        return;
    }
    SetSpriteInternal(image, std::string(spName), std::move(onFinished)).Named("ResMgrExtension.SetSprite").Forget();
}

engine::Task<> ResMgrExtension::SetSpriteInternal(engine::SpriteRenderer* renderer, std::string spName,
                                                  std::function<void(engine::SpriteRenderer*)> onFinished) {
    // Not a coroutine itself: the raw pointer becomes a `Ref` in this call, so no bare pointer is
    // kept across a suspension.
    return LoadAndShow<engine::SpriteRenderer>(renderer, std::move(spName), std::move(onFinished), engine::LogLevel::Error);
}

engine::Task<> ResMgrExtension::SetSpriteInternal(engine::Image* image, std::string spName,
                                                  std::function<void(engine::Image*)> onFinished) {
    return LoadAndShow<engine::Image>(image, std::move(spName), std::move(onFinished), engine::LogLevel::Warning);
}
