#include "resources/AssetInfoMap.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The table is built once per process from some 10^5 records, and every load looks a key up, so keys
// live in one bump arena (no allocation per key) and the index is open addressing over that text.

std::uint64_t Load64(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint64_t Load32(const char* at) {
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

__extension__ using Wide = unsigned __int128;

/// Multiplies to 128 bits and folds the halves: the mixing step of the key hash.
std::uint64_t Fold(std::uint64_t left, std::uint64_t right) {
    const Wide product = static_cast<Wide>(left) * right;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

/// A multiply-fold hash that takes 16 bytes per step: keys are paths of some 20 to 60 bytes, and the
/// table hashes three of them per record.
std::uint64_t HashKey(std::string_view key) {
    constexpr std::uint64_t kSecret0 = 0xA0761D6478BD642FULL;
    constexpr std::uint64_t kSecret1 = 0xE7037ED1A0B428DBULL;
    const char* at = key.data();
    const std::size_t size = key.size();
    std::uint64_t seed = 0x8EBC6AF09C88C6E3ULL;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (size <= 16) {
        if (size >= 4) {
            const std::size_t step = (size >> 3U) << 2U;
            first = (Load32(at) << 32U) | Load32(at + step);
            second = (Load32(at + size - 4) << 32U) | Load32(at + size - 4 - step);
        } else if (size > 0) {
            const auto byte = [at](std::size_t index) { return static_cast<std::uint64_t>(static_cast<unsigned char>(at[index])); };
            first = (byte(0) << 16U) | (byte(size >> 1U) << 8U) | byte(size - 1);
        }
    } else {
        std::size_t left = size;
        while (left > 16) {
            seed = Fold(Load64(at) ^ kSecret1, Load64(at + 8) ^ seed);
            at += 16;
            left -= 16;
        }
        // The last 16 bytes, overlapping what was mixed already: no byte loop for the tail.
        first = Load64(at + left - 16);
        second = Load64(at + left - 8);
    }
    return Fold(kSecret1 ^ size, Fold(first ^ kSecret1, second ^ seed ^ kSecret0));
}

void Put(char* at, std::string_view text) {
    if (!text.empty()) {
        std::memcpy(at, text.data(), text.size());
    }
}

/// Text that never moves once written: chunks that are only ever appended.
class TextArena {
public:
    char* Reserve(std::size_t size) {
        if (size > _left) {
            const std::size_t chunk = std::max(size, kChunkSize);
            _chunks.push_back(std::make_unique_for_overwrite<char[]>(chunk));
            _at = _chunks.back().get();
            _left = chunk;
        }
        return _at;
    }
    void Commit(std::size_t size) {
        _at += size;
        _left -= size;
    }

private:
    static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> _chunks;
    char* _at = nullptr;
    std::size_t _left = 0;
};

} // namespace

struct AssetInfoMap::Storage {
    enum KeyKind : std::uint32_t { kNameKey = 0, kFullPathKey = 1, kShortPathKey = 2, kKindsPerRecord = 3 };

    /// Each record's text is one run "Dir/NameEx" in the arena, so its name and full path are views of
    /// it, and so is its short path whenever "Assets/zPak/" occurs only at the start of `Dir`.
    struct Record {
        const char* text;
        std::uint16_t dirSize;
        std::uint16_t nameSize;
        std::uint8_t exSize;
        bool uiAtlas;
        bool hasShortPath;

        std::size_t Size() const { return std::size_t{dirSize} + 1 + nameSize + exSize; }
        AssetInfo Info() const {
            return AssetInfo{std::string_view(text + dirSize + 1, nameSize),
                             std::string_view(text + dirSize + 1 + nameSize, exSize), std::string_view(text, dirSize),
                             uiAtlas};
        }
    };
    static constexpr std::size_t kMaxDirOrName = 0xFFFF;
    static constexpr std::size_t kMaxEx = 0xFF;

    TextArena text;
    /// Packed (16 bytes): the table is written once and read rarely, so its size is what costs.
    std::vector<Record> records;
    /// Short paths of the rare folders that hold "Assets/zPak/" more than once, built in the arena.
    std::unordered_map<std::uint32_t, std::string_view> builtShortPaths;

    /// Open addressing, linear probing, in two arrays: one control byte per slot (0 empty, else 0x80 |
    /// seven bits of the hash) that probes walk without leaving the cache, and the key of each full
    /// slot as record * 4 + kind, read only when the control byte matches.
    std::vector<std::uint8_t> control;
    std::vector<std::uint32_t> slots;
    std::uint64_t mask = 0;
    std::size_t keyCount = 0;
    std::size_t uiAtlasKeys = 0;

    static std::uint8_t ControlOf(std::uint64_t hash) { return static_cast<std::uint8_t>(0x80U | (hash >> 57)); }

    bool HasShortPath(std::uint32_t record) const { return records[record].hasShortPath; }

    std::string_view KeyOf(std::uint32_t record, std::uint32_t kind) const {
        const Record& info = records[record];
        switch (kind) {
        case kNameKey:
            return {info.text + info.dirSize + 1, info.nameSize};
        case kFullPathKey:
            return {info.text, info.Size()};
        default:
            if (const auto built = builtShortPaths.find(record); built != builtShortPaths.end()) {
                return built->second;
            }
            return {info.text + ShortPathRoot.size(), info.dirSize - ShortPathRoot.size() + 1 + info.nameSize};
        }
    }

    /// The slot payload of `key`, or -1.
    std::int64_t PayloadOf(std::string_view key) const {
        if (control.empty()) {
            return -1;
        }
        const std::uint64_t hash = HashKey(key);
        const std::uint8_t tag = ControlOf(hash);
        for (std::uint64_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint8_t byte = control[at];
            if (byte == 0) {
                return -1;
            }
            if (byte == tag) {
                const std::uint32_t payload = slots[at];
                if (KeyOf(payload / 4, payload % 4) == key) {
                    return payload;
                }
            }
        }
    }
};

/// Builds the storage in one pass: each record's text is written, its keys hashed while that text is
/// still in the nearest cache, and inserted a few keys later, once the table's lines they land in
/// have been fetched (the table is larger than the fastest caches; inserting at once would wait for
/// each line in turn). Keys are inserted in the order they were added, so a key that is present
/// already is reported against the earlier record.
class AssetInfoMap::Builder {
public:
    Builder(std::size_t expectedRecords, std::string_view sourceName)
        : _storage(std::make_shared<Storage>()), _sourceName(sourceName) {
        _storage->records.reserve(expectedRecords);
        Allocate(CapacityFor(expectedRecords * Storage::kKindsPerRecord));
    }

    /// False after a key that is present already (see `Finish`); nothing more is added then.
    bool Add(std::string_view name, std::string_view ex, std::string_view dir, bool uiAtlas) {
        if (!_error.empty()) {
            return false;
        }
        Storage& storage = *_storage;
        if (storage.records.size() >= kMaxRecords) {
            _error = std::string(_sourceName) + ": more than " + std::to_string(kMaxRecords) +
                     " records are more than a name table can hold";
            return false;
        }
        if (dir.size() > Storage::kMaxDirOrName || name.size() > Storage::kMaxDirOrName || ex.size() > Storage::kMaxEx) {
            _error = std::string(_sourceName) + ": record [" + std::to_string(storage.records.size()) +
                     "]: names and folders of more than 65535 bytes, or extensions of more than 255, are not "
                     "supported; the table is not loaded";
            return false;
        }
        const std::size_t length = dir.size() + 1 + name.size() + ex.size();
        char* const at = storage.text.Reserve(length);
        CopySmall(at, dir);
        at[dir.size()] = '/';
        CopySmall(at + dir.size() + 1, name);
        CopySmall(at + dir.size() + 1 + name.size(), ex);
        storage.text.Commit(length);
        const auto record = static_cast<std::uint32_t>(storage.records.size());
        const bool shortPath = dir.starts_with(ShortPathRoot);
        storage.records.push_back(Storage::Record{at, static_cast<std::uint16_t>(dir.size()),
                                                  static_cast<std::uint16_t>(name.size()),
                                                  static_cast<std::uint8_t>(ex.size()), uiAtlas, shortPath});

        const std::size_t before = _queued;
        Queue(std::string_view(at + dir.size() + 1, name.size()), record * 4 + Storage::kNameKey);
        Queue(std::string_view(at, length), record * 4 + Storage::kFullPathKey);
        if (shortPath) {
            if (dir.find(ShortPathRoot, ShortPathRoot.size()) != std::string_view::npos) {
                storage.builtShortPaths.emplace(record, BuildShortPath(storage.records.back().Info()));
            }
            Queue(storage.KeyOf(record, Storage::kShortPathKey), record * 4 + Storage::kShortPathKey);
        }
        if (uiAtlas) {
            storage.uiAtlasKeys += _queued - before;
        }
        while (_queued - _inserted > kLookAhead) {
            if (!InsertNext()) {
                return false;
            }
        }
        return true;
    }

    engine::Result<AssetInfoMap> Finish() {
        while (_error.empty() && _inserted < _queued) {
            InsertNext();
        }
        if (!_error.empty()) {
            return engine::Result<AssetInfoMap>::Fail(std::move(_error));
        }
        AssetInfoMap map;
        map._storage = std::move(_storage);
        return engine::Result<AssetInfoMap>::Ok(std::move(map));
    }

private:
    static constexpr std::size_t kMaxRecords = std::size_t{1} << 30;
    static constexpr std::size_t kLookAhead = 16;
    static constexpr std::size_t kRingSize = 32;
    static_assert(kRingSize > kLookAhead + Storage::kKindsPerRecord);

    struct QueuedKey {
        std::string_view key;
        std::uint64_t hash = 0;
        std::uint32_t payload = 0;
    };

    /// A load factor of at most 2/3 keeps probe runs short.
    static std::size_t CapacityFor(std::size_t keys) { return std::bit_ceil(std::max<std::size_t>(16, keys + keys / 2)); }

    /// Copies short texts without a call per copy (names, extensions and folders are a few dozen bytes).
    static void CopySmall(char* to, std::string_view text) {
        const char* from = text.data();
        const std::size_t size = text.size();
        if (size >= 8) {
            for (std::size_t at = 0; at + 8 <= size; at += 8) {
                std::memcpy(to + at, from + at, 8);
            }
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else {
            for (std::size_t at = 0; at < size; ++at) {
                to[at] = from[at];
            }
        }
    }

    void Allocate(std::size_t capacity) {
        Storage& storage = *_storage;
        storage.control.assign(capacity, 0);
        storage.slots.assign(capacity, 0);
        storage.mask = capacity - 1;
        _limit = capacity - capacity / 3;
    }

    /// Doubles the table and puts the inserted keys back (tables of unusually short records only).
    void Grow() {
        Storage& storage = *_storage;
        std::vector<std::uint8_t> control = std::move(storage.control);
        std::vector<std::uint32_t> slots = std::move(storage.slots);
        Allocate(control.size() * 2);
        for (std::size_t at = 0; at < control.size(); ++at) {
            if (control[at] != 0) {
                const std::uint32_t payload = slots[at];
                Place(HashKey(storage.KeyOf(payload / 4, payload % 4)), payload);
            }
        }
    }

    void Place(std::uint64_t hash, std::uint32_t payload) {
        Storage& storage = *_storage;
        for (std::uint64_t at = hash & storage.mask;; at = (at + 1) & storage.mask) {
            if (storage.control[at] == 0) {
                storage.control[at] = Storage::ControlOf(hash);
                storage.slots[at] = payload;
                return;
            }
        }
    }

    void Queue(std::string_view key, std::uint32_t payload) {
        const std::uint64_t hash = HashKey(key);
        __builtin_prefetch(&_storage->control[hash & _storage->mask], 1);
        __builtin_prefetch(&_storage->slots[hash & _storage->mask], 1);
        _ring[_queued % kRingSize] = QueuedKey{key, hash, payload};
        ++_queued;
    }

    /// Inserts the oldest queued key; false (with `_error` set) when it is present already.
    bool InsertNext() {
        Storage& storage = *_storage;
        if (storage.keyCount >= _limit) {
            Grow();
        }
        const QueuedKey& next = _ring[_inserted % kRingSize];
        ++_inserted;
        const std::uint8_t tag = Storage::ControlOf(next.hash);
        for (std::uint64_t at = next.hash & storage.mask;; at = (at + 1) & storage.mask) {
            const std::uint8_t byte = storage.control[at];
            if (byte == 0) {
                storage.control[at] = tag;
                storage.slots[at] = next.payload;
                ++storage.keyCount;
                return true;
            }
            if (byte == tag) {
                const std::uint32_t payload = storage.slots[at];
                if (storage.KeyOf(payload / 4, payload % 4) == next.key) {
                    _error = std::string(_sourceName) + ": record [" + std::to_string(next.payload / 4) + "]: the key \"" +
                             std::string(next.key) + "\" is taken already by record [" + std::to_string(payload / 4) +
                             "]; names, full paths and short paths must be unique, the table is not loaded";
                    return false;
                }
            }
        }
    }

    /// `Dir` without any "Assets/zPak/" + "/" + `Name`, written into the arena.
    std::string_view BuildShortPath(const AssetInfo& record) {
        const std::size_t most = record.Dir.size() + 1 + record.Name.size();
        char* const start = _storage->text.Reserve(most);
        char* at = start;
        std::size_t from = 0;
        for (std::size_t found = record.Dir.find(ShortPathRoot); found != std::string_view::npos;
             found = record.Dir.find(ShortPathRoot, from)) {
            Put(at, record.Dir.substr(from, found - from));
            at += found - from;
            from = found + ShortPathRoot.size();
        }
        Put(at, record.Dir.substr(from));
        at += record.Dir.size() - from;
        *at++ = '/';
        Put(at, record.Name);
        at += record.Name.size();
        const auto length = static_cast<std::size_t>(at - start);
        _storage->text.Commit(length);
        return {start, length};
    }

    std::shared_ptr<Storage> _storage;
    std::string_view _sourceName;
    std::string _error;
    std::size_t _limit = 0;
    QueuedKey _ring[kRingSize];
    std::size_t _queued = 0;
    std::size_t _inserted = 0;
};

AssetInfoMap::Iterator::Iterator(const AssetInfoMap* map, std::size_t index) : _map(map), _index(index) { SkipFiltered(); }

AssetInfoMap::Entry AssetInfoMap::Iterator::operator*() const {
    const Storage& storage = *_map->_storage;
    const auto record = static_cast<std::uint32_t>(_index / Storage::kKindsPerRecord);
    const auto kind = static_cast<std::uint32_t>(_index % Storage::kKindsPerRecord);
    return Entry{storage.KeyOf(record, kind), storage.records[record].Info()};
}

AssetInfoMap::Iterator& AssetInfoMap::Iterator::operator++() {
    ++_index;
    SkipFiltered();
    return *this;
}

void AssetInfoMap::Iterator::SkipFiltered() {
    if (_map == nullptr || !_map->_storage) {
        return;
    }
    const Storage& storage = *_map->_storage;
    const std::size_t end = storage.records.size() * Storage::kKindsPerRecord;
    while (_index < end) {
        const auto record = static_cast<std::uint32_t>(_index / Storage::kKindsPerRecord);
        const bool hidden = _map->_uiAtlasOnly && !storage.records[record].uiAtlas;
        const bool missing = _index % Storage::kKindsPerRecord == Storage::kShortPathKey && !storage.HasShortPath(record);
        if (!hidden && !missing) {
            return;
        }
        ++_index;
    }
}

std::optional<AssetInfo> AssetInfoMap::Find(std::string_view key) const {
    if (!_storage) {
        return std::nullopt;
    }
    const std::int64_t payload = _storage->PayloadOf(key);
    if (payload < 0) {
        return std::nullopt;
    }
    const Storage::Record& record = _storage->records[static_cast<std::size_t>(payload / 4)];
    if (_uiAtlasOnly && !record.uiAtlas) {
        return std::nullopt;
    }
    return record.Info();
}

std::size_t AssetInfoMap::Size() const {
    if (!_storage) {
        return 0;
    }
    return _uiAtlasOnly ? _storage->uiAtlasKeys : _storage->keyCount;
}

AssetInfoMap::Iterator AssetInfoMap::begin() const { return Iterator(this, 0); }

AssetInfoMap::Iterator AssetInfoMap::end() const {
    return Iterator(this, _storage ? _storage->records.size() * Storage::kKindsPerRecord : 0);
}

AssetInfoMap AssetInfoMap::UIAtlasEntries() const {
    AssetInfoMap subset;
    subset._storage = _storage;
    subset._uiAtlasOnly = true;
    return subset;
}

engine::Result<AssetInfoMap> AssetInfoMap::FromRecords(std::span<const AssetInfo> infos, std::string_view sourceName) {
    Builder builder(infos.size(), sourceName);
    for (const AssetInfo& info : infos) {
        if (!builder.Add(info.Name, info.Ex, info.Dir, info.UIAtlas)) {
            break;
        }
    }
    return builder.Finish();
}

engine::Result<AssetInfoMap> AssetInfoMap::FromJson(std::string_view text, std::string_view sourceName) {
    namespace ondemand = simdjson::ondemand;
    auto fail = [sourceName](std::string what) {
        return engine::Result<AssetInfoMap>::Fail(std::string(sourceName) + ": " + std::move(what) +
                                                  "; the table is not loaded");
    };
    auto cause = [](simdjson::error_code error) { return std::string(" (") + simdjson::error_message(error) + ")"; };

    const simdjson::padded_string json(text);
    ondemand::parser parser;
    ondemand::document document;
    if (const auto error = parser.iterate(json).get(document)) {
        return fail("not JSON" + cause(error));
    }
    ondemand::array array;
    if (const auto error = document.get_array().get(array)) {
        return fail("the name table must be one JSON array of asset records" + cause(error));
    }

    // Records of real tables take some 90 bytes of text; the table grows should they be shorter.
    Builder builder(text.size() / 90, sourceName);
    std::size_t index = 0;
    for (auto element : array) {
        const auto record = [index] { return "record [" + std::to_string(index) + "]"; };
        ondemand::object object;
        if (const auto error = element.get_object().get(object)) {
            return fail(record() + " is not a JSON object" + cause(error));
        }
        std::string_view name;
        std::string_view ex;
        std::string_view dir;
        bool uiAtlas = false;
        // Looked up by name in any order (the usual order costs no search); other members are skipped.
        std::string_view member = "Name";
        simdjson::error_code error = object["Name"].get_string().get(name);
        if (!error) {
            member = "Ex";
            error = object["Ex"].get_string().get(ex);
        }
        if (!error) {
            member = "Dir";
            error = object["Dir"].get_string().get(dir);
        }
        if (!error) {
            member = "UIAtlas";
            error = object["UIAtlas"].get_bool().get(uiAtlas);
        }
        if (error == simdjson::NO_SUCH_FIELD) {
            return fail(record() + " has no member \"" + std::string(member) + "\"");
        }
        if (error) {
            return fail(record() + ": member \"" + std::string(member) + "\" must be " +
                        (member == "UIAtlas" ? "a boolean" : "a string") + cause(error));
        }
        if (!builder.Add(name, ex, dir, uiAtlas)) {
            return builder.Finish();
        }
        ++index;
    }
    // Past the array's end the document has no location left; anything else is text after it.
    const char* rest = nullptr;
    if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
        return fail("unexpected text after the array");
    }
    return builder.Finish();
}
