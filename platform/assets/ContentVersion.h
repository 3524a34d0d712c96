#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Result.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/VersionFile.h"

namespace platform::assets {

/// One bundle file of a version, as its signed manifest describes it.
struct BundleRecord {
    std::string Name;
    std::uint64_t Size = 0;
    content::Sha256Digest Sha256{};
    /// Lower-case hex of `Sha256`: the bundle's file name in the cache.
    std::string Hash;
};

/// Where an asset path of a version lives.
struct AssetRecord {
    std::size_t Bundle = 0; ///< index into `ContentVersion::Bundles`
    content::AssetKind Kind = content::AssetKind::Text;
};

/// One content release, every part of it verified: the signed version file and the signed manifests
/// it names, with indexes for loads. Immutable; shared between the package and its jobs.
class ContentVersion {
public:
    /// Checks that the manifests are the ones the version file names (same order, same names) and
    /// that they agree with each other: a bundle name listed twice must be the same file, and an
    /// asset path may live in one bundle only. Errors name the manifests involved.
    static engine::Result<std::shared_ptr<const ContentVersion>> Build(std::string versionFileText,
                                                                       content::VersionFile file,
                                                                       std::vector<content::Manifest> manifests);

    const std::string& VersionFileText() const { return _versionFileText; }
    const content::Sha256Digest& VersionFileDigest() const { return _versionFileDigest; }
    const content::VersionFile& File() const { return _file; }
    const std::vector<content::Manifest>& Manifests() const { return _manifests; }
    /// Every bundle once, in manifest order.
    const std::vector<BundleRecord>& Bundles() const { return _bundles; }
    const BundleRecord* FindBundle(std::string_view name) const;
    const AssetRecord* FindAsset(std::string_view path) const;
    /// The bundles of the named manifests, each once; fails naming the first unknown manifest.
    engine::Result<std::vector<const BundleRecord*>> BundlesOf(const std::vector<std::string>& manifestNames) const;
    /// The cache names (hashes) of every manifest and bundle file of the version.
    std::unordered_set<std::string> FileHashes() const;
    /// "release 7 (r7)", for log lines.
    std::string Describe() const;

private:
    ContentVersion() = default;

    std::string _versionFileText;
    content::Sha256Digest _versionFileDigest{};
    content::VersionFile _file;
    std::vector<content::Manifest> _manifests;
    std::vector<BundleRecord> _bundles;
    std::unordered_map<std::string, std::size_t> _bundleIndex;
    std::unordered_map<std::string, AssetRecord> _assets;
    std::unordered_map<std::string, std::vector<std::size_t>> _manifestBundles;
};

} // namespace platform::assets
