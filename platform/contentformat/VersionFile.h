#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "platform/contentformat/Sha256.h"
#include "platform/contentformat/SignedEnvelope.h"

namespace platform::content {

/// One manifest the version file points at. `Name` is also its file name below the base address.
struct ManifestReference {
    std::string Name;
    std::uint64_t Size = 0; ///< bytes of the manifest file as stored
    Sha256Digest Sha256{};  ///< of the manifest file as stored
    bool operator==(const ManifestReference&) const = default;
};

/// The body of the signed version file: the entry point of one content release.
struct VersionFile {
    /// Grows with every release; a client refuses a release lower than one it already accepted.
    std::uint64_t Release = 0;
    /// UTC seconds since 1970-01-01 after which the file must no longer be accepted.
    std::int64_t ExpiresAt = 0;
    /// Free text for people ("1.4.2-rc1"); checked for length only.
    std::string ContentVersion;
    std::vector<ManifestReference> Manifests;
    bool operator==(const VersionFile&) const = default;
};

struct ParsedVersionFile {
    VersionFile File;
    SignatureState Signature = SignatureState::Verified;
};

/// The body's format number this code writes and reads.
inline constexpr int kVersionFileFormat = 1;

/// Opens the envelope (see `OpenEnvelope`), then parses and validates the body: every field present
/// and typed, manifest names pass `CheckContentName`, no duplicate manifest names. Errors name
/// `fileName` and the field ("versions.json: manifests[2].sha256: ..."). Any thread.
engine::Result<ParsedVersionFile> ParseVersionFile(std::string_view text, std::string_view fileName,
                                                   const std::optional<PublicKey>& publicKey,
                                                   SignaturePolicy policy = SignaturePolicy::Required);
/// The body alone (the payload of an opened envelope).
engine::Result<VersionFile> ParseVersionFileBody(std::string_view payload, std::string_view fileName);

/// The canonical body text (compact JSON, fixed member order): same file, same bytes.
std::string WriteVersionFileBody(const VersionFile& file);
/// Validates the names, then writes the body and seals it with `key`.
engine::Result<std::string> WriteVersionFile(const VersionFile& file, const PrivateKey& key);

/// True once `nowUtcSeconds` has reached `ExpiresAt`.
bool IsExpired(const VersionFile& file, std::int64_t nowUtcSeconds);

} // namespace platform::content
