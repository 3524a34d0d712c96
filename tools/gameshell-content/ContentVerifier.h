#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/gameshell-content/ContentLayout.h"

namespace tools::content {

struct VerifyOptions {
    std::filesystem::path OutputDirectory;
    std::filesystem::path PublicKeyFile;
    std::string VersionFilePath = std::string(kDefaultVersionFile);
    std::string ResourcesKey = std::string(kDefaultResourcesKey);
    /// UTC seconds since the epoch, for the expiry check.
    std::int64_t Now = 0;
};

/// What verify found: one line per checked file, and every problem (empty when all is well).
struct VerifyReport {
    std::vector<std::string> Checked;
    std::vector<std::string> Problems;
    bool IsClean() const { return Problems.empty(); }
};

/// Checks everything a client would reach from the version file: signatures, sizes and hashes of the
/// manifests and bundles, every bundle entry (decompressed and hashed), bundle tables against their
/// manifest entries, and the name table against the assets. Reads files only.
VerifyReport VerifyContent(const VerifyOptions& options);

} // namespace tools::content
