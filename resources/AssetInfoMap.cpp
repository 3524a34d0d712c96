#include "resources/AssetInfoMap.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The table is built once per process from some 10^5 records, and every load looks a key up. What
// the build costs is memory traffic, so:
// - record texts are not copied: they are views into the table's own copy of the document (only the
//   rare texts with escapes are unescaped into a side buffer), and records refer to them by offset;
// - a full path or short path is never stored: each key is its record and its kind, and is compared
//   piece by piece (folder, "/", name, extension);
// - a key's hash covers its length and only its last path segment (the part after its last "/"): the
//   segment holds the record's name, which is unique, and a record's three keys then share most of
//   their hashing (the name's bytes once, name and extension once);
// - keys are hashed while their record is at hand, and inserted bucket by bucket in the order of their
//   home slots, so the insertions walk the table from one end to the other instead of jumping across.

namespace {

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

/// A multiply-fold hash that takes 16 bytes per step (keys are paths of some 20 to 60 bytes).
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
            const auto byte = [at](std::size_t index) {
                return static_cast<std::uint64_t>(static_cast<unsigned char>(at[index]));
            };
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

/// The part of `key` after its last "/" (all of it without one).
std::string_view TailOf(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

/// Whether `text` holds the byte `wanted`, eight bytes at a time (texts are a few dozen bytes; a
/// library call per text would cost more than the search).
bool HasByte(std::string_view text, char wanted) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(wanted);
    const auto anyMatch = [pattern](std::uint64_t word) {
        word ^= pattern;
        return ((word - kOnes) & ~word & kHighs) != 0;
    };
    const char* at = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
        for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
            if (anyMatch(Load64(at + offset))) {
                return true;
            }
        }
        return anyMatch(Load64(at + size - 8));
    }
    if (size >= 4) {
        return anyMatch((Load32(at) << 32U) | Load32(at + size - 4));
    }
    for (std::size_t offset = 0; offset < size; ++offset) {
        if (at[offset] == wanted) {
            return true;
        }
    }
    return false;
}

/// The hash of a key of `size` bytes whose last segment hashes to `tailHash`.
std::uint64_t KeyHash(std::uint64_t tailHash, std::size_t size) {
    return Fold(tailHash ^ 0x589965CC75374CC3ULL, size ^ 0x1D8E4E27C47D124FULL);
}

std::uint64_t KeyHash(std::string_view key) { return KeyHash(HashKey(TailOf(key)), key.size()); }

/// Copies short texts without a call per copy (names, extensions and folders are a few dozen bytes).
void CopySmall(char* to, std::string_view text) {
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

/// Whether `text` starts with `piece`, and if so the rest.
bool Consume(std::string_view& text, std::string_view piece) {
    if (!text.starts_with(piece)) {
        return false;
    }
    text.remove_prefix(piece.size());
    return true;
}

/// "Dir" with every "Assets/zPak/" removed, appended to `out`.
void AppendStripped(std::string& out, std::string_view dir, std::string_view root) {
    std::size_t from = 0;
    for (std::size_t found = dir.find(root); found != std::string_view::npos; found = dir.find(root, from)) {
        out.append(dir.substr(from, found - from));
        from = found + root.size();
    }
    out.append(dir.substr(from));
}

} // namespace

struct AssetInfoMap::Storage {
    enum KeyKind : std::uint32_t { kNameKey = 0, kFullPathKey = 1, kShortPathKey = 2, kKindsPerRecord = 3 };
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

    /// Open addressing, linear probing, in two arrays: a control byte per slot (0 empty, else 0x80 |
    /// seven bits of the hash) that probes walk without leaving the cache, and the key of each full
    /// slot as record * 4 + kind, read only when the control byte matches. The upper half of a key's
    /// hash (its fragment) gives both: the home slot from its top bits, the control bits from its
    /// lowest, so the table holds at most 2^25 slots.
    std::vector<std::uint8_t> control;
    std::unique_ptr<std::uint32_t[]> slots;
    std::uint64_t mask = 0;
    unsigned shift = 32;
    std::size_t keyCount = 0;
    std::size_t uiAtlasKeys = 0;

    static std::uint32_t FragmentOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
    static std::uint8_t ControlOf(std::uint32_t fragment) { return static_cast<std::uint8_t>(0x80U | (fragment & 0x7FU)); }

    std::string_view Text(std::uint32_t offset, std::size_t size) const {
        return offset < input.size() ? std::string_view(input.data() + offset, size)
                                     : std::string_view(extra.data() + (offset - input.size()), size);
    }
    std::string_view Dir(const Record& record) const { return Text(record.dir, record.dirSize); }
    std::string_view Name(const Record& record) const { return Text(record.name, record.nameSize); }
    std::string_view Ex(const Record& record) const { return Text(record.ex, record.exSize); }
    std::string_view ShortDir(std::uint32_t index) const {
        const Record& record = records[index];
        if ((record.flags & kStrippedDir) != 0) {
            const auto& [offset, size] = strippedDirs.at(index);
            return Text(offset, size);
        }
        return Dir(record).substr(ShortPathRoot.size());
    }
    AssetInfo Info(const Record& record) const {
        return AssetInfo{Name(record), Ex(record), Dir(record), (record.flags & kUIAtlas) != 0};
    }

    bool KeyEquals(std::uint32_t payload, std::string_view key) const {
        const std::uint32_t index = payload / 4;
        const Record& record = records[index];
        switch (payload % 4) {
        case kNameKey:
            return Name(record) == key;
        case kFullPathKey:
            return key.size() == std::size_t{record.dirSize} + 1 + record.nameSize + record.exSize &&
                   Consume(key, Dir(record)) && Consume(key, "/") && Consume(key, Name(record)) && key == Ex(record);
        default:
            return Consume(key, ShortDir(index)) && Consume(key, "/") && key == Name(record);
        }
    }

    std::string KeyText(std::uint32_t payload) const {
        const std::uint32_t index = payload / 4;
        const Record& record = records[index];
        switch (payload % 4) {
        case kNameKey:
            return std::string(Name(record));
        case kFullPathKey:
            return std::string(Dir(record)) + "/" + std::string(Name(record)) + std::string(Ex(record));
        default:
            return std::string(ShortDir(index)) + "/" + std::string(Name(record));
        }
    }

    /// The slot payload of `key`, or -1.
    std::int64_t PayloadOf(std::string_view key) const {
        if (control.empty()) {
            return -1;
        }
        const std::uint32_t fragment = FragmentOf(KeyHash(key));
        const std::uint8_t tag = ControlOf(fragment);
        for (std::uint64_t at = fragment >> shift;; at = (at + 1) & mask) {
            const std::uint8_t byte = control[at];
            if (byte == 0) {
                return -1;
            }
            if (byte == tag && KeyEquals(slots[at], key)) {
                return slots[at];
            }
        }
    }
};

/// Collects the records with their keys' hashes, then builds the index (`Finish`).
class AssetInfoMap::Builder {
public:
    Builder(std::size_t expectedRecords, std::string_view sourceName)
        : _storage(std::make_shared<Storage>()), _sourceName(sourceName) {
        _storage->records.reserve(expectedRecords);
        for (auto& bucket : _buckets) {
            bucket.reserve(expectedRecords * Storage::kKindsPerRecord * 5 / 4 / _buckets.size());
        }
    }

    Storage& Target() { return *_storage; }

    /// A text of the document (a view of `Target().input`).
    std::uint32_t InputOffset(std::string_view text) const {
        return static_cast<std::uint32_t>(text.data() - _storage->input.data());
    }
    /// Appends `text` to the side buffer.
    std::uint32_t ExtraOffset(std::string_view text) {
        const auto offset = static_cast<std::uint32_t>(_storage->input.size() + _storage->extra.size());
        _storage->extra.append(text);
        return offset;
    }

    /// Adds a record whose texts are at the given offsets; false (with the error kept for `Finish`)
    /// when it cannot be held.
    bool Add(std::uint32_t name, std::uint32_t ex, std::uint32_t dir, std::string_view nameText, std::string_view exText,
             std::string_view dirText, bool uiAtlas) {
        Storage& storage = *_storage;
        if (storage.records.size() >= kMaxRecords || storage.input.size() + storage.extra.size() > kMaxOffset) {
            return Refuse("the table is larger than 4 GiB or 2^22 records");
        }
        if (dirText.size() > Storage::kMaxText || nameText.size() > Storage::kMaxText || exText.size() > Storage::kMaxEx) {
            return Refuse("record [" + std::to_string(storage.records.size()) +
                          "]: names and folders of more than 65535 bytes, or extensions of more than 255, are not "
                          "supported");
        }
        const auto index = static_cast<std::uint32_t>(storage.records.size());
        std::uint8_t flags = uiAtlas ? Storage::kUIAtlas : 0;

        // Every key's last segment ends in the name's last segment: hashed once for the name and the
        // short path, once more with the extension for the full path.
        const std::string_view nameTail = HasByte(nameText, '/') ? TailOf(nameText) : nameText;
        const std::uint64_t nameTailHash = HashKey(nameTail);
        std::uint64_t fullTailHash = 0;
        if (HasByte(exText, '/')) {
            fullTailHash = HashKey(TailOf(exText));
        } else {
            const std::size_t tailSize = nameTail.size() + exText.size();
            if (_scratch.size() < tailSize + 16) {
                _scratch.resize(tailSize + 64);
            }
            CopySmall(_scratch.data(), nameTail);
            CopySmall(_scratch.data() + nameTail.size(), exText);
            fullTailHash = HashKey(std::string_view(_scratch.data(), tailSize));
        }

        const std::size_t before = _keys;
        Queue(KeyHash(nameTailHash, nameText.size()), index * 4 + Storage::kNameKey);
        Queue(KeyHash(fullTailHash, dirText.size() + 1 + nameText.size() + exText.size()), index * 4 + Storage::kFullPathKey);
        if (dirText.starts_with(ShortPathRoot)) {
            flags |= Storage::kHasShortPath;
            std::size_t shortDirSize = dirText.size() - ShortPathRoot.size();
            if (dirText.find(ShortPathRoot, ShortPathRoot.size()) != std::string_view::npos) {
                flags |= Storage::kStrippedDir;
                std::string stripped;
                AppendStripped(stripped, dirText, ShortPathRoot);
                shortDirSize = stripped.size();
                storage.strippedDirs.emplace(index, std::pair{ExtraOffset(stripped), static_cast<std::uint16_t>(stripped.size())});
            }
            Queue(KeyHash(nameTailHash, shortDirSize + 1 + nameText.size()), index * 4 + Storage::kShortPathKey);
        }
        if (uiAtlas) {
            storage.uiAtlasKeys += _keys - before;
        }
        storage.records.push_back(Storage::Record{dir, name, ex, static_cast<std::uint16_t>(dirText.size()),
                                                  static_cast<std::uint16_t>(nameText.size()),
                                                  static_cast<std::uint8_t>(exText.size()), flags});
        return true;
    }

    /// Adds a record whose texts are copied into the side buffer.
    bool AddCopied(const AssetInfo& info) {
        const std::uint32_t name = ExtraOffset(info.Name);
        const std::uint32_t ex = ExtraOffset(info.Ex);
        const std::uint32_t dir = ExtraOffset(info.Dir);
        return Add(name, ex, dir, info.Name, info.Ex, info.Dir, info.UIAtlas);
    }

    bool Refuse(std::string what) {
        if (_error.empty()) {
            _error = std::string(_sourceName) + ": " + std::move(what) + "; the table is not loaded";
        }
        return false;
    }

    engine::Result<AssetInfoMap> Finish() {
        if (_error.empty()) {
            BuildIndex();
        }
        if (!_error.empty()) {
            return engine::Result<AssetInfoMap>::Fail(std::move(_error));
        }
        AssetInfoMap map;
        map._storage = std::move(_storage);
        return engine::Result<AssetInfoMap>::Ok(std::move(map));
    }

private:
    static constexpr std::size_t kMaxRecords = std::size_t{1} << 22;
    static constexpr std::size_t kMaxOffset = 0xFFFF0000U;
    static constexpr unsigned kBucketBits = 8;

    static constexpr unsigned kMaxSlotBits = 25;

    struct Pending {
        std::uint32_t fragment;
        std::uint32_t payload;
    };

    void Queue(std::uint64_t hash, std::uint32_t payload) {
        const std::uint32_t fragment = Storage::FragmentOf(hash);
        _buckets[fragment >> (32 - kBucketBits)].push_back(Pending{fragment, payload});
        ++_keys;
    }

    /// Inserts the keys bucket by bucket (by the top bits of their hash, which are also the top bits
    /// of their home slots), each bucket in the order its keys were added; reports the earliest key
    /// that is present already.
    void BuildIndex() {
        Storage& storage = *_storage;
        const std::size_t keys = _keys;
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(std::size_t{1} << kBucketBits, keys + keys / 2));
        if (capacity > (std::size_t{1} << kMaxSlotBits)) {
            Refuse(std::to_string(keys) + " keys are more than a name table can hold");
            return;
        }
        storage.control.assign(capacity, 0);
        // Read only where the control byte says the slot is full.
        storage.slots = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
        storage.mask = capacity - 1;
        storage.shift = 32U - static_cast<unsigned>(std::countr_zero(capacity));

        std::uint32_t duplicate = 0;
        std::uint32_t taken = 0;
        bool found = false;
        for (const auto& bucket : _buckets) {
            for (const Pending& key : bucket) {
                const std::uint8_t tag = Storage::ControlOf(key.fragment);
                for (std::uint64_t at = key.fragment >> storage.shift;; at = (at + 1) & storage.mask) {
                    const std::uint8_t byte = storage.control[at];
                    if (byte == 0) {
                        storage.control[at] = tag;
                        storage.slots[at] = key.payload;
                        ++storage.keyCount;
                        break;
                    }
                    if (byte == tag && storage.KeyEquals(storage.slots[at], storage.KeyText(key.payload))) {
                        // Keys were added in payload order, and equal keys share a bucket in that
                        // order: the slot holds the earlier one.
                        if (!found || key.payload < duplicate) {
                            duplicate = key.payload;
                            taken = storage.slots[at];
                            found = true;
                        }
                        break;
                    }
                }
            }
        }
        _buckets = {};
        if (found) {
            Refuse("record [" + std::to_string(duplicate / 4) + "]: the key \"" + storage.KeyText(duplicate) +
                   "\" is taken already by record [" + std::to_string(taken / 4) +
                   "]; names, full paths and short paths must be unique");
        }
    }

    std::shared_ptr<Storage> _storage;
    std::string_view _sourceName;
    std::string _error;
    std::array<std::vector<Pending>, std::size_t{1} << kBucketBits> _buckets;
    std::size_t _keys = 0;
    std::vector<char> _scratch = std::vector<char>(256);
};

AssetInfoMap::Iterator::Iterator(const AssetInfoMap* map, std::size_t index) : _map(map), _index(index) { SkipFiltered(); }

AssetInfoMap::Entry AssetInfoMap::Iterator::operator*() const {
    const Storage& storage = *_map->_storage;
    const auto record = static_cast<std::uint32_t>(_index / Storage::kKindsPerRecord);
    const auto kind = static_cast<std::uint32_t>(_index % Storage::kKindsPerRecord);
    return Entry{storage.KeyText(record * 4 + kind), storage.Info(storage.records[record])};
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
        const std::uint8_t flags = storage.records[_index / Storage::kKindsPerRecord].flags;
        const bool hidden = _map->_uiAtlasOnly && (flags & Storage::kUIAtlas) == 0;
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
    const std::int64_t payload = _storage->PayloadOf(key);
    if (payload < 0) {
        return std::nullopt;
    }
    const Storage::Record& record = _storage->records[static_cast<std::size_t>(payload / 4)];
    if (_uiAtlasOnly && (record.flags & Storage::kUIAtlas) == 0) {
        return std::nullopt;
    }
    return _storage->Info(record);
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
    std::size_t textSize = 0;
    for (const AssetInfo& info : infos) {
        textSize += info.Name.size() + info.Ex.size() + info.Dir.size();
    }
    builder.Target().extra.reserve(textSize);
    for (const AssetInfo& info : infos) {
        if (!builder.AddCopied(info)) {
            break;
        }
    }
    return builder.Finish();
}

namespace {

/// A string member of the document: its text and where that text is kept.
struct MemberText {
    std::string_view text;
    std::uint32_t offset = 0;
};

/// The text of a JSON string token (quotes included) with its escapes resolved; throws the reader's
/// error for a bad escape. For the rare member that has escapes, so a reader of its own is fine.
std::string Unescape(std::string_view token) {
    const simdjson::padded_string json(token);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document = parser.iterate(json);
    return std::string(std::string_view(document.get_string()));
}

} // namespace

engine::Result<AssetInfoMap> AssetInfoMap::FromJson(std::string_view text, std::string_view sourceName) {
    namespace ondemand = simdjson::ondemand;

    // Records of real tables take some 90 bytes of text.
    Builder builder(text.size() / 90, sourceName);
    Storage& storage = builder.Target();
    storage.input = simdjson::padded_string(text);

    // A string member as a view of the document, or, when it holds escapes, unescaped into the side
    // buffer. Throws like the reader for a member that is missing or not a string. Only the member's
    // raw token is taken, so the reader's value objects are never copied on this path.
    // Tables rarely hold an escape at all: one search of the whole text spares a search per member.
    const bool anyEscape = std::memchr(storage.input.data(), '\\', storage.input.size()) != nullptr;
    // `unescaped` holds the text of an escaped member until the record is added (the side buffer may
    // move as it grows).
    const auto textOf = [&builder, anyEscape](simdjson::simdjson_result<std::string_view> raw, std::string& unescaped) {
        std::string_view token = raw.value();
        while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t')) {
            token.remove_suffix(1);
        }
        if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
            throw simdjson::simdjson_error(simdjson::INCORRECT_TYPE);
        }
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (!anyEscape || !HasByte(inner, '\\')) {
            return MemberText{inner, builder.InputOffset(inner)};
        }
        unescaped = Unescape(token);
        return MemberText{unescaped, builder.ExtraOffset(unescaped)};
    };

    // Where the reader is, for the message of an error: before the array, in record `index` (in its
    // member `member`, when set), or after the array.
    enum class Stage { Document, Array, Records, End } stage = Stage::Document;
    std::size_t index = 0;
    std::string_view member;
    try {
        ondemand::parser parser;
        ondemand::document document = parser.iterate(storage.input);
        stage = Stage::Array;
        ondemand::array array = document.get_array();
        stage = Stage::Records;
        std::string unescapedName;
        std::string unescapedEx;
        std::string unescapedDir;
        for (ondemand::object object : array) {
            member = "Name";
            const MemberText name = textOf(object["Name"].raw_json_token(), unescapedName);
            member = "Ex";
            const MemberText ex = textOf(object["Ex"].raw_json_token(), unescapedEx);
            member = "Dir";
            const MemberText dir = textOf(object["Dir"].raw_json_token(), unescapedDir);
            member = "UIAtlas";
            const bool uiAtlas = object["UIAtlas"];
            member = {};
            if (!builder.Add(name.offset, ex.offset, dir.offset, name.text, ex.text, dir.text, uiAtlas)) {
                return builder.Finish();
            }
            ++index;
        }
        stage = Stage::End;
        // Past the array's end the document has no location left; anything else is text after it.
        const char* rest = nullptr;
        if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
            builder.Refuse("unexpected text after the array");
        }
    } catch (const simdjson::simdjson_error& error) {
        const std::string cause = std::string(" (") + simdjson::error_message(error.error()) + ")";
        const std::string record = "record [" + std::to_string(index) + "]";
        switch (stage) {
        case Stage::Document:
            builder.Refuse("not JSON" + cause);
            break;
        case Stage::Array:
            builder.Refuse("the name table must be one JSON array of asset records" + cause);
            break;
        case Stage::Records:
            if (member.empty()) {
                builder.Refuse(record + " is not a JSON object" + cause);
            } else if (error.error() == simdjson::NO_SUCH_FIELD) {
                builder.Refuse(record + " has no member \"" + std::string(member) + "\"");
            } else {
                builder.Refuse(record + ": member \"" + std::string(member) + "\" must be " +
                               (member == "UIAtlas" ? "a boolean" : "a string") + cause);
            }
            break;
        case Stage::End:
            builder.Refuse("unexpected text after the array" + cause);
            break;
        }
    }
    return builder.Finish();
}
