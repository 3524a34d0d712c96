#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace platform::content {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// Incremental SHA-256, fed while bytes arrive (a download, a file read in blocks). Not thread-safe;
/// one hasher per stream. Movable, not copyable.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher&& other) noexcept;
    Sha256Hasher& operator=(Sha256Hasher&& other) noexcept;
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void Update(std::string_view bytes);
    void Update(const void* data, std::size_t size);
    /// Bytes fed since construction or the last `Reset`.
    std::uint64_t Size() const { return _size; }
    /// The digest of everything fed so far; the hasher starts over afterwards.
    Sha256Digest Finish();
    void Reset();

private:
    struct State;
    std::unique_ptr<State> _state;
    std::uint64_t _size = 0;
};

Sha256Digest Sha256(std::string_view bytes);
/// Lower-case hex, 64 characters.
std::string Sha256Hex(std::string_view bytes);
/// Hashes a file in blocks; the error names the file.
engine::Result<Sha256Digest> Sha256OfFile(const std::filesystem::path& path);

/// Lower-case hex of any bytes.
std::string ToHex(const std::uint8_t* data, std::size_t size);
std::string ToHex(const Sha256Digest& digest);
/// Accepts exactly 64 hex digits of either case; `what` names the field in the error.
engine::Result<Sha256Digest> Sha256FromHex(std::string_view hex, std::string_view what);

} // namespace platform::content
