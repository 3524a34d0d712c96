/*
 * Feeds raw bytes, a path and an asset kind into AssetDecoder::Decode and checks which alternative
 * of the AssetObject variant comes back and what it holds. Picture inputs are built in memory by
 * PngHeader and JpegHeader, which stop after the size information, so the sprite tests need no
 * image files and show that the dimensions are read without any pixel data. SpriteOf unwraps the
 * result for the sprite tests. Refused inputs sit mostly in one table whose rows give the complete
 * expected error text.
 */
#include "platform/assets/AssetDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/ObjectTree.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"

namespace platform::assets {
namespace {

using content::AssetKind;

// Builds the 8-byte signature and an IHDR chunk up to the last of its 13 data bytes; the checksum
// and later chunks are left out.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    // The length is passed explicitly because the literal starts with NUL bytes, where a plain C
    // string conversion would stop. 0x0d is 13, the size of the IHDR data: two 4-byte numbers and
    // five single bytes.
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (const std::uint32_t value : {width, height}) {
        // PNG numbers are big-endian, so the highest byte goes first: 300 is 0x0000012C and
        // becomes 00 00 01 2C.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xFFU));
        }
    }
    // Bit depth 8 and colour type 6 (RGBA), then zeros for compression, filter and interlace.
    return bytes + std::string("\x08\x06\0\0\0", 5);
}

// Builds a JPEG that ends with its frame header. That header stores the height before the width,
// the reverse of the parameter order here.
std::string JpegHeader(std::uint16_t width, std::uint16_t height) {
    std::string bytes("\xFF\xD8", 2);
    bytes += std::string("\xFF\xE0\x00\x04\x00\x00", 6); // an APP0 segment to skip
    // The segment length 0x000B counts itself: 2 length bytes, 1 for precision, 4 for the size, 1
    // component count and 3 bytes for the one component make 11.
    bytes += std::string("\xFF\xC0\x00\x0B\x08", 5);
    bytes.push_back(static_cast<char>(height >> 8));
    bytes.push_back(static_cast<char>(height & 0xFF));
    bytes.push_back(static_cast<char>(width >> 8));
    bytes.push_back(static_cast<char>(width & 0xFF));
    return bytes + std::string("\x01\x01\x11\x00", 4);
}

// Returns null for a failed decode and also for a success that holds another asset type, so
// callers must assert on the pointer before using it. EXPECT is used because gtest's ASSERT macros
// cannot be used in a function that returns a value.
std::shared_ptr<const engine::Sprite> SpriteOf(const engine::Result<AssetObject>& decoded) {
    EXPECT_TRUE(decoded.IsOk()) << decoded.Error();
    if (!decoded) {
        return nullptr;
    }
    const auto* sprite = std::get_if<std::shared_ptr<const engine::Sprite>>(&decoded.Value());
    return sprite != nullptr ? *sprite : nullptr;
}

TEST(AssetDecoder, TextAssetKeepsTheBytesAndTakesTheFileName) {
    // The NUL inside the text shows that the bytes are carried by length and not cut at a
    // terminator.
    const auto decoded = AssetDecoder::Decode("Assets/zPak/Config/Items.json", AssetKind::Text, std::string("a\0b", 3));
    ASSERT_TRUE(decoded.IsOk());
    const auto& text = std::get<std::shared_ptr<const TextAsset>>(decoded.Value());
    EXPECT_EQ(text->Name, "Items");
    EXPECT_EQ(text->Text(), std::string("a\0b", 3));
}

TEST(AssetDecoder, TemplateIsParsedWithThePathAsItsSource) {
    const auto decoded = AssetDecoder::Decode("Assets/zPak/UI/Login.prefab", AssetKind::Template,
                                              R"({"format": 1, "objects": [{"name": "Login"}]})");
    ASSERT_TRUE(decoded.IsOk()) << decoded.Error();
    const auto& parsed = std::get<std::shared_ptr<const engine::Template>>(decoded.Value());
    EXPECT_EQ(parsed->RootName(), "Login");
    EXPECT_EQ(parsed->SourceName(), "Assets/zPak/UI/Login.prefab");
}

TEST(AssetDecoder, PngSpriteCoversTheWholePicture) {
    // 300 needs two bytes, so a reader that took one byte or the wrong byte order would not pass.
    const auto sprite = SpriteOf(AssetDecoder::Decode("Assets/zPak/UI/icon_a.png", AssetKind::Sprite, PngHeader(300, 20)));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Name(), "icon_a");
    EXPECT_EQ(sprite->GetTexture()->Width(), 300);
    EXPECT_EQ(sprite->GetTexture()->Height(), 20);
    EXPECT_EQ(sprite->GetRect().width, 300);
    // A bare picture has nothing that sets a pivot, so the centre is expected.
    EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0.5F, 0.5F}));
}

TEST(AssetDecoder, JpegSpriteSizeComesFromTheFrameHeader) {
    // Width and height differ so that swapping the two fields is noticed.
    const auto sprite = SpriteOf(AssetDecoder::Decode("Assets/zPak/UI/bg.jpg", AssetKind::Sprite, JpegHeader(640, 480)));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetTexture()->Width(), 640);
    EXPECT_EQ(sprite->GetTexture()->Height(), 480);
}

TEST(AssetDecoder, SpriteDescriptionGivesTextureRectAndPivot) {
    // The rect is x, y, width, height: it spans 16 to 32 across and 0 to 8 down, inside the 64x32
    // texture. The sprite's name comes from the path, the texture's from the JSON.
    const auto sprite = SpriteOf(AssetDecoder::Decode(
        "Assets/zPak/UI/icon_b.sprite", AssetKind::Sprite,
        R"({"texture": "icons", "width": 64, "height": 32, "rect": [16, 0, 16, 8], "pivot": [0, 1]})"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Name(), "icon_b");
    EXPECT_EQ(sprite->GetTexture()->Name(), "icons");
    EXPECT_EQ(sprite->GetRect().x, 16);
    EXPECT_EQ(sprite->GetRect().height, 8);
    EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0, 1}));
}

TEST(AssetDecoder, AtlasSpritesShareOneTexture) {
    const auto decoded = AssetDecoder::Decode(
        "Assets/zPak/Atlas/CommonAtlas.spriteatlas", AssetKind::Atlas,
        R"({"texture": "common", "width": 128, "height": 64,
            "sprites": [{"name": "a", "rect": [0, 0, 64, 64]}, {"name": "b", "rect": [64, 0, 64, 64]}]})");
    ASSERT_TRUE(decoded.IsOk()) << decoded.Error();
    const auto& atlas = std::get<std::shared_ptr<const engine::SpriteAtlas>>(decoded.Value());
    EXPECT_EQ(atlas->Name(), "CommonAtlas");
    ASSERT_EQ(atlas->SpriteCount(), 2U);
    // Compares the texture pointers themselves, so two separate textures with equal contents would
    // fail.
    EXPECT_EQ(atlas->GetSprite("a")->GetTexture(), atlas->GetSprite("b")->GetTexture());
    EXPECT_EQ(atlas->GetSprite("b")->GetRect().x, 64);
}

// One refused input. The name becomes part of the gtest name, so it must be unique in the table
// and made of letters, digits or underscores. The bytes are passed as a C string, so the input
// ends at the first NUL.
struct BadEntry {
    const char* name;
    AssetKind kind;
    const char* bytes;
    const char* error;
};

class AssetDecoderRefuses : public ::testing::TestWithParam<BadEntry> {};

TEST_P(AssetDecoderRefuses, NamingThePathAndTheProblem) {
    const auto decoded = AssetDecoder::Decode("Assets/zPak/X/entry", GetParam().kind, GetParam().bytes);
    ASSERT_FALSE(decoded.IsOk());
    EXPECT_EQ(decoded.Error(), GetParam().error);
}

// The rect row starts inside the 8x8 texture but ends at 4 + 8 = 12, so the check has to cover the
// far edge as well as the origin. Errors inside an array name the zero-based element, as in
// sprites[0].name.
INSTANTIATE_TEST_SUITE_P(
    Entries, AssetDecoderRefuses,
    ::testing::Values(
        BadEntry{"SpriteThatIsNoPictureNorJson", AssetKind::Sprite, "GIF89a",
                 "Assets/zPak/X/entry: neither a PNG or JPEG picture nor a sprite description (JSON object)"},
        BadEntry{"SpriteRectOutsideTheTexture", AssetKind::Sprite,
                 R"({"texture": "t", "width": 8, "height": 8, "rect": [4, 4, 8, 8]})",
                 "Assets/zPak/X/entry: rect: must lie inside the 8x8 texture"},
        BadEntry{"SpriteWithoutTexture", AssetKind::Sprite, R"({"width": 8, "height": 8})",
                 "Assets/zPak/X/entry: texture: expected a non-empty string"},
        BadEntry{"SpriteOfHugeSize", AssetKind::Sprite, R"({"texture": "t", "width": 100000, "height": 8})",
                 "Assets/zPak/X/entry: width: expected a whole number of pixels from 1 to 65536"},
        BadEntry{"AtlasSpriteWithoutName", AssetKind::Atlas,
                 R"({"texture": "t", "width": 8, "height": 8, "sprites": [{"rect": [0, 0, 8, 8]}]})",
                 "Assets/zPak/X/entry: sprites[0].name: expected a non-empty string"},
        BadEntry{"AtlasWithoutSprites", AssetKind::Atlas, R"({"texture": "t", "width": 8, "height": 8})",
                 "Assets/zPak/X/entry: sprites: expected an array"},
        BadEntry{"TruncatedJpeg", AssetKind::Sprite, "\xFF\xD8\xFF\xC0\x00",
                 "Assets/zPak/X/entry: a JPEG file without a readable frame header"}),
    [](const ::testing::TestParamInfo<BadEntry>& row) { return std::string(row.param.name); });

TEST(AssetDecoder, BrokenTemplateFailsWithTheParsersMessage) {
    const auto decoded = AssetDecoder::Decode("Assets/zPak/UI/Broken.prefab", AssetKind::Template, "{not json");
    ASSERT_FALSE(decoded.IsOk());
    // Only the leading path is compared, which leaves the parser free to change its wording.
    EXPECT_TRUE(decoded.Error().starts_with("Assets/zPak/UI/Broken.prefab")) << decoded.Error();
}

} // namespace
} // namespace platform::assets
