#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Game {

/// MD5 digests as text. Thread-safe (the shared digest object is used under a lock).
class MD5Helper {
public:
    /// Each byte as uppercase hexadecimal without a leading zero (0x0A gives "A", 0xAB "AB"), in order.
    /// The gate service expects this form; it is 16 to 32 characters long for a digest.
    static std::string HashToString(std::span<const std::uint8_t> bytes);
    /// The MD5 digest of `bytes`, computed with the shared digest object, in the form of `HashToString`.
    static std::string BytesToHashToString(std::span<const std::uint8_t> bytes);
    static std::string BytesToHashToString(std::string_view bytes);
    /// The MD5 digest of `bytes`, computed with a new digest object, as 32 uppercase hexadecimal digits.
    static std::string CreateMD5Hash(std::span<const std::uint8_t> bytes);
    static std::string CreateMD5Hash(std::string_view bytes);
};

} // namespace Game
