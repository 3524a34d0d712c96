#include "resources/AssetInfoMapStorage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using Hash = AssetInfoKeyHash;

static_assert(simdjson::SIMDJSON_PADDING >= Hash::kPaddedRead, "texts of the document are hashed reading past them");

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
    const auto load = [](const char* at, std::size_t size) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, size);
        return word;
    };
    const char* at = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
        for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
            if (anyMatch(load(at + offset, 8))) {
                return true;
            }
        }
        return anyMatch(load(at + size - 8, 8));
    }
    if (size >= 4) {
        return anyMatch((load(at, 4) << 32U) | load(at + size - 4, 4));
    }
    for (std::size_t offset = 0; offset < size; ++offset) {
        if (at[offset] == wanted) {
            return true;
        }
    }
    return false;
}

/// Whether `text` starts with `piece`, and if so the rest.
bool Consume(std::string_view& text, std::string_view piece) {
    if (!text.starts_with(piece)) {
        return false;
    }
    text.remove_prefix(piece.size());
    return true;
}

/// `dir` with every `root` removed.
std::string Stripped(std::string_view dir, std::string_view root) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t found = dir.find(root); found != std::string_view::npos; found = dir.find(root, from)) {
        out.append(dir.substr(from, found - from));
        from = found + root.size();
    }
    out.append(dir.substr(from));
    return out;
}

/// Whether a folder that starts with "Assets/zPak/" holds it once more. Such a second one would start
/// at 12 or later, and so have its "z" at 19 or later; most folders have no "z" there, which one
/// word-wise search tells.
bool HoldsRootAgain(std::string_view dir) {
    constexpr std::string_view kRoot = AssetInfoMap::ShortPathRoot;
    constexpr std::size_t kRootLetter = kRoot.find('z');
    static_assert(kRootLetter != std::string_view::npos);
    return dir.size() >= 2 * kRoot.size() && HasByte(dir.substr(kRoot.size() + kRootLetter), 'z') &&
           dir.find(kRoot, kRoot.size()) != std::string_view::npos;
}

} // namespace

std::string_view AssetInfoMap::Storage::ShortDir(std::uint32_t index) const {
    const Record& record = records[index];
    if ((record.flags & kStrippedDir) != 0) {
        const auto& [offset, size] = strippedDirs.at(index);
        return Text(offset, size);
    }
    return Dir(record).substr(ShortPathRoot.size());
}

bool AssetInfoMap::Storage::IsFullPath(std::uint32_t index, std::string_view key) const {
    const Record& record = records[index];
    return key.size() == std::size_t{record.dirSize} + 1 + record.nameSize + record.exSize && Consume(key, Dir(record)) &&
           Consume(key, "/") && Consume(key, Name(record)) && key == Ex(record);
}

bool AssetInfoMap::Storage::IsShortPath(std::uint32_t index, std::string_view key) const {
    const Record& record = records[index];
    return (record.flags & kHasShortPath) != 0 && Consume(key, ShortDir(index)) && Consume(key, "/") &&
           key == Name(record);
}

bool AssetInfoMap::Storage::Holds(std::uint32_t entry, std::string_view key) const {
    const std::uint32_t index = entry / kEntriesPerRecord;
    if (entry % kEntriesPerRecord == kFullPathEntry) {
        return IsFullPath(index, key);
    }
    return Name(records[index]) == key || IsShortPath(index, key);
}

void AssetInfoMap::Storage::AppendKey(std::uint32_t index, std::uint32_t kind, std::string& out) const {
    const Record& record = records[index];
    switch (kind) {
    case kNameKey:
        out.append(Name(record));
        break;
    case kFullPathKey:
        out.append(Dir(record)).append("/").append(Name(record)).append(Ex(record));
        break;
    default:
        out.append(ShortDir(index)).append("/").append(Name(record));
        break;
    }
}

std::string AssetInfoMap::Storage::KeyText(std::uint32_t index, std::uint32_t kind) const {
    const Record& record = records[index];
    std::string text;
    // Built in one allocation.
    text.reserve(std::size_t{record.dirSize} + 1 + record.nameSize + record.exSize);
    AppendKey(index, kind, text);
    return text;
}

const AssetInfoMap::Storage::Record* AssetInfoMap::Storage::RecordOf(std::string_view key) const {
    const auto holdsKey = [this, key](std::uint32_t entry) { return Holds(entry, key); };
    const std::optional<std::uint32_t> entry = entries.Find(Hash::OfKey(key), holdsKey);
    return entry ? &records[*entry / kEntriesPerRecord] : nullptr;
}

AssetInfoMap::Builder::Builder(std::size_t expectedRecords, std::string_view sourceName)
    : _storage(std::make_shared<Storage>()), _sourceName(sourceName),
      _entries(expectedRecords * Storage::kEntriesPerRecord) {
    _storage->records.reserve(expectedRecords);
}

std::uint32_t AssetInfoMap::Builder::ExtraOffset(std::string_view text) {
    const auto offset = static_cast<std::uint32_t>(_storage->input.size() + _storage->extra.size());
    _storage->extra.append(text);
    return offset;
}

bool AssetInfoMap::Builder::Add(std::uint32_t name, std::uint32_t ex, std::uint32_t dir, std::string_view nameText,
                                std::string_view exText, std::string_view dirText, bool uiAtlas) {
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
    std::size_t keys = 2;
    if (dirText.starts_with(ShortPathRoot)) {
        flags |= Storage::kHasShortPath;
        ++keys;
        if (HoldsRootAgain(dirText)) {
            flags |= Storage::kStrippedDir;
            const std::string stripped = Stripped(dirText, ShortPathRoot);
            storage.strippedDirs.emplace(index, std::pair{ExtraOffset(stripped), static_cast<std::uint16_t>(stripped.size())});
        }
    }
    const bool inDocument = name < storage.input.size() && ex < storage.input.size();
    const auto [namesHash, fullPathHash] = EntryHashes(nameText, exText, inDocument);
    _entries.Add(namesHash, index * Storage::kEntriesPerRecord + Storage::kNamesEntry);
    _entries.Add(fullPathHash, index * Storage::kEntriesPerRecord + Storage::kFullPathEntry);
    storage.keyCount += keys;
    if (uiAtlas) {
        storage.uiAtlasKeys += keys;
    }
    storage.records.push_back(Storage::Record{dir, name, ex, static_cast<std::uint16_t>(dirText.size()),
                                              static_cast<std::uint16_t>(nameText.size()),
                                              static_cast<std::uint8_t>(exText.size()), flags});
    return true;
}

bool AssetInfoMap::Builder::AddCopied(const AssetInfo& info) {
    const std::uint32_t name = ExtraOffset(info.Name);
    const std::uint32_t ex = ExtraOffset(info.Ex);
    const std::uint32_t dir = ExtraOffset(info.Dir);
    return Add(name, ex, dir, info.Name, info.Ex, info.Dir, info.UIAtlas);
}

bool AssetInfoMap::Builder::Refuse(std::string what) {
    if (_error.empty()) {
        _error = std::string(_sourceName) + ": " + std::move(what) + "; the table is not loaded";
    }
    return false;
}

engine::Result<AssetInfoMap> AssetInfoMap::Builder::Finish() {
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

// The hashes of a record's two entries: of the last segment of its name (which is that of its short
// path too), and of the last segment of its full path. The name is read once: the full path's segment
// is the name's with the extension after it. `inDocument`: both texts are in the document, whose
// padding may be read past them; others are read from a padded copy.
std::pair<std::uint64_t, std::uint64_t> AssetInfoMap::Builder::EntryHashes(std::string_view name, std::string_view ex,
                                                                           bool inDocument) {
    if (name.size() + ex.size() <= Hash::kWordsSize && ex.size() <= Hash::kMaxAppended) {
        const char* nameAt = name.data();
        const char* exAt = ex.data();
        if (!inDocument) {
            // `std::copy`, not `memcpy`: an empty text may have no address.
            std::copy(name.begin(), name.end(), _padded.begin());
            std::copy(ex.begin(), ex.end(), _padded.begin() + Hash::kPaddedRead);
            nameAt = _padded.data();
            exAt = _padded.data() + Hash::kPaddedRead;
        }
        const Hash::Words nameWords = Hash::LoadPadded(nameAt, name.size());
        const Hash::Words fullWords = Hash::Concatenated(nameWords, Hash::LoadPadded(exAt, ex.size()));
        if (!fullWords.hasSlash) {
            return {Hash::Segment(nameWords), Hash::Segment(fullWords)};
        }
    }
    const std::string_view nameSegment = Hash::LastSegment(name);
    if (ex.find('/') != std::string_view::npos) {
        return {Hash::Segment(nameSegment), Hash::Segment(Hash::LastSegment(ex))};
    }
    _keyText.assign(nameSegment).append(ex);
    return {Hash::Segment(nameSegment), Hash::Segment(_keyText)};
}

// Inserts the entries; refuses the table for the first key (in table order) that is present already.
// That key is found so: the key it equals is in an entry inserted before it (every entry goes in, and
// entries of equal hashes go in in table order), and equal keys end in the same segment, so their
// entries meet while they go in.
void AssetInfoMap::Builder::BuildIndex() {
    Storage& storage = *_storage;
    std::optional<Duplicate> first;
    const auto meet = [this, &first](std::uint32_t inserted, std::uint32_t entry) {
        const std::optional<Duplicate> shared = SharedKey(inserted, entry);
        if (shared && (!first || shared->key < first->key)) {
            first = shared;
        }
    };
    storage.entries = _entries.Build(meet);
    if (first) {
        Refuse("record [" + std::to_string(first->key / 4) + "]: the key \"" +
               storage.KeyText(first->key / 4, first->key % 4) + "\" is taken already by record [" +
               std::to_string(first->taken) + "]; names, full paths and short paths must be unique");
    }
}

std::optional<AssetInfoMap::Builder::Duplicate> AssetInfoMap::Builder::SharedKey(std::uint32_t inserted, std::uint32_t entry) {
    const Storage& storage = *_storage;
    const std::uint32_t index = entry / Storage::kEntriesPerRecord;
    const std::uint32_t taken = inserted / Storage::kEntriesPerRecord;
    if (taken == index) {
        return std::nullopt;
    }
    std::array<std::uint32_t, 2> kinds{Storage::kFullPathKey, Storage::kFullPathKey};
    std::size_t count = 1;
    if (entry % Storage::kEntriesPerRecord == Storage::kNamesEntry) {
        kinds = {Storage::kNameKey, Storage::kShortPathKey};
        count = (storage.records[index].flags & Storage::kHasShortPath) != 0 ? 2 : 1;
    }
    for (std::size_t at = 0; at < count; ++at) {
        _keyText.clear();
        storage.AppendKey(index, kinds[at], _keyText);
        if (storage.Holds(inserted, _keyText)) {
            return Duplicate{index * 4 + kinds[at], taken};
        }
    }
    return std::nullopt;
}
