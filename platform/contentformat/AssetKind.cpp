/*
 * Converts asset kinds to and from their names and their stored one-byte codes, with an empty
 * result for a name or code that matches no kind.
 */
#include "platform/contentformat/AssetKind.h"

namespace platform::content {

std::string_view AssetKindName(AssetKind kind) {
    switch (kind) {
    case AssetKind::Text:
        return "text";
    case AssetKind::Template:
        return "template";
    case AssetKind::Sprite:
        return "sprite";
    case AssetKind::Atlas:
        return "atlas";
    }
    return "unknown";
}

// Compares against AssetKindName, so the spellings are kept in one place; "unknown" matches none.
std::optional<AssetKind> AssetKindFromName(std::string_view name) {
    for (const AssetKind kind : {AssetKind::Text, AssetKind::Template, AssetKind::Sprite, AssetKind::Atlas}) {
        if (AssetKindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

// Relies on the codes running from 0 to Atlas without a gap; a kind added after Atlas has to move
// this bound.
std::optional<AssetKind> AssetKindFromCode(std::uint8_t code) {
    if (code > static_cast<std::uint8_t>(AssetKind::Atlas)) {
        return std::nullopt;
    }
    return static_cast<AssetKind>(code);
}

} // namespace platform::content
