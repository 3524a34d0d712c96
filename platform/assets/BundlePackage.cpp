/*
 * Passes every call straight to one shared core object, which does the work and supplies each
 * answer. The package keeps no state beyond its pointer to that core, so what one call changes is
 * visible to the next only through the core. Results that take time come back as the operation or
 * handle the core returned, unchanged.
 */
#include "platform/assets/BundlePackage.h"

#include "platform/assets/PackageCore.h"

namespace platform::assets {

BundlePackage::BundlePackage() : _core(std::make_shared<PackageCore>()) {}

// Gives up this object's share of the core. The core is destroyed here only if nothing else holds
// it at that moment.
BundlePackage::~BundlePackage() = default;

std::shared_ptr<Operation> BundlePackage::InitializeAsync() { return _core->Initialize(); }

std::shared_ptr<CheckUpdateOperation> BundlePackage::CheckUpdateAsync() { return _core->CheckUpdate(); }

std::vector<ManifestInfo> BundlePackage::Manifests() const { return _core->Manifests(); }

std::shared_ptr<DownloadSizeOperation> BundlePackage::GetDownloadSizeAsync(std::vector<std::string> manifestNames) {
    return _core->DownloadSize(std::move(manifestNames));
}

std::shared_ptr<Operation> BundlePackage::DownloadAsync(std::vector<DownloadFile> files, std::function<void()> onProgress) {
    return _core->Download(std::move(files), std::move(onProgress));
}

std::int64_t BundlePackage::DownloadedBytes() const { return _core->DownloadedBytes(); }

std::int64_t BundlePackage::TotalBytesToDownload() const { return _core->TotalBytesToDownload(); }

int BundlePackage::ActiveDownloads() const { return _core->ActiveDownloads(); }

// The path travels on as a view, so its characters must stay alive at least until this call
// returns.
std::shared_ptr<LoadHandle> BundlePackage::LoadAssetAsync(std::string_view path, AssetKind kind) {
    return _core->Load(path, kind);
}

void BundlePackage::UnloadAllAssets() { _core->UnloadAll(); }

void BundlePackage::UnloadUnusedAssets() { _core->UnloadUnused(); }

void BundlePackage::Shutdown() { _core->Shutdown(); }

std::vector<engine::Ref<engine::GameObject>> BundlePackage::ResidentObjects() const { return _core->ResidentObjects(); }

std::shared_ptr<const ContentVersion> BundlePackage::CurrentVersion() const { return _core->CurrentVersion(); }

std::shared_ptr<const ContentVersion> BundlePackage::PendingVersion() const { return _core->PendingVersion(); }

} // namespace platform::assets
