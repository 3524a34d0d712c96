#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::content {

/// What a bundle entry holds, and so how the client turns its bytes into an object. The numbers are
/// stored in bundle files and never change.
enum class AssetKind : std::uint8_t { Text = 0, Template = 1, Sprite = 2, Atlas = 3 };

/// "text", "template", "sprite", "atlas".
std::string_view AssetKindName(AssetKind kind);
std::optional<AssetKind> AssetKindFromName(std::string_view name);
std::optional<AssetKind> AssetKindFromCode(std::uint8_t code);

} // namespace platform::content
