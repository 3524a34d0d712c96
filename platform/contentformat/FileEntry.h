#pragma once

// Internal to the content formats: one listed file of a version file or manifest.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Result.h"
#include "platform/contentformat/JsonAccess.h"
#include "platform/contentformat/Sha256.h"

namespace platform::content::detail {

/// The members every listed file has: a checked name, its size and its SHA-256.
struct FileEntry {
    std::string Name;
    std::uint64_t Size = 0;
    Sha256Digest Sha256{};
};

/// Reads `entry` at `at`: an object with "name" (a valid content name, not yet in `seen`, which
/// gets it), "size" and "sha256". `what` names the kind of file in errors ("bundle", "manifest").
engine::Result<FileEntry> ReadFileEntry(const nlohmann::json& entry, const JsonPath& at, std::string_view what,
                                        std::set<std::string, std::less<>>& seen);

} // namespace platform::content::detail
