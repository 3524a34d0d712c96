/*
 * Plays an asset package from memory. A load creates a handle that waits in the pending list until
 * the main-thread queue or `Complete` finishes it, and only then is its path looked up among the
 * assets. Package and handles meet in one `State`, which the handles hold weakly, so they keep
 * working after the package is gone. Reference counts are not stored but summed over the handles
 * of a path, and unloads are noticed by comparing that sum before and after a change.
 * Initialisation, update checks and downloads are over at once.
 */
#include "tests/support/FakeAssetPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/ObjectTree.h"
#include "engine/Runtime.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"

namespace platform::assets::test {

namespace {

// Goes by the position of the alternative in `AssetObject`, so reordering that variant means
// changing these cases too. Any index other than 1 to 3 counts as a sprite atlas.
AssetKind KindOf(const AssetObject& object) {
    switch (object.index()) {
    case 1:
        return AssetKind::TextAsset;
    case 2:
        return AssetKind::Template;
    case 3:
        return AssetKind::Sprite;
    default:
        return AssetKind::SpriteAtlas;
    }
}

/// A package operation that is over as soon as it exists.
class DoneOperation final : public Operation {
public:
    DoneOperation() { Succeed(); }
};

class DoneSize final : public DownloadSizeOperation {
public:
    DoneSize() { Succeed(); }
};

class DoneCheck final : public CheckUpdateOperation {
public:
    DoneCheck() { Succeed(); }
    std::shared_ptr<Operation> DownloadAsync() override { return std::make_shared<DoneOperation>(); }
};

} // namespace

struct FakeAssetPackage::State {
    struct Asset {
        AssetObject object;
        AssetKind kind = AssetKind::TextAsset;
    };
    // `std::less<>` lets the maps be searched with a `string_view` without building a string.
    std::map<std::string, Asset, std::less<>> assets;
    // Finished and released handles stay here too, because reference sums and `Sweep` walk this
    // list; `UnloadAllAssets` empties it.
    std::vector<std::shared_ptr<Handle>> handles;
    std::vector<std::shared_ptr<Handle>> pending;
    std::map<std::string, int, std::less<>> loads;
    std::map<std::string, int, std::less<>> unloads;
    std::vector<std::string> loadedPaths;

    int References(std::string_view path) const;
};

class FakeAssetPackage::Handle final : public LoadHandle {
public:
    Handle(std::weak_ptr<State> state, std::string path, AssetKind kind)
        : _state(std::move(state)), _path(std::move(path)), _kind(kind) {
        Begin();
    }

    const std::string& Path() const override { return _path; }
    AssetKind Kind() const override { return _kind; }
    const AssetObject& Object() const override { return _object; }

    void Release() override {
        // A second `Release` does nothing, so it cannot take away a reference held by someone
        // else.
        if (_callerHeld) {
            Change([this] { _callerHeld = false; });
        }
    }
    void BindTo(engine::Ref<engine::Object> owner) override {
        if (!Failed()) {
            // An owner bound twice is listed twice and holds two references; `UnbindFrom` removes
            // one entry per call.
            Change([this, owner] { _owners.push_back(owner); });
        }
    }
    void UnbindFrom(engine::Ref<engine::Object> owner) override {
        const auto found = std::find(_owners.begin(), _owners.end(), owner);
        if (found != _owners.end()) {
            Change([this, found] { _owners.erase(found); });
        }
    }
    int ReferenceCount() const override {
        const auto state = _state.lock();
        // Without the package the other handles of the path can't be counted, so only this
        // handle's own references remain.
        return state ? state->References(_path) : OwnReferences();
    }
    void UpdateStep() override {
        const bool anyGone = std::any_of(_owners.begin(), _owners.end(), [](const auto& owner) { return !owner.IsAlive(); });
        if (anyGone) {
            // All dead owners go in one change, so the step counts at most one unload.
            Change([this] { std::erase_if(_owners, [](const auto& owner) { return !owner.IsAlive(); }); });
        }
    }

    /// The references this handle holds: none once its load failed.
    int OwnReferences() const { return Failed() ? 0 : (_callerHeld ? 1 : 0) + static_cast<int>(_owners.size()); }

    void Finish() {
        // A handle can be finished both by `Complete` and by its queued callback; the second call
        // stops here.
        if (IsDone()) {
            return;
        }
        const auto state = _state.lock();
        const State::Asset* asset = nullptr;
        if (state) {
            const auto found = state->assets.find(_path);
            asset = found != state->assets.end() ? &found->second : nullptr;
        }
        // Covers a path that was never added as well as a package that no longer exists.
        if (asset == nullptr) {
            // Failing makes `OwnReferences` return 0, so it passes through `Change` like any other
            // loss of references.
            Change([this] { Fail("no asset at " + _path); });
            return;
        }
        // On a kind mismatch the object stays empty and the load still succeeds. The object is set
        // before `Succeed`, so whoever sees the handle done can read it.
        if (asset->kind == _kind) {
            _object = asset->object;
        }
        Succeed();
    }
    void Report(float progress) { SetProgress(progress); }

private:
    /// Applies a change of this handle's references and counts an unload when the asset's last
    /// reference went.
    template <class Apply>
    void Change(Apply apply) {
        const auto state = _state.lock();
        const int before = state ? state->References(_path) : 0;
        apply();
        // With two handles held by their callers, the first release goes from 2 to 1 and counts
        // nothing, the second from 1 to 0 and counts one unload. A path already at 0 is not
        // counted again.
        if (state && before > 0 && state->References(_path) == 0) {
            ++state->unloads[_path];
        }
    }

    // Weak because `State` owns the handles; a shared pointer back would keep both alive forever.
    std::weak_ptr<State> _state;
    std::string _path;
    AssetKind _kind;
    AssetObject _object;
    bool _callerHeld = true;
    std::vector<engine::Ref<engine::Object>> _owners;
};

int FakeAssetPackage::State::References(std::string_view path) const {
    int count = 0;
    for (const auto& handle : handles) {
        if (handle->Path() == path) {
            count += handle->OwnReferences();
        }
    }
    return count;
}

FakeAssetPackage::FakeAssetPackage() : _state(std::make_shared<State>()) {}

FakeAssetPackage::~FakeAssetPackage() = default;

FakeAssetPackage& FakeAssetPackage::InstallNew() {
    auto package = std::make_unique<FakeAssetPackage>();
    FakeAssetPackage& installed = *package;
    AssetPackage::Install(std::move(package));
    return installed;
}

void FakeAssetPackage::Add(std::string path, AssetObject object) {
    // Read before `object` is moved into the map.
    const AssetKind kind = KindOf(object);
    _state->assets[std::move(path)] = State::Asset{std::move(object), kind};
}

void FakeAssetPackage::AddText(std::string path, std::string_view text) {
    auto asset = std::make_shared<TextAsset>();
    // Copies the path, which is still needed as the key when it is moved below.
    asset->Name = path;
    asset->Bytes.assign(text.begin(), text.end());
    Add(std::move(path), std::shared_ptr<const TextAsset>(std::move(asset)));
}

void FakeAssetPackage::AddTemplate(std::string path, std::string_view json) {
    auto parsed = engine::Template::Parse(json, path);
    // On a parse error `ASSERT_TRUE` returns from this function, so nothing is added; it also
    // requires the return type to be void.
    ASSERT_TRUE(parsed.IsOk()) << parsed.Error();
    Add(std::move(path), parsed.Value());
}

std::shared_ptr<const engine::Sprite> FakeAssetPackage::AddSprite(std::string path, std::string name) {
    if (name.empty()) {
        // "ui/icons/gold.png" has its last slash at 8, leaving "gold.png" and then "gold". The
        // name ends at the first dot, so "hero.idle.png" gives "hero"; without a slash or dot that
        // cut is skipped.
        const std::size_t slash = path.rfind('/');
        name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        name = name.substr(0, name.find('.'));
    }
    auto texture = std::make_shared<engine::Texture>(name + "Texture", 32, 32);
    auto sprite = std::make_shared<const engine::Sprite>(name, texture, engine::Rect{0, 0, 32, 32});
    Add(std::move(path), sprite);
    return sprite;
}

std::shared_ptr<const engine::SpriteAtlas> FakeAssetPackage::AddAtlas(std::string path, std::string name) {
    auto atlas = std::make_shared<const engine::SpriteAtlas>(std::move(name), std::vector<std::shared_ptr<const engine::Sprite>>{});
    Add(std::move(path), atlas);
    return atlas;
}

int FakeAssetPackage::Complete(std::string_view path) {
    std::vector<std::shared_ptr<Handle>> finishing;
    // Matching handles leave the pending list before any is finished, so a load started while
    // finishing neither disturbs this walk nor joins the returned count.
    std::erase_if(_state->pending, [&](const std::shared_ptr<Handle>& handle) {
        if (path.empty() || handle->Path() == path) {
            finishing.push_back(handle);
            return true;
        }
        return false;
    });
    for (const auto& handle : finishing) {
        handle->Finish();
    }
    return static_cast<int>(finishing.size());
}

void FakeAssetPackage::SetProgress(std::string_view path, float progress) {
    for (const auto& handle : _state->pending) {
        if (handle->Path() == path) {
            handle->Report(progress);
        }
    }
}

int FakeAssetPackage::PendingCount() const { return static_cast<int>(_state->pending.size()); }

int FakeAssetPackage::References(std::string_view path) const { return _state->References(path); }

int FakeAssetPackage::LoadCount(std::string_view path) const {
    const auto found = _state->loads.find(path);
    return found != _state->loads.end() ? found->second : 0;
}

int FakeAssetPackage::UnloadCount(std::string_view path) const {
    const auto found = _state->unloads.find(path);
    return found != _state->unloads.end() ? found->second : 0;
}

const std::vector<std::string>& FakeAssetPackage::LoadedPaths() const { return _state->loadedPaths; }

void FakeAssetPackage::Sweep() {
    // Walks a copy, so the list may change during a step.
    const auto handles = _state->handles;
    for (const auto& handle : handles) {
        handle->UpdateStep();
    }
}

std::shared_ptr<Operation> FakeAssetPackage::InitializeAsync() { return std::make_shared<DoneOperation>(); }

std::shared_ptr<CheckUpdateOperation> FakeAssetPackage::CheckUpdateAsync() { return std::make_shared<DoneCheck>(); }

std::shared_ptr<DownloadSizeOperation> FakeAssetPackage::GetDownloadSizeAsync(std::vector<std::string> /*manifestNames*/) {
    return std::make_shared<DoneSize>();
}

std::shared_ptr<Operation> FakeAssetPackage::DownloadAsync(std::vector<DownloadFile> /*files*/,
                                                           std::function<void()> /*onProgress*/) {
    return std::make_shared<DoneOperation>();
}

std::shared_ptr<LoadHandle> FakeAssetPackage::LoadAssetAsync(std::string_view path, AssetKind kind) {
    auto handle = std::make_shared<Handle>(_state, std::string(path), kind);
    _state->handles.push_back(handle);
    _state->pending.push_back(handle);
    // Counted when asked for, so loads that fail later are included.
    ++_state->loads[std::string(path)];
    _state->loadedPaths.emplace_back(path);
    if (_autoComplete) {
        // The queued callback holds the handle strongly but the state weakly: the load still ends
        // if the package goes first, as a failure, and the queue does not prolong the package's
        // data.
        const std::weak_ptr<State> state = _state;
        engine::Runtime::Current().Queue().Post([state, handle] {
            if (const auto alive = state.lock()) {
                std::erase(alive->pending, handle);
            }
            handle->Finish();
        });
    }
    return handle;
}

void FakeAssetPackage::UnloadAllAssets() {
    // Handles that already finished keep their own copy of the object. The load and unload
    // counters and the list of loaded paths are left as they were.
    _state->assets.clear();
    _state->pending.clear();
    _state->handles.clear();
}

} // namespace platform::assets::test
