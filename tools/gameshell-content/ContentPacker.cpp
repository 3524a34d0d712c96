/*
 * Turns a folder of source files into a signed release in which each document vouches for the
 * next: the version file holds the manifest's size and hash, and the manifest holds those of every
 * bundle. PackContent drives it, taking the file list from CollectSources, a kind from
 * KindFromExtension or a sidecar, and a bundle from BundleNameFor. The documents are built from
 * the bottom up, because a size and hash exist only once the bytes below are final. All output is
 * held in memory until everything has succeeded, so a failure before the write loop leaves the
 * output folder as it was.
 */
#include "tools/gameshell-content/ContentPacker.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/FileContents.h"
#include "platform/contentformat/AssetInfoTable.h"
#include "platform/contentformat/Bundle.h"
#include "platform/contentformat/ContentName.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/Signing.h"
#include "platform/contentformat/VersionFile.h"

namespace tools::content {

namespace pc = platform::content;

namespace {

// The trailing slash is part of the match: "Assets/zPakOld/a.txt" does not start with it and falls
// under the general rule, giving prefix "assets".
constexpr std::string_view kZPakRoot = "Assets/zPak/";
constexpr std::string_view kSidecarExtension = ".kind";

// Folds ASCII letters only and ignores the locale, so that names come out the same on every
// machine. Other bytes, UTF-8 sequences included, pass unchanged.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

/// Only [a-z0-9-] survive, so that a bundle name has exactly one '_' (between prefix and group) and
/// the download-address rule turns it into prefix/group.empty.
std::string BundleNamePart(std::string_view text) {
    // Lowering comes first, or capitals would turn into dashes. "UI/Icons" gives "ui-icons", and
    // so does "UI_Icons": folders that differ only in case or punctuation share a bundle.
    std::string part = Lower(text);
    for (char& c : part) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            c = '-';
        }
    }
    return part;
}

std::string Trim(std::string text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.back())) {
        text.pop_back();
    }
    // For blank text the loop above has already removed everything, so start stays 0 and the
    // result is empty.
    std::size_t start = 0;
    while (start < text.size() && isSpace(text[start])) {
        ++start;
    }
    return text.substr(start);
}

// Path is relative to the source root with forward slashes and becomes the asset's path in the
// release; File is where the bytes are read from.
struct SourceFile {
    std::string Path;
    std::filesystem::path File;
};

// True if any component starts with a dot, so "UI/.cache/a.png" is hidden as well. It expects a
// path relative to the source root; otherwise a dotted folder above the root would hide
// everything.
bool IsHidden(const std::filesystem::path& relative) {
    for (const auto& part : relative) {
        if (part.string().starts_with(".")) {
            return true;
        }
    }
    return false;
}

// Returns the content files sorted by path and puts the kind sidecars into `sidecars` instead,
// keyed by the path of the file each describes. Hidden files and folders are left out of both.
engine::Result<std::vector<SourceFile>> CollectSources(const std::filesystem::path& root,
                                                       std::map<std::string, std::filesystem::path>& sidecars) {
    using R = engine::Result<std::vector<SourceFile>>;
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        return R::Fail(root.string() + ": not a folder");
    }
    std::vector<SourceFile> files;
    // The error-code overloads end the loop on a failure instead of throwing, so the check after
    // the loop is what tells a broken listing from a complete one.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path relative = it->path().lexically_relative(root);
        if (IsHidden(relative)) {
            if (it->is_directory()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!it->is_regular_file()) {
            continue;
        }
        // The generic form uses '/' on every platform, which the sidecar keys, the sort order and
        // the bundle rule depend on.
        const std::string path = relative.generic_string();
        if (path.ends_with(kSidecarExtension)) {
            // "Assets/zPak/a.png.kind" is stored under "Assets/zPak/a.png", the key PackContent
            // looks up.
            sidecars.emplace(path.substr(0, path.size() - kSidecarExtension.size()), it->path());
            continue;
        }
        files.push_back(SourceFile{path, it->path()});
    }
    if (error) {
        return R::Fail(root.string() + ": cannot be listed: " + error.message());
    }
    // Directory order is whatever the file system gives; sorting makes the output reproducible.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.Path < b.Path; });
    return R::Ok(std::move(files));
}

} // namespace

// Joins a prefix for the root and a group for the folder below it. "Config/Maps/North/a.json" has
// prefix "config" and rest "Maps/North/a.json", so it goes to config_maps by top folder and
// config_maps-north per folder.
std::string BundleNameFor(std::string_view assetPath, BundleRule rule) {
    std::string prefix;
    std::string_view rest;
    if (assetPath.starts_with(kZPakRoot)) {
        prefix = "zpak";
        rest = assetPath.substr(kZPakRoot.size());
    } else {
        const std::size_t slash = assetPath.find('/');
        prefix = BundleNamePart(assetPath.substr(0, slash));
        // Without the test for npos, adding 1 would wrap to 0 and the whole path would count as
        // the rest.
        rest = slash == std::string_view::npos ? std::string_view() : assetPath.substr(slash + 1);
    }
    const std::size_t lastSlash = rest.rfind('/');
    std::string group;
    if (lastSlash == std::string_view::npos) {
        // A file directly in the root has no folder to name its group: "Config/a.json" goes to
        // config_base, together with the contents of a folder "Config/Base".
        group = "base";
    } else if (rule == BundleRule::TopFolder) {
        group = BundleNamePart(rest.substr(0, rest.find('/')));
    } else {
        group = BundleNamePart(rest.substr(0, lastSlash));
    }
    return prefix + "_" + group;
}

// Compares whole suffixes of the lowered path, so "A.PNG" is a sprite and ".spriteatlas" is not
// mistaken for ".sprite".
pc::AssetKind KindFromExtension(std::string_view assetPath) {
    const std::string lower = Lower(assetPath);
    if (lower.ends_with(".prefab")) {
        return pc::AssetKind::Template;
    }
    if (lower.ends_with(".spriteatlas")) {
        return pc::AssetKind::Atlas;
    }
    for (const std::string_view extension : {".png", ".jpg", ".jpeg", ".sprite"}) {
        if (lower.ends_with(extension)) {
            return pc::AssetKind::Sprite;
        }
    }
    return pc::AssetKind::Text;
}

engine::Result<PackSummary> PackContent(const PackOptions& options) {
    using R = engine::Result<PackSummary>;
    auto key = pc::LoadPrivateKey(options.PrivateKeyFile);
    if (!key) {
        return R::Fail(key.Error());
    }
    auto layout = ContentLayout::Make(options.OutputDirectory, options.ResourcesKey, options.VersionFilePath);
    if (!layout) {
        return R::Fail(layout.Error());
    }
    if (auto valid = pc::CheckContentName(options.ManifestName, "manifest name"); !valid) {
        return R::Fail(valid.Error());
    }
    // Zero or less would give a version file that expires no later than the moment it is made.
    if (options.ExpiresInSeconds <= 0) {
        return R::Fail("--expires-in must be positive");
    }

    // Entries are erased as their files turn up, so whatever is left after the loop describes no
    // file.
    std::map<std::string, std::filesystem::path> sidecars;
    auto sources = CollectSources(options.SourceDirectory, sidecars);
    if (!sources) {
        return R::Fail(sources.Error());
    }
    if (sources.Value().empty()) {
        return R::Fail(options.SourceDirectory.string() + ": no content files");
    }

    std::vector<pc::BundleInput> assets;
    std::vector<pc::AssetInfoRecord> records;
    std::set<std::string> assetPaths;
    for (const SourceFile& source : sources.Value()) {
        if (auto valid = pc::CheckContentName(source.Path, "source file"); !valid) {
            return R::Fail(valid.Error());
        }
        // The table is added under this same path further down, so a source file there would be a
        // second asset with that path.
        if (source.Path == pc::kAssetInfosPath) {
            return R::Fail(source.Path + ": the name table is generated by pack; remove it from the source folder");
        }
        // BundleNameFor takes the prefix from the first folder; a bare "readme.txt" would get a
        // bundle of its own, readme-txt_base.
        if (source.Path.find('/') == std::string::npos) {
            return R::Fail(source.Path + ": content files must be inside a folder (for instance Assets/zPak/...)");
        }
        auto bytes = engine::ReadFileContents(source.File);
        if (!bytes) {
            return R::Fail(bytes.Error());
        }
        pc::AssetKind kind = KindFromExtension(source.Path);
        if (const auto sidecar = sidecars.find(source.Path); sidecar != sidecars.end()) {
            auto text = engine::ReadFileContents(sidecar->second);
            if (!text) {
                return R::Fail(text.Error());
            }
            // Trimming lets the sidecar end in a newline, as text editors tend to leave one.
            const auto named = pc::AssetKindFromName(Trim(text.Value()));
            if (!named) {
                return R::Fail(sidecar->second.string() + ": expected text, template, sprite or atlas");
            }
            kind = *named;
            sidecars.erase(sidecar);
        }
        auto record = pc::AssetInfoFromPath(source.Path);
        if (!record) {
            return R::Fail(record.Error());
        }
        pc::AssetInfoRecord info = std::move(record).Value();
        // Uses the final kind, so a .png whose sidecar says text is not flagged. The folder test
        // is a case-sensitive substring match anywhere in Dir.
        info.UIAtlas = kind == pc::AssetKind::Sprite && info.Dir.find("UIAtlas") != std::string::npos;
        records.push_back(std::move(info));
        assetPaths.insert(source.Path);
        assets.push_back(pc::BundleInput{source.Path, kind, std::move(bytes).Value()});
    }
    // A misspelt sidecar name would otherwise be ignored and its file packed with the wrong kind.
    // Only the first one in path order is reported.
    if (!sidecars.empty()) {
        return R::Fail(sidecars.begin()->second.string() + ": a kind sidecar without the file it describes");
    }
    if (auto unique = pc::CheckAssetInfoKeysUnique(records); !unique) {
        return R::Fail(unique.Error());
    }
    // Added after the loop because it needs every record. It has no record of its own, but is
    // grouped, bundled and hashed like any other asset.
    assets.push_back(pc::BundleInput{std::string(pc::kAssetInfosPath), pc::AssetKind::Text, pc::WriteAssetInfos(records)});

    // The map keeps bundles in name order, which fixes their order in the manifest and the
    // summary.
    std::map<std::string, std::vector<pc::BundleInput>> groups;
    for (pc::BundleInput& asset : assets) {
        groups[BundleNameFor(asset.Path, options.Rule)].push_back(std::move(asset));
    }

    // Covers every name the release will write, before any bundle is built.
    std::vector<std::string> fileNames{layout.Value().VersionFileName, options.ManifestName};
    for (const auto& [name, members] : groups) {
        fileNames.push_back(name);
    }
    if (auto collisions = CheckNoPathCollisions(fileNames); !collisions) {
        return R::Fail(collisions.Error());
    }

    PackSummary summary;
    summary.BaseDirectory = layout.Value().BaseDirectory;
    // The elements were moved into the groups, but the vector keeps its length. The count includes
    // the generated name table.
    summary.AssetCount = assets.size();
    pc::Manifest manifest;
    manifest.Name = options.ManifestName;
    std::vector<std::pair<std::filesystem::path, std::string>> outputs;
    for (auto& [name, members] : groups) {
        pc::ManifestBundle entry;
        entry.Name = name;
        for (const pc::BundleInput& member : members) {
            entry.Assets.push_back(pc::ManifestAsset{member.Path, member.Kind});
        }
        // The sources arrive sorted, but the name table was appended last, so the group that holds
        // it needs this.
        std::sort(entry.Assets.begin(), entry.Assets.end(),
                  [](const pc::ManifestAsset& a, const pc::ManifestAsset& b) { return a.Path < b.Path; });
        // Taken before the members are moved into WriteBundle.
        const std::size_t count = members.size();
        auto bundle = pc::WriteBundle(std::move(members));
        if (!bundle) {
            return R::Fail(name + ": " + bundle.Error());
        }
        // Size and hash describe the finished bundle bytes, exactly as they will be written, and
        // are taken before those bytes move to `outputs`.
        entry.Size = bundle.Value().size();
        entry.Sha256 = pc::Sha256(bundle.Value());
        summary.Bundles.push_back(PackedBundle{name, entry.Size, count});
        outputs.emplace_back(layout.Value().FileOf(name), std::move(bundle).Value());
        manifest.Bundles.push_back(std::move(entry));
    }
    auto manifestText = pc::WriteManifest(manifest, key.Value());
    if (!manifestText) {
        return R::Fail(manifestText.Error());
    }

    pc::VersionFile version;
    version.Release = options.Release;
    version.ExpiresAt = options.Now + options.ExpiresInSeconds;
    version.ContentVersion = options.ContentVersion.empty() ? "r" + std::to_string(options.Release) : options.ContentVersion;
    // Refers to the signed manifest text, so it must be read before that text is moved into
    // `outputs` below.
    version.Manifests.push_back(pc::ManifestReference{options.ManifestName, manifestText.Value().size(),
                                                      pc::Sha256(manifestText.Value())});
    auto versionText = pc::WriteVersionFile(version, key.Value());
    if (!versionText) {
        return R::Fail(versionText.Error());
    }
    outputs.emplace_back(layout.Value().FileOf(options.ManifestName), std::move(manifestText).Value());
    summary.VersionFile = layout.Value().FileOf(layout.Value().VersionFileName);
    // Last, so that a server already serving this folder never offers a version file whose files are
    // not there yet.
    outputs.emplace_back(summary.VersionFile, std::move(versionText).Value());
    // Writes in the order of `outputs`: bundles, manifest, version file. The first failure stops
    // the loop, and files written before it stay in place.
    for (const auto& [file, bytes] : outputs) {
        if (auto written = WriteFileAtomically(file, bytes); !written) {
            return R::Fail(written.Error());
        }
    }
    return R::Ok(std::move(summary));
}

} // namespace tools::content
