#pragma once

#include <memory>

#include "platform/assets/AssetPackage.h"

namespace platform::assets {

class PackageCore;
class ContentVersion;

/// The asset-bundle package over a plain web server: a signed version file names signed manifests,
/// which name bundles by size and SHA-256. Everything is verified before it is used, cached below
/// `PackageSettings::CacheDirectory` (layout in `ContentCache`), and a new release is switched to in
/// one atomic step once all its files are in. Install one with
/// `AssetPackage::Install(std::make_unique<BundlePackage>())`; it reads the class-wide settings at
/// every `InitializeAsync`. Main thread only, inside a running engine.
class BundlePackage final : public AssetPackage {
public:
    BundlePackage();
    BundlePackage(const BundlePackage&) = delete;
    BundlePackage& operator=(const BundlePackage&) = delete;
    /// Aborts transfers and loads (partial files stay for a later resume); operations still running
    /// fail in a later frame.
    ~BundlePackage() override;

    std::shared_ptr<Operation> InitializeAsync() override;
    std::shared_ptr<CheckUpdateOperation> CheckUpdateAsync() override;
    /// The manifests of the release being brought in, else those of the current one.
    std::vector<ManifestInfo> Manifests() const override;
    /// Lists the files of those manifests that are not in the cache, or do not verify there.
    std::shared_ptr<DownloadSizeOperation> GetDownloadSizeAsync(std::vector<std::string> manifestNames) override;
    /// Fails at once, with a log line saying how much is missing, when the files do not fit on the
    /// cache's disk. Once every file of the new release is in, it becomes the current one.
    std::shared_ptr<Operation> DownloadAsync(std::vector<DownloadFile> files, std::function<void()> onProgress) override;
    std::int64_t DownloadedBytes() const override;
    std::int64_t TotalBytesToDownload() const override;
    int ActiveDownloads() const override;

    std::shared_ptr<LoadHandle> LoadAssetAsync(std::string_view path, AssetKind kind) override;
    void UnloadAllAssets() override;
    void UnloadUnusedAssets() override;
    /// Aborts transfers, unloads everything, forgets the versions and removes the resident objects;
    /// `InitializeAsync` starts over.
    void Shutdown() override;
    std::vector<engine::Ref<engine::GameObject>> ResidentObjects() const override;

    /// The version loads are served from; null before one is installed (tests, diagnostics).
    std::shared_ptr<const ContentVersion> CurrentVersion() const;
    /// A newer version whose manifests are verified but whose files are not all in yet, or null.
    std::shared_ptr<const ContentVersion> PendingVersion() const;

private:
    std::shared_ptr<PackageCore> _core;
};

} // namespace platform::assets
