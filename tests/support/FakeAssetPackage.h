#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Ref.h"
#include "platform/assets/AssetPackage.h"

namespace platform::assets::test {

/// An asset package held in memory, for tests of the code that loads through it. Assets are put in by
/// path; a load of a path completes in the frame after it was asked for (through the main-thread
/// queue), or, with `SetAutoComplete(false)`, when the test calls `Complete`. A load of a missing path
/// fails; a load of a path whose asset is of another kind succeeds with an empty object.
///
/// References follow the interface: each handle holds one for its caller until `Release`, and one per
/// `BindTo` until the owner's reference is dropped by `UnbindFrom` or, after the owner was destroyed,
/// by `UpdateStep` (or `Sweep`, every handle at once). An asset whose count reaches 0 is unloaded.
/// Handles outlive the package safely. Main thread only.
class FakeAssetPackage final : public AssetPackage {
public:
    class Handle;

    FakeAssetPackage();
    ~FakeAssetPackage() override;

    /// Creates a package, installs it as `AssetPackage::Current()` and returns it (owned by the
    /// installation; uninstall it with `AssetPackage::Install(nullptr)` before the runtime ends).
    static FakeAssetPackage& InstallNew();

    /// Puts an asset at `path` (replacing what was there); its kind is the kind of `object`.
    void Add(std::string path, AssetObject object);
    void AddText(std::string path, std::string_view text);
    /// Parses `json` as an object-tree document; the test fails when it does not parse.
    void AddTemplate(std::string path, std::string_view json);
    /// A sprite named like the last part of the path (without extension), with a texture of its own.
    std::shared_ptr<const engine::Sprite> AddSprite(std::string path, std::string name = {});
    std::shared_ptr<const engine::SpriteAtlas> AddAtlas(std::string path, std::string name);

    /// True (the default): loads complete in the next frame. False: they wait for `Complete`.
    void SetAutoComplete(bool automatic) { _autoComplete = automatic; }
    /// Completes the pending loads of `path` (all pending loads when empty); returns how many.
    int Complete(std::string_view path = {});
    /// Sets the progress of the pending loads of `path`.
    void SetProgress(std::string_view path, float progress);
    /// Loads asked for and not completed yet.
    int PendingCount() const;

    /// References held now on the asset of `path`: callers' and owners', over all its handles.
    int References(std::string_view path) const;
    /// Number of `LoadAssetAsync` calls for `path` (full path as the package saw it).
    int LoadCount(std::string_view path) const;
    /// Number of times the asset of `path` went from referenced to unreferenced.
    int UnloadCount(std::string_view path) const;
    /// Every path loaded, in call order.
    const std::vector<std::string>& LoadedPaths() const;
    /// `UpdateStep` on every handle: drops the references of destroyed owners.
    void Sweep();

    // AssetPackage
    std::shared_ptr<Operation> InitializeAsync() override;
    std::shared_ptr<CheckUpdateOperation> CheckUpdateAsync() override;
    std::vector<ManifestInfo> Manifests() const override { return {}; }
    std::shared_ptr<DownloadSizeOperation> GetDownloadSizeAsync(std::vector<std::string> manifestNames) override;
    std::shared_ptr<Operation> DownloadAsync(std::vector<DownloadFile> files, std::function<void()> onProgress) override;
    std::int64_t DownloadedBytes() const override { return 0; }
    std::int64_t TotalBytesToDownload() const override { return 0; }
    int ActiveDownloads() const override { return 0; }
    std::shared_ptr<LoadHandle> LoadAssetAsync(std::string_view path, AssetKind kind) override;
    void UnloadAllAssets() override;
    void UnloadUnusedAssets() override {}
    void Shutdown() override {}
    std::vector<engine::Ref<engine::GameObject>> ResidentObjects() const override { return {}; }

    struct State;

private:
    std::shared_ptr<State> _state;
    bool _autoComplete = true;
};

} // namespace platform::assets::test
