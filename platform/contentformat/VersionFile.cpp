/*
 * Reads and writes the signed version file, which holds a release number, an expiry time, a
 * content version and a list of manifests with their sizes and digests. Reading opens the envelope
 * first and parses only the payload it returns, so no body field is looked at before the signature
 * policy is met. Writing checks names, duplicates and length, then builds the body and seals it.
 * Parsing does not judge the expiry time; the caller does that through `IsExpired` with its own
 * clock.
 */
#include "platform/contentformat/VersionFile.h"

#include <set>

#include "platform/contentformat/ContentName.h"
#include "platform/contentformat/FileEntry.h"
#include "platform/contentformat/JsonAccess.h"

namespace platform::content {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Counts bytes, not characters, so a UTF-8 letter such as "é" uses two. Exactly 256 is still
// accepted, and reader and writer share the limit.
constexpr std::size_t kMaxContentVersionLength = 256;

} // namespace

// Expects a payload already taken out of its envelope and checks no signature itself.
engine::Result<VersionFile> ParseVersionFileBody(std::string_view payload, std::string_view fileName) {
    using R = engine::Result<VersionFile>;
    const detail::JsonPath root(fileName);
    auto document = detail::ParseFormattedObject(payload, root, static_cast<std::uint64_t>(kVersionFileFormat), "version file");
    if (!document) {
        return R::Fail(document.Error());
    }
    const json& body = document.Value();
    VersionFile file;
    auto release = detail::UnsignedMember(body, "release", root);
    if (!release) {
        return R::Fail(release.Error());
    }
    file.Release = release.Value();
    auto expiresAt = detail::SignedMember(body, "expiresAt", root);
    if (!expiresAt) {
        return R::Fail(expiresAt.Error());
    }
    file.ExpiresAt = expiresAt.Value();
    auto contentVersion = detail::StringMember(body, "contentVersion", root);
    if (!contentVersion) {
        return R::Fail(contentVersion.Error());
    }
    if (contentVersion.Value().size() > kMaxContentVersionLength) {
        return R::Fail(root.Member("contentVersion").Error("longer than " + std::to_string(kMaxContentVersionLength) +
                                                           " bytes"));
    }
    file.ContentVersion = std::move(contentVersion).Value();

    auto manifests = detail::ArrayMember(body, "manifests", root);
    if (!manifests) {
        return R::Fail(manifests.Error());
    }
    // One set serves the whole loop, because a name repeated in two entries can be noticed only by
    // something that outlives a single entry.
    std::set<std::string, std::less<>> seen;
    const detail::JsonPath list = root.Member("manifests");
    for (std::size_t i = 0; i < manifests.Value()->size(); ++i) {
        const json& entry = (*manifests.Value())[i];
        // The index becomes part of the path, so an error points at the exact entry, such as
        // manifests[2].
        const detail::JsonPath at = list.Index(i);
        auto listed = detail::ReadFileEntry(entry, at, "manifest", seen);
        if (!listed) {
            return R::Fail(listed.Error());
        }
        ManifestReference reference;
        reference.Name = listed.Value().Name;
        reference.Size = listed.Value().Size;
        reference.Sha256 = listed.Value().Sha256;
        file.Manifests.push_back(std::move(reference));
    }
    return R::Ok(std::move(file));
}

engine::Result<ParsedVersionFile> ParseVersionFile(std::string_view text, std::string_view fileName,
                                                   const std::optional<PublicKey>& publicKey, SignaturePolicy policy) {
    using R = engine::Result<ParsedVersionFile>;
    auto envelope = OpenEnvelope(text, fileName, publicKey, policy);
    if (!envelope) {
        return R::Fail(envelope.Error());
    }
    auto body = ParseVersionFileBody(envelope.Value().Payload, fileName);
    if (!body) {
        return R::Fail(body.Error());
    }
    // The signature state travels with the body, so the caller can still tell unsigned content
    // from verified content.
    return R::Ok(ParsedVersionFile{std::move(body).Value(), envelope.Value().Signature});
}

std::string WriteVersionFileBody(const VersionFile& file) {
    // `ordered_json` keeps members in the order they are added, whereas plain `json` sorts them by
    // name. Moving these assignments would change the body bytes and so the signature.
    ordered_json body;
    body["format"] = kVersionFileFormat;
    body["release"] = file.Release;
    body["expiresAt"] = file.ExpiresAt;
    body["contentVersion"] = file.ContentVersion;
    body["manifests"] = ordered_json::array();
    for (const ManifestReference& reference : file.Manifests) {
        ordered_json entry;
        entry["name"] = reference.Name;
        entry["size"] = reference.Size;
        entry["sha256"] = ToHex(reference.Sha256);
        body["manifests"].push_back(std::move(entry));
    }
    // An indent of -1 gives compact text on one line. The `replace` handler writes U+FFFD for
    // invalid UTF-8, where the default handler would throw.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

engine::Result<std::string> WriteVersionFile(const VersionFile& file, const PrivateKey& key) {
    using R = engine::Result<std::string>;
    // These checks run before anything is signed, and the first failure ends the call without
    // output.
    std::set<std::string, std::less<>> seen;
    for (const ManifestReference& reference : file.Manifests) {
        if (auto valid = CheckContentName(reference.Name, "manifest name"); !valid) {
            return R::Fail(valid.Error());
        }
        // `insert` reports false when the name is already in the set, so one call both tests and
        // records it.
        if (!seen.insert(reference.Name).second) {
            return R::Fail("manifest \"" + reference.Name + "\" is listed twice");
        }
    }
    // The parser refuses a longer version, so one is never sealed here either.
    if (file.ContentVersion.size() > kMaxContentVersionLength) {
        return R::Fail("content version longer than " + std::to_string(kMaxContentVersionLength) + " bytes");
    }
    return SealEnvelope(WriteVersionFileBody(file), key);
}

// The expiry second itself already counts as expired: with `ExpiresAt` 1000, 999 gives false and
// 1000 gives true.
bool IsExpired(const VersionFile& file, std::int64_t nowUtcSeconds) { return nowUtcSeconds >= file.ExpiresAt; }

} // namespace platform::content
