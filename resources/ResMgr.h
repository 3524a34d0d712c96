#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Result.h"
#include "engine/Task.h"
#include "platform/assets/AssetPackage.h"
#include "resources/AssetInfo.h"
#include "resources/AssetInfoMap.h"

namespace engine {
class Sprite;
class SpriteAtlas;
class Template;
class Texture;
} // namespace engine

/// The one entry point through which the shell and the downloaded code load assets of the asset
/// package. It loads the asset name table once ("Assets/zPak/AssetInfos.json") and from then on
/// accepts a name, a full path or a short path for every load; no load starts before the table is in
/// memory. The loads' references are handed to what uses the asset (an instance, an element, the
/// manager's own object), so the package can unload an asset once nothing that uses it exists.
///
/// A component on the instance of the built-in template "ResMgr", kept as `GameMgr::ResMgr`. Main
/// thread only; the asynchronous operations are tasks whose waits count in game time.
class ResMgr : public engine::Component {
public:
    using LoadHandle = platform::assets::LoadHandle;
    using AssetKind = platform::assets::AssetKind;
    using HandlePtr = std::shared_ptr<LoadHandle>;

    /// The package path of the name table.
    static constexpr std::string_view AssetInfosPath = "Assets/zPak/AssetInfos.json";
    /// The atlases `LoadAtlas` keeps loaded, in load order.
    static constexpr std::string_view MainAtlases[] = {"CommonAtlas", "IconAtlas", "MainViewAtlas"};

    /// False until the name table is loaded; every load waits for it.
    bool Initialized = false;
    /// The blank sprite `ResMgrExtension::SetEmpty` shows. Assets are bound at run time, not
    /// serialised, so the manager makes a blank one when it wakes unless one was given before.
    std::shared_ptr<const engine::Sprite> Empty;
    /// The blank texture for raw images; made like `Empty`.
    std::shared_ptr<const engine::Texture> EmptyTexture;
    /// The name table: names, full paths and short paths to records.
    AssetInfoMap AssetNameToBundle;
    /// The keys of `AssetNameToBundle` whose record has `UIAtlas` set, with the same records.
    AssetInfoMap AssetNameToBundleUIAtlas;

    /// Loads the name table (`LoadAssetInfos`) between the milestones "ResMgr Initial Start" and
    /// "ResMgr Initial Finished"; true when it was loaded, and `Initialized` is true from then on.
    /// A table that is not a JSON array of records, or that repeats a key, ends the task with an error.
    engine::Task<bool> Initial();
    /// Loads the name table, relaying its progress as "LoginView.LoadNotify" (stage
    /// "5.InitialResMgr"), and replaces both maps; false when the package could not load it.
    engine::Task<bool> LoadAssetInfos();
    /// The keys of `infos` in order: name, full path, and for folders below "Assets/zPak/" the short
    /// path; fails on a key that is present already.
    static engine::Result<AssetInfoMap> ParseAssetInfo(const std::vector<AssetInfo>& infos);

    /// Whether `key` is in the name table. Does not wait for it: false before it is loaded.
    bool CheckExist(std::string_view key) const;
    /// The record's full path, or the empty string for a key not in the table (or before it is loaded).
    std::string GetAssetFullPath(std::string_view path) const;

    /// Waits for the name table (polling every 10 ms of game time), then loads the asset of `path` as
    /// `kind`; `onLoading` gets the load's progress once per frame. Yields the handle, whose one
    /// reference the caller must release (or bind and release), or null: key not in the table (with a
    /// warning), load failed, or the asset is not of that kind (the reference is released then).
    engine::Task<HandlePtr> LoadAssetAsync(AssetKind kind, std::string path, std::function<void(float)> onLoading = {});
    /// `LoadAssetAsync` for the asset type `T` (`platform::assets::TextAsset`, `engine::Template`,
    /// `engine::Sprite`, `engine::SpriteAtlas`).
    template <class T>
    engine::Task<HandlePtr> LoadAssetAsync(std::string path, std::function<void(float)> onLoading = {}) {
        return LoadAssetAsync(KindOf<T>(), std::move(path), std::move(onLoading));
    }

    /// Loads and instantiates the view template `view` in a detached task, posting "NC_Loading" with
    /// its progress; `onResult` gets the instance. Returns at once.
    void LoadViewAsync(std::string view, std::function<void(engine::GameObject*)> onResult = {});
    /// Loads and instantiates the template `path` in a detached task; `onCreated` gets the instance.
    void LoadSceneObject(std::string path, std::function<void(engine::GameObject*)> onCreated = {});
    /// Loads and instantiates the template `path`; `callback` gets the instance, or null when nothing
    /// was loaded.
    engine::Task<> LoadSceneObjectAsync(std::string path, std::function<void(engine::GameObject*)> callback);
    /// Loads and instantiates the template `path`; yields the instance, or an empty reference.
    engine::Task<engine::Ref<engine::GameObject>> LoadSceneObjectAsync(std::string path);
    /// Loads "CommonAtlas", "IconAtlas" and "MainViewAtlas" in this order and binds each to the
    /// manager's object; stops, with an error, at the first one that yields nothing.
    engine::Task<> LoadAtlas();

    /// The kind `LoadAssetAsync<T>` asks for.
    template <class T>
    static constexpr AssetKind KindOf();
    /// The loaded object of a handle as `T`, or null (not loaded, or another kind).
    template <class T>
    static std::shared_ptr<const T> AssetOf(const LoadHandle& handle);

protected:
    void Awake() override;

private:
    engine::Task<> LoadView(std::string view, std::function<void(engine::GameObject*)> onResult);
    /// Copies the loaded template into a new root object, binds the handle to it and releases the
    /// handle. Null (after logging the template's error) when it cannot be built.
    static engine::GameObject* InstantiateLoaded(const HandlePtr& handle);
};

template <class T>
constexpr ResMgr::AssetKind ResMgr::KindOf() {
    if constexpr (std::is_same_v<T, platform::assets::TextAsset>) {
        return AssetKind::TextAsset;
    } else if constexpr (std::is_same_v<T, engine::Template>) {
        return AssetKind::Template;
    } else if constexpr (std::is_same_v<T, engine::Sprite>) {
        return AssetKind::Sprite;
    } else {
        static_assert(std::is_same_v<T, engine::SpriteAtlas>, "the asset package loads text assets, templates, sprites and sprite atlases");
        return AssetKind::SpriteAtlas;
    }
}

template <class T>
std::shared_ptr<const T> ResMgr::AssetOf(const LoadHandle& handle) {
    if (const auto* object = std::get_if<std::shared_ptr<const T>>(&handle.Object())) {
        return *object;
    }
    return nullptr;
}
