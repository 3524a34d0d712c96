#pragma once

#include "engine/Result.h"
#include "platform/contentformat/Sha256.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tools::test {

/// One file of the signed release that the client downloads into its cache: a manifest or a bundle,
/// as the signed version file and manifests describe it.
struct ReleaseFile {
    /// "manifest_main.json", "assets_hotfix", ...
    std::string Name;
    /// Where a server with the packed folder as its root serves it ("/develop/bundles-windows/zpak/ui.empty").
    std::string UrlPath;
    std::uint64_t Size = 0;
    platform::content::Sha256Digest Sha256{};
    bool IsManifest = false;

    /// The name the cache gives the file (its SHA-256 in hex).
    std::string CacheName() const { return platform::content::ToHex(Sha256); }
};

/// The code module the release carries: a built module's file, copied as it is, or bytes a test
/// makes up where only their transfer matters.
using CodeAsset = std::variant<std::filesystem::path, std::string>;

/// `count` pseudo-random bytes, the same for the same `seed`: they do not compress, so a bundle of
/// them is as large as they are, and packing them at the highest level stays quick.
std::string IncompressibleBytes(std::size_t count, std::uint32_t seed);

/// The sample game's content with a given code asset, keyed, packed and signed the way a game team
/// publishes it. Packed once; every server root gets a copy (`CopyTo`), since each root also holds a
/// server list that names its own gate.
class SamplePackage {
public:
    /// The content folder below the server root, as the package settings name it.
    static constexpr std::string_view kResourcesKey = "develop";
    /// The version file below the content folder, as the server list names it.
    static constexpr std::string_view kVersionFile = "bundles-windows/versions_dev_windows.json";
    /// The bundle that `fillerBytes` go into.
    static constexpr std::string_view kFillerBundle = "zpak_filler";

    /// Packs into `folder` (created when missing) with `gameshell-content keygen` and `pack`, then reads the
    /// release back through the signed documents, checking their signatures, sizes and hashes. With
    /// `fillerBytes`, an asset of that many bytes that do not compress, which the game never loads,
    /// makes a bundle of its own (`kFillerBundle`): a file larger than the sample content has.
    static engine::Result<SamplePackage> Pack(const std::filesystem::path& folder, const CodeAsset& code,
                                              std::size_t fillerBytes = 0);

    /// The public key as the deployment settings carry it (hex, no line break).
    const std::string& PublicKeyHex() const { return _publicKeyHex; }
    /// The signed version file, byte for byte as published.
    const std::string& VersionFileText() const { return _versionFileText; }
    /// The manifests and bundles of the release.
    const std::vector<ReleaseFile>& Files() const { return _files; }
    /// The release file of that name; aborts the test program for a name the release does not have.
    const ReleaseFile& File(std::string_view name) const;
    /// The release file served at `urlPath`, or null.
    const ReleaseFile* FileAt(std::string_view urlPath) const;
    /// The first `size` bytes of a release file as published.
    std::string Prefix(const ReleaseFile& file, std::uint64_t size) const;

    /// Copies the packed content into the server root `root`.
    void CopyTo(const std::filesystem::path& root) const;

private:
    std::filesystem::path _packed;
    std::string _publicKeyHex;
    std::string _versionFileText;
    std::vector<ReleaseFile> _files;
};

} // namespace tools::test
