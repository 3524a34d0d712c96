#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/MainThreadQueue.h"
#include "engine/Ref.h"
#include "engine/Result.h"
#include "platform/assets/AssetPackage.h"
#include "platform/assets/AssetRegistry.h"
#include "platform/assets/BackgroundWork.h"
#include "platform/assets/ContentCache.h"
#include "platform/assets/ContentVersion.h"
#include "platform/assets/FileSystemSync.h"
#include "platform/assets/FileTransfers.h"
#include "platform/contentformat/Signing.h"
#include "platform/contentformat/SignedEnvelope.h"

namespace platform::http {
class HttpClient;
}

namespace platform::assets {

class BasicOperation;

/// The working state behind `BundlePackage`: versions, the cache, transfers and loads. Held by a
/// shared pointer so that every callback from a worker, the HTTP client or a resident object can
/// hold it weakly and find out that it is gone. Operations complete through the main-thread queue,
/// never inside the package's own bookkeeping. Main thread only.
class PackageCore : public std::enable_shared_from_this<PackageCore> {
public:
    PackageCore();
    PackageCore(const PackageCore&) = delete;
    PackageCore& operator=(const PackageCore&) = delete;
    ~PackageCore();

    std::shared_ptr<Operation> Initialize();
    std::shared_ptr<CheckUpdateOperation> CheckUpdate();
    std::vector<ManifestInfo> Manifests() const;
    std::shared_ptr<DownloadSizeOperation> DownloadSize(std::vector<std::string> manifestNames);
    std::shared_ptr<Operation> Download(std::vector<DownloadFile> files, std::function<void()> onProgress);
    std::int64_t DownloadedBytes() const;
    std::int64_t TotalBytesToDownload() const;
    int ActiveDownloads() const;
    std::shared_ptr<LoadHandle> Load(std::string_view path, AssetKind kind);
    void UnloadAll();
    void UnloadUnused();
    void Shutdown();
    std::vector<engine::Ref<engine::GameObject>> ResidentObjects() const;

    /// The version loads are served from, and the newer one being brought in (both may be null).
    const std::shared_ptr<const ContentVersion>& CurrentVersion() const { return _current; }
    const std::shared_ptr<const ContentVersion>& PendingVersion() const { return _pending; }

    class UpdateCheck;
    struct Tracker;
    struct InitScan;

    /// The check's download of the manifests it found changed.
    std::shared_ptr<Operation> DownloadManifests(const std::shared_ptr<UpdateCheck>& check);

private:
    struct InFlight {
        std::weak_ptr<Operation> operation;
        std::function<void(const std::string&)> fail;
    };

    bool EnsureServices();
    void EnsureResidents();
    void StepUpdater();
    void StepDownloader();
    template <class Op>
    std::shared_ptr<Op> Track(std::shared_ptr<Op> operation);
    template <class Op>
    void Complete(const std::shared_ptr<Op>& operation, bool success, std::string error = {});
    template <class Op>
    std::shared_ptr<Op> FailNow(const std::shared_ptr<Op>& operation, const std::string& error);

    void Initialized(const std::shared_ptr<BasicOperation>& operation, InitScan scan);
    void VersionFileArrived(const std::shared_ptr<UpdateCheck>& check, const std::string& text, bool tooLarge,
                            int status, const std::string& error);
    void ManifestsPresent(const std::shared_ptr<BasicOperation>& operation,
                          const std::shared_ptr<UpdateCheck>& check, const std::vector<bool>& present);
    void ReadManifests(const std::shared_ptr<BasicOperation>& operation, const std::shared_ptr<UpdateCheck>& check);
    void StartDownload(const std::shared_ptr<BasicOperation>& operation,
                       const std::shared_ptr<const ContentVersion>& target, std::vector<BundleRecord> bundles,
                       std::function<void()> onProgress);
    std::shared_ptr<Tracker> StartTracker(const std::shared_ptr<BasicOperation>& operation,
                                          std::vector<TransferFile> files, std::uint64_t presentBytes, bool counted,
                                          std::function<void()> onProgress,
                                          std::function<void(const std::shared_ptr<Tracker>&)> whenDone);
    void TrackerFileDone(const std::shared_ptr<Tracker>& tracker, const TransferFile& file,
                         const TransferOutcome& outcome);
    void FinishDownload(const std::shared_ptr<Tracker>& tracker, const std::shared_ptr<const ContentVersion>& target);
    bool IsComplete(const ContentVersion& version) const;
    void Commit(const std::shared_ptr<const ContentVersion>& version, std::function<void(bool, std::string)> done);
    /// Completes `operation` successfully; first, when `version` is the pending release and has every
    /// bundle in (or `evenIfIncomplete`), makes it current, and a failed switch fails the operation.
    template <class Op>
    void CompleteSwitchingTo(const std::shared_ptr<Op>& operation, const std::shared_ptr<const ContentVersion>& version,
                             bool evenIfIncomplete = false);
    void SyncCache(std::function<void(const engine::Status&)> done);
    void WriteState(std::function<void(const engine::Status&)> done);
    void StartStateWrite();
    void RemoveUnreferenced();
    void FetchBundle(const BundleRecord& bundle, std::function<void(const TransferOutcome&)> done);

    std::string AddressOf(std::string_view fileName) const;
    TransferFile BundleTransfer(const BundleRecord& bundle) const;
    TransferOptions Options() const;

    PackageSettings _settings;
    std::optional<content::PublicKey> _publicKey;
    content::SignaturePolicy _policy = content::SignaturePolicy::Required;
    bool _initialized = false;
    std::uint64_t _generation = 1;
    engine::MainThreadQueue* _queue = nullptr;

    std::unique_ptr<BackgroundWork> _io;
    std::unique_ptr<BackgroundWork> _loader;
    std::unique_ptr<ContentCache> _cache;
    /// Open on the cache's file system since the versions were initialised, before any file of a
    /// download is written.
    std::shared_ptr<const FileSystemSync> _cacheSync;
    std::unique_ptr<FileTransfers> _transfers;
    std::unique_ptr<http::HttpClient> _http;
    std::shared_ptr<AssetRegistry> _registry;

    std::shared_ptr<const ContentVersion> _current;
    std::shared_ptr<const ContentVersion> _pending;
    std::uint64_t _highestRelease = 0;
    /// Cache names of files whose content is known good in this process: the current version's
    /// files as the start-up check found them, and every file verified since.
    std::unordered_set<std::string> _good;
    /// Cache names of files known good when a sync of the cache's file system began that then
    /// succeeded: they are on the disk, and a commit needs no sync for them.
    std::unordered_set<std::string> _durable;

    /// The version file the state file should name; writes run one at a time, the last wins.
    std::string _stateVersionText;
    bool _stateWriting = false;
    std::vector<std::function<void(const engine::Status&)>> _stateWaiters;

    std::vector<std::shared_ptr<Tracker>> _trackers;
    std::int64_t _finishedBytes = 0;
    std::int64_t _totalBytes = 0;
    std::vector<InFlight> _inFlight;

    engine::Ref<engine::GameObject> _updater;
    engine::Ref<engine::GameObject> _downloader;
};

} // namespace platform::assets
