/*
 * Follows a release the way its references run, from the version file to manifests, bundles and
 * their entries, then compares the name table with the assets found on the way. Each referenced
 * file must match the size and hash given one level up before it is parsed. Problems are collected
 * so that one run shows as many as possible; a bad manifest or bundle skips only what hangs below
 * it. VerifyContent returns early only when nothing is left to follow: no key, layout, version
 * file or readable name table.
 */
#include "tools/gameshell-content/ContentVerifier.h"

#include <algorithm>
#include <map>

#include "engine/FileContents.h"
#include "platform/contentformat/AssetInfoTable.h"
#include "platform/contentformat/Bundle.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/VersionFile.h"

namespace tools::content {

namespace pc = platform::content;

namespace {

/// The file's bytes if they have the size and hash the referring document promises.
engine::Result<std::string> ReadReferenced(const std::filesystem::path& file, std::uint64_t size,
                                           const pc::Sha256Digest& hash) {
    using R = engine::Result<std::string>;
    // The bytes that are checked are the bytes returned, so callers parse exactly what was hashed
    // and never read the file a second time.
    auto bytes = engine::ReadFileContents(file);
    if (!bytes) {
        return R::Fail(bytes.Error());
    }
    // Size comes first because it is cheap and says more: a file cut short is reported by its
    // length rather than as a hash mismatch.
    if (bytes.Value().size() != size) {
        return R::Fail(file.string() + ": " + std::to_string(bytes.Value().size()) + " bytes, expected " +
                       std::to_string(size));
    }
    if (pc::Sha256(bytes.Value()) != hash) {
        return R::Fail(file.string() + ": SHA-256 " + pc::Sha256Hex(bytes.Value()) + ", expected " + pc::ToHex(hash));
    }
    return bytes;
}

} // namespace

VerifyReport VerifyContent(const VerifyOptions& options) {
    VerifyReport report;
    auto problem = [&](std::string text) { report.Problems.push_back(std::move(text)); };

    auto key = pc::LoadPublicKey(options.PublicKeyFile);
    if (!key) {
        problem(key.Error());
        return report;
    }
    auto layout = ContentLayout::Make(options.OutputDirectory, options.ResourcesKey, options.VersionFilePath);
    if (!layout) {
        problem(layout.Error());
        return report;
    }
    const std::filesystem::path versionPath = layout.Value().FileOf(layout.Value().VersionFileName);
    auto versionText = engine::ReadFileContents(versionPath);
    if (!versionText) {
        problem(versionText.Error());
        return report;
    }
    // Every later name, size and hash derives from this document, so a parse or signature failure
    // ends the run.
    auto version = pc::ParseVersionFile(versionText.Value(), versionPath.string(), key.Value());
    if (!version) {
        problem(version.Error());
        return report;
    }
    const pc::VersionFile& file = version.Value().File;
    report.Checked.push_back("version file " + versionPath.string() + ": release " + std::to_string(file.Release) +
                             ", " + std::to_string(file.Manifests.size()) + " manifest(s), signature verified");
    // Expiry is reported without returning, so the files of an old release are still checked in
    // full.
    if (pc::IsExpired(file, options.Now)) {
        problem(versionPath.string() + ": expired at " + std::to_string(file.ExpiresAt) + " (now " +
                std::to_string(options.Now) + "); clients refuse it");
    }

    // These collect across all manifests, since a clash of paths or a repeated asset may involve
    // two of them.
    std::vector<std::string> fileNames{layout.Value().VersionFileName};
    std::map<std::string, pc::AssetKind> allAssets;
    std::string nameTableText;
    // A separate flag, because an empty text could also be a table that was found but holds
    // nothing.
    bool nameTableFound = false;
    for (const pc::ManifestReference& reference : file.Manifests) {
        // Added before the file is read, so that names of missing or damaged files still take part
        // in the collision check.
        fileNames.push_back(reference.Name);
        const std::filesystem::path manifestPath = layout.Value().FileOf(reference.Name);
        auto manifestText = ReadReferenced(manifestPath, reference.Size, reference.Sha256);
        if (!manifestText) {
            problem(manifestText.Error());
            // The bundles of this manifest stay unvisited and its assets unknown, so name table
            // records for them can show up as further problems at the end.
            continue;
        }
        auto manifest = pc::ParseManifest(manifestText.Value(), manifestPath.string(), key.Value());
        if (!manifest) {
            problem(manifest.Error());
            continue;
        }
        // A wrong name is reported, but the content matched its hash and signature, so its bundles
        // are still examined.
        if (manifest.Value().Body.Name != reference.Name) {
            problem(manifestPath.string() + ": names itself \"" + manifest.Value().Body.Name + "\", expected \"" +
                    reference.Name + "\"");
        }
        report.Checked.push_back("manifest " + reference.Name + ": " +
                                 std::to_string(manifest.Value().Body.Bundles.size()) + " bundle(s), signature verified");
        for (const pc::ManifestBundle& bundle : manifest.Value().Body.Bundles) {
            fileNames.push_back(bundle.Name);
            for (const pc::ManifestAsset& asset : bundle.Assets) {
                // Assets are registered before their bundle is opened. A damaged bundle is then
                // reported once, not again for every name table record that points into it.
                if (!allAssets.emplace(asset.Path, asset.Kind).second) {
                    problem(reference.Name + ": asset " + asset.Path + " is in more than one bundle");
                }
            }
            const std::filesystem::path bundlePath = layout.Value().FileOf(bundle.Name);
            auto bytes = ReadReferenced(bundlePath, bundle.Size, bundle.Sha256);
            if (!bytes) {
                problem(bytes.Error());
                continue;
            }
            auto reader = pc::BundleReader::Open(std::move(bytes).Value(), bundlePath.string());
            if (!reader) {
                problem(reader.Error());
                continue;
            }
            // A sorted copy, because the manifest's list is const here and may be in another
            // order. The entries keep the reader's order, so the comparison below matches only if
            // the bundle lists them by path.
            std::vector<pc::ManifestAsset> listed = bundle.Assets;
            std::sort(listed.begin(), listed.end(),
                      [](const pc::ManifestAsset& a, const pc::ManifestAsset& b) { return a.Path < b.Path; });
            std::vector<pc::ManifestAsset> held;
            for (const pc::BundleEntry& entry : reader.Value().Entries()) {
                // Recorded before reading, so an entry that fails to read does not also count as
                // missing from the bundle.
                held.push_back(pc::ManifestAsset{entry.Path, entry.Kind});
                auto raw = reader.Value().Read(entry);
                if (!raw) {
                    problem(raw.Error());
                } else if (entry.Path == pc::kAssetInfosPath) {
                    nameTableText = std::move(raw).Value();
                    nameTableFound = true;
                }
            }
            // Compares position by position: a missing, extra or renamed entry, or one with
            // another kind, makes the lists differ.
            if (held != listed) {
                problem(bundlePath.string() + ": its entries differ from the manifest's asset list (paths or kinds)");
            }
            report.Checked.push_back("bundle " + bundle.Name + ": " + std::to_string(held.size()) + " asset(s), " +
                                     std::to_string(bundle.Size) + " bytes");
        }
    }
    if (auto collisions = CheckNoPathCollisions(fileNames); !collisions) {
        problem(collisions.Error());
    }
    // With no table there are no records to compare, so the run ends here.
    if (!nameTableFound) {
        problem(std::string("the name table ") + std::string(pc::kAssetInfosPath) + " is in no bundle");
        return report;
    }
    auto records = pc::ParseAssetInfos(nameTableText, pc::kAssetInfosPath);
    if (!records) {
        problem(records.Error());
        return report;
    }
    // Runs one way only: each record needs an asset, but an asset without a record passes. The
    // name table itself is such an asset, as pack writes no record for it.
    for (const pc::AssetInfoRecord& record : records.Value()) {
        // No dot is inserted, so Ex has to carry its own: "Assets/zPak/UI", "a" and ".png" give
        // "Assets/zPak/UI/a.png".
        const std::string path = record.Dir + "/" + record.Name + record.Ex;
        if (!allAssets.contains(path)) {
            problem(std::string(pc::kAssetInfosPath) + ": lists " + path + ", which no bundle holds");
        }
    }
    report.Checked.push_back("name table: " + std::to_string(records.Value().size()) + " record(s)");
    return report;
}

} // namespace tools::content
