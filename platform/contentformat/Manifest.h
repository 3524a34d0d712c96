#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "platform/contentformat/AssetKind.h"
#include "platform/contentformat/Sha256.h"
#include "platform/contentformat/SignedEnvelope.h"

namespace platform::content {

/// One asset a bundle holds: its full project path ("Assets/zPak/UI/Login.prefab") and its kind.
struct ManifestAsset {
    std::string Path;
    AssetKind Kind = AssetKind::Text;
    bool operator==(const ManifestAsset&) const = default;
};

/// One bundle file. `Name` is also its file name below the base address.
struct ManifestBundle {
    std::string Name;
    std::uint64_t Size = 0; ///< bytes of the bundle file as stored
    Sha256Digest Sha256{};  ///< of the bundle file as stored
    std::vector<ManifestAsset> Assets;
    bool operator==(const ManifestBundle&) const = default;
};

/// The body of a signed manifest.
struct Manifest {
    std::string Name;
    std::vector<ManifestBundle> Bundles;
    bool operator==(const Manifest&) const = default;
    /// The bundle that holds `assetPath`, or null.
    const ManifestBundle* FindBundleOf(std::string_view assetPath) const;
};

struct ParsedManifest {
    Manifest Body;
    SignatureState Signature = SignatureState::Verified;
};

inline constexpr int kManifestFormat = 1;

/// Opens the envelope, then parses and validates the body: names and asset paths pass
/// `CheckContentName`, kinds are known, no bundle name twice, no asset path twice in the manifest.
/// Errors name `fileName` and the field ("main.json: bundles[0].assets[3].path: ..."). Any thread.
engine::Result<ParsedManifest> ParseManifest(std::string_view text, std::string_view fileName,
                                             const std::optional<PublicKey>& publicKey,
                                             SignaturePolicy policy = SignaturePolicy::Required);
engine::Result<Manifest> ParseManifestBody(std::string_view payload, std::string_view fileName);

/// Canonical body text (compact JSON, fixed member order, entries in the given order).
std::string WriteManifestBody(const Manifest& manifest);
engine::Result<std::string> WriteManifest(const Manifest& manifest, const PrivateKey& key);

} // namespace platform::content
