#pragma once

#include <string>
#include <string_view>

#include "engine/Result.h"
#include "platform/assets/AssetPackage.h"
#include "platform/contentformat/AssetKind.h"

namespace platform::assets {

/// Turns the raw bytes of a bundle entry into the object its stored kind makes:
///   text      `TextAsset` with the bytes unchanged, named like the file without its extension;
///   template  `engine::Template::Parse` of the bytes;
///   sprite    a PNG or JPEG file (its size read from the header; the sprite covers the whole
///             texture, pivot in the centre), or a ".sprite" JSON description
///             {"texture": "name", "width": 256, "height": 128, "rect": [x, y, w, h], "pivot": [0.5, 0.5]}
///             ("rect" defaults to the whole texture, "pivot" to the centre);
///   atlas     a ".spriteatlas" JSON description
///             {"texture": "name", "width": 1024, "height": 1024,
///              "sprites": [{"name": "icon_a", "rect": [x, y, w, h], "pivot": [0.5, 0.5]}, ...]}.
/// Rects are in pixels from the texture's lower-left corner and must lie inside it. Errors name
/// `path`. Any thread: touches no scene state.
class AssetDecoder {
public:
    static engine::Result<AssetObject> Decode(std::string_view path, content::AssetKind kind, std::string bytes);
    /// The file name of `path` without folder and extension ("Assets/zPak/UI/Login.prefab" -> "Login").
    static std::string AssetName(std::string_view path);
};

} // namespace platform::assets
