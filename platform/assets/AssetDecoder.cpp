/*
 * Turns the raw bytes of an asset into the engine object for its kind. Decode picks the branch:
 * text is copied, templates go to the engine's parser, and sprites and atlases are read here. For
 * a PNG or JPEG picture only the header is examined, to learn the size; other sprites and all
 * atlases are JSON descriptions checked through a Reader. Problems in the data come back as a
 * failed Result whose text, where it is made here, begins with the asset path.
 */
#include "platform/assets/AssetDecoder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ObjectTree.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"

namespace platform::assets {

namespace {

using Decoded = engine::Result<AssetObject>;
using json = nlohmann::json;

/// Pixel sizes above this are not pictures a phone shows; they are a damaged or hostile header.
constexpr std::uint32_t kMaxTextureSide = 1 << 16;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Bytes 0x01 0x2C give 1 * 256 + 44 = 300. The caller must make sure that at + count lies within
// the bytes, and count may be at most 4. The cast to an unsigned byte stops values from 0x80 up
// from being sign-extended.
std::uint32_t BigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8U) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

std::optional<PictureSize> PngSize(std::string_view bytes) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    // The 24 bytes tested above are 8 of signature, 4 of chunk length, 4 of type, then 4 each of
    // width and height, hence the offsets 16 and 20.
    const std::uint32_t width = BigEndian(bytes, 16, 4);
    const std::uint32_t height = BigEndian(bytes, 20, 4);
    // Checked while still unsigned, because a value of 2^31 or more would not fit the int it is
    // cast to.
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
        return std::nullopt;
    }
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

// Looks only at the start-of-image marker, FF D8; whether the rest can be read is left to
// JpegSize.
bool IsJpeg(std::string_view bytes) {
    return bytes.size() >= 3 && static_cast<std::uint8_t>(bytes[0]) == 0xFF && static_cast<std::uint8_t>(bytes[1]) == 0xD8;
}

/// Walks the marker segments up to the first start-of-frame, which holds the picture size.
std::optional<PictureSize> JpegSize(std::string_view bytes) {
    // Skips the start-of-image marker, which the caller has already checked with IsJpeg.
    std::size_t at = 2;
    // A marker and its length field take four bytes, so both can be read without a further check.
    while (at + 4 <= bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[at]) != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = static_cast<std::uint8_t>(bytes[at + 1]);
        // Padding may precede a marker; moving by one byte lets the last FF serve as the marker's
        // first byte.
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // markers without a length
            continue;
        }
        const std::uint32_t length = BigEndian(bytes, at + 2, 2);
        // The length counts its own two bytes, so less than 2 is malformed. The whole segment must
        // also lie within the file, which keeps the reads below in bounds.
        if (length < 2 || at + 2 + length > bytes.size()) {
            return std::nullopt;
        }
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions), which share the range.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Seven bytes cover the length (2), the sample precision (1), the height (2) and the
            // width (2).
            if (length < 7) {
                return std::nullopt;
            }
            // JPEG stores the height before the width, the reverse of PNG. Two bytes hold at most
            // 65535, so the upper limit needs no test here.
            const std::uint32_t height = BigEndian(bytes, at + 5, 2);
            const std::uint32_t width = BigEndian(bytes, at + 7, 2);
            if (width == 0 || height == 0) {
                return std::nullopt;
            }
            return PictureSize{static_cast<int>(width), static_cast<int>(height)};
        }
        if (marker == 0xDA || marker == 0xD9) {
            return std::nullopt; // image data or the end before any frame header
        }
        // Two bytes of marker plus the length: a segment at 2 with length 16 leads to the next
        // marker at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

/// Reads the members every sprite description shares; `error` names the member at fault.
class Reader {
public:
    explicit Reader(std::string path) : _path(std::move(path)) {}
    const std::string& Error() const { return _error; }

    // Keeps the first error only, and returns false so that a check can report and leave in one
    // statement.
    bool Fail(const std::string& at, const std::string& problem) {
        if (_error.empty()) {
            _error = _path + ": " + at + ": " + problem;
        }
        return false;
    }

    // The prefix in at places the key within the document, as in "sprites[3]." before "name"; it
    // is empty at the top level.
    bool String(const json& object, const std::string& at, const char* key, std::string& out) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
            return Fail(at + key, "expected a non-empty string");
        }
        out = found->get<std::string>();
        return true;
    }

    bool Side(const json& object, const char* key, int& out) {
        const auto found = object.find(key);
        // The range is tested on the 64-bit value, before it is narrowed to int. A number written
        // as 300.0 is not an integer to the parser and is refused.
        if (found == object.end() || !found->is_number_integer() || found->get<std::int64_t>() <= 0 ||
            found->get<std::int64_t>() > kMaxTextureSide) {
            return Fail(key, "expected a whole number of pixels from 1 to 65536");
        }
        out = found->get<int>();
        return true;
    }

    template <std::size_t N>
    bool Numbers(const json& object, const std::string& at, const char* key, std::array<float, N>& out, bool& present) {
        const auto found = object.find(key);
        // A missing key is no error: out keeps the defaults the caller put there, and present
        // tells the two cases apart.
        present = found != object.end();
        if (!present) {
            return true;
        }
        if (!found->is_array() || found->size() != N) {
            return Fail(at + key, "expected an array of " + std::to_string(N) + " numbers");
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!(*found)[i].is_number()) {
                return Fail(at + key, "expected an array of " + std::to_string(N) + " numbers");
            }
            out[i] = (*found)[i].get<float>();
        }
        return true;
    }

    /// The rect and pivot of one sprite on a texture of the given size.
    bool Placement(const json& object, const std::string& at, PictureSize texture, engine::Rect& rect,
                   engine::Vector2& pivot) {
        // Without "rect" the sprite covers the whole texture, and without "pivot" it turns about
        // the middle.
        std::array<float, 4> r{0, 0, static_cast<float>(texture.width), static_cast<float>(texture.height)};
        std::array<float, 2> p{0.5F, 0.5F};
        bool hasRect = false;
        bool hasPivot = false;
        if (!Numbers(object, at, "rect", r, hasRect) || !Numbers(object, at, "pivot", p, hasPivot)) {
            return false;
        }
        // The rect may touch the texture's edge but not cross it: on a texture 100 wide, x 60 with
        // width 40 passes and width 50 fails.
        if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > static_cast<float>(texture.width) ||
            r[1] + r[3] > static_cast<float>(texture.height)) {
            return Fail(at + "rect", "must lie inside the " + std::to_string(texture.width) + "x" +
                                         std::to_string(texture.height) + " texture");
        }
        rect = {r[0], r[1], r[2], r[3]};
        pivot = {p[0], p[1]};
        return true;
    }

private:
    std::string _path;
    std::string _error;
};

Decoded DecodeSprite(std::string_view path, const std::string& bytes) {
    const std::string name = AssetDecoder::AssetName(path);
    std::optional<PictureSize> picture = PngSize(bytes);
    // A file that starts like a JPEG but has no usable frame header fails here with its own
    // message instead of being tried as JSON.
    if (!picture && IsJpeg(bytes)) {
        picture = JpegSize(bytes);
        if (!picture) {
            return Decoded::Fail(std::string(path) + ": a JPEG file without a readable frame header");
        }
    }
    if (picture) {
        // A plain picture lends its file name to both texture and sprite, and the sprite covers
        // all of it.
        auto texture = std::make_shared<const engine::Texture>(name, picture->width, picture->height);
        const engine::Rect whole{0, 0, static_cast<float>(picture->width), static_cast<float>(picture->height)};
        return Decoded::Ok(std::make_shared<const engine::Sprite>(name, std::move(texture), whole));
    }
    const json document = json::parse(bytes, nullptr, false);
    Reader reader{std::string(path)};
    // Broken JSON gives a discarded value, which is no object either, so this one test covers both
    // cases.
    if (!document.is_object()) {
        return Decoded::Fail(std::string(path) + ": neither a PNG or JPEG picture nor a sprite description (JSON object)");
    }
    std::string textureName;
    PictureSize size;
    engine::Rect rect;
    engine::Vector2 pivot;
    // The order matters: the placement is checked against the size, so both sides must have been
    // read first. The chain stops at the first failure, whose text the reader holds.
    if (!reader.String(document, "", "texture", textureName) || !reader.Side(document, "width", size.width) ||
        !reader.Side(document, "height", size.height) || !reader.Placement(document, "", size, rect, pivot)) {
        return Decoded::Fail(reader.Error());
    }
    auto texture = std::make_shared<const engine::Texture>(textureName, size.width, size.height);
    return Decoded::Ok(std::make_shared<const engine::Sprite>(name, std::move(texture), rect, pivot));
}

Decoded DecodeAtlas(std::string_view path, const std::string& bytes) {
    const json document = json::parse(bytes, nullptr, false);
    Reader reader{std::string(path)};
    if (!document.is_object()) {
        return Decoded::Fail(std::string(path) + ": not a sprite atlas description (JSON object)");
    }
    std::string textureName;
    PictureSize size;
    if (!reader.String(document, "", "texture", textureName) || !reader.Side(document, "width", size.width) ||
        !reader.Side(document, "height", size.height)) {
        return Decoded::Fail(reader.Error());
    }
    const auto sprites = document.find("sprites");
    // The array must be there but may be empty, which gives an atlas without sprites.
    if (sprites == document.end() || !sprites->is_array()) {
        return Decoded::Fail(std::string(path) + ": sprites: expected an array");
    }
    // Created once and shared by all sprites in the list, which keep it alive together.
    auto texture = std::make_shared<const engine::Texture>(textureName, size.width, size.height);
    std::vector<std::shared_ptr<const engine::Sprite>> list;
    list.reserve(sprites->size());
    for (std::size_t i = 0; i < sprites->size(); ++i) {
        const json& entry = (*sprites)[i];
        const std::string at = "sprites[" + std::to_string(i) + "].";
        if (!entry.is_object()) {
            // Cuts the trailing dot from the prefix, so the message says "sprites[3]" when the
            // entry itself is at fault.
            return Decoded::Fail(std::string(path) + ": " + at.substr(0, at.size() - 1) + ": expected an object");
        }
        std::string spriteName;
        engine::Rect rect;
        engine::Vector2 pivot;
        if (!reader.String(entry, at, "name", spriteName) || !reader.Placement(entry, at, size, rect, pivot)) {
            return Decoded::Fail(reader.Error());
        }
        list.push_back(std::make_shared<const engine::Sprite>(std::move(spriteName), texture, rect, pivot));
    }
    return Decoded::Ok(std::make_shared<const engine::SpriteAtlas>(AssetDecoder::AssetName(path), std::move(list)));
}

} // namespace

// Takes the last path segment without its last extension: "ui/star.big.png" gives "star.big". A
// dot in first place does not count, so ".config" keeps its name instead of becoming empty.
std::string AssetDecoder::AssetName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

engine::Result<AssetObject> AssetDecoder::Decode(std::string_view path, content::AssetKind kind, std::string bytes) {
    switch (kind) {
    case content::AssetKind::Text: {
        auto asset = std::make_shared<TextAsset>();
        asset->Name = AssetName(path);
        // The bytes are copied as they are, with no check or conversion of the text encoding.
        asset->Bytes.assign(bytes.begin(), bytes.end());
        return Decoded::Ok(std::shared_ptr<const TextAsset>(std::move(asset)));
    }
    case content::AssetKind::Template: {
        auto parsed = engine::Template::Parse(bytes, std::string(path));
        if (!parsed) {
            // The parser was given the path, so its error is passed on unchanged.
            return Decoded::Fail(parsed.Error());
        }
        return Decoded::Ok(std::move(parsed).Value());
    }
    case content::AssetKind::Sprite:
        return DecodeSprite(path, bytes);
    case content::AssetKind::Atlas:
        return DecodeAtlas(path, bytes);
    }
    // Reached when the kind matches none of the cases above, so such a value yields an error and
    // not a missing return.
    return Decoded::Fail(std::string(path) + ": unknown asset kind");
}

} // namespace platform::assets
