#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "platform/contentformat/AssetKind.h"
#include "platform/contentformat/Sha256.h"

namespace platform::content {

/// Bounds a reader applies to a bundle it did not write; nothing in a bundle's table is trusted.
struct BundleLimits {
    std::uint32_t MaxEntries = 65536;
    /// Largest raw (decompressed) size of one entry, in bytes.
    std::uint64_t MaxEntryRawSize = 256ull * 1024 * 1024;
};

/// One entry of a bundle's table. `Offset` counts from the start of the data area.
struct BundleEntry {
    std::string Path;
    AssetKind Kind = AssetKind::Text;
    std::uint64_t Offset = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t RawSize = 0;
    Sha256Digest RawSha256{};
};

/// A bundle file held in memory: the validated table, and entries decompressed on demand. The table is
/// checked completely by `Open` (sizes, offsets inside the file, sorted unique paths passing
/// `CheckContentName`, known kinds); `Read` checks the decompressed size and hash. Immutable after
/// `Open`; `Read` may run on any thread concurrently.
class BundleReader {
public:
    /// `sourceName` names the bundle in every error.
    static engine::Result<BundleReader> Open(std::string bytes, std::string sourceName, BundleLimits limits = {});

    const std::string& SourceName() const { return _sourceName; }
    /// Sorted by path (byte order).
    const std::vector<BundleEntry>& Entries() const { return _entries; }
    /// The entry of `path`, or null.
    const BundleEntry* Find(std::string_view path) const;
    /// The raw bytes of an entry of this reader, decompressed and checked against its raw size and hash.
    engine::Result<std::string> Read(const BundleEntry& entry) const;
    engine::Result<std::string> Read(std::string_view path) const;

private:
    BundleReader() = default;
    std::string _bytes;
    std::string _sourceName;
    std::size_t _dataStart = 0;
    std::vector<BundleEntry> _entries;
    BundleLimits _limits;
};

/// One asset going into a bundle.
struct BundleInput {
    std::string Path;
    AssetKind Kind = AssetKind::Text;
    std::string Bytes;
};

/// zstd level the content tool uses; fixed so that output bytes depend only on the input.
inline constexpr int kBundleCompressionLevel = 19;

/// The bundle file of `inputs`: entries sorted by path, each compressed alone. Fails for a path that
/// does not pass `CheckContentName`, for a path given twice, or an entry above `limits`.
engine::Result<std::string> WriteBundle(std::vector<BundleInput> inputs, int compressionLevel = kBundleCompressionLevel,
                                        BundleLimits limits = {});

} // namespace platform::content
