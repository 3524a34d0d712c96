#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/Result.h"
#include "resources/AssetInfo.h"

/// The asset name table as the resource manager holds it (`ResMgr::AssetNameToBundle`): keys to
/// records, where every record is found by its name, its full path and, for folders below
/// "Assets/zPak/", its short path. Keys are compared byte for byte (case-sensitive); every key is
/// unique, and each lookup is one hash probe sequence, without allocation.
///
/// Immutable once built. Copies are cheap and share one storage, which keeps the document's text
/// (records are views into it), 20 bytes per record and some 26 more for its index entries; the views
/// in records handed out stay valid while any copy lives. Full and short paths are not stored as texts: they are compared
/// piece by piece. Names and folders are limited to 65535 bytes, extensions to 255. The UI-atlas subset
/// (`UIAtlasEntries`) shares it too. Main thread only, like everything that holds it.
class AssetInfoMap {
public:
    /// One key with its record. Full and short paths are not stored as such, so the key is built.
    struct Entry {
        std::string Key;
        AssetInfo Info;
    };

    /// Walks the keys in the order they were added (records in table order; per record its name,
    /// full path, short path).
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        Iterator() = default;
        Entry operator*() const;
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& left, const Iterator& right) { return left._index == right._index; }

    private:
        friend class AssetInfoMap;
        Iterator(const AssetInfoMap* map, std::size_t index);
        void SkipFiltered();

        const AssetInfoMap* _map = nullptr;
        std::size_t _index = 0;
    };

    /// The folder prefix whose assets also get a short-path key.
    static constexpr std::string_view ShortPathRoot = "Assets/zPak/";

    /// An empty table.
    AssetInfoMap() = default;

    /// The record of `key`, or nothing.
    std::optional<AssetInfo> Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key).has_value(); }
    /// Number of keys (not records).
    std::size_t Size() const;
    bool Empty() const { return Size() == 0; }
    Iterator begin() const;
    Iterator end() const;

    /// The keys whose record has `UIAtlas` set, with the same records; shares this table's storage.
    AssetInfoMap UIAtlasEntries() const;

    /// Builds the keys of `infos` in order (their texts are copied). Fails on the first key that is
    /// already present, naming both records.
    static engine::Result<AssetInfoMap> FromRecords(std::span<const AssetInfo> infos,
                                                    std::string_view sourceName = "asset records");
    /// Reads a name table: one JSON array of objects, each with the strings "Name", "Ex", "Dir" and
    /// the boolean "UIAtlas" (other members are ignored), then builds the keys as `FromRecords` does.
    /// Errors name `sourceName`, the record's index and the member at fault. A large table is read in
    /// pieces of whole records, which keeps the reader's buffers small; its faults read as they would
    /// in one piece.
    static engine::Result<AssetInfoMap> FromJson(std::string_view text, std::string_view sourceName);

private:
    struct Storage;
    class Builder;

    /// `FromJson` for a text cut at `cuts`, read piece by piece; nothing when a piece does not read as
    /// a whole text would, or on any other fault, which a reading of the whole text then reports.
    static std::optional<AssetInfoMap> FromJsonPieces(std::string_view text, std::span<const std::size_t> cuts,
                                                      std::string_view sourceName);
    /// `FromJson` reading the text as one document.
    static engine::Result<AssetInfoMap> FromJsonWhole(std::string_view text, std::string_view sourceName);

    std::shared_ptr<const Storage> _storage;
    bool _uiAtlasOnly = false;
};
