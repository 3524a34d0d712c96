/*
 * Renders a content file as readable text. The leading bytes decide between a bundle, listed
 * straight from its entries, and a JSON envelope, whose payload is unwrapped first. The top-level
 * keys of that payload then decide between a version file and a manifest. The signature state
 * found while unwrapping travels along as plain text and is printed in the listing's header.
 */
#include "tools/gameshell-content/ContentInspector.h"

#include <nlohmann/json.hpp>

#include "engine/FileContents.h"
#include "platform/contentformat/Bundle.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/SignedEnvelope.h"
#include "platform/contentformat/VersionFile.h"

namespace tools::content {

namespace pc = platform::content;
using nlohmann::json;

namespace {

// Sizes are shown both unpacked and as stored; the hash is the one recorded for the unpacked
// bytes. Nothing is decompressed by this function itself.
std::string ListBundle(const pc::BundleReader& reader) {
    std::string out = "bundle " + reader.SourceName() + ": " + std::to_string(reader.Entries().size()) + " entries\n";
    for (const pc::BundleEntry& entry : reader.Entries()) {
        out += "  " + entry.Path + "  " + std::string(pc::AssetKindName(entry.Kind)) + "  raw " +
               std::to_string(entry.RawSize) + "  stored " + std::to_string(entry.CompressedSize) + "  sha256 " +
               pc::ToHex(entry.RawSha256) + "\n";
    }
    return out;
}

/// The payload without checking the signature (the listing says so), for looking at content without
/// its key. Clients never read documents this way.
engine::Result<std::pair<std::string, std::string>> ReadPayload(std::string_view text, const std::string& name,
                                                                const std::optional<pc::PublicKey>& publicKey) {
    using R = engine::Result<std::pair<std::string, std::string>>;
    // With a key, OpenEnvelope does the checking and its failure ends the listing. The policy lets
    // unsigned documents through, so they can still be listed, marked as unsigned.
    if (publicKey) {
        auto opened = pc::OpenEnvelope(text, name, publicKey, pc::SignaturePolicy::AllowUnsigned);
        if (!opened) {
            return R::Fail(opened.Error());
        }
        const char* state = opened.Value().Signature == pc::SignatureState::Verified ? "verified" : "none (unsigned)";
        return R::Ok({std::move(opened).Value().Payload, state});
    }
    // With exceptions turned off, a parse error gives a discarded value, for which is_object() is
    // false. Text that is not JSON therefore ends in the failure below.
    json envelope = json::parse(text, nullptr, false);
    // The order of the tests matters: operator[] on a non-const object would insert a missing key,
    // so contains() has to come first.
    if (!envelope.is_object() || !envelope.contains("payload") || !envelope["payload"].is_string()) {
        return R::Fail(name + ": neither a bundle nor a signed JSON envelope");
    }
    auto payload = pc::Base64Decode(envelope["payload"].get<std::string>(), "payload");
    if (!payload) {
        return R::Fail(name + ": " + payload.Error());
    }
    // A signature that is null counts as absent, the same as a missing key. One that is present is
    // only reported, never compared with anything on this path.
    const bool signedEnvelope = envelope.contains("signature") && !envelope["signature"].is_null();
    return R::Ok({std::move(payload).Value(),
                  signedEnvelope ? "present, not checked (give --public-key)" : "none (unsigned)"});
}

} // namespace

engine::Result<std::string> InspectContentFile(const std::filesystem::path& file,
                                               const std::optional<pc::PublicKey>& publicKey) {
    using R = engine::Result<std::string>;
    auto bytes = engine::ReadFileContents(file);
    if (!bytes) {
        return bytes;
    }
    const std::string name = file.string();
    // Bundles are told apart by their first eight bytes, before any JSON parsing. The contents are
    // moved into the reader, so they must not be used again in this branch.
    if (bytes.Value().starts_with("GSBUNDLE")) {
        auto reader = pc::BundleReader::Open(std::move(bytes).Value(), name);
        if (!reader) {
            return R::Fail(reader.Error());
        }
        return R::Ok(ListBundle(reader.Value()));
    }
    auto payload = ReadPayload(bytes.Value(), name, publicKey);
    if (!payload) {
        return R::Fail(payload.Error());
    }
    // These names refer into the payload result, which has to stay alive until the listing is
    // built.
    const auto& [body, signature] = payload.Value();
    // This parse only finds out the kind of document; the body parsers below read the same text
    // again and report errors in its fields.
    const json probe = json::parse(body, nullptr, false);
    // This key is tested first, so a payload with both "manifests" and "bundles" is treated as a
    // version file.
    if (probe.is_object() && probe.contains("manifests")) {
        auto version = pc::ParseVersionFileBody(body, name);
        if (!version) {
            return R::Fail(version.Error());
        }
        const pc::VersionFile& v = version.Value();
        std::string out = "version file " + name + "\n  signature: " + signature + "\n  release: " +
                          std::to_string(v.Release) + "\n  expires at: " + std::to_string(v.ExpiresAt) +
                          " (UTC seconds)\n  content version: " + v.ContentVersion + "\n  manifests:\n";
        for (const pc::ManifestReference& m : v.Manifests) {
            out += "    " + m.Name + "  " + std::to_string(m.Size) + " bytes  sha256 " + pc::ToHex(m.Sha256) + "\n";
        }
        return R::Ok(std::move(out));
    }
    // Each bundle line is followed by its assets, indented one step further, so the text shows
    // which bundle carries which asset.
    if (probe.is_object() && probe.contains("bundles")) {
        auto manifest = pc::ParseManifestBody(body, name);
        if (!manifest) {
            return R::Fail(manifest.Error());
        }
        std::string out = "manifest " + manifest.Value().Name + " (" + name + ")\n  signature: " + signature + "\n";
        for (const pc::ManifestBundle& b : manifest.Value().Bundles) {
            out += "  bundle " + b.Name + "  " + std::to_string(b.Size) + " bytes  sha256 " + pc::ToHex(b.Sha256) + "\n";
            for (const pc::ManifestAsset& a : b.Assets) {
                out += "    " + a.Path + "  " + std::string(pc::AssetKindName(a.Kind)) + "\n";
            }
        }
        return R::Ok(std::move(out));
    }
    // Reached for a payload with neither key, and also for one that is not a JSON object at all.
    return R::Fail(name + ": the payload is neither a version file nor a manifest");
}

} // namespace tools::content
