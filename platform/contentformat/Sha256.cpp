/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and converts digests to and from hex
 * text. A hasher owns one digest context, which is initialised on construction, fed by `Update`
 * and read by `Finish`; finishing initialises it again, so the same object can hash the next
 * stream. The one-shot and file functions each run a local hasher through that cycle. Unreadable
 * files and malformed hex come back as a failed `Result`.
 */
#include "platform/contentformat/Sha256.h"

#include <openssl/evp.h>

#include <cassert>
#include <fstream>

namespace platform::content {

struct Sha256Hasher::State {
    EVP_MD_CTX* Context = nullptr;
    State() : Context(EVP_MD_CTX_new()) {
        // Only allocation can fail here, and that is not a condition this code can recover from.
        assert(Context != nullptr);
        Restart();
    }
    ~State() { EVP_MD_CTX_free(Context); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Initialising an existing context discards any digest in progress and keeps the allocation,
    // so this serves both the first start and every later one.
    void Restart() {
        [[maybe_unused]] const int ok = EVP_DigestInit_ex(Context, EVP_sha256(), nullptr);
        assert(ok == 1);
    }
};

Sha256Hasher::Sha256Hasher() : _state(std::make_unique<State>()) {}
// The destructor and the moves are defaulted here because `State` is incomplete in the header, and
// `unique_ptr` needs the complete type to delete it.
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&& other) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&& other) noexcept = default;

void Sha256Hasher::Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

void Sha256Hasher::Update(const void* data, std::size_t size) {
    assert(_state != nullptr && "Sha256Hasher used after being moved from");
    // An empty `string_view` may carry a null pointer; returning early keeps it away from OpenSSL.
    if (size == 0) {
        return;
    }
    [[maybe_unused]] const int ok = EVP_DigestUpdate(_state->Context, data, size);
    assert(ok == 1);
    _size += size;
}

Sha256Digest Sha256Hasher::Finish() {
    assert(_state != nullptr && "Sha256Hasher used after being moved from");
    Sha256Digest digest{};
    unsigned int length = 0;
    [[maybe_unused]] const int ok = EVP_DigestFinal_ex(_state->Context, digest.data(), &length);
    assert(ok == 1 && length == digest.size());
    // After the final call the context accepts no more data until it is initialised again. This
    // also zeroes the byte count, so a caller who wants `Size` must read it before `Finish`.
    Reset();
    return digest;
}

void Sha256Hasher::Reset() {
    _state->Restart();
    _size = 0;
}

Sha256Digest Sha256(std::string_view bytes) {
    Sha256Hasher hasher;
    hasher.Update(bytes);
    return hasher.Finish();
}

std::string Sha256Hex(std::string_view bytes) { return ToHex(Sha256(bytes)); }

engine::Result<Sha256Digest> Sha256OfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return engine::Result<Sha256Digest>::Fail(path.string() + ": cannot be opened for reading");
    }
    Sha256Hasher hasher;
    std::string block(64 * 1024, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually falls short and puts the stream in a failed state, yet `gcount`
        // still tells how many bytes arrived. A file of 100000 bytes is hashed as 65536 and then
        // 34464 bytes.
        hasher.Update(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the file sets the eof and fail bits, so only the bad bit tells a real
    // read error from a normal end.
    if (in.bad()) {
        return engine::Result<Sha256Digest>::Fail(path.string() + ": read failed");
    }
    return engine::Result<Sha256Digest>::Ok(hasher.Finish());
}

std::string ToHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first: 0xA7 becomes "a7".
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0f]);
    }
    return text;
}

std::string ToHex(const Sha256Digest& digest) { return ToHex(digest.data(), digest.size()); }

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

engine::Result<Sha256Digest> Sha256FromHex(std::string_view hex, std::string_view what) {
    using R = engine::Result<Sha256Digest>;
    Sha256Digest digest{};
    // The length is checked first, so the index `2 * i + 1` below stays within `hex`.
    if (hex.size() != digest.size() * 2) {
        return R::Fail(std::string(what) + ": expected 64 hex digits, got " + std::to_string(hex.size()) + " characters");
    }
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            // Positions count from zero, and the first bad digit of the pair is the one reported.
            return R::Fail(std::string(what) + ": not a hex digit at position " + std::to_string(high < 0 ? 2 * i : 2 * i + 1));
        }
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return R::Ok(digest);
}

} // namespace platform::content
