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

std::uint64_t HashKey(std::string_view key) {
    constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ULL;
    const char* at = key.data();
    std::size_t left = key.size();
    std::uint64_t hash = 0x243F6A8885A308D3ULL ^ (left * kStep);
    while (left > 8) {
        hash = (hash ^ Load64(at)) * kStep;
        hash ^= hash >> 29;
        at += 8;
        left -= 8;
    }
    std::uint64_t tail = 0;
    if (key.size() >= 8) {
        // The last eight bytes, overlapping what was mixed already: one load instead of a byte loop.
        tail = Load64(key.data() + key.size() - 8);
    } else if (left > 0) {
        std::memcpy(&tail, at, left);
    }
    hash = (hash ^ tail) * kStep;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33;
    return hash;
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
    TextArena text;
    std::vector<AssetInfo> records;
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

    bool HasShortPath(std::uint32_t record) const { return records[record].Dir.starts_with(ShortPathRoot); }

    std::string_view FullPathOf(const AssetInfo& record) const {
        return {record.Dir.data(), record.Dir.size() + 1 + record.Name.size() + record.Ex.size()};
    }

    std::string_view KeyOf(std::uint32_t record, std::uint32_t kind) const {
        const AssetInfo& info = records[record];
        switch (kind) {
        case kNameKey:
            return info.Name;
        case kFullPathKey:
            return FullPathOf(info);
        default:
            if (const auto built = builtShortPaths.find(record); built != builtShortPaths.end()) {
                return built->second;
            }
            return {info.Dir.data() + ShortPathRoot.size(), info.Dir.size() - ShortPathRoot.size() + 1 + info.Name.size()};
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

class AssetInfoMap::Builder {
public:
    explicit Builder(std::size_t expectedRecords) : _storage(std::make_shared<Storage>()) {
        _storage->records.reserve(expectedRecords);
    }

    /// Writes the record as one text "Dir/NameEx".
    void Add(std::string_view name, std::string_view ex, std::string_view dir, bool uiAtlas) {
        const std::size_t length = dir.size() + 1 + name.size() + ex.size();
        char* at = _storage->text.Reserve(length);
        Put(at, dir);
        at[dir.size()] = '/';
        Put(at + dir.size() + 1, name);
        Put(at + dir.size() + 1 + name.size(), ex);
        _storage->text.Commit(length);
        _storage->records.push_back(AssetInfo{std::string_view(at + dir.size() + 1, name.size()),
                                              std::string_view(at + dir.size() + 1 + name.size(), ex.size()),
                                              std::string_view(at, dir.size()), uiAtlas});
    }

    engine::Result<AssetInfoMap> Finish(std::string_view sourceName) {
        Storage& storage = *_storage;
        const std::size_t records = storage.records.size();
        if (records >= (std::size_t{1} << 30)) {
            return engine::Result<AssetInfoMap>::Fail(std::string(sourceName) + ": " + std::to_string(records) +
                                                      " records are more than a name table can hold");
        }
        // Three keys per record at most; a load factor below 2/3 keeps probe runs short.
        const std::size_t maxKeys = records * 3;
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, maxKeys + maxKeys / 2));
        storage.control.assign(capacity, 0);
        storage.slots.resize(capacity);
        storage.mask = capacity - 1;

        for (std::uint32_t record = 0; record < records; ++record) {
            const AssetInfo& info = storage.records[record];
            const std::size_t before = storage.keyCount;
            std::string error = Insert(info.Name, record, Storage::kNameKey, sourceName);
            if (error.empty()) {
                error = Insert(storage.FullPathOf(info), record, Storage::kFullPathKey, sourceName);
            }
            if (error.empty() && info.Dir.starts_with(ShortPathRoot)) {
                if (info.Dir.find(ShortPathRoot, ShortPathRoot.size()) != std::string_view::npos) {
                    storage.builtShortPaths.emplace(record, BuildShortPath(info));
                }
                error = Insert(storage.KeyOf(record, Storage::kShortPathKey), record, Storage::kShortPathKey, sourceName);
            }
            if (!error.empty()) {
                return engine::Result<AssetInfoMap>::Fail(std::move(error));
            }
            if (info.UIAtlas) {
                storage.uiAtlasKeys += storage.keyCount - before;
            }
        }
        AssetInfoMap map;
        map._storage = std::move(_storage);
        return engine::Result<AssetInfoMap>::Ok(std::move(map));
    }

private:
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

    /// Empty on success, else the message for a key that is present already.
    std::string Insert(std::string_view key, std::uint32_t record, std::uint32_t kind, std::string_view sourceName) {
        Storage& storage = *_storage;
        const std::uint64_t hash = HashKey(key);
        const std::uint8_t tag = Storage::ControlOf(hash);
        for (std::uint64_t at = hash & storage.mask;; at = (at + 1) & storage.mask) {
            const std::uint8_t byte = storage.control[at];
            if (byte == 0) {
                storage.control[at] = tag;
                storage.slots[at] = record * 4 + kind;
                ++storage.keyCount;
                return {};
            }
            if (byte == tag) {
                const std::uint32_t payload = storage.slots[at];
                if (storage.KeyOf(payload / 4, payload % 4) == key) {
                    return std::string(sourceName) + ": record [" + std::to_string(record) + "]: the key \"" +
                           std::string(key) + "\" is taken already by record [" + std::to_string(payload / 4) +
                           "]; names, full paths and short paths must be unique, the table is not loaded";
                }
            }
        }
    }

    std::shared_ptr<Storage> _storage;
};

AssetInfoMap::Iterator::Iterator(const AssetInfoMap* map, std::size_t index) : _map(map), _index(index) { SkipFiltered(); }

AssetInfoMap::Entry AssetInfoMap::Iterator::operator*() const {
    const Storage& storage = *_map->_storage;
    const auto record = static_cast<std::uint32_t>(_index / Storage::kKindsPerRecord);
    const auto kind = static_cast<std::uint32_t>(_index % Storage::kKindsPerRecord);
    return Entry{storage.KeyOf(record, kind), &storage.records[record]};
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
        const bool hidden = _map->_uiAtlasOnly && !storage.records[record].UIAtlas;
        const bool missing = _index % Storage::kKindsPerRecord == Storage::kShortPathKey && !storage.HasShortPath(record);
        if (!hidden && !missing) {
            return;
        }
        ++_index;
    }
}

const AssetInfo* AssetInfoMap::Find(std::string_view key) const {
    if (!_storage) {
        return nullptr;
    }
    const std::int64_t payload = _storage->PayloadOf(key);
    if (payload < 0) {
        return nullptr;
    }
    const AssetInfo& record = _storage->records[static_cast<std::size_t>(payload / 4)];
    return !_uiAtlasOnly || record.UIAtlas ? &record : nullptr;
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
    Builder builder(infos.size());
    for (const AssetInfo& info : infos) {
        builder.Add(info.Name, info.Ex, info.Dir, info.UIAtlas);
    }
    return builder.Finish(sourceName);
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

    // Records of real tables take some 80 bytes of text or more; the vector grows should they not.
    Builder builder(text.size() / 80);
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
        builder.Add(name, ex, dir, uiAtlas);
        ++index;
    }
    // Past the array's end the document has no location left; anything else is text after it.
    const char* rest = nullptr;
    if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
        return fail("unexpected text after the array");
    }
    return builder.Finish(sourceName);
}
