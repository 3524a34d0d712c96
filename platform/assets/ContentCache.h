#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/Result.h"
#include "platform/contentformat/Sha256.h"

namespace platform::assets {

/// What the cache's state file records.
struct CacheState {
    /// The signed version file of the version loads are served from, exactly as it was downloaded;
    /// empty while none has been installed.
    std::string VersionFileText;
    /// The highest release whose version file ever verified here; older ones are refused.
    std::uint64_t HighestRelease = 0;
};

/// How a cached file compares with what a signed manifest says about it.
enum class FileCheck { Missing, WrongSize, WrongHash, Good };

/// The package's folder on disk:
///   state.json              the current version (see `CacheState`), replaced by one atomic rename
///   manifests/<sha256>      verified manifests, named by the SHA-256 of their bytes
///   bundles/<sha256>        verified bundles, named by the SHA-256 of their bytes
///   download/<sha256>.part  files being downloaded; never read as content
/// Files are named by their hash, so two versions that share a file share it on disk, and a new
/// version's files never overwrite the ones the current version is served from.
/// Every function is a plain file operation, callable on any thread; none throws.
class ContentCache {
public:
    explicit ContentCache(std::filesystem::path root) : _root(std::move(root)) {}

    const std::filesystem::path& Root() const { return _root; }
    std::filesystem::path StateFile() const { return _root / "state.json"; }
    std::filesystem::path ManifestFile(const content::Sha256Digest& digest) const;
    std::filesystem::path BundleFile(const content::Sha256Digest& digest) const;
    std::filesystem::path PartFile(const content::Sha256Digest& digest) const;
    /// Every cached file starts here as its partial file and is renamed out of it, so all of them are
    /// on this folder's file system: the one a batch syncs.
    std::filesystem::path DownloadFolder() const { return _root / "download"; }

    engine::Status CreateFolders() const;
    /// A missing state file is an empty state; a malformed one is an error naming it.
    engine::Result<CacheState> ReadState() const;
    /// Writes a temporary file, syncs it, renames it over the state file and syncs the folder: a
    /// reader sees the old state or the new one, also after a power loss.
    engine::Status WriteState(const CacheState& state) const;

    /// Names of the files in one of the cache's folders ("manifests", "bundles", "download"); empty
    /// when it cannot be read. One directory read, for callers about to look up many files of which
    /// most may be missing.
    std::unordered_set<std::string> FileNames(std::string_view folder) const;
    /// Compares a file with its expected size, and with its hash when `checkHash` is set.
    static FileCheck Check(const std::filesystem::path& file, std::uint64_t size, const content::Sha256Digest& sha256,
                           bool checkHash);
    /// Removes cached and partial files whose hash is not in `keep`; returns how many went.
    int RemoveUnreferenced(const std::unordered_set<std::string>& keep) const;

private:
    std::filesystem::path _root;
};

} // namespace platform::assets
