/*
 * Builds a temporary copy of a data folder out of symbolic links, with one text replaced. Create
 * makes the root, splits the resource path into folders and a stem, lets Mirror walk down those
 * folders, and writes the new text at the end. Only the folders on that path are real, so the
 * write lands in the overlay and not in the original. The DataOverlay object owns the root and
 * removes it when destroyed.
 */
#include "app/DataOverlay.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kTextExtensions{".json", ".txt", ".bytes"};

// Takes a bare file name. For the stem "GamePackageSetting", "GamePackageSetting.txt" matches,
// while "GamePackageSetting2.json" and "GamePackageSetting.txt.bak" do not and are linked as
// usual.
bool IsReplacedText(const fs::path& entry, std::string_view stem) {
    if (entry.stem() != stem) {
        return false;
    }
    const std::string extension = entry.extension().string();
    for (const std::string_view known : kTextExtensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

/// Makes `target` a real folder that links every entry of `source` (which may be missing), except
/// `keep`, which is made real itself, and, in the last folder, the replaced text's files.
engine::Status Mirror(const fs::path& source, const fs::path& target, const std::vector<std::string>& folders,
                      std::size_t depth, std::string_view stem) {
    std::error_code error;
    fs::create_directories(target, error);
    if (error) {
        return engine::Status::Fail("cannot create " + target.string() + ": " + error.message());
    }
    // With folders {"Resources", "Configs"}, depth 0 is the data root, depth 1 Resources and depth
    // 2 Configs, the last one, where the text's old files are left out.
    const bool last = depth == folders.size();
    // A missing source just gives an empty real folder, so a text the original lacks can be added
    // too.
    if (fs::is_directory(source, error)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
            const fs::path name = entry.path().filename();
            // This folder must not become a link: the next level would then create its entries
            // inside the original folder.
            if (!last && name == folders[depth]) {
                continue;
            }
            if (last && IsReplacedText(name, stem)) {
                continue;
            }
            // A relative link target is resolved from the link's own folder, not the working
            // folder, so the path is made absolute.
            fs::create_symlink(fs::absolute(entry.path()), target / name, error);
            if (error) {
                return engine::Status::Fail("cannot link " + (target / name).string() + ": " + error.message());
            }
        }
        // Reports a folder that could not be opened; the loop body does not run in that case.
        if (error) {
            return engine::Status::Fail("cannot list " + source.string() + ": " + error.message());
        }
    }
    if (last) {
        return engine::Succeeded();
    }
    return Mirror(source / folders[depth], target / folders[depth], folders, depth + 1, stem);
}

fs::path FreshFolderName() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    return fs::temp_directory_path() /
           ("gameshell-data-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000ULL));
}

} // namespace

engine::Result<std::unique_ptr<DataOverlay>> DataOverlay::Create(const fs::path& dataDirectory, std::string_view resourcePath,
                                                                 const std::string& text) {
    using Outcome = engine::Result<std::unique_ptr<DataOverlay>>;
    std::error_code error;
    const fs::path root = FreshFolderName();
    // A folder that already exists is refused, because the destructor deletes everything below the
    // root.
    if (!fs::create_directories(root, error)) {
        return Outcome::Fail("cannot create the folder " + root.string() + ": " +
                             (error ? error.message() : "it exists already"));
    }
    // From here on the overlay owns the root, so each failed return below also removes what was
    // built.
    std::unique_ptr<DataOverlay> overlay(new DataOverlay(root));

    // Resources/<folders...>/<stem>: the path of the built-in text below the data folder.
    std::vector<std::string> folders{"Resources"};
    const fs::path relative(resourcePath);
    // "Configs/GamePackageSetting" adds "Configs" here and leaves "GamePackageSetting" as the
    // stem.
    for (const fs::path& part : relative.parent_path()) {
        folders.push_back(part.string());
    }
    const std::string stem = relative.filename().string();
    if (const engine::Status mirrored = Mirror(dataDirectory, root, folders, 0, stem); !mirrored) {
        return Outcome::Fail(mirrored.Error());
    }
    fs::path file = root;
    for (const std::string& folder : folders) {
        file /= folder;
    }
    file /= stem + ".json";
    std::ofstream out(file, std::ios::binary);
    out << text;
    // One check covers opening, writing and flushing, since a stream that failed earlier stays
    // failed.
    if (!out.flush()) {
        return Outcome::Fail("cannot write " + file.string());
    }
    return Outcome::Ok(std::move(overlay));
}

// The error code overload keeps the destructor from throwing; a folder that cannot be removed
// stays behind.
DataOverlay::~DataOverlay() {
    std::error_code ignored;
    // Links are removed, never followed: the original data folder stays as it was.
    fs::remove_all(_root, ignored);
}

} // namespace app
