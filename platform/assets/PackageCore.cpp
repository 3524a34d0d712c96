/*
 * Moves a local content cache from one verified version to the next. Initialize scans the cache,
 * CheckUpdate fetches and vets a version file, and its DownloadAsync fetches the manifests and
 * makes that version pending. DownloadSize or Download then brings in the bundles, and Commit
 * makes the pending version current. Disk work runs on a worker and its results return through the
 * main-thread queue, where the version steps drop them if Shutdown has raised _generation. These
 * steps share _good (hashes of files verified in the cache), _durable (hashes known to be synced)
 * and _highestRelease (the newest release accepted).
 */
#include "platform/assets/PackageCore.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "engine/FileContents.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Runtime.h"
#include "platform/assets/PackageDriver.h"
#include "platform/assets/PackageLog.h"
#include "platform/contentformat/DownloadAddress.h"
#include "platform/http/HttpClient.h"

namespace platform::assets {

namespace {

/// A version file is a few kilobytes; a larger answer is not one.
constexpr std::size_t kMaxVersionFileSize = 4u * 1024 * 1024;
// Fixed for the version file alone; bundle and manifest transfers take their retry limit from the
// settings.
constexpr int kVersionFileRetries = 2;

// Formats Unix seconds for error texts: 86400 gives "1970-01-02T00:00:00Z". A value gmtime_r
// cannot turn into a date comes back as its plain number, so the message still carries it. For a
// four-digit year the text is 20 characters, well within the buffer.
std::string UtcText(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) {
        return std::to_string(seconds);
    }
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The clock used when the settings supply no UtcNow hook. Whole seconds since the Unix epoch, the
// unit the expiry check works in.
std::int64_t SystemUtcNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The parsed manifests in the order of the references, plus the names of those that passed without
// a signature, so that the main thread can log them after the worker is done.
struct ReadManifestsResult {
    std::vector<content::Manifest> manifests;
    std::vector<std::string> unsignedNames;
};

/// Reads the manifests a version file names from the cache, each checked against the size and hash
/// the version file gives and against its own signature. Any thread.
engine::Result<ReadManifestsResult> ReadCachedManifests(const ContentCache& cache,
                                                        const std::vector<content::ManifestReference>& references,
                                                        const std::optional<content::PublicKey>& key,
                                                        content::SignaturePolicy policy) {
    using R = engine::Result<ReadManifestsResult>;
    // The first manifest that fails ends the whole read, since a version cannot be built from part
    // of its manifests.
    ReadManifestsResult result;
    for (const content::ManifestReference& reference : references) {
        auto text = engine::ReadFileContents(cache.ManifestFile(reference.Sha256));
        if (!text) {
            return R::Fail("manifest " + reference.Name + " is not in the cache");
        }
        // The size is compared first, so a file cut short is turned down without being hashed.
        if (text.Value().size() != reference.Size || content::Sha256(text.Value()) != reference.Sha256) {
            return R::Fail("manifest " + reference.Name + " in the cache does not match its signed size and hash");
        }
        auto parsed = content::ParseManifest(text.Value(), reference.Name, key, policy);
        if (!parsed) {
            return R::Fail(parsed.Error());
        }
        // The signature state has to be read before the next statement moves the body out of the
        // parse result.
        if (parsed.Value().Signature == content::SignatureState::Unsigned) {
            result.unsignedNames.push_back(reference.Name);
        }
        result.manifests.push_back(std::move(parsed).Value().Body);
    }
    return R::Ok(std::move(result));
}

} // namespace

/// Operations whose completion the package drives.
class BasicOperation : public Operation {
public:
    using Operation::Begin;
    using Operation::Fail;
    using Operation::SetProgress;
    using Operation::Succeed;
};

namespace {

// The operation behind DownloadSize. The file list must be set before the operation completes,
// because a caller reads it as soon as the completion runs.
class SizeQuery final : public DownloadSizeOperation {
public:
    using Operation::Begin;
    using Operation::Fail;
    using Operation::SetProgress;
    using Operation::Succeed;
    void SetFiles(std::vector<DownloadFile> files) { _files = std::move(files); }
};

} // namespace

// An update check that also remembers what it accepted, so the manifest download works from
// exactly the version file that was vetted. It holds the package weakly, so a caller who keeps a
// check does not keep the package alive. Generation records which run of the package it belongs
// to; after a Shutdown the numbers differ and its manifests can no longer be downloaded through
// it.
class PackageCore::UpdateCheck final : public CheckUpdateOperation, public std::enable_shared_from_this<UpdateCheck> {
public:
    using Operation::Begin;
    using Operation::Fail;
    using Operation::SetProgress;
    using Operation::Succeed;

    UpdateCheck(std::weak_ptr<PackageCore> core, std::uint64_t generation)
        : _core(std::move(core)), Generation(generation) {}

    // The first call starts the manifest download and later calls return that same operation, even
    // if it has failed; a new attempt needs a new check. The object must be owned by a shared_ptr,
    // because shared_from_this throws otherwise.
    std::shared_ptr<Operation> DownloadAsync() override {
        if (_download) {
            return _download;
        }
        if (const auto core = _core.lock()) {
            _download = core->DownloadManifests(shared_from_this());
            return _download;
        }
        // With the package gone there is no queue to finish on, so this operation has already
        // failed when the caller receives it.
        auto failed = std::make_shared<BasicOperation>();
        failed->Begin();
        failed->Fail("the asset package is gone");
        return failed;
    }

    std::weak_ptr<PackageCore> _core;
    std::shared_ptr<Operation> _download;
    const std::uint64_t Generation;
    // True when the fetched text differs from the current version's, or when nothing is current.
    // While it is false, DownloadAsync succeeds without fetching anything.
    bool Changed = false;
    // The text exactly as received. The version's digest and the state file are both based on it,
    // so it must not be rebuilt from the parsed form.
    std::string VersionFileText;
    content::VersionFile File;
};

/// One running download of a set of files, for its progress and the package's counters.
struct PackageCore::Tracker {
    std::shared_ptr<BasicOperation> operation;
    std::vector<std::shared_ptr<const TransferJob>> jobs;
    // Sum of the sizes of all files to fetch plus presentBytes, so a download that is half cached
    // starts at half its progress.
    std::uint64_t total = 0;
    /// Bytes of files that were in the cache already when the download started.
    std::uint64_t presentBytes = 0;
    // Outcomes still to come, failures included. The tracker ends when this reaches zero, not when
    // the bytes add up.
    int remaining = 0;
    std::size_t fileCount = 0;
    std::vector<std::string> errors;
    // Whether the tracker takes part in the public counters. Bundle downloads do; manifest
    // downloads do not.
    bool counted = false;
    // The progress last passed on. It starts below zero so that even a progress of 0 counts as a
    // change and is reported once.
    float reported = -1;
    std::function<void()> onProgress;
    std::function<void(const std::shared_ptr<Tracker>&)> whenDone;

    // Bytes in hand, with each job capped at its file's stated size so the sum cannot exceed
    // total. With 100 bytes present, one job at 50 of 80 and another claiming 90 of 80, the result
    // is 100 + 50 + 80 = 230 of 260.
    std::uint64_t Bytes() const {
        std::uint64_t bytes = presentBytes;
        for (const auto& job : jobs) {
            bytes += std::min(job->Bytes(), job->File().Size);
        }
        return bytes;
    }
    int Unfinished() const {
        return static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const auto& job) { return !job->IsFinished(); }));
    }
};

/// What the start-up look at the cache found; made on the file thread.
struct PackageCore::InitScan {
    // The problems differ in weight. A folder error fails Initialize, a state error is logged and
    // treated as an empty cache, and a version problem leaves no current version but lets the
    // start succeed.
    std::string folderError;
    std::string stateError;
    CacheState state;
    std::shared_ptr<const ContentVersion> version;
    std::string versionProblem;
    std::vector<std::string> unsignedNames;
    std::vector<std::string> goodHashes;
    std::vector<std::string> removed;
};

namespace {

// Runs on the file worker and touches only its arguments. Each step needs the one before it:
// folders, state, version file, manifests, bundles. A step that cannot go on returns what was
// gathered so far, with version still null, and Initialized decides what that means.
PackageCore::InitScan ScanCache(const ContentCache& cache, const std::optional<content::PublicKey>& key,
                                content::SignaturePolicy policy, VerifyMode mode) {
    PackageCore::InitScan scan;
    if (auto made = cache.CreateFolders(); !made) {
        scan.folderError = made.Error();
        return scan;
    }
    auto state = cache.ReadState();
    if (!state) {
        scan.stateError = state.Error();
        return scan;
    }
    scan.state = state.Value();
    // An empty text means no version was ever made current here. That is an ordinary first start,
    // so no problem is recorded.
    if (scan.state.VersionFileText.empty()) {
        return scan;
    }
    auto file = content::ParseVersionFile(scan.state.VersionFileText, "cached version file", key, policy);
    if (!file) {
        scan.versionProblem = file.Error();
        return scan;
    }
    auto manifests = ReadCachedManifests(cache, file.Value().File.Manifests, key, policy);
    if (!manifests) {
        scan.versionProblem = manifests.Error();
        return scan;
    }
    // Copied here because the Build call below moves the manifests out of the same result.
    scan.unsignedNames = manifests.Value().unsignedNames;
    auto version = ContentVersion::Build(scan.state.VersionFileText, file.Value().File,
                                         std::move(manifests).Value().manifests);
    if (!version) {
        scan.versionProblem = version.Error();
        return scan;
    }
    // The manifests count as good in either verify mode, since ReadCachedManifests has just hashed
    // them.
    for (const content::ManifestReference& reference : version.Value()->File().Manifests) {
        scan.goodHashes.push_back(content::ToHex(reference.Sha256));
    }
    for (const BundleRecord& bundle : version.Value()->Bundles()) {
        const auto path = cache.BundleFile(bundle.Sha256);
        // Bundles are hashed only in SizeAndHash mode; otherwise a matching size is enough. A
        // missing bundle is no error, it is just left out of goodHashes. A damaged one is deleted
        // so that a later fetch starts from nothing, and is listed in removed for the log.
        switch (ContentCache::Check(path, bundle.Size, bundle.Sha256, mode == VerifyMode::SizeAndHash)) {
        case FileCheck::Good:
            scan.goodHashes.push_back(bundle.Hash);
            break;
        case FileCheck::Missing:
            break;
        case FileCheck::WrongSize:
        case FileCheck::WrongHash: {
            std::error_code error;
            std::filesystem::remove(path, error);
            scan.removed.push_back(bundle.Name);
            break;
        }
        }
    }
    scan.version = std::move(version).Value();
    return scan;
}

} // namespace

PackageCore::PackageCore() = default;

// Shutdown still uses the transfers, the registry and the queue, so it has to run before they are
// released.
PackageCore::~PackageCore() {
    Shutdown();
    // Transfers and loads hold references to the workers: they go first.
    _registry.reset();
    _transfers.reset();
    _http.reset();
    _loader.reset();
    _io.reset();
}

// Registers an operation so Shutdown can fail it if it is still open. The list holds weak
// references, so it does not prolong an operation's life, and each call first sweeps out entries
// that are finished or gone. The stored closure remembers the concrete type, which is where Fail
// can be reached.
template <class Op>
std::shared_ptr<Op> PackageCore::Track(std::shared_ptr<Op> operation) {
    std::erase_if(_inFlight, [](const InFlight& entry) {
        const auto alive = entry.operation.lock();
        return !alive || alive->IsDone();
    });
    const std::weak_ptr<Op> weak = operation;
    _inFlight.push_back({operation, [weak](const std::string& error) {
                             if (const auto target = weak.lock()) {
                                 target->Fail(error);
                             }
                         }});
    return operation;
}

// The one way operations normally finish. Progress jumps to 1 at once, but success or failure
// arrives with a later queue entry, which holds the operation until then. Before the first
// successful EnsureServices there is no queue, and the completion runs inside this call.
template <class Op>
void PackageCore::Complete(const std::shared_ptr<Op>& operation, bool success, std::string error) {
    if (success) {
        operation->SetProgress(1);
    }
    // The caller's code resumes inside the completion; it runs from the queue, never in the middle
    // of the package's own bookkeeping.
    auto finish = [operation, success, error = std::move(error)]() {
        if (success) {
            operation->Succeed();
        } else {
            operation->Fail(error);
        }
    };
    if (_queue != nullptr) {
        _queue->Post(std::move(finish));
    } else {
        finish();
    }
}

// Logs the error, completes the operation as failed and hands it back, so a method can return it
// directly. Code whose error is already in the log calls Complete instead, which keeps the message
// from appearing twice.
template <class Op>
std::shared_ptr<Op> PackageCore::FailNow(const std::shared_ptr<Op>& operation, const std::string& error) {
    PackageLog::Error(error);
    Complete(operation, false, error);
    return operation;
}

// Creates whatever is missing and leaves the rest alone, so it can be called repeatedly. The order
// matters: the transfers need the file worker, and the registry needs the loader and the queue.
// Cache work and asset loads get separate workers. Returns false, creating nothing, when no engine
// runs.
bool PackageCore::EnsureServices() {
    if (!engine::Runtime::Exists()) {
        return false;
    }
    _queue = &engine::Runtime::Current().Queue();
    if (!_io) {
        _io = std::make_unique<BackgroundWork>(*_queue);
    }
    if (!_loader) {
        _loader = std::make_unique<BackgroundWork>(*_queue);
    }
    if (!_transfers) {
        _transfers = std::make_unique<FileTransfers>(*_io, Options());
    }
    if (!_http) {
        _http = std::make_unique<http::HttpClient>();
    }
    if (!_registry) {
        // The package owns the registry, and the registry keeps these callbacks. A strong pointer
        // in them would close a cycle, and the package would never be destroyed.
        const std::weak_ptr<PackageCore> weak = weak_from_this();
        BundleAccess access;
        access.FileOf = [weak](const BundleRecord& bundle) {
            const auto core = weak.lock();
            return core && core->_cache ? core->_cache->BundleFile(bundle.Sha256) : std::filesystem::path();
        };
        access.IsVerified = [weak](const std::string& hash) {
            const auto core = weak.lock();
            return core && core->_good.contains(hash);
        };
        access.Checked = [weak](const std::string& hash, bool good) {
            if (const auto core = weak.lock()) {
                if (good) {
                    core->_good.insert(hash);
                } else {
                    // A file found bad loses both marks. The copy that replaces it has other
                    // bytes, which must be verified and synced anew before a version may rely on
                    // them.
                    core->_good.erase(hash);
                    core->_durable.erase(hash);
                }
            }
        };
        access.Fetch = [weak](const BundleRecord& bundle, std::function<void(const TransferOutcome&)> done) {
            if (const auto core = weak.lock()) {
                core->FetchBundle(bundle, std::move(done));
            }
        };
        _registry = std::make_shared<AssetRegistry>(*_loader, *_queue, std::move(access));
    }
    EnsureResidents();
    return true;
}

// The per-frame steps run from two engine objects that other code could destroy, and without them
// transfers and loads would stop moving. The entry points therefore call this each time; it
// creates an object only if its predecessor is missing.
void PackageCore::EnsureResidents() {
    if (!engine::Runtime::Exists()) {
        return;
    }
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const auto make = [&](const char* name, void (PackageCore::*step)()) {
        engine::GameObject* object = engine::GameObject::Create(name);
        object->AddComponent<PackageDriver>([weak, step]() {
            if (const auto core = weak.lock()) {
                ((*core).*step)();
            }
        });
        // Keeps the object through scene changes, which would otherwise end running downloads'
        // per-frame steps.
        engine::DontDestroyOnLoad(object);
        return engine::Ref<engine::GameObject>(object);
    };
    const auto missing = [](const engine::Ref<engine::GameObject>& object) {
        // An object marked for destruction is still alive for the moment but will soon stop
        // stepping, so it is replaced already.
        return !object.IsAlive() || object->IsDestroying();
    };
    if (missing(_updater)) {
        _updater = make("AssetPackageUpdater", &PackageCore::StepUpdater);
    }
    if (missing(_downloader)) {
        _downloader = make("AssetPackageDownloader", &PackageCore::StepDownloader);
    }
}

// Returns the resident objects that exist at this moment; before the first start and after
// Shutdown the list is empty.
std::vector<engine::Ref<engine::GameObject>> PackageCore::ResidentObjects() const {
    std::vector<engine::Ref<engine::GameObject>> objects;
    for (const auto& object : {_updater, _downloader}) {
        if (object.IsAlive()) {
            objects.push_back(object);
        }
    }
    return objects;
}

// Raises settings that would stall the transfers to the smallest workable value: a Concurrency of
// 0 becomes 1, since no slot would mean no file ever starts, and a delay of -2 becomes 0. The
// timeouts pass through unchanged.
TransferOptions PackageCore::Options() const {
    TransferOptions options;
    options.Concurrency = std::max(1, _settings.Concurrency);
    options.RetryLimit = std::max(1, _settings.RetryLimit);
    options.RetryDelaySeconds = std::max(0.0, _settings.RetryDelaySeconds);
    options.RequestTimeoutSeconds = _settings.RequestTimeoutSeconds;
    options.ConnectTimeoutSeconds = _settings.ConnectTimeoutSeconds;
    return options;
}

// A DownloadAddress hook in the settings takes over completely; the base address is used only
// without one.
std::string PackageCore::AddressOf(std::string_view fileName) const {
    if (_settings.DownloadAddress) {
        return _settings.DownloadAddress(fileName);
    }
    return content::DownloadAddress(_settings.DownloadBaseAddress, fileName);
}

// A bundle is requested by its name but stored under its hash, so releases that contain the same
// bytes share one cache file. The values follow the field order of TransferFile. _cache must be
// set.
TransferFile PackageCore::BundleTransfer(const BundleRecord& bundle) const {
    return {"bundle " + bundle.Name, AddressOf(bundle.Name), bundle.Size, bundle.Sha256,
            _cache->BundleFile(bundle.Sha256), _cache->PartFile(bundle.Sha256)};
}

// --- Version initialisation -------------------------------------------------------------------

std::shared_ptr<Operation> PackageCore::Initialize() {
    // Checks the settings on the spot and leaves the disk to ScanCache on the file worker;
    // Initialized then takes over the result. It can be called again, for example after Shutdown,
    // and reuses the services that exist.
    auto operation = Track(std::make_shared<BasicOperation>());
    operation->Begin();
    // The package works from this copy, so a changed setting takes effect with the next
    // Initialize.
    _settings = AssetPackage::Settings();
    if (!EnsureServices()) {
        operation->Fail("the asset package needs a running engine");
        return operation;
    }
    if (_settings.AllowUnsigned) {
        PackageLog::Warning("unsigned content is allowed: version files and manifests without a signature are "
                            "accepted; never ship a build with this setting");
    }
    _policy = _settings.AllowUnsigned ? content::SignaturePolicy::AllowUnsigned : content::SignaturePolicy::Required;
    // Cleared first so a key from an earlier Initialize cannot live on. A key that is set must
    // parse even when unsigned content is allowed; a missing key is accepted only in that case.
    _publicKey.reset();
    if (!_settings.PublicKey.empty()) {
        auto key = content::PublicKeyFromHex(_settings.PublicKey);
        if (!key) {
            return FailNow(operation, "the public key setting is not a hex Ed25519 key; content cannot be verified");
        }
        _publicKey = key.Value();
    } else if (!_settings.AllowUnsigned) {
        return FailNow(operation, "no public key is set; content cannot be verified");
    }
    if (_settings.CacheDirectory.empty()) {
        return FailNow(operation, "no cache directory is set");
    }
    // What is known about files and versions holds for one folder only, so a new folder discards
    // all of it. With the same folder the highest release survives, and Initialized merges it with
    // the one on disk.
    if (!_cache || _cache->Root() != _settings.CacheDirectory) {
        _cache = std::make_unique<ContentCache>(_settings.CacheDirectory);
        _current.reset();
        _pending.reset();
        _good.clear();
        _durable.clear();
        _highestRelease = 0;
    }
    _transfers->SetOptions(Options());
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    // The worker gets its own copies of the cache, key and policy, because the main thread may
    // replace the members while the scan runs. If Shutdown comes first, the generation differs and
    // the result is dropped; Shutdown has already arranged for the operation to fail.
    _io->Run<InitScan>(
        [cache = *_cache, key = _publicKey, policy = _policy, mode = _settings.Verify]() {
            return ScanCache(cache, key, policy, mode);
        },
        [weak, generation, operation](InitScan scan) {
            if (const auto core = weak.lock(); core && core->_generation == generation) {
                core->Initialized(operation, std::move(scan));
            }
        });
    return operation;
}

void PackageCore::Initialized(const std::shared_ptr<BasicOperation>& operation, InitScan scan) {
    if (!scan.folderError.empty()) {
        FailNow(operation, "cannot use the cache folder: " + scan.folderError);
        return;
    }
    // Created here rather than in Initialize because the folder is certain to exist only after the
    // scan. It is shared, so a sync still running on the worker keeps the old object when the
    // folder changes.
    if (!_cacheSync || _cacheSync->Folder() != _cache->DownloadFolder()) {
        _cacheSync = std::make_shared<const FileSystemSync>(_cache->DownloadFolder());
    }
    if (!scan.stateError.empty()) {
        PackageLog::Warning(scan.stateError + "; starting as if nothing were cached");
    }
    // Takes the larger value, so a release accepted earlier in this process still counts if the
    // state on disk is older or could not be read.
    _highestRelease = std::max(_highestRelease, scan.state.HighestRelease);
    // While a state write is under way the scan may have read the file from before it, so the text
    // in memory is the newer one and stays.
    if (!_stateWriting) {
        _stateVersionText = scan.state.VersionFileText;
    }
    if (!scan.versionProblem.empty()) {
        PackageLog::Warning("the cached content cannot be used (" + scan.versionProblem +
                            "); it will be downloaded again");
    }
    for (const std::string& name : scan.unsignedNames) {
        PackageLog::Warning("cached manifest " + name + " is not signed; used because unsigned content is allowed");
    }
    for (const std::string& name : scan.removed) {
        PackageLog::Warning("bundle " + name + " failed the cache check at start and was removed; it will be "
                            "downloaded again");
    }
    // Null when the scan found nothing usable; the next update check then reports a change
    // whatever the release is.
    _current = scan.version;
    // The pending version may have become current on disk before this start. Left in place, it
    // would be switched to a second time.
    if (_pending && _current && _pending->VersionFileDigest() == _current->VersionFileDigest()) {
        _pending.reset();
    }
    _good.clear();
    _good.insert(scan.goodHashes.begin(), scan.goodHashes.end());
    // Files that failed or vanished in the scan also lose their synced mark. Files found good by
    // the scan alone gain none, because nothing shows that an earlier run synced them.
    std::erase_if(_durable, [&](const std::string& hash) { return !_good.contains(hash); });
    _initialized = true;
    PackageLog::Detail(_current ? "initialised: " + _current->Describe() + " is current"
                                : std::string("initialised: no content is cached yet"));
    Complete(operation, true);
}

// --- Update check -----------------------------------------------------------------------------

std::shared_ptr<CheckUpdateOperation> PackageCore::CheckUpdate() {
    // Sends the request and returns at once; VersionFileArrived judges the answer. The request
    // refers to the check only weakly, so if the caller lets go of it, the answer is ignored.
    auto check = Track(std::make_shared<UpdateCheck>(weak_from_this(), _generation));
    check->Begin();
    // Transfers and steps run from the resident objects; bring them back if something removed them.
    EnsureResidents();
    if (!_initialized) {
        return FailNow(check, "update check before the versions were initialised");
    }
    if (_settings.VersionFileName.empty()) {
        return FailNow(check, "no version file name is set");
    }
    struct Body {
        std::string text;
        bool tooLarge = false;
    };
    // Shared by the sink and the completion handler, which both run after this method has
    // returned.
    auto body = std::make_shared<Body>();
    http::Request request;
    request.url = AddressOf(_settings.VersionFileName);
    // A stored answer could hide a newly published release.
    request.disableCaching = true;
    request.retryCount = kVersionFileRetries;
    request.timeoutSeconds = _settings.RequestTimeoutSeconds;
    request.connectTimeoutSeconds = _settings.ConnectTimeoutSeconds;
    request.sink = [body](std::string_view chunk) {
        // Tested before appending, so the text cannot outgrow the limit: with 4194300 bytes held,
        // a chunk of 4 still fits and a chunk of 5 is refused. Returning false stops the transfer.
        if (body->text.size() + chunk.size() > kMaxVersionFileSize) {
            body->tooLarge = true;
            return false;
        }
        body->text.append(chunk);
        return true;
    };
    const std::weak_ptr<UpdateCheck> weakCheck = check;
    request.onProgress = [weakCheck](std::int64_t received, std::int64_t total) {
        if (const auto target = weakCheck.lock(); target && total > 0 && !target->IsDone()) {
            // Stays below 1 because a complete body still has to be verified; Complete sets the
            // last step. Without a known total there is nothing to divide by, and no progress is
            // reported.
            target->SetProgress(std::min(0.99F, static_cast<float>(received) / static_cast<float>(total)));
        }
    };
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    _http->Send(std::move(request)).OnCompleted([weak, weakCheck, generation, body](const http::Response& response) {
        const auto core = weak.lock();
        const auto target = weakCheck.lock();
        if (core && target && core->_generation == generation && !response.IsCancelled()) {
            core->VersionFileArrived(target, body->text, body->tooLarge,
                                     response.statusCode, response.IsNoResponse() ? response.error : std::string());
        }
    });
    return check;
}

// Goes from the transport to the content: size, answer, HTTP status, signature, release, expiry.
// The first failure refuses the file, and the check and the package's state change only after all
// of them pass. The size comes first because refusing a chunk cuts the request off, and a status
// alone would not explain that.
void PackageCore::VersionFileArrived(const std::shared_ptr<UpdateCheck>& check, const std::string& text, bool tooLarge,
                                     int status, const std::string& error) {
    const std::string& name = _settings.VersionFileName;
    const std::string address = AddressOf(name);
    if (tooLarge) {
        FailNow(check, "version file " + name + ": larger than " + std::to_string(kMaxVersionFileSize) +
                           " bytes; refused");
        return;
    }
    if (status == 0) {
        FailNow(check, "version file " + name + ": no answer from " + address + " (" + error + ")");
        return;
    }
    if (status < 200 || status > 299) {
        FailNow(check, "version file " + name + ": HTTP " + std::to_string(status) + " from " + address);
        return;
    }
    auto parsed = content::ParseVersionFile(text, name, _publicKey, _policy);
    if (!parsed) {
        FailNow(check, parsed.Error() + "; refused");
        return;
    }
    if (parsed.Value().Signature == content::SignatureState::Unsigned) {
        PackageLog::Warning("version file " + name + " is not signed; accepted because unsigned content is allowed");
    }
    const content::VersionFile& file = parsed.Value().File;
    // Guards against being led back to old content. With 12 as the highest release, 11 is refused,
    // while 12 passes so that repeated checks of the current release succeed. This comes after the
    // signature check, so an unverified number is not compared.
    if (file.Release < _highestRelease) {
        FailNow(check, "version file " + name + ": release " + std::to_string(file.Release) +
                           " is older than release " + std::to_string(_highestRelease) +
                           ", which was trusted before; refused");
        return;
    }
    const std::int64_t now = _settings.UtcNow ? _settings.UtcNow() : SystemUtcNow();
    if (content::IsExpired(file, now)) {
        FailNow(check, "version file " + name + ": release " + std::to_string(file.Release) + " expired at " +
                           UtcText(file.ExpiresAt) + "; refused");
        return;
    }
    // Compares the digest of the whole text, not the release number, so a file reissued under the
    // same release still counts as a change.
    check->Changed = !_current || content::Sha256(text) != _current->VersionFileDigest();
    check->VersionFileText = text;
    check->File = file;
    // Recorded as soon as the file is accepted, not when its content is installed. The state then
    // names the old version's text together with the newer release number, and older files stay
    // refused after a restart even if this update is not completed. The empty callback means
    // nobody waits for the write.
    if (file.Release > _highestRelease) {
        _highestRelease = file.Release;
        WriteState({});
    }
    PackageLog::Detail("version file " + name + ": release " + std::to_string(file.Release) +
                       (check->Changed ? " is new" : " is the current one; nothing to update"));
    Complete(check, true);
}

// --- Manifest download ------------------------------------------------------------------------

std::shared_ptr<Operation> PackageCore::DownloadManifests(const std::shared_ptr<UpdateCheck>& check) {
    // First finds out which manifests are already in the cache, then ManifestsPresent fetches the
    // rest and ReadManifests builds the version. Only a successful check from the present
    // generation gets that far.
    auto operation = Track(std::make_shared<BasicOperation>());
    operation->Begin();
    EnsureResidents();
    if (check->Status() != OperationStatus::Success) {
        return FailNow(operation, "manifests cannot be downloaded: the update check did not succeed");
    }
    // Both tests are needed: after a Shutdown followed by a new Initialize the package is
    // initialised again, yet the check still belongs to the earlier run.
    if (check->Generation != _generation || !_initialized) {
        return FailNow(operation, "manifests cannot be downloaded: the asset package was shut down since the check");
    }
    if (!check->Changed) {
        Complete(operation, true);
        return operation;
    }
    const std::vector<content::ManifestReference> references = check->File.Manifests;
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    _io->Run<std::vector<bool>>(
        [cache = *_cache, references]() {
            std::vector<bool> present;
            for (const auto& reference : references) {
                // Manifests are hashed here whatever the verify mode is. The answers keep the
                // order of the references, and ManifestsPresent pairs them by index.
                present.push_back(ContentCache::Check(cache.ManifestFile(reference.Sha256), reference.Size,
                                                      reference.Sha256, true) == FileCheck::Good);
            }
            return present;
        },
        [weak, generation, operation, check](std::vector<bool> present) {
            if (const auto core = weak.lock(); core && core->_generation == generation) {
                core->ManifestsPresent(operation, check, present);
            }
        });
    return operation;
}

void PackageCore::ManifestsPresent(const std::shared_ptr<BasicOperation>& operation,
                                   const std::shared_ptr<UpdateCheck>& check, const std::vector<bool>& present) {
    std::vector<TransferFile> missing;
    const auto& references = check->File.Manifests;
    for (std::size_t i = 0; i < references.size(); ++i) {
        const auto& reference = references[i];
        const std::string hash = content::ToHex(reference.Sha256);
        if (present[i]) {
            _good.insert(hash);
            continue;
        }
        missing.push_back({"manifest " + reference.Name, AddressOf(reference.Name), reference.Size, reference.Sha256,
                           _cache->ManifestFile(reference.Sha256), _cache->PartFile(reference.Sha256)});
    }
    // With everything cached there is nothing to wait for, so the read starts directly.
    if (missing.empty()) {
        ReadManifests(operation, check);
        return;
    }
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    // Not counted, so manifests do not show up in the download totals a caller displays.
    StartTracker(operation, std::move(missing), 0, false, {},
                 [weak, generation, operation, check](const std::shared_ptr<Tracker>& tracker) {
                     const auto core = weak.lock();
                     if (!core || core->_generation != generation) {
                         return;
                     }
                     if (!tracker->errors.empty()) {
                         // TrackerFileDone has already logged each file's error, hence Complete
                         // and not FailNow.
                         core->Complete(operation, false, tracker->errors.front());
                         return;
                     }
                     core->ReadManifests(operation, check);
                 });
}

void PackageCore::ReadManifests(const std::shared_ptr<BasicOperation>& operation,
                                const std::shared_ptr<UpdateCheck>& check) {
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    using Read = engine::Result<ReadManifestsResult>;
    // Reads the manifests back from the cache, so fresh and previously cached ones go through the
    // same checks. One unusable manifest refuses the release as a whole, and the pending and
    // current versions stay as they were.
    _io->Run<Read>(
        [cache = *_cache, references = check->File.Manifests, key = _publicKey, policy = _policy]() {
            return ReadCachedManifests(cache, references, key, policy);
        },
        [weak, generation, operation, check](Read read) {
            const auto core = weak.lock();
            if (!core || core->_generation != generation) {
                return;
            }
            if (!read) {
                core->FailNow(operation, read.Error() + "; refused");
                return;
            }
            for (const std::string& name : read.Value().unsignedNames) {
                PackageLog::Warning("manifest " + name + " is not signed; accepted because unsigned content is allowed");
            }
            auto version = ContentVersion::Build(check->VersionFileText, check->File, std::move(read).Value().manifests);
            if (!version) {
                core->FailNow(operation, "release " + std::to_string(check->File.Release) + ": " + version.Error() +
                                             "; refused");
                return;
            }
            for (const auto& reference : check->File.Manifests) {
                core->_good.insert(content::ToHex(reference.Sha256));
            }
            const std::shared_ptr<const ContentVersion>& candidate = version.Value();
            // Another operation may have made this same version current since the check ran. There
            // is nothing left to switch then.
            if (core->_current && core->_current->VersionFileDigest() == candidate->VersionFileDigest()) {
                core->Complete(operation, true);
                return;
            }
            // Replaces an earlier pending version that was not finished. Files both have in common
            // are stored by hash and need not be fetched again.
            core->_pending = candidate;
            const bool streamed = core->_settings.StreamBundles;
            PackageLog::Detail(candidate->Describe() + (streamed ? ": manifests verified; its bundles come in as loads need them"
                                                                 : ": manifests verified; it becomes current once its bundles are in"));
            // With streaming the version becomes current now, although bundles are missing, and
            // loads fetch them later. Without it the switch happens here only if the bundles are
            // all good already; otherwise a later DownloadSize or Download makes it.
            core->CompleteSwitchingTo(operation, candidate, streamed);
        });
}

// --- Known manifests and download size --------------------------------------------------------

std::vector<ManifestInfo> PackageCore::Manifests() const {
    // The pending version goes first, so after a manifest download callers see the names they can
    // download next.
    const auto& target = _pending ? _pending : _current;
    std::vector<ManifestInfo> manifests;
    if (target) {
        for (const content::Manifest& manifest : target->Manifests()) {
            manifests.push_back({manifest.Name});
        }
    }
    return manifests;
}

std::shared_ptr<DownloadSizeOperation> PackageCore::DownloadSize(std::vector<std::string> manifestNames) {
    // Bundles in _good are left out at once; the worker looks for the others on disk. The result
    // lists whole file sizes, so bytes already collected in partial files are not subtracted,
    // unlike in Download's space check.
    auto operation = Track(std::make_shared<SizeQuery>());
    operation->Begin();
    // Transfers and steps run from the resident objects; bring them back if something removed them.
    EnsureResidents();
    if (!_initialized) {
        return FailNow(operation, "download size asked before the versions were initialised");
    }
    // Holds the version for the whole query. If another becomes pending meanwhile, the answer
    // still describes this one, and CompleteSwitchingTo will not switch to it.
    const std::shared_ptr<const ContentVersion> target = _pending ? _pending : _current;
    if (!target) {
        return FailNow(operation, "download size: no content version is known; check for updates first");
    }
    auto bundles = target->BundlesOf(manifestNames);
    if (!bundles) {
        return FailNow(operation, "download size: " + bundles.Error());
    }
    std::vector<BundleRecord> unknown;
    for (const BundleRecord* bundle : bundles.Value()) {
        if (!_good.contains(bundle->Hash)) {
            unknown.push_back(*bundle);
        }
    }
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    // Files found on disk that this process has not verified yet (left by an earlier run that did
    // not get to switch versions) are hashed before they count as present.
    _io->Run<std::vector<bool>>(
        [cache = *_cache, unknown]() {
            std::vector<bool> good;
            // Most of them are usually not there; one listing answers for all of those.
            const auto present = cache.FileNames("bundles");
            for (const BundleRecord& bundle : unknown) {
                good.push_back(present.contains(bundle.Hash) &&
                               ContentCache::Check(cache.BundleFile(bundle.Sha256), bundle.Size, bundle.Sha256,
                                                   true) == FileCheck::Good);
            }
            return good;
        },
        [weak, generation, operation, target, unknown](std::vector<bool> good) {
            const auto core = weak.lock();
            if (!core || core->_generation != generation) {
                return;
            }
            std::vector<DownloadFile> files;
            std::int64_t bytes = 0;
            // The answers match the unknown bundles by index. With bundles of 10, 20 and 30 bytes
            // and only the first found on disk, the result is two files and 50 bytes, and the
            // first is marked good.
            for (std::size_t i = 0; i < unknown.size(); ++i) {
                if (good[i]) {
                    core->_good.insert(unknown[i].Hash);
                } else {
                    files.push_back({unknown[i].Name, static_cast<std::int64_t>(unknown[i].Size)});
                    bytes += static_cast<std::int64_t>(unknown[i].Size);
                }
            }
            PackageLog::Detail("download size: " + std::to_string(files.size()) + " files, " +
                               AssetPackage::FormatBytes(bytes));
            operation->SetFiles(std::move(files));
            // The hashing may have shown that the pending version is complete after all. In that
            // case the query itself makes it current, and no download is needed.
            core->CompleteSwitchingTo(operation, target);
        });
    return operation;
}

// --- Content download -------------------------------------------------------------------------

std::shared_ptr<Operation> PackageCore::Download(std::vector<DownloadFile> files, std::function<void()> onProgress) {
    // Resolves the names, compares the space needed with the space free on the worker, and then
    // starts the transfers. Nothing is fetched until both steps have passed.
    auto operation = Track(std::make_shared<BasicOperation>());
    operation->Begin();
    EnsureResidents();
    if (!_initialized) {
        return FailNow(operation, "download asked before the versions were initialised");
    }
    const std::shared_ptr<const ContentVersion> target = _pending ? _pending : _current;
    if (!target) {
        return FailNow(operation, "download: no content version is known; check for updates first");
    }
    std::vector<BundleRecord> bundles;
    std::unordered_set<std::string> seen;
    for (const DownloadFile& file : files) {
        const BundleRecord* bundle = target->FindBundle(file.Name);
        if (bundle == nullptr) {
            // One unknown name fails the request as a whole, so a list made for another version
            // does not lead to a partial download.
            return FailNow(operation, "download: bundle " + file.Name + " is not part of " + target->Describe() +
                                          "; nothing downloaded");
        }
        // Names that share a hash share one cache file, so the file is fetched and counted once.
        if (seen.insert(bundle->Hash).second) {
            bundles.push_back(*bundle);
        }
    }
    struct Space {
        std::int64_t needed = 0;
        std::int64_t free = -1;
        std::string error;
    };
    std::vector<std::pair<std::filesystem::path, std::uint64_t>> wanted;
    for (const BundleRecord& bundle : bundles) {
        if (!_good.contains(bundle.Hash)) {
            wanted.emplace_back(_cache->PartFile(bundle.Sha256), bundle.Size);
        }
    }
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    _io->Run<Space>(
        [wanted, cache = *_cache, freeSpace = _settings.FreeSpace]() {
            Space space;
            const std::filesystem::path& root = cache.Root();
            // Most partial files do not exist; one listing answers for all of those.
            const auto parts = cache.FileNames("download");
            for (const auto& [part, size] : wanted) {
                std::error_code error;
                const std::uintmax_t have =
                    parts.contains(part.filename().string()) ? std::filesystem::file_size(part, error) : 0;
                // Counts only what is still to be written. For a file of 100 bytes, a partial file
                // of 30 leaves 70; one of 100 or more, or one whose size cannot be read, saves
                // nothing and the full 100 count.
                space.needed += static_cast<std::int64_t>(size - (!error && have < size ? have : 0));
            }
            if (freeSpace) {
                space.free = freeSpace(root);
            } else {
                std::error_code error;
                const auto info = std::filesystem::space(root, error);
                if (error) {
                    space.error = root.string() + ": free space unknown: " + error.message();
                } else {
                    space.free = static_cast<std::int64_t>(info.available);
                }
            }
            return space;
        },
        [weak, generation, operation, target, bundles, onProgress](Space space) {
            const auto core = weak.lock();
            if (!core || core->_generation != generation) {
                return;
            }
            // The error is tested first because free is still -1 then, and even a need of 0 would
            // look too large. Otherwise an exact fit passes: 500 needed with 500 free starts, with
            // 480 free the message reports 20 missing.
            if (!space.error.empty()) {
                PackageLog::Warning(space.error + "; downloading without the check");
            } else if (space.needed > space.free) {
                core->FailNow(operation, "not enough free space for the download: it needs " +
                                             AssetPackage::FormatBytes(space.needed) + ", the cache's disk has " +
                                             AssetPackage::FormatBytes(space.free) + " free, " +
                                             AssetPackage::FormatBytes(space.needed - space.free) + " are missing");
                return;
            }
            core->StartDownload(operation, target, bundles, onProgress);
        });
    return operation;
}

void PackageCore::StartDownload(const std::shared_ptr<BasicOperation>& operation,
                                const std::shared_ptr<const ContentVersion>& target, std::vector<BundleRecord> bundles,
                                std::function<void()> onProgress) {
    std::vector<TransferFile> files;
    std::uint64_t present = 0;
    // Looks at _good afresh, since an on-demand fetch may have brought a bundle in while the space
    // was being measured. Good bundles are not fetched but count as present bytes in the progress.
    for (const BundleRecord& bundle : bundles) {
        if (_good.contains(bundle.Hash)) {
            present += bundle.Size;
        } else {
            files.push_back(BundleTransfer(bundle));
        }
    }
    PackageLog::Detail("download of " + std::to_string(files.size()) + " files started");
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    StartTracker(operation, std::move(files), present, true, std::move(onProgress),
                 [weak, target](const std::shared_ptr<Tracker>& tracker) {
                     if (const auto core = weak.lock()) {
                         core->FinishDownload(tracker, target);
                     }
                 });
}

// Starts one fetch per file and calls whenDone once the last outcome is in. _trackers is what
// keeps a tracker alive; the transfer callbacks hold it weakly, so clearing that list in Shutdown
// also silences them.
std::shared_ptr<PackageCore::Tracker> PackageCore::StartTracker(
    const std::shared_ptr<BasicOperation>& operation, std::vector<TransferFile> files, std::uint64_t presentBytes,
    bool counted, std::function<void()> onProgress, std::function<void(const std::shared_ptr<Tracker>&)> whenDone) {
    auto tracker = std::make_shared<Tracker>();
    tracker->operation = operation;
    tracker->presentBytes = presentBytes;
    tracker->total = presentBytes;
    tracker->counted = counted;
    tracker->onProgress = std::move(onProgress);
    tracker->whenDone = std::move(whenDone);
    tracker->fileCount = files.size();
    tracker->remaining = static_cast<int>(files.size());
    if (counted) {
        // The counters restart only when no other counted download runs. A download of 50 MB begun
        // while one of 100 MB is running raises the total to 150; one of 20 MB begun after both
        // have ended shows 20. The test must come before this tracker joins the list, or it would
        // find itself.
        const bool othersRunning =
            std::any_of(_trackers.begin(), _trackers.end(), [](const auto& other) { return other->counted; });
        if (!othersRunning) {
            _finishedBytes = 0;
            _totalBytes = 0;
        }
    }
    for (const TransferFile& file : files) {
        tracker->total += file.Size;
    }
    if (counted) {
        _totalBytes += static_cast<std::int64_t>(tracker->total);
    }
    _trackers.push_back(tracker);
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    const std::weak_ptr<Tracker> weakTracker = tracker;
    for (TransferFile& file : files) {
        // The transfer takes over the original, while the callback still needs its label and hash.
        TransferFile copy = file;
        tracker->jobs.push_back(_transfers->Fetch(std::move(file), [weak, generation, weakTracker, copy](const TransferOutcome& outcome) {
            const auto core = weak.lock();
            const auto target = weakTracker.lock();
            if (core && target && core->_generation == generation) {
                core->TrackerFileDone(target, copy, outcome);
            }
        }));
    }
    // Holds only for an empty file list: Fetch does not call back from inside the call, so
    // remaining cannot have dropped yet. No outcome will arrive to end such a tracker, so the
    // queued step does the closing work.
    if (tracker->remaining == 0) {
        // Everything was in the cache: finish from the queue like any other completion.
        _queue->Post([weak, generation, weakTracker]() {
            const auto core = weak.lock();
            const auto target = weakTracker.lock();
            if (core && target && core->_generation == generation) {
                std::erase(core->_trackers, target);
                if (target->counted) {
                    core->_finishedBytes += static_cast<std::int64_t>(target->Bytes());
                }
                target->whenDone(target);
            }
        });
    }
    return tracker;
}

// Books one outcome. A failure is kept and the other files go on; the last outcome closes the
// tracker. An installed file becomes good here but is not yet durable, which takes a sync.
void PackageCore::TrackerFileDone(const std::shared_ptr<Tracker>& tracker, const TransferFile& file,
                                  const TransferOutcome& outcome) {
    const std::string hash = content::ToHex(file.Sha256);
    if (outcome.Installed) {
        _good.insert(hash);
        PackageLog::Detail(file.Label + ": installed");
    } else {
        PackageLog::Error(outcome.Error);
        tracker->errors.push_back(outcome.Error);
    }
    if (--tracker->remaining > 0) {
        return;
    }
    // Leaving the list and adding to _finishedBytes belong together: DownloadedBytes sums both, so
    // doing one without the other would make it drop or count the bytes twice.
    std::erase(_trackers, tracker);
    if (tracker->counted) {
        _finishedBytes += static_cast<std::int64_t>(tracker->Bytes());
    }
    // Falls short of 1 when files failed: 150 of 200 bytes give 0.75. A total of zero counts as
    // complete, which also avoids the division.
    const float progress = tracker->total > 0 ? static_cast<float>(tracker->Bytes()) / static_cast<float>(tracker->total) : 1.0F;
    tracker->operation->SetProgress(progress);
    if (tracker->onProgress) {
        // The last progress report, from the queue like every call into the caller's code.
        _queue->Post([onProgress = tracker->onProgress]() { onProgress(); });
    }
    tracker->whenDone(tracker);
}

void PackageCore::FinishDownload(const std::shared_ptr<Tracker>& tracker, const std::shared_ptr<const ContentVersion>& target) {
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    // One sync for the whole batch, also when some files failed: those that made it stay good.
    SyncCache([weak, generation, tracker, target](const engine::Status& synced) {
        const auto core = weak.lock();
        if (!core || core->_generation != generation) {
            return;
        }
        const auto& operation = tracker->operation;
        // A failed sync outweighs the individual results, because files that may not survive a
        // power loss cannot carry a version. They stay in _good without becoming durable, so the
        // next sync covers them again.
        if (!synced) {
            core->FailNow(operation,
                          "cannot sync the downloaded files (" + synced.Error() + "); the current version stays");
            return;
        }
        // Example: with 3 of 40 files failed, the operation fails with that count and the first
        // error. The other 37 remain good, so a repeated download fetches only what is missing.
        if (!tracker->errors.empty()) {
            const std::string summary = "download failed: " + std::to_string(tracker->errors.size()) + " of " +
                                        std::to_string(tracker->fileCount) + " files could not be installed";
            PackageLog::Error(summary);
            core->Complete(operation, false, summary + "; first: " + tracker->errors.front());
            return;
        }
        PackageLog::Detail("download of " + std::to_string(tracker->fileCount) + " files finished");
        core->CompleteSwitchingTo(operation, target);
    });
}

// Serves loads that need a bundle not in the cache. It runs outside the trackers, so it does not
// appear in the download counters, and it joins a transfer of the same file that is already
// running. A refusal calls done before this method returns; otherwise done runs later.
void PackageCore::FetchBundle(const BundleRecord& bundle, std::function<void(const TransferOutcome&)> done) {
    if (!_settings.AutoUpdateBundles || !_cache) {
        done({false, "bundle " + bundle.Name + " is not in the cache, and bundles are not updated on demand"});
        return;
    }
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::string hash = bundle.Hash;
    _transfers->Fetch(BundleTransfer(bundle), [weak, done = std::move(done), hash](const TransferOutcome& outcome) {
        const auto core = weak.lock();
        if (!core) {
            return;
        }
        // The bundle belongs to a version the state names already: no sync is owed before it is used,
        // and the next sync of the cache covers it.
        if (outcome.Installed) {
            core->_good.insert(hash);
        } else {
            PackageLog::Error(outcome.Error);
        }
        done(outcome);
    });
}

// --- Switching versions -----------------------------------------------------------------------

template <class Op>
void PackageCore::CompleteSwitchingTo(const std::shared_ptr<Op>& operation,
                                      const std::shared_ptr<const ContentVersion>& version, bool evenIfIncomplete) {
    // Switches only to the version that is still pending and only when its bundles are in, unless
    // the caller waives that. In the other cases the operation simply succeeds, so success means
    // its own work is done, not that the version changed. When it does switch, the operation waits
    // for the commit and takes over its result.
    if (version != _pending || !(evenIfIncomplete || IsComplete(*version))) {
        Complete(operation, true);
        return;
    }
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    Commit(version, [weak, operation](bool success, const std::string& error) {
        if (const auto self = weak.lock()) {
            self->Complete(operation, success, error);
        }
    });
}

// Looks at the bundles alone, since a version becomes pending only after its manifests were
// verified. A version without bundles is complete.
bool PackageCore::IsComplete(const ContentVersion& version) const {
    return std::all_of(version.Bundles().begin(), version.Bundles().end(),
                       [&](const BundleRecord& bundle) { return _good.contains(bundle.Hash); });
}

// Makes a version current in a fixed order: sync its files, write the state file, switch in
// memory, then remove what is no longer referenced. A failure before the switch leaves the
// previous version in use, and done receives the error.
void PackageCore::Commit(const std::shared_ptr<const ContentVersion>& version, std::function<void(bool, std::string)> done) {
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    const auto record = [weak, generation, version, done]() {
        const auto core = weak.lock();
        if (!core || core->_generation != generation) {
            return;
        }
        // Must be set before the write is requested, because the write takes its content from this
        // member.
        core->_stateVersionText = version->VersionFileText();
        core->WriteState([weak, generation, version, done](const engine::Status& written) {
            const auto self = weak.lock();
            if (!self || self->_generation != generation) {
                return;
            }
            if (!written) {
                const std::string error = "cannot record " + version->Describe() + " as current (" + written.Error() +
                                          "); the previous version stays current";
                PackageLog::Error(error);
                // Takes the failed version's text back. Otherwise the next state write, perhaps
                // one that only records a newer release number, would name a version that never
                // became current.
                self->_stateVersionText = self->_current ? self->_current->VersionFileText() : std::string();
                done(false, error);
                return;
            }
            self->_current = version;
            // A newer version may have become pending during the write; that one must stay.
            if (self->_pending == version) {
                self->_pending.reset();
            }
            PackageLog::Info(version->Describe() + " is now the current content");
            // Only after the switch are the previous version's files unreferenced. Removing them
            // earlier would damage the version still in use if the write failed.
            self->RemoveUnreferenced();
            done(true, {});
        });
    };
    const auto hashes = version->FileHashes();
    // After a successful Download the sync has usually just been done, and the state can be
    // written directly. Files found by the start-up scan are not marked durable and lead to a sync
    // here.
    if (std::all_of(hashes.begin(), hashes.end(), [&](const std::string& hash) { return _durable.contains(hash); })) {
        record();
        return;
    }
    // Every file of the version reaches the disk before the state file names it: after a power loss
    // the state names the old version, or a new one whose files are all there.
    SyncCache([version, done, record](const engine::Status& synced) {
        if (synced) {
            record();
            return;
        }
        const std::string error = "cannot sync the files of " + version->Describe() + " (" + synced.Error() +
                                  "); the current version stays";
        PackageLog::Error(error);
        done(false, error);
    });
}

/// One flush of the cache's whole file system; once it succeeded, every file that was known good
/// when it began is durable.
void PackageCore::SyncCache(std::function<void(const engine::Status&)> done) {
    // The list is taken before the flush starts, since a file that turns good while it runs may
    // miss it. With a, b and c good and a durable, b and c are marked on success; a file d that
    // arrives meanwhile waits for the next sync.
    std::vector<std::string> covered;
    for (const std::string& hash : _good) {
        if (!_durable.contains(hash)) {
            covered.push_back(hash);
        }
    }
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    _io->Run<engine::Status>(
        [sync = _cacheSync, flush = _settings.SyncFileSystem]() { return sync->Sync(flush); },
        [weak, generation, covered = std::move(covered), done = std::move(done)](const engine::Status& synced) {
            const auto core = weak.lock();
            if (!core || core->_generation != generation) {
                return;
            }
            if (synced) {
                core->_durable.insert(covered.begin(), covered.end());
            }
            done(synced);
        });
}

// Allows one state write at a time. Requests made while one runs are collected and share a single
// further write with the latest values, so three requests during a write lead to one more, not
// three. That also keeps an older state from overwriting a newer one.
void PackageCore::WriteState(std::function<void(const engine::Status&)> done) {
    _stateWaiters.push_back(std::move(done));
    if (!_stateWriting) {
        StartStateWrite();
    }
}

void PackageCore::StartStateWrite() {
    _stateWriting = true;
    // Takes the waiters and the values in the same step, so each waiter is answered by a write
    // that contains its change. Later requests go into the emptied list.
    auto waiters = std::exchange(_stateWaiters, {});
    const CacheState state{_stateVersionText, _highestRelease};
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    _io->Run<engine::Status>([cache = *_cache, state]() { return cache.WriteState(state); },
                             [weak, waiters = std::move(waiters)](const engine::Status& written) {
                                 // No generation test here: _stateWriting must be reset even after
                                 // a Shutdown, or no state would be written again. The waiters
                                 // from Commit test the generation themselves.
                                 const auto core = weak.lock();
                                 if (!core) {
                                     return;
                                 }
                                 // Reset before the waiters run, because one of them may ask for
                                 // another write and must be able to start it.
                                 core->_stateWriting = false;
                                 if (!written) {
                                     PackageLog::Error("cannot write the cache state: " + written.Error());
                                 }
                                 for (const auto& waiter : waiters) {
                                     if (waiter) {
                                         waiter(written);
                                     }
                                 }
                                 // Changes made while this write ran go out in one more write.
                                 if (!core->_stateWaiters.empty() && !core->_stateWriting) {
                                     core->StartStateWrite();
                                 }
                             });
}

void PackageCore::RemoveUnreferenced() {
    // Collects what must survive: the files of the current and the pending version, files being
    // fetched and files being read. Keeping the pending version's files means its downloaded
    // bundles outlast a switch to another version.
    std::unordered_set<std::string> keep;
    for (const auto* version : {_current.get(), _pending.get()}) {
        if (version != nullptr) {
            const auto hashes = version->FileHashes();
            keep.insert(hashes.begin(), hashes.end());
        }
    }
    const auto fetching = _transfers->ActiveHashes();
    keep.insert(fetching.begin(), fetching.end());
    const auto reading = _registry->BusyHashes();
    keep.insert(reading.begin(), reading.end());
    // The marks go before the files do, so no later step takes a file for good that the worker is
    // about to delete.
    std::erase_if(_good, [&](const std::string& hash) { return !keep.contains(hash); });
    std::erase_if(_durable, [&](const std::string& hash) { return !keep.contains(hash); });
    _io->Run<int>([cache = *_cache, keep]() { return cache.RemoveUnreferenced(keep); },
                  [](int removed) {
                      if (removed > 0) {
                          PackageLog::Detail("removed " + std::to_string(removed) +
                                             " cached files that no current manifest references");
                      }
                  });
}

// --- Counters, steps, loads, shutdown ---------------------------------------------------------

std::int64_t PackageCore::DownloadedBytes() const {
    // Finished downloads of the present group plus the live state of those still running, cached
    // bytes included, to match what _totalBytes counts.
    std::int64_t bytes = _finishedBytes;
    for (const auto& tracker : _trackers) {
        if (tracker->counted) {
            bytes += static_cast<std::int64_t>(tracker->Bytes());
        }
    }
    return bytes;
}

// Keeps its value after the downloads have ended, until a new counted download starts with no
// other running.
std::int64_t PackageCore::TotalBytesToDownload() const { return _totalBytes; }

// Counts files, not Download calls, and leaves out manifests and bundles fetched on demand. A file
// that two downloads wait for is counted in both.
int PackageCore::ActiveDownloads() const {
    int active = 0;
    for (const auto& tracker : _trackers) {
        if (tracker->counted) {
            active += tracker->Unfinished();
        }
    }
    return active;
}

// Called by the updater object; it drives the loads, as StepDownloader drives the transfers.
void PackageCore::StepUpdater() {
    if (_registry) {
        _registry->Step();
    }
}

void PackageCore::StepDownloader() {
    if (_transfers) {
        _transfers->Step();
    }
    // Works on a copy because onProgress runs the caller's code, which may start a download or
    // shut the package down and so change _trackers during the loop. The copy also keeps each
    // tracker alive until the loop is done with it.
    const auto trackers = _trackers;
    const std::weak_ptr<PackageCore> weak = weak_from_this();
    for (const auto& tracker : trackers) {
        if (tracker->total == 0) {
            continue;
        }
        const float progress = static_cast<float>(tracker->Bytes()) / static_cast<float>(tracker->total);
        // Reports only changes, so a stalled transfer does not call the caller once a frame.
        if (progress == tracker->reported) {
            continue;
        }
        tracker->reported = progress;
        tracker->operation->SetProgress(progress);
        if (tracker->onProgress) {
            tracker->onProgress();
            if (weak.expired()) {
                return;
            }
        }
    }
}

// Creates the services itself if need be, so it can be called before Initialize; the registry then
// gets no version. Null is returned here only when no engine runs.
std::shared_ptr<LoadHandle> PackageCore::Load(std::string_view path, AssetKind kind) {
    if (!_registry && !EnsureServices()) {
        PackageLog::Error("cannot load " + std::string(path) + ": the asset package needs a running engine");
        return nullptr;
    }
    EnsureResidents();
    return _registry->Load(_initialized ? _current : nullptr, path, kind);
}

void PackageCore::UnloadAll() {
    if (_registry) {
        _registry->UnloadAll();
    }
}

void PackageCore::UnloadUnused() {
    if (_registry) {
        _registry->UnloadUnused();
    }
}

void PackageCore::Shutdown() {
    // Comes first, so results already waiting in the queue are recognised as outdated when they
    // arrive.
    ++_generation;
    if (_transfers) {
        _transfers->CancelAll();
    }
    // The cancelled transfers will not call back, so nothing else would end these trackers. Their
    // operations are failed through _inFlight below.
    _trackers.clear();
    if (_registry) {
        _registry->UnloadAll();
    }
    _current.reset();
    _pending.reset();
    // The services and _highestRelease stay. A later Initialize must scan the cache again before
    // files count as good, but older releases are still refused for the same folder.
    _good.clear();
    _durable.clear();
    _initialized = false;
    // Drops the requests waiting for a further write. Those handed to a write in progress are no
    // longer in this list and are stopped by their own generation test.
    _stateWaiters.clear();
    const auto inFlight = std::exchange(_inFlight, {});
    for (const InFlight& entry : inFlight) {
        const auto operation = entry.operation.lock();
        if (operation && !operation->IsDone()) {
            auto fail = entry.fail;
            if (_queue != nullptr && engine::Runtime::Exists()) {
                // Posted rather than called, so the caller's code does not run in the middle of
                // the shutdown. The entry holds the operation itself, which therefore still learns
                // of its failure if its other owners let go.
                _queue->Post([operation, fail]() { fail("the asset package was shut down"); });
            }
        }
    }
    // Engine objects can be destroyed only while the engine runs; after its end only the
    // references are cleared. The next EnsureResidents creates new objects.
    if (engine::Runtime::Exists()) {
        engine::Destroy(_updater.Get());
        engine::Destroy(_downloader.Get());
    }
    _updater = nullptr;
    _downloader = nullptr;
}

} // namespace platform::assets
