/*
 * Encrypts and decrypts byte spans or text with AES through OpenSSL. Both directions go through
 * Run, which picks the cipher from the key length and makes a fresh context for the call, so
 * nothing is kept between calls. The text forms wrap that core: encrypting turns the cipher bytes
 * into Base64 at the end, and decrypting undoes the Base64 first. Errors leave as exceptions,
 * without partial output.
 */
#include "launcher/AESHelper.h"

#include <openssl/evp.h>

#include <array>
#include <climits>
#include <memory>
#include <stdexcept>

namespace Game {

namespace {

// The position of a character is its 6-bit value. ToBase64 indexes it directly and FromBase64
// builds its reverse table from it, so the order must not change.
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Lets the unique_ptr in Run free the context on every way out, throws included.
struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

const EVP_CIPHER* CipherFor(std::string_view key) {
    switch (key.size()) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        // The key itself never goes into a message.
        throw std::invalid_argument("AESHelper: the key must be 16, 24 or 32 bytes of UTF-8, not " +
                                    std::to_string(key.size()));
    }
}

std::vector<std::uint8_t> Run(std::span<const std::uint8_t> input, std::string_view key, bool encrypt) {
    const EVP_CIPHER* cipher = CipherFor(key);
    // EVP lengths are int. The margin of 32 leaves room for a padding block, so the size cast and
    // the sum of written and last stay in range.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - 32) {
        throw std::invalid_argument("AESHelper: the input is too large");
    }
    const std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> context(EVP_CIPHER_CTX_new());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    // OpenSSL gets the key as a bare pointer and reads as many bytes as the cipher needs, so
    // CipherFor must have checked the length before. ECB takes no IV, hence the null.
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1) {
        throw std::runtime_error("AESHelper: cannot set up the cipher");
    }
    // PKCS#7 padding is OpenSSL's default for block ciphers.
    std::vector<std::uint8_t> output(input.size() + static_cast<std::size_t>(EVP_CIPHER_block_size(cipher)));
    int written = 0;
    // The buffer has a spare block because padding is added even to whole blocks: 16 bytes encrypt
    // to 32, and empty input to 16.
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1) {
        throw std::runtime_error("AESHelper: the cipher failed");
    }
    int last = 0;
    // Handles the block held back so far: encrypting writes it padded, decrypting checks and
    // strips its padding. It must write behind the bytes already produced.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) {
        throw std::runtime_error(encrypt ? "AESHelper: the cipher failed"
                                         : "AESHelper: the cipher bytes do not end in valid padding (wrong key, or "
                                           "not whole 16-byte blocks)");
    }
    // Decrypting one block that holds 5 bytes of text starts with a 32-byte buffer; written is 0
    // and last is 5, so 5 bytes remain.
    output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return output;
}

std::string ToBase64(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // The test adds to i because size - 2 would wrap around for inputs under two bytes. The three
    // bytes of "Man" become "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16U) | (bytes[i + 1] << 8U) | bytes[i + 2];
        text += kBase64Alphabet[(group >> 18U) & 63U];
        text += kBase64Alphabet[(group >> 12U) & 63U];
        text += kBase64Alphabet[(group >> 6U) & 63U];
        text += kBase64Alphabet[group & 63U];
    }
    // One or two leftover bytes are filled up with zero bits: "M" gives "TQ==" and "Ma" gives
    // "TWE=".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t group = (bytes[i] << 16U) | (rest == 2 ? bytes[i + 1] << 8U : 0U);
        text += kBase64Alphabet[(group >> 18U) & 63U];
        text += kBase64Alphabet[(group >> 12U) & 63U];
        text += rest == 2 ? kBase64Alphabet[(group >> 6U) & 63U] : '=';
        text += '=';
    }
    return text;
}

/// Standard Base64 with padding; white space between characters is skipped, as peers may wrap lines.
std::vector<std::uint8_t> FromBase64(std::string_view text) {
    std::array<int, 256> values{};
    // Characters outside the alphabet stay at -1. That includes '=', so padding before the last
    // two places is rejected as data.
    values.fill(-1);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
    }
    std::string compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            compact += c;
        }
    }
    const auto invalid = [] { return std::invalid_argument("AESHelper: the text is not Base64"); };
    if (compact.size() % 4 != 0) {
        throw invalid();
    }
    std::size_t padding = 0;
    // Counting stops at two: in "A===" the first '=' is left among the data and makes the text
    // invalid.
    while (padding < 2 && padding < compact.size() && compact[compact.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(compact.size() / 4 * 3);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < compact.size() - padding; ++i) {
        const int value = values[static_cast<unsigned char>(compact[i])];
        if (value < 0) {
            throw invalid();
        }
        group = (group << 6U) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16U));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8U));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // Two characters carry 12 bits, the low 4 being filler: "TQ==" gives 19 and 16, group is 1232,
    // and 1232 >> 4 is 77, 'M'. Three characters carry 18 bits with 2 of filler.
    if (padding == 2) {
        bytes.push_back(static_cast<std::uint8_t>(group >> 4U));
    } else if (padding == 1) {
        bytes.push_back(static_cast<std::uint8_t>(group >> 10U));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2U));
    }
    return bytes;
}

// Views the text without copying it, so the span is valid only as long as the text's storage.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string AESHelper::Encrypt(std::string_view encryptStr, std::string_view key) {
    return ToBase64(Encrypt(AsBytes(encryptStr), key));
}

std::vector<std::uint8_t> AESHelper::Encrypt(std::span<const std::uint8_t> toEncryptArray, std::string_view key) {
    return Run(toEncryptArray, key, true);
}

std::string AESHelper::Decrypt(std::string_view decryptStr, std::string_view key) {
    // Without this return, zero cipher bytes would reach Run, where there is no block to take
    // padding from. Encrypt does not mirror it: empty text encrypts to one padding block, 24
    // Base64 characters.
    if (decryptStr.empty()) {
        return {};
    }
    const std::vector<std::uint8_t> plain = Decrypt(FromBase64(decryptStr), key);
    return {plain.begin(), plain.end()};
}

std::vector<std::uint8_t> AESHelper::Decrypt(std::span<const std::uint8_t> toEncryptArray, std::string_view key) {
    return Run(toEncryptArray, key, false);
}

} // namespace Game
