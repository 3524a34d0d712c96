/*
 * Maps SHA-256 digests to file paths below one root folder, and reads, checks and cleans up what
 * lies there. The only member is the root, so each call looks at the disk afresh and nothing is
 * remembered between calls. The state file is replaced through a temporary file, while cleanup
 * works from a set of hashes the caller wants kept. Failures come back as a status, a check result
 * or an empty set. CreateFolders has to succeed before the state can be written into a new root.
 */
#include "platform/assets/ContentCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/FileContents.h"

namespace platform::assets {

namespace {

constexpr int kStateFormat = 1;
// Shared by PartFile and HashOfName: if the two disagreed, cleanup would take partial files for
// foreign names and delete them.
constexpr std::string_view kPartSuffix = ".part";

std::string ErrnoText() { return std::strerror(errno); }

engine::Status SyncPath(const std::filesystem::path& path, bool directory) {
    const int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) {
        return engine::Status::Fail(path.string() + ": cannot be opened to sync: " + ErrnoText());
    }
    const int result = ::fsync(fd);
    // The text is taken before the close, which may overwrite errno.
    const std::string error = result != 0 ? ErrnoText() : std::string();
    ::close(fd);
    if (result != 0) {
        return engine::Status::Fail(path.string() + ": sync failed: " + error);
    }
    return engine::Succeeded();
}

/// The hash a cache file name stands for, or empty for a name that is not one of ours.
std::string HashOfName(const std::string& name) {
    std::string stem = name;
    if (stem.ends_with(kPartSuffix)) {
        stem.resize(stem.size() - kPartSuffix.size());
    }
    // A SHA-256 is 32 bytes, so 64 hex digits, lower case only. A partial file's name has 64 + 5 =
    // 69 characters and is back at 64 once the suffix is cut.
    if (stem.size() != 64 || stem.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return {};
    }
    return stem;
}

} // namespace

std::filesystem::path ContentCache::ManifestFile(const content::Sha256Digest& digest) const {
    return _root / "manifests" / content::ToHex(digest);
}

std::filesystem::path ContentCache::BundleFile(const content::Sha256Digest& digest) const {
    return _root / "bundles" / content::ToHex(digest);
}

std::filesystem::path ContentCache::PartFile(const content::Sha256Digest& digest) const {
    return DownloadFolder() / (content::ToHex(digest) + std::string(kPartSuffix));
}

engine::Status ContentCache::CreateFolders() const {
    for (const char* folder : {"manifests", "bundles", "download"}) {
        std::error_code error;
        std::filesystem::create_directories(_root / folder, error);
        if (error) {
            return engine::Status::Fail((_root / folder).string() + ": cannot be created: " + error.message());
        }
    }
    return engine::Succeeded();
}

engine::Result<CacheState> ContentCache::ReadState() const {
    using R = engine::Result<CacheState>;
    const std::filesystem::path file = StateFile();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return R::Ok({});
    }
    auto text = engine::ReadFileContents(file);
    if (!text) {
        return R::Fail(text.Error());
    }
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the next test.
    const nlohmann::json document = nlohmann::json::parse(text.Value(), nullptr, false);
    // Each key is tested with contains before it is read, because indexing a const object with a
    // missing key is undefined. A release of 7 passes, while -7, 7.0 and "7" are refused.
    if (!document.is_object() || !document.contains("format") || document["format"] != kStateFormat ||
        !document.contains("versionFile") || !document["versionFile"].is_string() ||
        !document.contains("highestRelease") || !document["highestRelease"].is_number_unsigned()) {
        return R::Fail(file.string() + ": not a state file of this format");
    }
    CacheState state;
    state.VersionFileText = document["versionFile"].get<std::string>();
    state.HighestRelease = document["highestRelease"].get<std::uint64_t>();
    return R::Ok(std::move(state));
}

engine::Status ContentCache::WriteState(const CacheState& state) const {
    const nlohmann::json document = {
        {"format", kStateFormat}, {"highestRelease", state.HighestRelease}, {"versionFile", state.VersionFileText}};
    const std::string text = document.dump() + "\n";
    const std::filesystem::path file = StateFile();
    std::filesystem::path temporary = file;
    // Appends to the name, giving state.json.tmp in the same folder, so the rename below stays
    // within one folder.
    temporary += ".tmp";

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return engine::Status::Fail(temporary.string() + ": cannot be created: " + ErrnoText());
    }
    if (const int error = engine::WriteToDescriptor(fd, text); error != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return engine::Status::Fail(temporary.string() + ": write failed: " + std::strerror(error));
    }
    // The content must reach the disk before the rename; otherwise a power loss could leave the
    // final name on an incomplete file.
    const bool synced = ::fsync(fd) == 0;
    const std::string syncError = synced ? std::string() : ErrnoText();
    ::close(fd);
    if (!synced) {
        ::unlink(temporary.c_str());
        return engine::Status::Fail(temporary.string() + ": sync failed: " + syncError);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string error = ErrnoText();
        ::unlink(temporary.c_str());
        return engine::Status::Fail(file.string() + ": cannot be replaced: " + error);
    }
    // Makes the rename itself durable. The new file already has its name here, so a failure from
    // this line does not mean the old state is still in place.
    return SyncPath(_root, true);
}

std::unordered_set<std::string> ContentCache::FileNames(std::string_view folder) const {
    std::unordered_set<std::string> names;
    std::error_code error;
    // If the folder cannot be opened, the error code form yields an end iterator and the loop body
    // never runs.
    for (const auto& entry : std::filesystem::directory_iterator(_root / folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Goes from cheap to costly: a file of 999 bytes where 1000 are expected is WrongSize without
// being read.
FileCheck ContentCache::Check(const std::filesystem::path& file, std::uint64_t size,
                              const content::Sha256Digest& sha256, bool checkHash) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return FileCheck::Missing;
    }
    const std::uintmax_t actual = std::filesystem::file_size(file, error);
    if (error) {
        return FileCheck::Missing;
    }
    if (actual != size) {
        return FileCheck::WrongSize;
    }
    // Without hashing, Good means only that a regular file of the right size exists.
    if (!checkHash) {
        return FileCheck::Good;
    }
    const auto digest = content::Sha256OfFile(file);
    // A file that cannot be read gives no digest and counts as WrongHash.
    return digest && digest.Value() == sha256 ? FileCheck::Good : FileCheck::WrongHash;
}

// The set holds bare hashes, so one entry protects a finished file and its partial file alike. An
// empty set clears all three folders, but the state file lies outside them and stays.
int ContentCache::RemoveUnreferenced(const std::unordered_set<std::string>& keep) const {
    int removed = 0;
    for (const char* folder : {"manifests", "bundles", "download"}) {
        std::error_code error;
        // Paths are collected first, since it is unspecified whether a running directory iteration
        // notices removals.
        std::vector<std::filesystem::path> doomed;
        for (const auto& entry : std::filesystem::directory_iterator(_root / folder, error)) {
            const std::string name = entry.path().filename().string();
            const std::string hash = HashOfName(name);
            // Names that are not ours (a temporary file of a crashed write) go too: nothing reads them.
            if (hash.empty() || !keep.contains(hash)) {
                doomed.push_back(entry.path());
            }
        }
        for (const auto& path : doomed) {
            std::error_code removeError;
            // False when the file was already gone or could not be removed, so the count covers
            // actual removals only.
            if (std::filesystem::remove(path, removeError)) {
                ++removed;
            }
        }
    }
    return removed;
}

} // namespace platform::assets
