#pragma once

#include "engine/Result.h"
#include "platform/contentformat/Signing.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench::download {

/// What one content set holds: how many bundles of how many bytes, from which seed.
struct ContentSetShape {
    /// Folder below the served root, and the prefix of the bundle names ("seta" -> "seta_b00001").
    std::string Name;
    int BundleCount = 0;
    /// Bytes of each stored bundle file.
    std::uint64_t BundleSize = 0;
    std::uint64_t Seed = 0;
};

/// One file of a published set: its release file name and where it lies below the served root.
struct PublishedFile {
    std::string Name;
    /// Relative to the served root, "/" separated; also the URL path without the leading "/".
    std::string UrlPath;
    std::uint64_t Size = 0;
};

/// A signed release written with the content format library: bundles of incompressible bytes, one
/// signed manifest and one signed version file, laid out by the download-address rule below
/// `<root>/<Name>/`, so a client whose base address is `http://host/<Name>` finds every file.
class ContentSet {
public:
    static constexpr const char* kVersionFileName = "versions_dev_windows.json";
    static constexpr const char* kManifestName = "manifest_main.json";

    /// Writes the set below `root`; the same shape and key give the same bytes.
    static engine::Result<ContentSet> Generate(const std::filesystem::path& root, const ContentSetShape& shape,
                                               const platform::content::PrivateKey& key);

    const ContentSetShape& Shape() const { return _shape; }
    /// Path of the base address below the server root ("seta").
    std::string BasePath() const { return _shape.Name; }
    /// Version file, manifest and bundles, in that order.
    const std::vector<PublishedFile>& Files() const { return _files; }
    std::uint64_t TotalBytes() const { return _totalBytes; }
    std::uint64_t BundleBytes() const { return _bundleBytes; }

private:
    ContentSetShape _shape;
    std::vector<PublishedFile> _files;
    std::uint64_t _totalBytes = 0;
    std::uint64_t _bundleBytes = 0;
};

} // namespace bench::download
