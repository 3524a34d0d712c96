/*
 * Decides where packed content files go on disk and writes them there. Make derives the base
 * folder and version file name from the two configured names, and FileOf places other files below
 * that folder by their download path. The collision check works on names alone, so it can run
 * before anything is written. The write function knows nothing of the layout and takes a finished
 * path.
 */
#include "tools/gameshell-content/ContentLayout.h"

#include <fstream>
#include <map>
#include <system_error>

#include "platform/contentformat/ContentName.h"
#include "platform/contentformat/DownloadAddress.h"

namespace tools::content {

namespace pc = platform::content;

engine::Result<ContentLayout> ContentLayout::Make(const std::filesystem::path& outputDirectory,
                                                  std::string_view resourcesKey, std::string_view versionFilePath) {
    using R = engine::Result<ContentLayout>;
    // Both names become parts of a path below, so each is checked before any path is built.
    if (auto valid = pc::CheckContentName(resourcesKey, "resources key"); !valid) {
        return R::Fail(valid.Error());
    }
    if (auto valid = pc::CheckContentName(versionFilePath, "version file path"); !valid) {
        return R::Fail(valid.Error());
    }
    ContentLayout layout;
    layout.BaseDirectory = outputDirectory / std::string(resourcesKey);
    // "bundles-windows/versions.json" splits into the folder "bundles-windows", added to the base
    // folder, and the file name "versions.json". Without a slash the version file lies directly in
    // the resources folder.
    const std::size_t slash = versionFilePath.rfind('/');
    if (slash != std::string_view::npos) {
        layout.BaseDirectory /= std::string(versionFilePath.substr(0, slash));
        layout.VersionFileName = std::string(versionFilePath.substr(slash + 1));
    } else {
        layout.VersionFileName = std::string(versionFilePath);
    }
    return R::Ok(std::move(layout));
}

std::filesystem::path ContentLayout::FileOf(std::string_view fileName) const {
    return BaseDirectory / pc::DownloadRelativePath(fileName);
}

// Compares each name with those before it, in both directions, so the result does not depend on
// the order of the list. A name given twice collides with itself.
engine::Status CheckNoPathCollisions(const std::vector<std::string>& fileNames) {
    std::map<std::string, std::string> files;   // relative path -> name
    std::map<std::string, std::string> folders; // folder a file needs -> name
    for (const std::string& name : fileNames) {
        const std::string path = pc::DownloadRelativePath(name);
        if (const auto found = files.find(path); found != files.end()) {
            return engine::Status::Fail("\"" + name + "\" and \"" + found->second + "\" both map to the file " + path);
        }
        // Catches the case where the folder came first: after a file at "a/b", a file at "a"
        // cannot exist beside it.
        if (const auto found = folders.find(path); found != folders.end()) {
            return engine::Status::Fail("\"" + name + "\" maps to " + path + ", a folder that \"" + found->second +
                                        "\" needs");
        }
        // Visits each parent folder of the path: "a/b/c" gives "a", then "a/b". This catches the
        // case where the file came first.
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const std::string folder = path.substr(0, slash);
            if (const auto found = files.find(folder); found != files.end()) {
                return engine::Status::Fail("\"" + name + "\" needs the folder " + folder + ", which is the file of \"" +
                                            found->second + "\"");
            }
            // emplace keeps an existing entry, so a shared folder stays linked to the first name
            // that needed it.
            folders.emplace(folder, name);
        }
        files.emplace(path, name);
    }
    return engine::Succeeded();
}

// The bytes go to a sibling file that is then renamed over the target, so a failed write leaves
// the old file as it was. Being in the same folder keeps the rename within one file system.
engine::Status WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return engine::Status::Fail(file.parent_path().string() + ": cannot create the folder: " + error.message());
    }
    std::filesystem::path temporary = file;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a late error such as a full disk shows in the stream
        // state tested next. Windows also needs the file closed before it can be renamed or
        // removed.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return engine::Status::Fail(file.string() + ": write failed");
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        // The message is saved first because the cleanup call below overwrites the error code.
        const std::string reason = error.message();
        std::filesystem::remove(temporary, error);
        return engine::Status::Fail(file.string() + ": cannot be replaced: " + reason);
    }
    return engine::Succeeded();
}

} // namespace tools::content
