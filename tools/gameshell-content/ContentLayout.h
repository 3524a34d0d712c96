#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace tools::content {

/// Defaults shared by pack and verify, so that the two find the same files.
inline constexpr std::string_view kDefaultVersionFile = "bundles-windows/versions_dev_windows.json";
inline constexpr std::string_view kDefaultResourcesKey = "dev";

/// Where the content of one version file lives in an output folder: OUT/RESOURCES_KEY/<folder of the
/// version file>. Every file of the release sits below it at `DownloadRelativePath(name)`, which is what
/// a client with ServerListFileUrl = the server's root finds through the download-address rule.
struct ContentLayout {
    std::filesystem::path BaseDirectory;
    /// The version file's own name (its last path segment).
    std::string VersionFileName;

    /// Checks the resources key and the version file path with the content name rules.
    static engine::Result<ContentLayout> Make(const std::filesystem::path& outputDirectory, std::string_view resourcesKey,
                                              std::string_view versionFilePath);
    /// The file that holds `fileName` (a version file, manifest or bundle name).
    std::filesystem::path FileOf(std::string_view fileName) const;
};

/// Fails when two names would land on the same file, or one on a folder another needs (the name
/// rule moves extension-less names into folders, so "a_b" becomes a/b.empty).
engine::Status CheckNoPathCollisions(const std::vector<std::string>& fileNames);

/// Writes through a temporary file and a rename, so that a server reading the folder never sees
/// half a file. Creates the folders on the way.
engine::Status WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

} // namespace tools::content
