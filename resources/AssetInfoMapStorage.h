#pragma once

// The insides of `AssetInfoMap`, shared by its files (the map itself and its JSON reading); nothing
// else includes this.

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "resources/AssetInfoIndex.h"
#include "resources/AssetInfoKeyHash.h"
#include "resources/AssetInfoMap.h"

// The table is built once per process from some 10^5 records, and every load looks a key up. What
// the build costs is memory traffic, so:
// - record texts are not copied: they are views into the table's own copy of the document (only the
//   rare texts with escapes are unescaped into a side buffer), and records refer to them by offset;
// - a full path or short path is never stored: a key is its record and its kind, and is compared
//   piece by piece (folder, "/", name, extension);
// - keys are filed by the hash of their last path segment (`AssetInfoKeyHash`), which ends in the
//   record's name: the name and the short path, which end in the same segment, share one entry of the
//   index, the full path has another, and both are hashed from one reading of the name.

/// The records of a table and the index of their keys; immutable once built, shared by the copies
/// of a map.
struct AssetInfoMap::Storage {
    enum KeyKind : std::uint32_t { kNameKey = 0, kFullPathKey = 1, kShortPathKey = 2, kKindsPerRecord = 3 };
    /// What an entry of the index stands for: record * 2 + one of these.
    enum EntryKind : std::uint32_t { kNamesEntry = 0, kFullPathEntry = 1, kEntriesPerRecord = 2 };
    enum Flag : std::uint8_t { kUIAtlas = 1, kHasShortPath = 2, kStrippedDir = 4 };
    static constexpr std::size_t kMaxText = 0xFFFF;
    static constexpr std::size_t kMaxEx = 0xFF;

    /// Texts by offset: below `input.size()` in the document, above it in `extra`.
    struct Record {
        std::uint32_t dir;
        std::uint32_t name;
        std::uint32_t ex;
        std::uint16_t dirSize;
        std::uint16_t nameSize;
        std::uint8_t exSize;
        std::uint8_t flags;
    };

    simdjson::padded_string input;
    std::string extra;
    std::vector<Record> records;
    /// The short-path folder of the rare records whose folder holds "Assets/zPak/" more than once.
    std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint16_t>> strippedDirs;
    AssetInfoIndex entries;
    std::size_t keyCount = 0;
    std::size_t uiAtlasKeys = 0;

    std::string_view Text(std::uint32_t offset, std::size_t size) const {
        return offset < input.size() ? std::string_view(input.data() + offset, size)
                                     : std::string_view(extra.data() + (offset - input.size()), size);
    }
    std::string_view Dir(const Record& record) const { return Text(record.dir, record.dirSize); }
    std::string_view Name(const Record& record) const { return Text(record.name, record.nameSize); }
    std::string_view Ex(const Record& record) const { return Text(record.ex, record.exSize); }
    std::string_view ShortDir(std::uint32_t index) const;
    AssetInfo Info(const Record& record) const {
        return AssetInfo{Name(record), Ex(record), Dir(record), (record.flags & kUIAtlas) != 0};
    }

    bool IsFullPath(std::uint32_t index, std::string_view key) const;
    /// False for a record without a short path.
    bool IsShortPath(std::uint32_t index, std::string_view key) const;
    /// Whether `key` is a key that entry `entry` stands for.
    bool Holds(std::uint32_t entry, std::string_view key) const;
    void AppendKey(std::uint32_t index, std::uint32_t kind, std::string& out) const;
    std::string KeyText(std::uint32_t index, std::uint32_t kind) const;
    /// The record that has `key`, or none. (A pointer rather than an optional index: an optional comes
    /// back through memory in pieces that the processor cannot forward, and costs a lookup some 15 ns.)
    const Record* RecordOf(std::string_view key) const;
};

/// Collects the records with the hashes of their entries, then builds the index (`Finish`). Any
/// fault is kept (the first one) and makes `Finish` fail.
class AssetInfoMap::Builder {
public:
    /// Ready for about `expectedRecords` records (more are fine); errors name `sourceName`.
    Builder(std::size_t expectedRecords, std::string_view sourceName);

    Storage& Target() { return *_storage; }

    /// A text of the document (a view of `Target().input`).
    std::uint32_t InputOffset(std::string_view text) const {
        return static_cast<std::uint32_t>(text.data() - _storage->input.data());
    }
    /// Appends `text` to the side buffer.
    std::uint32_t ExtraOffset(std::string_view text);

    /// Adds a record whose texts are at the given offsets; false (with the error kept for `Finish`)
    /// when it cannot be held.
    bool Add(std::uint32_t name, std::uint32_t ex, std::uint32_t dir, std::string_view nameText, std::string_view exText,
             std::string_view dirText, bool uiAtlas);
    /// Adds a record whose texts are copied into the side buffer.
    bool AddCopied(const AssetInfo& info);
    /// Keeps `what` as the error, unless one is kept already; false.
    bool Refuse(std::string what);
    /// The table, or the error.
    engine::Result<AssetInfoMap> Finish();

private:
    // Also bounds the entries to what an index holds.
    static constexpr std::size_t kMaxRecords = std::size_t{1} << 22;
    static_assert(kMaxRecords * Storage::kEntriesPerRecord <= AssetInfoIndex::kPayloadLimit);
    static_assert(kMaxRecords * Storage::kEntriesPerRecord * 3 / 2 <= AssetInfoIndex::kMaxCapacity);
    static constexpr std::size_t kMaxOffset = 0xFFFF0000U;

    /// A key that is present already: record * 4 + kind, and the record that has it.
    struct Duplicate {
        std::uint32_t key;
        std::uint32_t taken;
    };

    std::pair<std::uint64_t, std::uint64_t> EntryHashes(std::string_view name, std::string_view ex, bool inDocument);
    void BuildIndex();
    /// The first key (in table order) of entry `entry` that entry `inserted` stands for too, if any.
    /// Rarely called (their hashes agree in 15 bits), and kept out of the insertion loop, whose
    /// registers it would crowd.
    [[gnu::noinline]] std::optional<Duplicate> SharedKey(std::uint32_t inserted, std::uint32_t entry);

    std::shared_ptr<Storage> _storage;
    std::string_view _sourceName;
    std::string _error;
    AssetInfoIndex::Builder _entries;
    std::string _keyText;
    /// Texts of the side buffer, copied where the hash may read past them.
    std::array<char, 2 * AssetInfoKeyHash::kPaddedRead> _padded{};
};
