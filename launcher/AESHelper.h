#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Game {

/// AES with a 128-bit block in ECB mode (no initialisation vector) and PKCS#7 padding, keyed with the
/// UTF-8 bytes of a text. Stored data and peers use exactly this form, which is why it stays ECB:
/// equal plaintext blocks give equal cipher blocks, so it hides no structure from an observer. The
/// shell keeps no key of its own; every caller passes one. Thread-safe.
///
/// Failures throw and are not caught here: `std::invalid_argument` for a key that is not 16, 24 or 32
/// bytes long (AES-128, -192, -256) and for text that is not Base64; `std::runtime_error` for cipher
/// bytes that do not decrypt to valid padding (a wrong key, or bytes that are not whole blocks).
class AESHelper {
public:
    /// The UTF-8 bytes of `encryptStr`, encrypted, as standard Base64 text (with padding).
    static std::string Encrypt(std::string_view encryptStr, std::string_view key);
    static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> toEncryptArray, std::string_view key);
    /// Empty text is returned as it is, without looking at the key; otherwise Base64-decoded (white space
    /// is skipped), decrypted and returned as UTF-8 text.
    static std::string Decrypt(std::string_view decryptStr, std::string_view key);
    static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> toEncryptArray, std::string_view key);
};

} // namespace Game
