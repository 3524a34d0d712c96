/*
 * Reads and writes a container of compressed assets. Open checks the header and the whole entry
 * table without decompressing anything, and gives a reader that owns the bytes. Read then finds an
 * entry by path, decompresses it and checks its size and SHA-256. WriteBundle builds the same
 * layout from its sorted inputs. Both sides rely on ascending paths and on frames packed in table
 * order, so a change to the layout has to be made in Open and WriteBundle together.
 */
#include "platform/contentformat/Bundle.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/contentformat/ContentName.h"

namespace platform::content {

namespace {

// Layout (all integers little-endian):
//   header  "GSBUNDLE" u32 format u32 entryCount u64 tableSize
//   table   per entry: u16 pathLength, path, u8 kind, u8 compression, u64 offset, u64 compressedSize,
//           u64 rawSize, 32 bytes raw SHA-256
//   data    the entries' zstd frames, back to back in table order, to the end of the file
constexpr std::string_view kMagic = "GSBUNDLE";
constexpr std::uint32_t kFormat = 1;
// 24 bytes; the table starts right after them.
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8;
constexpr std::uint8_t kCompressionZstd = 1;
// 60 bytes: what a table entry takes besides its path.
constexpr std::size_t kFixedEntrySize = 2 + 1 + 1 + 8 + 8 + 8 + 32;

// Reads forward through the part of `bytes` from `start` up to `end`. A read that does not fit
// returns false and leaves both the position and the output as they were, so reads can be chained
// with ||. It does not own the bytes, and `start` must not be above `end`.
class Cursor {
public:
    Cursor(std::string_view bytes, std::size_t start, std::size_t end) : _bytes(bytes), _at(start), _end(end) {}
    std::size_t Position() const { return _at; }
    std::size_t Remaining() const { return _end - _at; }
    bool ReadU8(std::uint8_t& value) { return ReadLittleEndian(value); }
    bool ReadU16(std::uint16_t& value) { return ReadLittleEndian(value); }
    bool ReadU32(std::uint32_t& value) { return ReadLittleEndian(value); }
    bool ReadU64(std::uint64_t& value) { return ReadLittleEndian(value); }
    // Gives a view into the original bytes, not a copy; it is valid only while they stay in place.
    bool ReadBytes(std::size_t count, std::string_view& out) {
        // Comparing with what remains, instead of adding `count` to the position, cannot overflow
        // however large `count` is.
        if (count > Remaining()) {
            return false;
        }
        out = _bytes.substr(_at, count);
        _at += count;
        return true;
    }

private:
    template <class T>
    bool ReadLittleEndian(T& value) {
        if (sizeof(T) > Remaining()) {
            return false;
        }
        std::uint64_t result = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // The inner cast to an unsigned byte matters where char is signed: 0xFF would
            // otherwise extend to a negative value and set all higher bits. The bytes 2C 01 read
            // as 0x2C + 0x01 * 256 = 300.
            result |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(_bytes[_at + i])) << (8 * i);
        }
        value = static_cast<T>(result);
        _at += sizeof(T);
        return true;
    }

    std::string_view _bytes;
    std::size_t _at;
    std::size_t _end;
};

// The type of `value` decides how many bytes are written, which is why callers cast to the exact
// width of the layout: 300 as a 16-bit value gives 2C 01, as a 32-bit value 2C 01 00 00.
template <class T>
void AppendLittleEndian(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
    }
}

} // namespace

engine::Result<BundleReader> BundleReader::Open(std::string bytes, std::string sourceName, BundleLimits limits) {
    using R = engine::Result<BundleReader>;
    const auto fail = [&](const std::string& problem) { return R::Fail(sourceName + ": " + problem); };
    // Views into `bytes` are used up to the end of the checks, so `bytes` may be moved only after
    // the last of them.
    const std::string_view view(bytes);

    Cursor header(view, 0, view.size());
    std::string_view magic;
    std::uint32_t format = 0;
    std::uint32_t entryCount = 0;
    std::uint64_t tableSize = 0;
    if (!header.ReadBytes(kMagic.size(), magic) || !header.ReadU32(format) || !header.ReadU32(entryCount) ||
        !header.ReadU64(tableSize)) {
        return fail("not a bundle: shorter than its " + std::to_string(kHeaderSize) + "-byte header");
    }
    if (magic != kMagic) {
        return fail("not a bundle: wrong magic bytes");
    }
    if (format != kFormat) {
        return fail("unsupported bundle format " + std::to_string(format) + " (this client reads " +
                    std::to_string(kFormat) + ")");
    }
    // Checked before the count is used to reserve memory, since the number comes straight from the
    // file.
    if (entryCount > limits.MaxEntries) {
        return fail("entry table: " + std::to_string(entryCount) + " entries, more than the limit of " +
                    std::to_string(limits.MaxEntries));
    }
    // The subtraction cannot go below zero, because the header has been read in full. Comparing in
    // 64 bits first also makes the later cast to size_t lossless.
    if (tableSize > view.size() - kHeaderSize) {
        return fail("entry table: declared size " + std::to_string(tableSize) + " runs past the end of the file (" +
                    std::to_string(view.size()) + " bytes)");
    }
    // Each entry needs its 60 fixed bytes and at least one byte of path, so 10 entries need 610
    // bytes or more. The multiplication is done in 64 bits so that a large count cannot wrap.
    if (tableSize < static_cast<std::uint64_t>(entryCount) * (kFixedEntrySize + 1)) {
        return fail("entry table: declared size " + std::to_string(tableSize) + " is too small for " +
                    std::to_string(entryCount) + " entries");
    }
    const std::size_t dataStart = kHeaderSize + static_cast<std::size_t>(tableSize);
    const std::uint64_t dataSize = view.size() - dataStart;

    // Ends where the data area starts, so a wrong path length cannot make an entry read its fields
    // from compressed data.
    Cursor table(view, kHeaderSize, dataStart);
    std::vector<BundleEntry> entries;
    entries.reserve(entryCount);
    std::uint64_t expectedOffset = 0;
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        const std::string where = "entry " + std::to_string(i);
        std::uint16_t pathLength = 0;
        std::string_view path;
        std::uint8_t kindCode = 0;
        std::uint8_t compression = 0;
        BundleEntry entry;
        std::string_view hash;
        if (!table.ReadU16(pathLength) || !table.ReadBytes(pathLength, path) || !table.ReadU8(kindCode) ||
            !table.ReadU8(compression) || !table.ReadU64(entry.Offset) || !table.ReadU64(entry.CompressedSize) ||
            !table.ReadU64(entry.RawSize) || !table.ReadBytes(entry.RawSha256.size(), hash)) {
            return fail(where + ": runs past the end of the entry table");
        }
        entry.Path = std::string(path);
        if (auto valid = CheckContentName(entry.Path, "asset path"); !valid) {
            return fail(where + ": " + valid.Error());
        }
        // Find searches by halves and needs this order; strict ascent also rules out the same path
        // twice.
        if (!entries.empty() && !(entries.back().Path < entry.Path)) {
            return fail(where + " \"" + entry.Path + "\": paths are not in strictly ascending order (duplicate or unsorted)");
        }
        const auto kind = AssetKindFromCode(kindCode);
        if (!kind) {
            return fail(where + " \"" + entry.Path + "\": unknown kind " + std::to_string(kindCode));
        }
        entry.Kind = *kind;
        if (compression != kCompressionZstd) {
            return fail(where + " \"" + entry.Path + "\": unknown compression " + std::to_string(compression));
        }
        // Entries are packed back to back, so every byte of the data area belongs to exactly one entry.
        if (entry.Offset != expectedOffset) {
            return fail(where + " \"" + entry.Path + "\": offset " + std::to_string(entry.Offset) + ", expected " +
                        std::to_string(expectedOffset));
        }
        // Offset equals the sum of the sizes accepted so far, which never exceeds `dataSize`, so
        // the subtraction cannot wrap. With 100 data bytes and a first entry of 40, the second
        // must start at 40 and may take up to 60.
        if (entry.CompressedSize > dataSize - entry.Offset) {
            return fail(where + " \"" + entry.Path + "\": compressed size " + std::to_string(entry.CompressedSize) +
                        " runs past the end of the file");
        }
        // Bounds the buffer that Read allocates for this entry.
        if (entry.RawSize > limits.MaxEntryRawSize) {
            return fail(where + " \"" + entry.Path + "\": raw size " + std::to_string(entry.RawSize) +
                        " is above the limit of " + std::to_string(limits.MaxEntryRawSize) + " bytes");
        }
        std::memcpy(entry.RawSha256.data(), hash.data(), entry.RawSha256.size());
        expectedOffset = entry.Offset + entry.CompressedSize;
        entries.push_back(std::move(entry));
    }
    // The table size and the entry count must agree exactly. A bundle without entries therefore
    // has a table size of 0 and, by the next check, no data: it is just the header.
    if (table.Remaining() != 0) {
        return fail("entry table: " + std::to_string(table.Remaining()) + " bytes left after the last entry");
    }
    // Together with the offset check in the loop, this leaves no gap between entries and no bytes
    // after the last one.
    if (expectedOffset != dataSize) {
        return fail("data area: " + std::to_string(dataSize) + " bytes, but the entries cover " +
                    std::to_string(expectedOffset));
    }

    // Filled only once every check has passed, so a reader never holds a partly checked table. The
    // entries own their paths and hashes and use offsets instead of pointers, so moving the bytes
    // does not invalidate them.
    BundleReader reader;
    reader._bytes = std::move(bytes);
    reader._sourceName = std::move(sourceName);
    reader._dataStart = dataStart;
    reader._entries = std::move(entries);
    reader._limits = limits;
    return R::Ok(std::move(reader));
}

// The result points into the reader's own table, which is what Read accepts; null when the path is
// absent.
const BundleEntry* BundleReader::Find(std::string_view path) const {
    const auto found = std::lower_bound(_entries.begin(), _entries.end(), path,
                                        [](const BundleEntry& entry, std::string_view key) { return entry.Path < key; });
    // The search stops at the first path not below the wanted one, which may be a different path:
    // looking for "b" among "a" and "c" stops at "c".
    if (found == _entries.end() || found->Path != path) {
        return nullptr;
    }
    return &*found;
}

engine::Result<std::string> BundleReader::Read(std::string_view path) const {
    const BundleEntry* entry = Find(path);
    if (entry == nullptr) {
        return engine::Result<std::string>::Fail(_sourceName + ": no entry \"" + std::string(path) + "\"");
    }
    return Read(*entry);
}

// Checks run from cheap to costly: the entry's origin, the frame's extent and declared size, then
// decompression and the hash. On failure no partial content is returned.
engine::Result<std::string> BundleReader::Read(const BundleEntry& entry) const {
    using R = engine::Result<std::string>;
    const auto fail = [&](const std::string& problem) {
        return R::Fail(_sourceName + ": entry \"" + entry.Path + "\": " + problem);
    };
    // Only entries of this reader have offsets that Open checked.
    const bool ours = !_entries.empty() && &entry >= _entries.data() && &entry < _entries.data() + _entries.size();
    // Membership goes by address, so a copy of an entry is refused even when its fields are equal;
    // pass the one that Find returned.
    if (!ours) {
        return fail("not an entry of this bundle");
    }
    const char* frame = _bytes.data() + _dataStart + entry.Offset;
    const auto compressedSize = static_cast<std::size_t>(entry.CompressedSize);
    // Measures the first frame only. ZSTD_decompress accepts several frames in a row, so without
    // the equality test an entry could hold more than one.
    const std::size_t frameSize = ZSTD_findFrameCompressedSize(frame, compressedSize);
    if (ZSTD_isError(frameSize) || frameSize != compressedSize) {
        return fail("data is not exactly one zstd frame");
    }
    const unsigned long long declared = ZSTD_getFrameContentSize(frame, compressedSize);
    if (declared == ZSTD_CONTENTSIZE_ERROR) {
        return fail("data is not a zstd frame");
    }
    // A frame may leave its content size out; such a frame passes here and is held to the table's
    // size after decompression.
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != entry.RawSize) {
        return fail("zstd frame holds " + std::to_string(declared) + " bytes, the table says " +
                    std::to_string(entry.RawSize));
    }
    // Open applied the same limit to its entries; it is tested again right before the allocation
    // that depends on it.
    if (entry.RawSize > _limits.MaxEntryRawSize) {
        return fail("raw size above the limit");
    }
    // The output buffer is the declared raw size: a frame that would grow beyond it fails instead.
    std::string raw(static_cast<std::size_t>(entry.RawSize), '\0');
    const std::size_t produced = ZSTD_decompress(raw.data(), raw.size(), frame, compressedSize);
    if (ZSTD_isError(produced)) {
        return fail(std::string("cannot be decompressed: ") + ZSTD_getErrorName(produced));
    }
    // Reached when a frame without a declared size yields less than the table says; the string
    // would otherwise end in zero bytes that are not content.
    if (produced != raw.size()) {
        return fail("decompressed to " + std::to_string(produced) + " bytes, the table says " +
                    std::to_string(entry.RawSize));
    }
    // Catches content that decompresses without error to the right length but has other bytes. The
    // hash covers the raw bytes, not the frame.
    if (Sha256(raw) != entry.RawSha256) {
        return fail("SHA-256 of the decompressed bytes does not match the table");
    }
    return R::Ok(std::move(raw));
}

// Takes the inputs by value because it sorts them. Any bad input fails the whole bundle, so the
// caller gets either complete bytes or an error.
engine::Result<std::string> WriteBundle(std::vector<BundleInput> inputs, int compressionLevel, BundleLimits limits) {
    using R = engine::Result<std::string>;
    // Gives the ascending order that Open demands, makes the layout independent of the order of
    // the inputs, and puts equal paths side by side, so comparing neighbours finds every
    // duplicate.
    std::sort(inputs.begin(), inputs.end(), [](const BundleInput& a, const BundleInput& b) { return a.Path < b.Path; });
    if (inputs.size() > limits.MaxEntries) {
        return R::Fail("bundle: " + std::to_string(inputs.size()) + " entries, more than the limit of " +
                       std::to_string(limits.MaxEntries));
    }
    std::string table;
    std::string data;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const BundleInput& input = inputs[i];
        if (auto valid = CheckContentName(input.Path, "asset path"); !valid) {
            return R::Fail("bundle: " + valid.Error());
        }
        if (i > 0 && inputs[i - 1].Path == input.Path) {
            return R::Fail("bundle: asset path \"" + input.Path + "\" given twice");
        }
        // Open applies its own limits when reading, so a bundle written with higher ones than the
        // reader uses can be refused there.
        if (input.Bytes.size() > limits.MaxEntryRawSize) {
            return R::Fail("bundle: asset \"" + input.Path + "\" is above the entry size limit of " +
                           std::to_string(limits.MaxEntryRawSize) + " bytes");
        }
        // Sized for the worst case, in which the data does not shrink, then cut to the real frame
        // size. An empty asset still gets a small frame.
        std::string frame(ZSTD_compressBound(input.Bytes.size()), '\0');
        const std::size_t frameSize =
            ZSTD_compress(frame.data(), frame.size(), input.Bytes.data(), input.Bytes.size(), compressionLevel);
        if (ZSTD_isError(frameSize)) {
            return R::Fail("bundle: asset \"" + input.Path + "\": compression failed: " + ZSTD_getErrorName(frameSize));
        }
        frame.resize(frameSize);
        AppendLittleEndian(table, static_cast<std::uint16_t>(input.Path.size()));
        table += input.Path;
        AppendLittleEndian(table, static_cast<std::uint8_t>(input.Kind));
        AppendLittleEndian(table, kCompressionZstd);
        // The offset is the amount of data before this frame, so it has to be taken before the
        // frame is appended: 0 for the first entry, the first frame's size for the second.
        AppendLittleEndian(table, static_cast<std::uint64_t>(data.size()));
        AppendLittleEndian(table, static_cast<std::uint64_t>(frame.size()));
        AppendLittleEndian(table, static_cast<std::uint64_t>(input.Bytes.size()));
        const Sha256Digest hash = Sha256(input.Bytes);
        table.append(reinterpret_cast<const char*>(hash.data()), hash.size());
        data += frame;
    }
    // The header holds the table's size, so it can be written only after the loop. One entry with
    // a 10-byte path makes a 70-byte table, and its data starts at 24 + 70 = 94.
    std::string out(kMagic);
    AppendLittleEndian(out, kFormat);
    AppendLittleEndian(out, static_cast<std::uint32_t>(inputs.size()));
    AppendLittleEndian(out, static_cast<std::uint64_t>(table.size()));
    out += table;
    out += data;
    return R::Ok(std::move(out));
}

} // namespace platform::content
