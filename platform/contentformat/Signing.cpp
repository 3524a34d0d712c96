/*
 * Implements Ed25519 keys and signatures on OpenSSL, along with hex key files and a Base64 codec.
 * Keys travel between calls as raw 32-byte arrays; each operation builds a temporary OpenSSL key
 * from them and frees it on return, so no state is shared between calls. Key text is read through
 * one trimming hex parser and written through `ToHex`, so a saved key file loads back to the same
 * key. Failures are returned as `Result` or `Status`, except in verification, where an OpenSSL
 * failure simply counts as no match.
 */
#include "platform/contentformat/Signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/FileContents.h"
#include "platform/contentformat/Sha256.h"

namespace platform::content {

namespace {

// These deleters let `unique_ptr` own OpenSSL objects, so every early return below releases them.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Ed25519 signatures have this fixed size. It sizes the buffer in `Sign` and rejects other lengths
// in `VerifySignature`.
constexpr std::size_t kSignatureSize = 64;

// The result is a view into the caller's text, so it must not outlive that text. Text of white
// space alone gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The digest parser serves here because a key has the same shape, 32 bytes written as 64 hex
// digits; nothing is hashed.
engine::Result<std::array<std::uint8_t, 32>> Key32FromHex(std::string_view hex, std::string_view what) {
    using R = engine::Result<std::array<std::uint8_t, 32>>;
    // The key text itself is never quoted: a private key must not reach an error message.
    auto digest = Sha256FromHex(Trim(hex), what);
    if (!digest) {
        return R::Fail(std::string(what) + ": expected 64 hex digits (a raw 32-byte Ed25519 key)");
    }
    return R::Ok(digest.Value());
}

engine::Status WriteKeyFile(const std::filesystem::path& file, const std::string& text, mode_t mode) {
    // `O_CLOEXEC` keeps the open key file from being inherited by programs this process starts.
    // For a new file the umask may clear bits of `mode`.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return engine::Status::Fail(file.string() + ": cannot be created: " + std::strerror(errno));
    }
    // An existing file keeps its old mode under O_CREAT; tighten it explicitly.
    ::fchmod(fd, mode);
    // The error number comes from the return value, not from `errno`, so the `close` below cannot
    // overwrite it before the message is built.
    if (const int error = engine::WriteToDescriptor(fd, text); error != 0) {
        ::close(fd);
        return engine::Status::Fail(file.string() + ": write failed: " + std::strerror(error));
    }
    // Some file systems report a failed write only at close, so success is not returned before
    // this check.
    if (::close(fd) != 0) {
        return engine::Status::Fail(file.string() + ": write failed: " + std::strerror(errno));
    }
    return engine::Succeeded();
}

// Maps a Base64 character to its 6-bit value: 'A' is 0, 'a' is 26, '0' is 52. It returns -1 for
// anything else, including '=', which the decoder must therefore handle before it calls this.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

engine::Result<KeyPair> GenerateKeyPair() {
    using R = engine::Result<KeyPair>;
    KeyPair pair;
    // Any 32 bytes form a valid Ed25519 seed, so random bytes can be used directly, with no check
    // or retry.
    if (RAND_bytes(pair.Private.Seed.data(), static_cast<int>(pair.Private.Seed.size())) != 1) {
        return R::Fail("key generation: the system's random source failed");
    }
    // The public half is computed from the seed, so the two halves of a returned pair belong
    // together.
    auto publicKey = DerivePublicKey(pair.Private);
    if (!publicKey) {
        return R::Fail(publicKey.Error());
    }
    pair.Public = publicKey.Value();
    return R::Ok(pair);
}

engine::Result<PublicKey> DerivePublicKey(const PrivateKey& key) {
    using R = engine::Result<PublicKey>;
    PkeyPtr pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.Seed.data(), key.Seed.size()));
    if (!pkey) {
        return R::Fail("Ed25519: the private key is not usable");
    }
    PublicKey result;
    // `length` goes in as the buffer's capacity and comes out as the number of bytes written,
    // hence the second comparison below.
    std::size_t length = result.Bytes.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), result.Bytes.data(), &length) != 1 || length != result.Bytes.size()) {
        return R::Fail("Ed25519: the public key could not be derived");
    }
    return R::Ok(result);
}

engine::Result<PublicKey> PublicKeyFromHex(std::string_view hex) {
    auto bytes = Key32FromHex(hex, "public key");
    if (!bytes) {
        return engine::Result<PublicKey>::Fail(bytes.Error());
    }
    return engine::Result<PublicKey>::Ok(PublicKey{bytes.Value()});
}

engine::Result<PrivateKey> PrivateKeyFromHex(std::string_view hex) {
    auto bytes = Key32FromHex(hex, "private key");
    if (!bytes) {
        return engine::Result<PrivateKey>::Fail(bytes.Error());
    }
    return engine::Result<PrivateKey>::Ok(PrivateKey{bytes.Value()});
}

std::string ToHex(const PublicKey& key) { return ToHex(key.Bytes.data(), key.Bytes.size()); }
std::string ToHex(const PrivateKey& key) { return ToHex(key.Seed.data(), key.Seed.size()); }

engine::Result<PublicKey> LoadPublicKey(const std::filesystem::path& file) {
    auto text = engine::ReadFileContents(file);
    if (!text) {
        return engine::Result<PublicKey>::Fail(text.Error());
    }
    // The line break that the save functions append needs no handling here, because the hex parser
    // trims it.
    auto key = PublicKeyFromHex(text.Value());
    if (!key) {
        // The parser knows only which kind of key it was reading, so the file name is put in front
        // here.
        return engine::Result<PublicKey>::Fail(file.string() + ": " + key.Error());
    }
    return key;
}

engine::Result<PrivateKey> LoadPrivateKey(const std::filesystem::path& file) {
    auto text = engine::ReadFileContents(file);
    if (!text) {
        return engine::Result<PrivateKey>::Fail(text.Error());
    }
    auto key = PrivateKeyFromHex(text.Value());
    if (!key) {
        return engine::Result<PrivateKey>::Fail(file.string() + ": " + key.Error());
    }
    return key;
}

engine::Status SavePublicKey(const std::filesystem::path& file, const PublicKey& key) {
    return WriteKeyFile(file, ToHex(key) + "\n", 0644);
}

engine::Status SavePrivateKey(const std::filesystem::path& file, const PrivateKey& key) {
    return WriteKeyFile(file, ToHex(key) + "\n", 0600);
}

engine::Result<std::string> Sign(const PrivateKey& key, std::string_view message) {
    using R = engine::Result<std::string>;
    PkeyPtr pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.Seed.data(), key.Seed.size()));
    MdCtxPtr context(EVP_MD_CTX_new());
    if (!pkey || !context) {
        return R::Fail("Ed25519: the private key is not usable");
    }
    std::string signature(kSignatureSize, '\0');
    std::size_t length = signature.size();
    // The digest argument is null because Ed25519 hashes the message internally. For the same
    // reason the message goes through in one `EVP_DigestSign` call, not in separate update and
    // final steps.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != kSignatureSize) {
        return R::Fail("Ed25519: signing failed");
    }
    return R::Ok(std::move(signature));
}

bool VerifySignature(const PublicKey& key, std::string_view message, std::string_view signature) {
    if (signature.size() != kSignatureSize) {
        return false;
    }
    PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.Bytes.data(), key.Bytes.size()));
    MdCtxPtr context(EVP_MD_CTX_new());
    if (!pkey || !context) {
        return false;
    }
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors. Comparing with 1 matters, since a negative value converted to bool would read as
    // true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::string Base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // The division rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // `char` may be signed, and a byte above 0x7f would then give negative table indexes; the
        // cast prevents that.
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        const auto b1 = static_cast<std::uint8_t>(bytes[i + 1]);
        const auto b2 = static_cast<std::uint8_t>(bytes[i + 2]);
        // Three bytes are cut into four 6-bit indexes. "Man" is 4D 61 6E, which gives 19, 22, 5
        // and 46, or "TWFu".
        text.push_back(kAlphabet[b0 >> 2]);
        text.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        text.push_back(kAlphabet[((b1 & 0x0f) << 2) | (b2 >> 6)]);
        text.push_back(kAlphabet[b2 & 0x3f]);
    }
    // Zero, one or two bytes remain. Their missing low bits are filled with zeros and the group is
    // padded to four characters: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        text.push_back(kAlphabet[b0 >> 2]);
        text.push_back(kAlphabet[(b0 & 0x03) << 4]);
        text += "==";
    } else if (rest == 2) {
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        const auto b1 = static_cast<std::uint8_t>(bytes[i + 1]);
        text.push_back(kAlphabet[b0 >> 2]);
        text.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        text.push_back(kAlphabet[(b1 & 0x0f) << 2]);
        text.push_back('=');
    }
    return text;
}

engine::Result<std::string> Base64Decode(std::string_view text, std::string_view what) {
    using R = engine::Result<std::string>;
    // Empty text passes this check and decodes to an empty string.
    if (text.size() % 4 != 0) {
        return R::Fail(std::string(what) + ": not Base64 (length " + std::to_string(text.size()) +
                       " is not a multiple of 4)");
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            // Padding is accepted only in the last two places of the last group. An '=' elsewhere
            // falls through to `Base64Value` and is rejected as a bad character.
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            // Catches a group such as "TQ=A", where a character follows the first '='.
            if (padding > 0) {
                return R::Fail(std::string(what) + ": not Base64 (data after padding)");
            }
            values[j] = Base64Value(c);
            if (values[j] < 0) {
                return R::Fail(std::string(what) + ": not Base64 (bad character at position " +
                               std::to_string(i + static_cast<std::size_t>(j)) + ")");
            }
        }
        // The four values are packed into 24 bits with the first on top: 19, 22, 5 and 46 give
        // 0x4D616E.
        const std::uint32_t group = (static_cast<std::uint32_t>(values[0]) << 18) |
                                    (static_cast<std::uint32_t>(values[1]) << 12) |
                                    (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
        // Bits below the padding must be zero, so that each byte string has exactly one encoding.
        if ((padding == 1 && (group & 0xff) != 0) || (padding == 2 && (group & 0xffff) != 0)) {
            // "TQ==" packs to 0x4D0000 and passes; "TR==" packs to 0x4D1000 and fails, although
            // its top byte is the same.
            return R::Fail(std::string(what) + ": not Base64 (non-canonical padding)");
        }
        bytes.push_back(static_cast<char>((group >> 16) & 0xff));
        // Each '=' stands for one byte less, so a group yields three, two or one bytes.
        if (padding < 2) {
            bytes.push_back(static_cast<char>((group >> 8) & 0xff));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<char>(group & 0xff));
        }
    }
    return R::Ok(std::move(bytes));
}

} // namespace platform::content
