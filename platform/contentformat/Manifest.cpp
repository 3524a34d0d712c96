/*
 * Converts manifests between JSON text and the `Manifest` structure, in both directions. Reading
 * goes through `OpenEnvelope` first, and only the payload it returns reaches `ParseManifestBody`,
 * which checks names, kinds and duplicates while building the structure. Writing serializes the
 * body, runs it through that same parser and then seals it, so a rule added to the parser also
 * binds the writer.
 */
#include "platform/contentformat/Manifest.h"

#include <set>

#include "platform/contentformat/ContentName.h"
#include "platform/contentformat/FileEntry.h"
#include "platform/contentformat/JsonAccess.h"

namespace platform::content {

using nlohmann::json;
using nlohmann::ordered_json;

// Scans bundles and assets in order and compares paths byte for byte, so the cost grows with the
// total number of assets. The result points into `Bundles`: changing that vector can invalidate
// it. Null means that no bundle lists the path.
const ManifestBundle* Manifest::FindBundleOf(std::string_view assetPath) const {
    for (const ManifestBundle& bundle : Bundles) {
        for (const ManifestAsset& asset : bundle.Assets) {
            if (asset.Path == assetPath) {
                return &bundle;
            }
        }
    }
    return nullptr;
}

namespace {

// Checks the path's form only; whether it is unique is left to the caller, which sees the assets
// of all bundles.
engine::Result<ManifestAsset> ParseAsset(const json& entry, const detail::JsonPath& at) {
    using R = engine::Result<ManifestAsset>;
    if (auto isObject = detail::ExpectObject(entry, at); !isObject) {
        return R::Fail(isObject.Error());
    }
    ManifestAsset asset;
    auto path = detail::StringMember(entry, "path", at);
    if (!path) {
        return R::Fail(path.Error());
    }
    if (auto valid = CheckContentName(path.Value(), "asset path"); !valid) {
        return R::Fail(at.Member("path").Error(valid.Error()));
    }
    asset.Path = std::move(path).Value();
    auto kindName = detail::StringMember(entry, "kind", at);
    if (!kindName) {
        return R::Fail(kindName.Error());
    }
    // An unknown kind name fails the whole manifest instead of falling back to a default kind.
    const auto kind = AssetKindFromName(kindName.Value());
    if (!kind) {
        return R::Fail(at.Member("kind").Error("unknown asset kind (expected text, template, sprite or atlas)"));
    }
    asset.Kind = *kind;
    return R::Ok(std::move(asset));
}

} // namespace

engine::Result<Manifest> ParseManifestBody(std::string_view payload, std::string_view fileName) {
    using R = engine::Result<Manifest>;
    const detail::JsonPath root(fileName);
    auto document = detail::ParseFormattedObject(payload, root, static_cast<std::uint64_t>(kManifestFormat), "manifest");
    if (!document) {
        return R::Fail(document.Error());
    }
    const json& body = document.Value();
    Manifest manifest;
    auto name = detail::StringMember(body, "name", root);
    if (!name) {
        return R::Fail(name.Error());
    }
    if (auto valid = CheckContentName(name.Value(), "manifest name"); !valid) {
        return R::Fail(root.Member("name").Error(valid.Error()));
    }
    manifest.Name = std::move(name).Value();

    auto bundles = detail::ArrayMember(body, "bundles", root);
    if (!bundles) {
        return R::Fail(bundles.Error());
    }
    // Both sets live outside the loop, so uniqueness holds across the manifest: an asset path in
    // bundles[0] may not return in bundles[3]. This is what makes the first match in
    // `FindBundleOf` the only one for a parsed manifest.
    std::set<std::string, std::less<>> bundleNames;
    std::set<std::string, std::less<>> assetPaths;
    const detail::JsonPath list = root.Member("bundles");
    for (std::size_t i = 0; i < bundles.Value()->size(); ++i) {
        const json& entry = (*bundles.Value())[i];
        // The index goes into the path, so an error can read "bundles[1].assets[0].path".
        const detail::JsonPath at = list.Index(i);
        auto listed = detail::ReadFileEntry(entry, at, "bundle", bundleNames);
        if (!listed) {
            return R::Fail(listed.Error());
        }
        ManifestBundle bundle;
        bundle.Name = listed.Value().Name;
        bundle.Size = listed.Value().Size;
        bundle.Sha256 = listed.Value().Sha256;
        auto assets = detail::ArrayMember(entry, "assets", at);
        if (!assets) {
            return R::Fail(assets.Error());
        }
        const detail::JsonPath assetList = at.Member("assets");
        for (std::size_t j = 0; j < assets.Value()->size(); ++j) {
            const detail::JsonPath assetAt = assetList.Index(j);
            auto asset = ParseAsset((*assets.Value())[j], assetAt);
            if (!asset) {
                return R::Fail(asset.Error());
            }
            // `insert` copies the path and must come before the asset is moved into the bundle
            // below.
            if (!assetPaths.insert(asset.Value().Path).second) {
                return R::Fail(assetAt.Member("path").Error("asset \"" + asset.Value().Path +
                                                            "\" is listed twice in the manifest"));
            }
            bundle.Assets.push_back(std::move(asset).Value());
        }
        manifest.Bundles.push_back(std::move(bundle));
    }
    return R::Ok(std::move(manifest));
}

engine::Result<ParsedManifest> ParseManifest(std::string_view text, std::string_view fileName,
                                             const std::optional<PublicKey>& publicKey, SignaturePolicy policy) {
    using R = engine::Result<ParsedManifest>;
    // A failure here returns before any member of the body is read. `publicKey` and `policy` are
    // passed through unchanged; the signature result is handed on beside the manifest.
    auto envelope = OpenEnvelope(text, fileName, publicKey, policy);
    if (!envelope) {
        return R::Fail(envelope.Error());
    }
    auto body = ParseManifestBody(envelope.Value().Payload, fileName);
    if (!body) {
        return R::Fail(body.Error());
    }
    return R::Ok(ParsedManifest{std::move(body).Value(), envelope.Value().Signature});
}

std::string WriteManifestBody(const Manifest& manifest) {
    // `ordered_json` keeps insertion order where plain `json` sorts keys, so the assignments below
    // fix the order of members in the output text.
    ordered_json body;
    body["format"] = kManifestFormat;
    body["name"] = manifest.Name;
    body["bundles"] = ordered_json::array();
    for (const ManifestBundle& bundle : manifest.Bundles) {
        ordered_json entry;
        entry["name"] = bundle.Name;
        entry["size"] = bundle.Size;
        entry["sha256"] = ToHex(bundle.Sha256);
        entry["assets"] = ordered_json::array();
        for (const ManifestAsset& asset : bundle.Assets) {
            ordered_json item;
            item["path"] = asset.Path;
            item["kind"] = std::string(AssetKindName(asset.Kind));
            entry["assets"].push_back(std::move(item));
        }
        body["bundles"].push_back(std::move(entry));
    }
    // An indent of -1 gives compact text on one line. With the `replace` handler, invalid UTF-8
    // becomes a replacement character instead of an exception; in a name or path that character
    // then fails `CheckContentName` when `WriteManifest` parses the body again.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

engine::Result<std::string> WriteManifest(const Manifest& manifest, const PrivateKey& key) {
    using R = engine::Result<std::string>;
    // The writer refuses what the reader would refuse, so that the tool cannot publish dead content.
    auto reparsed = ParseManifestBody(WriteManifestBody(manifest), manifest.Name.empty() ? "manifest" : manifest.Name);
    if (!reparsed) {
        return R::Fail(reparsed.Error());
    }
    // Seals the serialized text of the original manifest; the reparsed copy served only as a check
    // and is dropped.
    return SealEnvelope(WriteManifestBody(manifest), key);
}

} // namespace platform::content
