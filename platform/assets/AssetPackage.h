#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/Object.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace engine {
class Template;
class Sprite;
class SpriteAtlas;
} // namespace engine

namespace platform::assets {

/// Every package operation ends in one of these; callers test for `Success`.
enum class OperationStatus { Idle, Processing, Success, Failed };

/// How cached files are checked when the package starts: by size (fast; catches a file torn by a
/// power loss) or by size and content hash.
enum class VerifyMode { Size, SizeAndHash };

/// The package's class-wide settings, written by the shell before versions are initialised.
struct PackageSettings {
    /// File name of the signed version file below the download base address.
    std::string VersionFileName;
    /// How the current version's cached bundles are checked at `InitializeAsync`. Files of a newer
    /// release left by an earlier run are always hashed before they count as present.
    VerifyMode Verify = VerifyMode::Size;
    /// A load whose bundle is missing from the cache fetches it first; when off such a load fails.
    bool AutoUpdateBundles = true;
    /// For players that download no content up front (the web player): a release whose manifests the
    /// update check verified becomes current at once, and its bundles come in as loads need them
    /// (`AutoUpdateBundles`). Off: a release becomes current only once every bundle it names is in
    /// the cache, so loads never mix two releases.
    bool StreamBundles = false;
    /// Root address of the release's files, for the download-address rule.
    std::string DownloadBaseAddress;
    /// Maps a file name (version file, manifest, bundle) to the address it is downloaded from; when
    /// empty, `content::DownloadAddress(DownloadBaseAddress, name)`. Main thread.
    std::function<std::string(std::string_view fileName)> DownloadAddress;
    /// The package's own detail lines (failures and warnings are always written).
    bool Logging = false;
    /// Simultaneous transfers.
    int Concurrency = 8;
    /// Where downloaded content is cached (inside the persistent data folder).
    std::filesystem::path CacheDirectory;
    /// Hex Ed25519 public key that version files and manifests must be signed with.
    std::string PublicKey;
    /// Development only: accept unsigned content (a warning is logged at every start).
    bool AllowUnsigned = false;

    /// Attempts of one file that bring no new byte before its download fails; an attempt that
    /// brings bytes starts the count again, so a slow but moving transfer is never given up.
    int RetryLimit = 5;
    /// Pause before the first retry of a file, in real seconds; it doubles with every further
    /// attempt, up to 30 seconds.
    double RetryDelaySeconds = 0.5;
    /// Limit of one request attempt, in real seconds. A file cut off by it resumes where it stopped.
    double RequestTimeoutSeconds = 120;
    /// Limit of connecting in one attempt, in real seconds.
    double ConnectTimeoutSeconds = 15;
    /// UTC seconds since 1970 that version files are checked for expiry against; the system clock
    /// when empty.
    std::function<std::int64_t()> UtcNow;
    /// Free bytes on the disk of `CacheDirectory`; `std::filesystem::space` when empty. Called on a
    /// worker thread.
    std::function<std::int64_t(const std::filesystem::path& directory)> FreeSpace;
    /// Flushes the file system of `CacheDirectory` to the disk, before a new release is recorded as
    /// current: 0 or the errno of the failure. `syncfs` when empty. Called on a worker thread.
    std::function<int(const std::filesystem::path& folder)> SyncFileSystem;
};

/// A package operation in progress: status, progress 0 to 1, and an error text after a failure.
/// Awaitable from tasks through `Completion`; completes on the main thread.
class Operation {
public:
    virtual ~Operation() = default;
    OperationStatus Status() const { return _status; }
    bool IsDone() const { return _status == OperationStatus::Success || _status == OperationStatus::Failed; }
    float Progress() const { return _progress; }
    const std::string& Error() const { return _error; }
    /// Completes with true on success, false on failure.
    engine::AsyncOperation<bool> Completion() const { return _completion.Operation(); }

protected:
    void SetProgress(float progress);
    void Begin() { _status = OperationStatus::Processing; }
    /// Both complete the operation once (later calls do nothing); awaiting tasks resume inside the
    /// call, so the caller re-checks its own state afterwards.
    void Succeed();
    void Fail(std::string error);

private:
    OperationStatus _status = OperationStatus::Idle;
    float _progress = 0;
    std::string _error;
    engine::CompletionSource<bool> _completion;
};

/// The asset kinds the package loads.
enum class AssetKind { TextAsset, Template, Sprite, SpriteAtlas };

/// Raw bytes of a text asset (configuration tables, the code module).
struct TextAsset {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    std::string Text() const { return std::string(Bytes.begin(), Bytes.end()); }
};

using AssetObject = std::variant<std::monostate, std::shared_ptr<const TextAsset>, std::shared_ptr<const engine::Template>,
                                 std::shared_ptr<const engine::Sprite>, std::shared_ptr<const engine::SpriteAtlas>>;

/// One load of one asset. The handle carries one reference held by its caller until `Release`;
/// `BindTo` adds a reference the package keeps while the owner exists and drops by itself once the
/// owner is destroyed. Several handles of one path share the loaded asset and count together.
class LoadHandle : public Operation {
public:
    virtual const std::string& Path() const = 0;
    virtual AssetKind Kind() const = 0;
    bool Failed() const { return Status() == OperationStatus::Failed; }
    /// The loaded object, or empty (failed, or not of the asked kind).
    virtual const AssetObject& Object() const = 0;
    /// Drops the caller's reference; later calls do nothing.
    virtual void Release() = 0;
    virtual void BindTo(engine::Ref<engine::Object> owner) = 0;
    virtual void UnbindFrom(engine::Ref<engine::Object> owner) = 0;
    /// References held now (callers' and owners').
    virtual int ReferenceCount() const = 0;
    /// Processes the handle's state at once (owners gone, references dropped).
    virtual void UpdateStep() = 0;
};

/// A manifest the package knows, by its name.
struct ManifestInfo {
    std::string Name;
};

/// One file a download must fetch.
struct DownloadFile {
    std::string Name;
    std::int64_t Size = 0;
};

class DownloadSizeOperation : public Operation {
public:
    const std::vector<DownloadFile>& Files() const { return _files; }

protected:
    std::vector<DownloadFile> _files;
};

/// The result of an update check: it can download the manifests that changed.
class CheckUpdateOperation : public Operation {
public:
    virtual std::shared_ptr<Operation> DownloadAsync() = 0;
};

/// The asset-bundle package: versioned remote content, verified against signed manifests, cached,
/// and loaded by path with counted references. Main thread only; transfers run on the HTTP client's
/// worker and complete through the main-thread queue.
class AssetPackage {
public:
    virtual ~AssetPackage() = default;

    static PackageSettings& Settings();

    /// Reads the cached version state (and checks the cache as `Verify` says).
    virtual std::shared_ptr<Operation> InitializeAsync() = 0;
    /// Downloads the version file and compares it with the cached one.
    virtual std::shared_ptr<CheckUpdateOperation> CheckUpdateAsync() = 0;
    virtual std::vector<ManifestInfo> Manifests() const = 0;
    virtual std::shared_ptr<DownloadSizeOperation> GetDownloadSizeAsync(std::vector<std::string> manifestNames) = 0;
    /// Downloads the files; `onProgress` runs on the main thread whenever the download progressed.
    virtual std::shared_ptr<Operation> DownloadAsync(std::vector<DownloadFile> files, std::function<void()> onProgress) = 0;
    /// Bytes of the files of the downloads since the last one that started while none ran (files
    /// resumed or already cached count with what they have).
    virtual std::int64_t DownloadedBytes() const = 0;
    /// Bytes of every file of those downloads.
    virtual std::int64_t TotalBytesToDownload() const = 0;
    /// Files of running downloads that are still queued or being fetched.
    virtual int ActiveDownloads() const = 0;

    /// A handle at once, completing in a later frame (a path in no current manifest, or of another
    /// kind, fails with a log line). Null only without a running engine.
    virtual std::shared_ptr<LoadHandle> LoadAssetAsync(std::string_view path, AssetKind kind) = 0;
    /// Unloads every bundle and the objects loaded from them.
    virtual void UnloadAllAssets() = 0;
    /// Frees assets no reference holds any more.
    virtual void UnloadUnusedAssets() = 0;
    virtual void Shutdown() = 0;

    /// The resident objects (updater, downloader) that survive a return to the start scene.
    virtual std::vector<engine::Ref<engine::GameObject>> ResidentObjects() const = 0;

    /// Byte count as the player sees it: "0 B", else the largest unit (GB, MB, KB, B) not above the
    /// count, at most two decimals without trailing zeros, a space and the unit.
    static std::string FormatBytes(std::int64_t bytes);

    /// The package in use; null until one is installed.
    static AssetPackage* Current();
    /// Replaces the package in use (null removes it); the old one is destroyed inside the call. The
    /// package must be removed before the engine runtime it was created in ends.
    static void Install(std::unique_ptr<AssetPackage> package);
};

} // namespace platform::assets
