/*
 * Computes MD5 digests with OpenSSL and writes them as uppercase hexadecimal, either without each
 * byte's leading zero or at fixed width. Both forms go through `Compute`: the first takes turns on
 * one process-wide context guarded by a mutex, the second makes its own context per call and needs
 * no lock. The text overloads hash the characters' bytes as they stand, and an OpenSSL failure
 * surfaces as std::runtime_error.
 */
#include "launcher/MD5Helper.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace Game {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::size_t kDigestLength = 16;
using Digest = std::array<std::uint8_t, kDigestLength>;

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

Context NewContext() {
    Context context(EVP_MD_CTX_new());
    if (!context) {
        throw std::runtime_error("MD5Helper: cannot create a digest object");
    }
    return context;
}

Digest Compute(EVP_MD_CTX* context, std::span<const std::uint8_t> bytes) {
    Digest digest{};
    unsigned int length = 0;
    // Initialising on each call discards whatever state the context was left in, so the shared
    // context can be used again after an earlier call threw.
    if (EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != kDigestLength) {
        throw std::runtime_error("MD5Helper: the MD5 digest failed");
    }
    return digest;
}

/// The digest object shared by `BytesToHashToString`, created on first use.
struct SharedDigest {
    std::mutex mutex;
    Context context = NewContext();
};

SharedDigest& Shared() {
    // Initialisation of a local static is thread-safe, and if `NewContext` throws, the next call
    // tries again.
    static SharedDigest shared;
    return shared;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string MD5Helper::HashToString(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // Only the high digit can be dropped, so a zero byte still gives "0". The text cannot be
        // turned back into bytes: 0x01 0x00 and 0x10 both give "10".
        if (byte >= 0x10) {
            text += kHexDigits[byte >> 4];
        }
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

std::string MD5Helper::BytesToHashToString(std::span<const std::uint8_t> bytes) {
    SharedDigest& shared = Shared();
    Digest digest;
    {
        // The lock covers only the use of the shared context; the text is made from the local
        // digest after it is released.
        const std::lock_guard lock(shared.mutex);
        digest = Compute(shared.context.get(), bytes);
    }
    return HashToString(digest);
}

std::string MD5Helper::BytesToHashToString(std::string_view bytes) {
    return BytesToHashToString(AsBytes(bytes));
}

std::string MD5Helper::CreateMD5Hash(std::span<const std::uint8_t> bytes) {
    const Context context = NewContext();
    const Digest digest = Compute(context.get(), bytes);
    std::string text;
    text.reserve(kDigestLength * 2);
    for (const std::uint8_t byte : digest) {
        // Both digits are written even when the high one is 0, so 0x0A gives "0A".
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

std::string MD5Helper::CreateMD5Hash(std::string_view bytes) {
    return CreateMD5Hash(AsBytes(bytes));
}

} // namespace Game
