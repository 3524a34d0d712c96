#pragma once

#include "tests/tools/SamplePackage.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace blackbox::test {

/// What the client's content cache holds at one moment, by cache name (the file's SHA-256 in hex).
struct CacheSnapshot {
    /// Manifests and bundles installed under their cache names.
    std::set<std::string> Installed;
    /// Bytes of each file being downloaded.
    std::map<std::string, std::uint64_t> Partial;

    /// Bytes of the partial file of `file`; 0 when there is none.
    std::uint64_t PartialBytes(const tools::test::ReleaseFile& file) const;
};

/// Reads the cache folders; a cache that does not exist yet is empty.
CacheSnapshot TakeSnapshot(const std::filesystem::path& cache);

/// Everything wrong with the cache measured against the signed release, one line each; empty when
/// it is sound: every installed file is a file of the release with the size and SHA-256 the signed
/// documents give (the package's own file check); every partial file belongs to a file of the
/// release, is not longer and holds its first bytes; a state file, when there is one, holds the
/// published version file and every file of that release is installed; nothing else is there.
/// An update that `Ended` must also have left the state file and no partial file.
enum class UpdateState { Interrupted, Ended };
std::vector<std::string> AuditCache(const std::filesystem::path& cache, const tools::test::SamplePackage& release,
                                    UpdateState update);

} // namespace blackbox::test
