#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/MainThreadQueue.h"
#include "engine/Object.h"
#include "engine/Ref.h"
#include "platform/assets/AssetPackage.h"
#include "platform/assets/BackgroundWork.h"
#include "platform/assets/ContentVersion.h"
#include "platform/assets/FileTransfers.h"

namespace platform::assets {

/// What the registry needs from the rest of the package to reach bundle files.
struct BundleAccess {
    /// The cache file of a bundle.
    std::function<std::filesystem::path(const BundleRecord& bundle)> FileOf;
    /// Whether the file's content was checked in this process (else it is hashed when read).
    std::function<bool(const std::string& hash)> IsVerified;
    /// Reports a file found good or bad while reading it.
    std::function<void(const std::string& hash, bool good)> Checked;
    /// Fetches a bundle that is not in the cache; empty when bundles are not updated on demand.
    std::function<void(const BundleRecord& bundle, std::function<void(const TransferOutcome&)> done)> Fetch;
};

/// Loads by path with counted references: the package's side of `LoadHandle`. One entry per asset
/// path and bundle file, shared by every handle of that path; one open bundle per file, shared by
/// its entries. Bundle files are read and entries decompressed and decoded on the loader thread;
/// handles complete on the main thread, through the main-thread queue, at least one frame after the
/// load was asked for. An entry no reference holds is unloaded at the next `Step`, and a bundle once
/// none of its entries is loaded. Main thread only.
class AssetRegistry : public std::enable_shared_from_this<AssetRegistry> {
public:
    struct Entry;
    struct Bundle;
    struct OpenedBundle;
    class Handle;

    AssetRegistry(BackgroundWork& loader, engine::MainThreadQueue& queue, BundleAccess access);
    AssetRegistry(const AssetRegistry&) = delete;
    AssetRegistry& operator=(const AssetRegistry&) = delete;
    ~AssetRegistry();

    /// Starts a load of `path` from `version` (null: none is installed). Failures (unknown path,
    /// wrong kind, unreadable bundle) complete the handle as failed, with a log line, in a later frame.
    std::shared_ptr<LoadHandle> Load(const std::shared_ptr<const ContentVersion>& version, std::string_view path,
                                     AssetKind kind);
    /// Drops the references of destroyed owners and unloads what no reference holds. Once a frame.
    void Step();
    /// Unloads every entry and bundle at once; loads in flight fail, handles read as empty.
    void UnloadAll();
    /// Unloads what no reference holds, now.
    void UnloadUnused();
    /// Cache names of bundle files being read or fetched now.
    std::unordered_set<std::string> BusyHashes() const;
    /// Entries loaded or loading (tests use it to prove something was unloaded).
    std::size_t EntryCount() const { return _entries.size(); }

private:
    friend class Handle;
    struct Binding {
        engine::Ref<engine::Object> owner;
        std::shared_ptr<Entry> entry;
        std::uint64_t handleId = 0;
    };

    std::shared_ptr<Bundle> BundleFor(const BundleRecord& record);
    void Open(const std::shared_ptr<Bundle>& bundle);
    void Opened(const std::shared_ptr<Bundle>& bundle, OpenedBundle opened);
    void FailBundle(const std::shared_ptr<Bundle>& bundle, const std::string& error);
    void Decode(const std::shared_ptr<Entry>& entry);
    void Decoded(const std::shared_ptr<Entry>& entry, engine::Result<AssetObject> object);
    void FailEntry(const std::shared_ptr<Entry>& entry, const std::string& error);
    /// Removes an entry from the tables; `unloaded` marks it as unloaded rather than failed.
    void Retire(const std::shared_ptr<Entry>& entry, bool unloaded);
    /// Completes the handles waiting on an entry, in a later frame.
    void Settle(const std::shared_ptr<Entry>& entry);
    void Settle(const std::shared_ptr<Handle>& handle);
    void DropDeadOwners(const std::shared_ptr<Entry>& only);
    void UnloadIdle(const std::shared_ptr<Entry>& only);

    // Called by handles.
    void Drop(const std::shared_ptr<Entry>& entry);
    void Bind(const std::shared_ptr<Entry>& entry, engine::Ref<engine::Object> owner, std::uint64_t handleId);
    void Unbind(const std::shared_ptr<Entry>& entry, const engine::Ref<engine::Object>& owner, std::uint64_t handleId);
    void StepHandle(const std::shared_ptr<Entry>& entry);

    BackgroundWork& _loader;
    engine::MainThreadQueue& _queue;
    BundleAccess _access;
    std::unordered_map<std::string, std::shared_ptr<Entry>> _entries;
    std::unordered_map<std::string, std::shared_ptr<Bundle>> _bundles;
    std::vector<Binding> _bindings;
    std::uint64_t _nextHandleId = 1;
};

} // namespace platform::assets
