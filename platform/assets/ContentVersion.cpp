/*
 * Builds one index over a version file and its manifests, and refuses them at the first
 * contradiction. Build fills a private object and hands it out as a pointer to const only after
 * its checks pass. Each bundle is stored once in a vector, and the name, asset and manifest maps
 * hold positions in it, so manifests can share a bundle. Lookups return pointers into the object,
 * which the caller must keep alive while using them.
 */
#include "platform/assets/ContentVersion.h"

#include <utility>

namespace platform::assets {

engine::Result<std::shared_ptr<const ContentVersion>> ContentVersion::Build(std::string versionFileText,
                                                                            content::VersionFile file,
                                                                            std::vector<content::Manifest> manifests) {
    using R = engine::Result<std::shared_ptr<const ContentVersion>>;
    // The loop below walks both lists with one counter, so unequal lengths must be turned away
    // first.
    if (manifests.size() != file.Manifests.size()) {
        return R::Fail("the version file names " + std::to_string(file.Manifests.size()) + " manifests, " +
                       std::to_string(manifests.size()) + " were given");
    }
    // The constructor is private, so `std::make_shared` could not call it.
    std::shared_ptr<ContentVersion> version(new ContentVersion());
    std::unordered_map<std::string, std::string> assetOwners; // asset path -> manifest name
    std::unordered_map<std::string, std::string> bundleOwners; // bundle name -> manifest name
    for (std::size_t m = 0; m < manifests.size(); ++m) {
        const content::Manifest& manifest = manifests[m];
        if (manifest.Name != file.Manifests[m].Name) {
            return R::Fail("manifest " + file.Manifests[m].Name + " calls itself " + manifest.Name);
        }
        // Creates the entry even when the manifest has no bundles, so that BundlesOf finds the
        // name and adds nothing instead of failing.
        std::vector<std::size_t>& ownBundles = version->_manifestBundles[manifest.Name];
        for (const content::ManifestBundle& bundle : manifest.Bundles) {
            std::size_t index = 0;
            if (const auto found = version->_bundleIndex.find(bundle.Name); found != version->_bundleIndex.end()) {
                const BundleRecord& known = version->_bundles[found->second];
                if (known.Size != bundle.Size || known.Sha256 != bundle.Sha256) {
                    return R::Fail("bundle " + bundle.Name + " is listed by manifests " + bundleOwners[bundle.Name] +
                                   " and " + manifest.Name + " as two different files");
                }
                index = found->second;
            } else {
                // The size before the push is the position the new record gets: 0 for the first
                // bundle, 1 for the next.
                index = version->_bundles.size();
                version->_bundles.push_back({bundle.Name, bundle.Size, bundle.Sha256, content::ToHex(bundle.Sha256)});
                version->_bundleIndex.emplace(bundle.Name, index);
                bundleOwners.emplace(bundle.Name, manifest.Name);
            }
            ownBundles.push_back(index);
            for (const content::ManifestAsset& asset : bundle.Assets) {
                // `emplace` leaves an existing entry alone, so `existing` shows the first listing.
                // A path first seen in bundle 0 fails when bundle 2 lists it too, but passes when
                // a second manifest repeats bundle 0 with the same kind.
                const auto [existing, added] = version->_assets.emplace(asset.Path, AssetRecord{index, asset.Kind});
                if (!added && (existing->second.Bundle != index || existing->second.Kind != asset.Kind)) {
                    return R::Fail("asset " + asset.Path + " is listed twice, by manifests " +
                                   assetOwners[asset.Path] + " and " + manifest.Name);
                }
                assetOwners.emplace(asset.Path, manifest.Name);
            }
        }
    }
    // Must come before the move below, which takes the text away.
    version->_versionFileDigest = content::Sha256(versionFileText);
    version->_versionFileText = std::move(versionFileText);
    version->_file = std::move(file);
    version->_manifests = std::move(manifests);
    return R::Ok(std::move(version));
}

const BundleRecord* ContentVersion::FindBundle(std::string_view name) const {
    // The map is keyed by `std::string` and has no lookup by view, hence the temporary copy.
    const auto found = _bundleIndex.find(std::string(name));
    return found == _bundleIndex.end() ? nullptr : &_bundles[found->second];
}

const AssetRecord* ContentVersion::FindAsset(std::string_view path) const {
    const auto found = _assets.find(std::string(path));
    return found == _assets.end() ? nullptr : &found->second;
}

engine::Result<std::vector<const BundleRecord*>> ContentVersion::BundlesOf(
    const std::vector<std::string>& manifestNames) const {
    using R = engine::Result<std::vector<const BundleRecord*>>;
    std::vector<const BundleRecord*> bundles;
    std::unordered_set<std::size_t> seen;
    for (const std::string& name : manifestNames) {
        const auto found = _manifestBundles.find(name);
        if (found == _manifestBundles.end()) {
            return R::Fail("manifest " + name + " is not part of " + Describe());
        }
        for (const std::size_t index : found->second) {
            // `second` is true only on the first insertion: manifests holding bundles {0, 1} and
            // {1, 2} give 0, 1, 2, in the order first met.
            if (seen.insert(index).second) {
                bundles.push_back(&_bundles[index]);
            }
        }
    }
    return R::Ok(std::move(bundles));
}

// Bundles with different names but equal content share one hash, so the set can be smaller than
// the number of files listed.
std::unordered_set<std::string> ContentVersion::FileHashes() const {
    std::unordered_set<std::string> hashes;
    for (const content::ManifestReference& reference : _file.Manifests) {
        hashes.insert(content::ToHex(reference.Sha256));
    }
    for (const BundleRecord& bundle : _bundles) {
        hashes.insert(bundle.Hash);
    }
    return hashes;
}

std::string ContentVersion::Describe() const {
    std::string text = "release " + std::to_string(_file.Release);
    if (!_file.ContentVersion.empty()) {
        text += " (" + _file.ContentVersion + ")";
    }
    return text;
}

} // namespace platform::assets
