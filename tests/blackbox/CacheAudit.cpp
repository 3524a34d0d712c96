/*
 * Compares the client's cache folders on disk with a packed release and describes each mismatch in
 * a line of text. A snapshot only lists names and partial sizes, which is cheap enough to take
 * repeatedly. The audit goes further: it checks stray entries, then installed files, then partial
 * files, and last the state file, whose claim that the release is current is tested against a new
 * snapshot. It collects problems instead of stopping at the first, so one report shows the whole
 * damage.
 */
#include "tests/blackbox/CacheAudit.h"

#include "platform/assets/ContentCache.h"

#include <fstream>
#include <iterator>

namespace blackbox::test {

namespace fs = std::filesystem;
using platform::assets::ContentCache;
using tools::test::ReleaseFile;
using tools::test::SamplePackage;

namespace {

constexpr std::string_view kPartSuffix = ".part";
/// Left by a state write that a kill interrupted; the cache never reads it.
constexpr std::string_view kStateTemporary = "state.json.tmp";

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds the release file behind a name seen on disk. Null means that the release has no such file,
// which the audit reports as a problem.
const ReleaseFile* FileNamed(const SamplePackage& release, const std::string& cacheName) {
    for (const ReleaseFile& file : release.Files()) {
        if (file.CacheName() == cacheName) {
            return &file;
        }
    }
    return nullptr;
}

} // namespace

std::uint64_t CacheSnapshot::PartialBytes(const ReleaseFile& file) const {
    // Uses find because the indexing operator would insert an entry for an absent file, and is not
    // available in a const method.
    const auto found = Partial.find(file.CacheName());
    return found == Partial.end() ? 0 : found->second;
}

CacheSnapshot TakeSnapshot(const fs::path& cache) {
    CacheSnapshot snapshot;
    const ContentCache folders(cache);
    for (const char* folder : {"manifests", "bundles"}) {
        for (const std::string& name : folders.FileNames(folder)) {
            snapshot.Installed.insert(name);
        }
    }
    for (const std::string& name : folders.FileNames("download")) {
        std::error_code error;
        // The error code keeps this from throwing if a running client moves or removes the file
        // between the listing and this call; such a file is simply left out.
        const std::uintmax_t size = fs::file_size(cache / "download" / name, error);
        if (!error && name.ends_with(kPartSuffix)) {
            // The suffix is cut off so that the key equals the file's cache name, which is what
            // PartialBytes looks up.
            snapshot.Partial[name.substr(0, name.size() - kPartSuffix.size())] = size;
        }
    }
    return snapshot;
}

std::vector<std::string> AuditCache(const fs::path& cache, const SamplePackage& release, UpdateState update) {
    std::vector<std::string> problems;
    const ContentCache folders(cache);

    std::error_code error;
    // With the error code, a cache directory that does not exist gives an empty range instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(cache, error)) {
        const std::string name = entry.path().filename().string();
        const bool known = name == "manifests" || name == "bundles" || name == "download" || name == "state.json" ||
                           name == kStateTemporary;
        if (!known) {
            problems.push_back("the cache holds " + name + ", which is none of its files");
        }
    }

    for (const char* folder : {"manifests", "bundles"}) {
        for (const std::string& name : folders.FileNames(folder)) {
            const ReleaseFile* file = FileNamed(release, name);
            // Being part of the release is not enough: a bundle lying in "manifests", or a
            // manifest in "bundles", is reported as well.
            if (file == nullptr || file->IsManifest != (std::string_view(folder) == "manifests")) {
                problems.push_back(std::string(folder) + "/" + name + " is no " + folder + " file of the release");
                continue;
            }
            const fs::path path =
                file->IsManifest ? folders.ManifestFile(file->Sha256) : folders.BundleFile(file->Sha256);
            if (ContentCache::Check(path, file->Size, file->Sha256, true) != platform::assets::FileCheck::Good) {
                problems.push_back(file->Name + " is installed but does not match its signed size and SHA-256");
            }
        }
    }

    for (const std::string& name : folders.FileNames("download")) {
        // A name without the suffix is treated like an unknown file, so both end in the same
        // message below.
        const ReleaseFile* file = name.ends_with(kPartSuffix)
                                      ? FileNamed(release, name.substr(0, name.size() - kPartSuffix.size()))
                                      : nullptr;
        if (file == nullptr) {
            problems.push_back("download/" + name + " is no partial file of the release");
            continue;
        }
        const std::string bytes = ReadBytes(folders.PartFile(file->Sha256));
        // The length is compared first, so a prefix longer than the file is never requested. A
        // partial file of 300 bytes, for example, must equal the first 300 bytes of the release
        // file.
        if (bytes.size() > file->Size || bytes != release.Prefix(*file, bytes.size())) {
            problems.push_back("the partial file of " + file->Name + " (" + std::to_string(bytes.size()) +
                               " bytes) is not the start of the file");
        }
        // Independent of the content check: even a correct partial file is a problem once the
        // update has ended, and a damaged one then gives two lines.
        if (update == UpdateState::Ended) {
            problems.push_back("the partial file of " + file->Name + " is left after the update ended");
        }
    }

    auto state = folders.ReadState();
    if (!state) {
        problems.push_back(state.Error());
    } else if (state.Value().VersionFileText.empty()) {
        // An interrupted update may stop before a version is recorded, so an empty text counts as
        // a problem only after the update has ended.
        if (update == UpdateState::Ended) {
            problems.push_back("the state file names no current version");
        }
    } else if (state.Value().VersionFileText != release.VersionFileText()) {
        problems.push_back("the state file holds a version file that is not the published one");
    } else {
        // Only presence is tested here; the size and hash of the installed files were already
        // checked above.
        const CacheSnapshot snapshot = TakeSnapshot(cache);
        for (const ReleaseFile& file : release.Files()) {
            if (!snapshot.Installed.contains(file.CacheName())) {
                problems.push_back("the state file names the release, but " + file.Name + " is not installed");
            }
        }
    }
    return problems;
}

} // namespace blackbox::test
