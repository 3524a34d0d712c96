#include "platform/assets/AssetRegistry.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/FileContents.h"
#include "platform/assets/AssetDecoder.h"
#include "platform/assets/PackageLog.h"
#include "platform/contentformat/Bundle.h"

namespace platform::assets {

namespace {

content::AssetKind StoredKind(AssetKind kind) {
    switch (kind) {
    case AssetKind::TextAsset:
        return content::AssetKind::Text;
    case AssetKind::Template:
        return content::AssetKind::Template;
    case AssetKind::Sprite:
        return content::AssetKind::Sprite;
    case AssetKind::SpriteAtlas:
        return content::AssetKind::Atlas;
    }
    return content::AssetKind::Text;
}

std::string KindText(content::AssetKind kind) {
    switch (kind) {
    case content::AssetKind::Text:
        return "text asset";
    case content::AssetKind::Template:
        return "template";
    case content::AssetKind::Sprite:
        return "sprite";
    case content::AssetKind::Atlas:
        return "sprite atlas";
    }
    return "asset";
}

constexpr float kBundleOpenProgress = 0.5F;

} // namespace

struct AssetRegistry::Entry {
    enum class State { Loading, Loaded, Failed, Unloaded };

    std::string key;
    std::string path;
    content::AssetKind stored = content::AssetKind::Text;
    BundleRecord bundle;
    State state = State::Loading;
    AssetObject object;
    std::string error;
    int references = 0;
    float progress = 0;
    std::vector<std::weak_ptr<Handle>> waiting;
};

struct AssetRegistry::Bundle {
    enum class State { Closed, Opening, Fetching, Open };

    BundleRecord record;
    State state = State::Closed;
    std::shared_ptr<const content::BundleReader> reader;
    std::vector<std::shared_ptr<Entry>> waiting;
    int users = 0;
    /// Fetched once for the loads waiting now; a second miss fails them instead of looping.
    bool fetched = false;
};

struct AssetRegistry::OpenedBundle {
    std::shared_ptr<const content::BundleReader> reader;
    /// Not in the cache, or not what the manifest says: fetching it again may help.
    bool missing = false;
    std::string error;
};

class AssetRegistry::Handle final : public LoadHandle {
public:
    Handle(std::weak_ptr<AssetRegistry> registry, std::uint64_t id, std::string path, AssetKind kind)
        : _registry(std::move(registry)), _id(id), _path(std::move(path)), _kind(kind) {
        Begin();
    }

    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    /// A handle dropped without `Release` can never release later, so its hold goes with it.
    ~Handle() override { Release(); }

    const std::string& Path() const override { return _path; }
    AssetKind Kind() const override { return _kind; }

    const AssetObject& Object() const override {
        static const AssetObject kEmpty;
        return _entry && _entry->state == Entry::State::Loaded ? _entry->object : kEmpty;
    }

    void Release() override {
        if (!_held) {
            return;
        }
        _held = false;
        if (!_entry) {
            return;
        }
        if (auto registry = _registry.lock()) {
            registry->Drop(_entry);
        } else {
            --_entry->references;
        }
    }

    void BindTo(engine::Ref<engine::Object> owner) override {
        auto registry = _registry.lock();
        if (!registry || !_entry || !owner.IsAlive()) {
            PackageLog::Detail("binding " + _path + " to an owner ignored: " +
                               (!owner.IsAlive() ? "the owner is gone" : "nothing was loaded"));
            return;
        }
        registry->Bind(_entry, std::move(owner), _id);
    }

    void UnbindFrom(engine::Ref<engine::Object> owner) override {
        if (auto registry = _registry.lock(); registry && _entry) {
            registry->Unbind(_entry, owner, _id);
        }
    }

    int ReferenceCount() const override {
        if (!_entry) {
            return _held ? 1 : 0;
        }
        return _entry->state == Entry::State::Unloaded ? 0 : std::max(0, _entry->references);
    }

    void UpdateStep() override {
        if (auto registry = _registry.lock(); registry && _entry) {
            registry->StepHandle(_entry);
        }
    }

    void ShowProgress(float progress) {
        if (!IsDone()) {
            SetProgress(progress);
        }
    }

    /// Completes from the entry's state, or with the failure found before any entry was made.
    void Resolve() {
        if (IsDone()) {
            return;
        }
        if (!_entry) {
            Fail(_failure);
            return;
        }
        switch (_entry->state) {
        case Entry::State::Loading:
            return;
        case Entry::State::Loaded:
            Succeed();
            return;
        case Entry::State::Failed:
            Fail(_entry->error);
            return;
        case Entry::State::Unloaded:
            Fail(_path + ": unloaded before its load finished");
            return;
        }
    }

    std::weak_ptr<AssetRegistry> _registry;
    std::uint64_t _id;
    std::string _path;
    AssetKind _kind;
    std::shared_ptr<Entry> _entry;
    std::string _failure;
    bool _held = true;
};

namespace {

AssetRegistry::OpenedBundle ReadBundle(const std::filesystem::path& file, const BundleRecord& record, bool verify);

} // namespace

AssetRegistry::AssetRegistry(BackgroundWork& loader, engine::MainThreadQueue& queue, BundleAccess access)
    : _loader(loader), _queue(queue), _access(std::move(access)) {}

AssetRegistry::~AssetRegistry() = default;

std::shared_ptr<LoadHandle> AssetRegistry::Load(const std::shared_ptr<const ContentVersion>& version,
                                                std::string_view path, AssetKind kind) {
    auto handle = std::make_shared<Handle>(weak_from_this(), _nextHandleId++, std::string(path), kind);
    const auto fail = [&](std::string error) {
        handle->_failure = std::move(error);
        Settle(handle);
        return handle;
    };
    if (!version) {
        PackageLog::Error("cannot load " + std::string(path) + ": no content version is installed");
        return fail(std::string(path) + ": no content version is installed");
    }
    const AssetRecord* record = version->FindAsset(path);
    if (record == nullptr) {
        PackageLog::Warning("asset " + std::string(path) + " is in no manifest of " + version->Describe() +
                            "; load failed");
        return fail(std::string(path) + ": in no manifest of " + version->Describe());
    }
    if (record->Kind != StoredKind(kind)) {
        std::string error = std::string(path) + ": a " + KindText(record->Kind) + ", not a " + KindText(StoredKind(kind));
        PackageLog::Detail("load of " + error + "; nothing loaded");
        return fail(std::move(error));
    }
    const BundleRecord& bundleRecord = version->Bundles()[record->Bundle];
    const std::string key = std::string(path) + '\n' + bundleRecord.Hash;
    std::shared_ptr<Entry>& slot = _entries[key];
    const bool created = !slot;
    if (created) {
        slot = std::make_shared<Entry>();
        slot->key = key;
        slot->path = std::string(path);
        slot->stored = record->Kind;
        slot->bundle = bundleRecord;
    }
    const std::shared_ptr<Entry> entry = slot;
    ++entry->references;
    handle->_entry = entry;
    if (entry->state == Entry::State::Loaded) {
        handle->ShowProgress(1);
        Settle(handle);
    } else {
        handle->ShowProgress(entry->progress);
        entry->waiting.push_back(handle);
    }
    if (created) {
        const auto bundle = BundleFor(bundleRecord);
        ++bundle->users;
        if (bundle->state == Bundle::State::Open) {
            Decode(entry);
        } else {
            bundle->waiting.push_back(entry);
            if (bundle->state == Bundle::State::Closed) {
                Open(bundle);
            }
        }
    }
    return handle;
}

std::shared_ptr<AssetRegistry::Bundle> AssetRegistry::BundleFor(const BundleRecord& record) {
    std::shared_ptr<Bundle>& bundle = _bundles[record.Hash];
    if (!bundle) {
        bundle = std::make_shared<Bundle>();
        bundle->record = record;
    }
    return bundle;
}

void AssetRegistry::Open(const std::shared_ptr<Bundle>& bundle) {
    bundle->state = Bundle::State::Opening;
    const BundleRecord record = bundle->record;
    const std::filesystem::path file = _access.FileOf(record);
    const bool verify = !_access.IsVerified(record.Hash);
    const std::weak_ptr<AssetRegistry> weak = weak_from_this();
    const std::weak_ptr<Bundle> weakBundle = bundle;
    _loader.Run<OpenedBundle>([file, record, verify]() { return ReadBundle(file, record, verify); },
                              [weak, weakBundle](OpenedBundle opened) {
                                  const auto self = weak.lock();
                                  const auto target = weakBundle.lock();
                                  if (self && target) {
                                      self->Opened(target, std::move(opened));
                                  }
                              });
}

void AssetRegistry::Opened(const std::shared_ptr<Bundle>& bundle, OpenedBundle opened) {
    const auto current = _bundles.find(bundle->record.Hash);
    if (current == _bundles.end() || current->second != bundle) {
        return; // unloaded while it was read
    }
    if (opened.reader) {
        _access.Checked(bundle->record.Hash, true);
        bundle->state = Bundle::State::Open;
        bundle->fetched = false;
        bundle->reader = std::move(opened.reader);
        for (const auto& entry : std::exchange(bundle->waiting, {})) {
            if (entry->state == Entry::State::Loading) {
                Decode(entry);
            }
        }
        if (bundle->users <= 0) {
            _bundles.erase(current);
        }
        return;
    }
    if (opened.missing) {
        _access.Checked(bundle->record.Hash, false);
        if (_access.Fetch && !bundle->fetched) {
            bundle->state = Bundle::State::Fetching;
            bundle->fetched = true;
            PackageLog::Detail(opened.error + "; fetching it for the loads that need it");
            const std::weak_ptr<AssetRegistry> weak = weak_from_this();
            const std::weak_ptr<Bundle> weakBundle = bundle;
            _access.Fetch(bundle->record, [weak, weakBundle](const TransferOutcome& outcome) {
                const auto self = weak.lock();
                const auto target = weakBundle.lock();
                if (!self || !target) {
                    return;
                }
                const auto found = self->_bundles.find(target->record.Hash);
                if (found == self->_bundles.end() || found->second != target) {
                    return;
                }
                if (outcome.Installed) {
                    self->Open(target);
                } else {
                    self->FailBundle(target, outcome.Error);
                }
            });
            return;
        }
    }
    FailBundle(bundle, opened.error);
}

void AssetRegistry::FailBundle(const std::shared_ptr<Bundle>& bundle, const std::string& error) {
    bundle->state = Bundle::State::Closed;
    bundle->fetched = false;
    for (const auto& entry : std::exchange(bundle->waiting, {})) {
        if (entry->state == Entry::State::Loading) {
            FailEntry(entry, error);
        }
    }
}

void AssetRegistry::Decode(const std::shared_ptr<Entry>& entry) {
    const auto found = _bundles.find(entry->bundle.Hash);
    if (found == _bundles.end() || !found->second->reader) {
        FailEntry(entry, "bundle " + entry->bundle.Name + " is not open");
        return;
    }
    entry->progress = kBundleOpenProgress;
    for (const auto& weakHandle : entry->waiting) {
        if (const auto handle = weakHandle.lock()) {
            handle->ShowProgress(entry->progress);
        }
    }
    std::shared_ptr<const content::BundleReader> reader = found->second->reader;
    const std::string path = entry->path;
    const content::AssetKind stored = entry->stored;
    const std::weak_ptr<AssetRegistry> weak = weak_from_this();
    const std::weak_ptr<Entry> weakEntry = entry;
    using Object = engine::Result<AssetObject>;
    _loader.Run<Object>(
        [reader, path, stored]() -> Object {
            try {
                const content::BundleEntry* bundleEntry = reader->Find(path);
                if (bundleEntry == nullptr) {
                    return Object::Fail(reader->SourceName() + " does not hold " + path);
                }
                if (bundleEntry->Kind != stored) {
                    return Object::Fail(reader->SourceName() + " holds " + path + " as a " + KindText(bundleEntry->Kind) +
                                        ", its manifest as a " + KindText(stored));
                }
                auto bytes = reader->Read(*bundleEntry);
                if (!bytes) {
                    return Object::Fail(bytes.Error());
                }
                return AssetDecoder::Decode(path, stored, std::move(bytes).Value());
            } catch (const std::exception& error) {
                return Object::Fail(path + ": " + error.what());
            }
        },
        [weak, weakEntry](Object object) {
            const auto self = weak.lock();
            const auto target = weakEntry.lock();
            if (self && target) {
                self->Decoded(target, std::move(object));
            }
        });
}

void AssetRegistry::Decoded(const std::shared_ptr<Entry>& entry, engine::Result<AssetObject> object) {
    if (entry->state != Entry::State::Loading) {
        return;
    }
    if (!object) {
        FailEntry(entry, object.Error());
        return;
    }
    entry->object = std::move(object).Value();
    entry->state = Entry::State::Loaded;
    entry->progress = 1;
    Settle(entry);
}

void AssetRegistry::FailEntry(const std::shared_ptr<Entry>& entry, const std::string& error) {
    PackageLog::Error("load of " + entry->path + " failed: " + error);
    entry->error = error;
    Retire(entry, false);
    Settle(entry);
}

void AssetRegistry::Retire(const std::shared_ptr<Entry>& entry, bool unloaded) {
    if (entry->state == Entry::State::Failed || entry->state == Entry::State::Unloaded) {
        return;
    }
    entry->state = unloaded ? Entry::State::Unloaded : Entry::State::Failed;
    entry->object = {};
    if (const auto found = _entries.find(entry->key); found != _entries.end() && found->second == entry) {
        _entries.erase(found);
    }
    if (unloaded) {
        std::erase_if(_bindings, [&](const Binding& binding) { return binding.entry == entry; });
    }
    if (const auto found = _bundles.find(entry->bundle.Hash); found != _bundles.end()) {
        const auto bundle = found->second;
        if (--bundle->users <= 0 && bundle->state != Bundle::State::Opening && bundle->state != Bundle::State::Fetching) {
            _bundles.erase(found);
        }
    }
}

void AssetRegistry::Settle(const std::shared_ptr<Entry>& entry) {
    for (const auto& weakHandle : std::exchange(entry->waiting, {})) {
        if (const auto handle = weakHandle.lock()) {
            Settle(handle);
        }
    }
}

void AssetRegistry::Settle(const std::shared_ptr<Handle>& handle) {
    // Completion resumes the caller's code, which may do anything to the package: it runs from the
    // queue, in a later frame, never inside the package's own bookkeeping.
    _queue.Post([weakHandle = std::weak_ptr<Handle>(handle)]() {
        if (const auto target = weakHandle.lock()) {
            target->Resolve();
        }
    });
}

void AssetRegistry::Step() {
    DropDeadOwners(nullptr);
    UnloadIdle(nullptr);
}

void AssetRegistry::DropDeadOwners(const std::shared_ptr<Entry>& only) {
    std::erase_if(_bindings, [&](const Binding& binding) {
        if ((only && binding.entry != only) || binding.owner.IsAlive()) {
            return false;
        }
        --binding.entry->references;
        PackageLog::Detail(binding.entry->path + ": its owner is gone; reference dropped");
        return true;
    });
}

void AssetRegistry::UnloadIdle(const std::shared_ptr<Entry>& only) {
    std::vector<std::shared_ptr<Entry>> idle;
    if (only) {
        if (only->references <= 0 && only->state == Entry::State::Loaded) {
            idle.push_back(only);
        }
    } else {
        for (const auto& [key, entry] : _entries) {
            if (entry->references <= 0 && entry->state == Entry::State::Loaded) {
                idle.push_back(entry);
            }
        }
    }
    for (const auto& entry : idle) {
        PackageLog::Detail("unloaded " + entry->path + ": no reference holds it");
        Retire(entry, true);
    }
}

void AssetRegistry::UnloadAll() {
    auto entries = std::exchange(_entries, {});
    _bundles.clear();
    _bindings.clear();
    for (const auto& [key, entry] : entries) {
        entry->state = Entry::State::Unloaded;
        entry->object = {};
        Settle(entry);
    }
    if (!entries.empty()) {
        PackageLog::Detail("unloaded all " + std::to_string(entries.size()) + " assets and their bundles");
    }
}

void AssetRegistry::UnloadUnused() {
    DropDeadOwners(nullptr);
    UnloadIdle(nullptr);
}

std::unordered_set<std::string> AssetRegistry::BusyHashes() const {
    std::unordered_set<std::string> hashes;
    for (const auto& [hash, bundle] : _bundles) {
        if (bundle->state == Bundle::State::Opening || bundle->state == Bundle::State::Fetching) {
            hashes.insert(hash);
        }
    }
    return hashes;
}

void AssetRegistry::Drop(const std::shared_ptr<Entry>& entry) { --entry->references; }

void AssetRegistry::Bind(const std::shared_ptr<Entry>& entry, engine::Ref<engine::Object> owner, std::uint64_t handleId) {
    if (entry->state == Entry::State::Unloaded) {
        PackageLog::Detail("binding " + entry->path + " to an owner ignored: it was unloaded");
        return;
    }
    ++entry->references;
    _bindings.push_back({std::move(owner), entry, handleId});
}

void AssetRegistry::Unbind(const std::shared_ptr<Entry>& entry, const engine::Ref<engine::Object>& owner,
                           std::uint64_t handleId) {
    const auto found = std::find_if(_bindings.begin(), _bindings.end(), [&](const Binding& binding) {
        return binding.entry == entry && binding.handleId == handleId && binding.owner == owner;
    });
    if (found != _bindings.end()) {
        --entry->references;
        _bindings.erase(found);
    }
}

void AssetRegistry::StepHandle(const std::shared_ptr<Entry>& entry) {
    DropDeadOwners(entry);
    UnloadIdle(entry);
}

namespace {

AssetRegistry::OpenedBundle ReadBundle(const std::filesystem::path& file, const BundleRecord& record, bool verify) {
    AssetRegistry::OpenedBundle opened;
    const std::string label = "bundle " + record.Name;
    auto bytes = engine::ReadFileContents(file);
    if (!bytes) {
        opened.missing = true;
        opened.error = label + " is not in the cache";
        return opened;
    }
    if (bytes.Value().size() != record.Size) {
        opened.missing = true;
        opened.error = label + " in the cache has " + std::to_string(bytes.Value().size()) + " bytes, its manifest lists " +
                       std::to_string(record.Size);
        return opened;
    }
    if (verify && content::Sha256(bytes.Value()) != record.Sha256) {
        opened.missing = true;
        opened.error = label + " in the cache does not match its signed SHA-256";
        return opened;
    }
    try {
        auto reader = content::BundleReader::Open(std::move(bytes).Value(), label);
        if (!reader) {
            opened.error = reader.Error();
            return opened;
        }
        opened.reader = std::make_shared<const content::BundleReader>(std::move(reader).Value());
    } catch (const std::exception& error) {
        opened.error = label + ": " + error.what();
    }
    return opened;
}

} // namespace

} // namespace platform::assets
