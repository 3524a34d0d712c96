/*
 * Looks up and walks the keys of a shared, read-only storage, of which a map is a view: a pointer
 * plus a flag that limits it to UI-atlas records. Find, Size and the iterator each apply that flag
 * themselves, so they must agree on what it hides. A map without storage acts as an empty table.
 */
#include "resources/AssetInfoMap.h"

#include <cstdint>
#include <optional>

#include "resources/AssetInfoMapStorage.h"

// Skipping at once lets begin() land on the first visible key, even when the first record is
// hidden.
AssetInfoMap::Iterator::Iterator(const AssetInfoMap* map, std::size_t index) : _map(map), _index(index) { SkipFiltered(); }

AssetInfoMap::Entry AssetInfoMap::Iterator::operator*() const {
    const Storage& storage = *_map->_storage;
    // One number encodes both record and key kind: with three kinds per record, index 7 is record
    // 2, kind 1.
    const auto record = static_cast<std::uint32_t>(_index / Storage::kKindsPerRecord);
    const auto kind = static_cast<std::uint32_t>(_index % Storage::kKindsPerRecord);
    return Entry{storage.KeyText(record, kind), storage.Info(storage.records[record])};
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
    // When no visible key is left, the index stops exactly at the value end() holds, which is what
    // ends a loop.
    while (_index < end) {
        const std::uint8_t flags = storage.records[_index / Storage::kKindsPerRecord].flags;
        const bool hidden = _map->_uiAtlasOnly && (flags & Storage::kUIAtlas) == 0;
        // Each record takes up an index for a short path, even one that has none; those indices
        // are passed over here.
        const bool missing =
            _index % Storage::kKindsPerRecord == Storage::kShortPathKey && (flags & Storage::kHasShortPath) == 0;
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
    const Storage::Record* record = _storage->RecordOf(key);
    if (record == nullptr || (_uiAtlasOnly && (record->flags & Storage::kUIAtlas) == 0)) {
        return std::nullopt;
    }
    return _storage->Info(*record);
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
    // Sharing the storage copies no records, and keeps them alive even if the full table is
    // destroyed first.
    subset._storage = _storage;
    subset._uiAtlasOnly = true;
    return subset;
}

engine::Result<AssetInfoMap> AssetInfoMap::FromRecords(std::span<const AssetInfo> infos, std::string_view sourceName) {
    Builder builder(infos.size(), sourceName);
    std::size_t textSize = 0;
    for (const AssetInfo& info : infos) {
        textSize += info.Name.size() + info.Ex.size() + info.Dir.size();
    }
    // Summing the text sizes beforehand lets the buffer be reserved once, before the first record
    // is added.
    builder.Target().extra.reserve(textSize);
    for (const AssetInfo& info : infos) {
        if (!builder.AddCopied(info)) {
            break;
        }
    }
    return builder.Finish();
}

