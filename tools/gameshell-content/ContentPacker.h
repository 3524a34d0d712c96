#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/Result.h"
#include "platform/contentformat/AssetKind.h"
#include "tools/gameshell-content/ContentLayout.h"

namespace tools::content {

/// How source files are grouped into bundles.
enum class BundleRule {
    /// One bundle per folder directly below the root ("Assets/zPak/UI/..." -> zpak_ui).
    TopFolder,
    /// One bundle per folder that holds files ("Assets/zPak/UI/Icons/..." -> zpak_ui-icons).
    PerFolder,
};

struct PackOptions {
    std::filesystem::path SourceDirectory;
    std::filesystem::path OutputDirectory;
    std::filesystem::path PrivateKeyFile;
    std::uint64_t Release = 1;
    /// UTC seconds since the epoch taken as "now" for the expiry (the caller reads the clock or
    /// SOURCE_DATE_EPOCH; the packer never does, so that its output depends on its input only).
    std::int64_t Now = 0;
    std::int64_t ExpiresInSeconds = 30LL * 24 * 3600;
    std::string VersionFilePath = std::string(kDefaultVersionFile);
    std::string ResourcesKey = std::string(kDefaultResourcesKey);
    BundleRule Rule = BundleRule::TopFolder;
    /// Empty: "r" + the release number.
    std::string ContentVersion;
    std::string ManifestName = "manifest_main.json";
};

struct PackedBundle {
    std::string Name;
    std::uint64_t Size = 0;
    std::size_t AssetCount = 0;
};

struct PackSummary {
    std::filesystem::path VersionFile;
    std::filesystem::path BaseDirectory;
    std::vector<PackedBundle> Bundles;
    std::size_t AssetCount = 0;
};

/// The bundle an asset path goes into under `rule` (the rule is in docs/content-formats.md).
std::string BundleNameFor(std::string_view assetPath, BundleRule rule);
/// The kind of a source file from its extension: .prefab template; .png .jpg .jpeg .sprite sprite;
/// .spriteatlas atlas; anything else text. A "<file>.kind" sidecar overrides it.
platform::content::AssetKind KindFromExtension(std::string_view assetPath);

/// Builds the bundles, the manifest, the version file and the name table from a source folder and
/// writes them below the output folder (version file last). Reads and writes files; one call at a time
/// per output folder.
engine::Result<PackSummary> PackContent(const PackOptions& options);

} // namespace tools::content
