#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace platform::content {

/// A raw Ed25519 public key (32 bytes).
struct PublicKey {
    std::array<std::uint8_t, 32> Bytes{};
    bool operator==(const PublicKey&) const = default;
};

/// A raw Ed25519 private key: the 32-byte seed. Never logged.
struct PrivateKey {
    std::array<std::uint8_t, 32> Seed{};
};

struct KeyPair {
    PrivateKey Private;
    PublicKey Public;
};

/// A fresh key pair from the system's random source.
engine::Result<KeyPair> GenerateKeyPair();
engine::Result<PublicKey> DerivePublicKey(const PrivateKey& key);

/// 64 hex digits (either case; surrounding white space such as a final line break is ignored).
engine::Result<PublicKey> PublicKeyFromHex(std::string_view hex);
engine::Result<PrivateKey> PrivateKeyFromHex(std::string_view hex);
/// Lower-case hex, 64 characters, no line break.
std::string ToHex(const PublicKey& key);
std::string ToHex(const PrivateKey& key);

/// Key files hold the hex text and one line break. Errors name the file (never the key).
engine::Result<PublicKey> LoadPublicKey(const std::filesystem::path& file);
engine::Result<PrivateKey> LoadPrivateKey(const std::filesystem::path& file);
/// Writes the hex text; a private key file is created readable by its owner only.
engine::Status SavePublicKey(const std::filesystem::path& file, const PublicKey& key);
engine::Status SavePrivateKey(const std::filesystem::path& file, const PrivateKey& key);

/// The 64-byte Ed25519 signature of `message` (deterministic: same key and message, same bytes).
engine::Result<std::string> Sign(const PrivateKey& key, std::string_view message);
/// True only for a 64-byte signature of exactly `message` by `key`.
bool VerifySignature(const PublicKey& key, std::string_view message, std::string_view signature);

/// Standard Base64 with padding.
std::string Base64Encode(std::string_view bytes);
/// Strict: standard alphabet, padding required, no white space. `what` names the field in the error.
engine::Result<std::string> Base64Decode(std::string_view text, std::string_view what);

} // namespace platform::content
