#include "resources/AssetInfoMap.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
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
    struct Key {
        const char* data;
        std::uint32_t size;
        std::uint32_t record;
        std::string_view View() const { return {data, size}; }
    };

    TextArena text;
    std::vector<AssetInfo> records;
    std::vector<Key> keys;
    /// Open addressing, linear probing: the upper half of a slot is the upper half of the key's hash,
    /// the lower half the key's index + 1 (0 marks an empty slot).
    std::vector<std::uint64_t> slots;
    std::uint64_t mask = 0;
    std::size_t uiAtlasKeys = 0;

    /// The index of `key` in `keys`, or -1.
    std::int64_t IndexOf(std::string_view key) const {
        if (slots.empty()) {
            return -1;
        }
        const std::uint64_t hash = HashKey(key);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::uint64_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint64_t slot = slots[at];
            if (slot == 0) {
                return -1;
            }
            if (static_cast<std::uint32_t>(slot >> 32) == tag) {
                const std::uint32_t index = static_cast<std::uint32_t>(slot) - 1;
                if (keys[index].View() == key) {
                    return index;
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

    /// Writes the record as one text "Dir/NameEx", so its full path is a view of it as well.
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
        // Three keys per record at most; a load factor of at most 2/3 keeps probe runs short.
        const std::size_t maxKeys = records * 3;
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, maxKeys + maxKeys / 2));
        storage.slots.assign(capacity, 0);
        storage.mask = capacity - 1;
        storage.keys.reserve(maxKeys);

        for (std::size_t index = 0; index < records; ++index) {
            const AssetInfo& record = storage.records[index];
            const std::size_t before = storage.keys.size();
            const std::string_view fullPath(record.Dir.data(),
                                            record.Dir.size() + 1 + record.Name.size() + record.Ex.size());
            std::string error = Insert(record.Name, index, sourceName);
            if (error.empty()) {
                error = Insert(fullPath, index, sourceName);
            }
            if (error.empty() && record.Dir.starts_with(ShortPathRoot)) {
                error = Insert(ShortPath(record), index, sourceName);
            }
            if (!error.empty()) {
                return engine::Result<AssetInfoMap>::Fail(std::move(error));
            }
            if (record.UIAtlas) {
                storage.uiAtlasKeys += storage.keys.size() - before;
            }
        }
        AssetInfoMap map;
        map._storage = std::move(_storage);
        return engine::Result<AssetInfoMap>::Ok(std::move(map));
    }

private:
    /// `Dir` without any "Assets/zPak/" + "/" + `Name`, written into the arena.
    std::string_view ShortPath(const AssetInfo& record) {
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
    std::string Insert(std::string_view key, std::size_t record, std::string_view sourceName) {
        Storage& storage = *_storage;
        const std::uint64_t hash = HashKey(key);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::uint64_t at = hash & storage.mask;; at = (at + 1) & storage.mask) {
            const std::uint64_t slot = storage.slots[at];
            if (slot == 0) {
                storage.slots[at] = (static_cast<std::uint64_t>(tag) << 32) | (storage.keys.size() + 1);
                storage.keys.push_back(Storage::Key{key.data(), static_cast<std::uint32_t>(key.size()),
                                                    static_cast<std::uint32_t>(record)});
                return {};
            }
            if (static_cast<std::uint32_t>(slot >> 32) == tag) {
                const Storage::Key& taken = storage.keys[static_cast<std::uint32_t>(slot) - 1];
                if (taken.View() == key) {
                    return std::string(sourceName) + ": record [" + std::to_string(record) + "]: the key \"" +
                           std::string(key) + "\" is taken already by record [" + std::to_string(taken.record) +
                           "]; names, full paths and short paths must be unique, the table is not loaded";
                }
            }
        }
    }

    std::shared_ptr<Storage> _storage;
};

AssetInfoMap::Iterator::Iterator(const AssetInfoMap* map, std::size_t index) : _map(map), _index(index) { SkipFiltered(); }

AssetInfoMap::Entry AssetInfoMap::Iterator::operator*() const {
    const Storage::Key& key = _map->_storage->keys[_index];
    return Entry{key.View(), &_map->_storage->records[key.record]};
}

AssetInfoMap::Iterator& AssetInfoMap::Iterator::operator++() {
    ++_index;
    SkipFiltered();
    return *this;
}

void AssetInfoMap::Iterator::SkipFiltered() {
    if (_map == nullptr || !_map->_storage || !_map->_uiAtlasOnly) {
        return;
    }
    const Storage& storage = *_map->_storage;
    while (_index < storage.keys.size() && !storage.records[storage.keys[_index].record].UIAtlas) {
        ++_index;
    }
}

const AssetInfo* AssetInfoMap::Find(std::string_view key) const {
    if (!_storage) {
        return nullptr;
    }
    const std::int64_t index = _storage->IndexOf(key);
    if (index < 0) {
        return nullptr;
    }
    const AssetInfo& record = _storage->records[_storage->keys[static_cast<std::size_t>(index)].record];
    return !_uiAtlasOnly || record.UIAtlas ? &record : nullptr;
}

std::size_t AssetInfoMap::Size() const {
    if (!_storage) {
        return 0;
    }
    return _uiAtlasOnly ? _storage->uiAtlasKeys : _storage->keys.size();
}

AssetInfoMap::Iterator AssetInfoMap::begin() const { return Iterator(this, 0); }

AssetInfoMap::Iterator AssetInfoMap::end() const { return Iterator(this, _storage ? _storage->keys.size() : 0); }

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
        constexpr unsigned kName = 1;
        constexpr unsigned kEx = 2;
        constexpr unsigned kDir = 4;
        constexpr unsigned kUIAtlas = 8;
        unsigned seen = 0;
        std::string_view name;
        std::string_view ex;
        std::string_view dir;
        bool uiAtlas = false;
        for (auto member : object) {
            ondemand::field field;
            std::string_view key;
            if (const auto error = std::move(member).get(field)) {
                return fail(record() + " is not a valid JSON object" + cause(error));
            }
            if (const auto error = field.unescaped_key().get(key)) {
                return fail(record() + " has an invalid member name" + cause(error));
            }
            simdjson::error_code error = simdjson::SUCCESS;
            if (key == "Name") {
                error = field.value().get_string().get(name);
                seen |= kName;
            } else if (key == "Ex") {
                error = field.value().get_string().get(ex);
                seen |= kEx;
            } else if (key == "Dir") {
                error = field.value().get_string().get(dir);
                seen |= kDir;
            } else if (key == "UIAtlas") {
                error = field.value().get_bool().get(uiAtlas);
                seen |= kUIAtlas;
            } else {
                continue;
            }
            if (error) {
                return fail(record() + ": member \"" + std::string(key) + "\" must be " +
                            (key == "UIAtlas" ? "a boolean" : "a string") + cause(error));
            }
        }
        for (const auto& [bit, member] : {std::pair{kName, "Name"}, std::pair{kEx, "Ex"}, std::pair{kDir, "Dir"},
                                          std::pair{kUIAtlas, "UIAtlas"}}) {
            if ((seen & bit) == 0) {
                return fail(record() + " has no member \"" + std::string(member) + "\"");
            }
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
