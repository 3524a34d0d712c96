/*
 * Builds a release on disk for the download benchmark: bundles of seeded random bytes, then a
 * manifest listing them, then a version file naming the manifest. Generate drives the small
 * helpers below and passes sizes and hashes upward, so the order is fixed: the manifest needs the
 * finished bundles, and the version file needs the finished manifest text. The first failing step
 * ends the run with an error that names the set or the file, and leaves files already written in
 * place. The returned set keeps only names, paths and sizes; the content itself stays on disk.
 */
#include "bench/download/ContentSet.h"

#include "platform/contentformat/Bundle.h"
#include "platform/contentformat/DownloadAddress.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/Sha256.h"
#include "platform/contentformat/VersionFile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace bench::download {

namespace content = platform::content;

namespace {

/// Random bytes do not compress, so the stored bundle is as large as what it holds, and a fast zstd
/// level only spends time finding that out.
constexpr int kCompressionLevel = 1;
constexpr std::int64_t kValidSeconds = 30LL * 24 * 3600;

// The engine's sequence is fixed by the standard, so one seed gives the same draws on each run.
// Whole words are copied first and the tail takes one draw per byte: a size of 20 uses two words
// for bytes 0 to 15, then four draws for 16 to 19.
std::string RandomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    std::size_t at = 0;
    while (at + sizeof(std::uint64_t) <= size) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, sizeof(word));
        at += sizeof(word);
    }
    for (; at < size; ++at) {
        bytes[at] = static_cast<char>(random() & 0xFFU);
    }
    return bytes;
}

engine::Status WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return engine::Status::Fail(file.parent_path().string() + ": cannot be created: " + error.message());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, because buffered bytes may reach the disk only then. A failed open also
    // leaves the stream in a failed state, so this one test covers open, write and close.
    if (!out) {
        return engine::Status::Fail(file.string() + ": cannot be written");
    }
    return engine::Succeeded();
}

engine::Result<std::string> BundleOf(const std::string& assetPath, std::size_t rawSize, std::uint64_t seed) {
    std::vector<content::BundleInput> inputs;
    inputs.push_back({assetPath, content::AssetKind::Text, RandomBytes(rawSize, seed)});
    return content::WriteBundle(std::move(inputs), kCompressionLevel);
}

std::string BundleName(const ContentSetShape& shape, int index) {
    char number[16];
    std::snprintf(number, sizeof(number), "b%05d", index);
    return shape.Name + "_" + number;
}

// Five padded digits keep the path length equal for indexes 0 to 99999, so the probe's path is as
// long as those of the real bundles. Index 0 serves only the probe; published bundles start at 1.
std::string AssetPath(const ContentSetShape& shape, int index) {
    char number[16];
    std::snprintf(number, sizeof(number), "%05d", index);
    return "Assets/zPak/Bench/" + shape.Name + "/" + number + ".bytes";
}

} // namespace

engine::Result<ContentSet> ContentSet::Generate(const std::filesystem::path& root, const ContentSetShape& shape,
                                                const content::PrivateKey& key) {
    using R = engine::Result<ContentSet>;
    ContentSet set;
    set._shape = shape;
    const std::filesystem::path base = root / shape.Name;

    // The container adds a table and zstd block headers around the bytes; measured once on a probe of
    // the same shape, so that the stored bundle comes out at the asked size.
    auto probe = BundleOf(AssetPath(shape, 0), shape.BundleSize, shape.Seed);
    if (!probe) {
        return R::Fail("set " + shape.Name + ": " + probe.Error());
    }
    // Unsigned on purpose of the next test: a probe smaller than the asked size would wrap to a
    // huge value and be refused there, as a BundleSize of 0 is. With an overhead of 200, say, a
    // 16384-byte bundle gets 16184 random bytes.
    const std::uint64_t overhead = probe.Value().size() - shape.BundleSize;
    if (overhead >= shape.BundleSize) {
        return R::Fail("set " + shape.Name + ": bundles of " + std::to_string(shape.BundleSize) +
                       " bytes are too small");
    }

    content::Manifest manifest;
    manifest.Name = kManifestName;
    std::vector<PublishedFile> bundles;
    for (int index = 1; index <= shape.BundleCount; ++index) {
        const std::string name = BundleName(shape, index);
        const std::string assetPath = AssetPath(shape, index);
        // Mixing the index into the seed gives the bundles of a set different bytes: seed 1 yields
        // 1000004 for bundle 1 and 1000005 for bundle 2, while seed 2 starts at 2000007.
        auto bytes = BundleOf(assetPath, shape.BundleSize - overhead,
                              shape.Seed * 1000003ULL + static_cast<std::uint64_t>(index));
        if (!bytes) {
            return R::Fail("set " + shape.Name + ": bundle " + name + ": " + bytes.Error());
        }
        // The same relative path places the file on disk and forms its UrlPath, so the two cannot
        // drift apart.
        const std::string relative = content::DownloadRelativePath(name);
        if (auto written = WriteFile(base / relative, bytes.Value()); !written) {
            return R::Fail(written.Error());
        }
        content::ManifestBundle entry;
        entry.Name = name;
        entry.Size = bytes.Value().size();
        entry.Sha256 = content::Sha256(bytes.Value());
        entry.Assets.push_back({assetPath, content::AssetKind::Text});
        manifest.Bundles.push_back(std::move(entry));
        bundles.push_back({name, shape.Name + "/" + relative, bytes.Value().size()});
        set._bundleBytes += bytes.Value().size();
    }

    auto manifestText = content::WriteManifest(manifest, key);
    if (!manifestText) {
        return R::Fail("set " + shape.Name + ": manifest: " + manifestText.Error());
    }
    if (auto written = WriteFile(base / kManifestName, manifestText.Value()); !written) {
        return R::Fail(written.Error());
    }

    content::VersionFile version;
    version.Release = 1;
    version.ExpiresAt =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
        kValidSeconds;
    version.ContentVersion = "bench-" + shape.Name;
    // Size and hash are taken from the finished manifest text, exactly as written to disk;
    // changing the manifest after this point would make the entry disagree with the file.
    version.Manifests.push_back({kManifestName, manifestText.Value().size(), content::Sha256(manifestText.Value())});
    auto versionText = content::WriteVersionFile(version, key);
    if (!versionText) {
        return R::Fail("set " + shape.Name + ": version file: " + versionText.Error());
    }
    // Last, as the content tool does: a served version file never names a file that is not there.
    if (auto written = WriteFile(base / kVersionFileName, versionText.Value()); !written) {
        return R::Fail(written.Error());
    }

    set._files.push_back({kVersionFileName, shape.Name + "/" + kVersionFileName, versionText.Value().size()});
    set._files.push_back({kManifestName, shape.Name + "/" + kManifestName, manifestText.Value().size()});
    set._files.insert(set._files.end(), bundles.begin(), bundles.end());
    for (const PublishedFile& file : set._files) {
        set._totalBytes += file.Size;
    }
    return R::Ok(std::move(set));
}

} // namespace bench::download
