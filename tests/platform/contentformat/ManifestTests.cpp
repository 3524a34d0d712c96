/*
 * Covers the manifest that lists bundles with their size, digest and assets. Writing takes a
 * private key and yields signed text; parsing takes the matching public key, checks the signature
 * and returns the body together with the signature's state. The table of bad bodies calls the body
 * parser directly, which needs no key, so its rows can be plain JSON. The writer, too, has to
 * refuse an asset path that leaves its folder.
 */
#include "platform/contentformat/Manifest.h"

#include <gtest/gtest.h>

#include "platform/contentformat/Signing.h"

namespace pc = platform::content;

namespace {

pc::Manifest SampleManifest() {
    pc::Manifest manifest;
    manifest.Name = "manifest_main.json";
    manifest.Bundles.push_back({"zpak_ui", 350, pc::Sha256("ui"),
                                {{"Assets/zPak/UI/Login.prefab", pc::AssetKind::Template},
                                 {"Assets/zPak/UI/UIAtlas/Common/icon.png", pc::AssetKind::Sprite},
                                 {"Assets/zPak/UI/UIAtlas/CommonAtlas.spriteatlas", pc::AssetKind::Atlas}}});
    manifest.Bundles.push_back({"assets_hotfix", 12, pc::Sha256("code"), {{"Assets/Hotfix/GameMain.bytes", pc::AssetKind::Text}}});
    return manifest;
}

// Format and name are valid, and the name equals the one the test passes to the parser, so a
// failure comes from the bundle text put in between.
std::string BodyWithBundle(const std::string& bundle) {
    return R"({"format":1,"name":"m.json","bundles":[)" + bundle + "]}";
}

// 64 hex digits, the length of a SHA-256 digest, so that a row fails at the field it is about and
// not at sha256.
const char* const kHash = "0000000000000000000000000000000000000000000000000000000000000000";

} // namespace

TEST(Manifest, RoundTripsThroughWriteAndVerifiedParse) {
    const pc::KeyPair keys = pc::GenerateKeyPair().Value();
    auto text = pc::WriteManifest(SampleManifest(), keys.Private);
    ASSERT_TRUE(text) << text.Error();
    auto parsed = pc::ParseManifest(text.Value(), "manifest_main.json", keys.Public);
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed.Value().Body, SampleManifest());
    EXPECT_EQ(parsed.Value().Signature, pc::SignatureState::Verified);
    // The lookup is by asset path and gives the bundle holding it, or null when no bundle lists
    // it.
    ASSERT_NE(parsed.Value().Body.FindBundleOf("Assets/Hotfix/GameMain.bytes"), nullptr);
    EXPECT_EQ(parsed.Value().Body.FindBundleOf("Assets/Hotfix/GameMain.bytes")->Name, "assets_hotfix");
    EXPECT_EQ(parsed.Value().Body.FindBundleOf("Assets/Missing.txt"), nullptr);
}

TEST(Manifest, TamperedSignatureByteIsRefused) {
    const pc::KeyPair keys = pc::GenerateKeyPair().Value();
    std::string text = pc::WriteManifest(SampleManifest(), keys.Private).Value();
    // 13 is the length of the search text, so the index is the signature's first character. This
    // relies on there being no space after the colon: otherwise find returns npos and the sum
    // wraps to 12, an unrelated byte.
    const std::size_t signature = text.find("\"signature\":\"") + 13;
    // The key is new on each run, so the character can't be known beforehand; this swap changes it
    // in either case.
    text[signature] = text[signature] == 'A' ? 'B' : 'A';
    auto parsed = pc::ParseManifest(text, "manifest_main.json", keys.Public);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.Error().find("manifest_main.json: signature"), std::string::npos) << parsed.Error();
}

struct BadManifestRow {
    const char* Name;
    std::string Body;
    std::string ExpectedInError;
};

class ManifestBadBody : public testing::TestWithParam<BadManifestRow> {};

TEST_P(ManifestBadBody, IsRefusedWithFieldAndNameQuoted) {
    auto parsed = pc::ParseManifestBody(GetParam().Body, "m.json");
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.Error().find("m.json: "), std::string::npos) << parsed.Error();
    EXPECT_NE(parsed.Error().find(GetParam().ExpectedInError), std::string::npos) << parsed.Error();
}

// In a raw string the two backslashes reach the JSON parser as an escape for one, so the asset
// path holds a single backslash. Where two items clash, the error points at the second,
// bundles[1], as the first was fine when it was read. An asset may belong to one bundle only,
// which keeps the answer of FindBundleOf unambiguous.
INSTANTIATE_TEST_SUITE_P(
    Rows, ManifestBadBody,
    testing::Values(
        BadManifestRow{"BundleNameWithDotDot",
                       BodyWithBundle(std::string(R"({"name":"a/../../b","size":1,"sha256":")") + kHash + R"(","assets":[]})"),
                       "bundles[0].name: bundle name \"a/../../b\""},
        BadManifestRow{"AbsoluteAssetPath",
                       BodyWithBundle(std::string(R"({"name":"b","size":1,"sha256":")") + kHash +
                                      R"(","assets":[{"path":"/etc/passwd","kind":"text"}]})"),
                       "bundles[0].assets[0].path: asset path \"/etc/passwd\""},
        BadManifestRow{"BackslashInAssetPath",
                       BodyWithBundle(std::string(R"({"name":"b","size":1,"sha256":")") + kHash +
                                      R"(","assets":[{"path":"Assets\\x.txt","kind":"text"}]})"),
                       "backslash"},
        BadManifestRow{"UnknownKind",
                       BodyWithBundle(std::string(R"({"name":"b","size":1,"sha256":")") + kHash +
                                      R"(","assets":[{"path":"Assets/x.txt","kind":"video"}]})"),
                       "bundles[0].assets[0].kind: unknown asset kind"},
        BadManifestRow{"DuplicateBundle",
                       BodyWithBundle(std::string(R"({"name":"b","size":1,"sha256":")") + kHash + R"(","assets":[]},)" +
                                      R"({"name":"b","size":1,"sha256":")" + kHash + R"(","assets":[]})"),
                       "bundles[1].name: bundle \"b\" is listed twice"},
        BadManifestRow{"AssetInTwoBundles",
                       BodyWithBundle(std::string(R"({"name":"a","size":1,"sha256":")") + kHash +
                                      R"(","assets":[{"path":"Assets/x.txt","kind":"text"}]},)" +
                                      R"({"name":"b","size":1,"sha256":")" + kHash +
                                      R"(","assets":[{"path":"Assets/x.txt","kind":"text"}]})"),
                       "bundles[1].assets[0].path"},
        BadManifestRow{"MissingSize",
                       BodyWithBundle(std::string(R"({"name":"b","sha256":")") + kHash + R"(","assets":[]})"),
                       "bundles[0].size: missing"},
        BadManifestRow{"ManifestNameEmpty", R"({"format":1,"name":"","bundles":[]})", "name: manifest name: empty name"}),
    [](const testing::TestParamInfo<BadManifestRow>& row) { return row.param.Name; });

TEST(Manifest, WriterRefusesWhatTheReaderWouldRefuse) {
    const pc::KeyPair keys = pc::GenerateKeyPair().Value();
    pc::Manifest manifest = SampleManifest();
    // The rest of the manifest and the key are valid, so this path is the one reason for the
    // refusal.
    manifest.Bundles[1].Assets[0].Path = "Assets/../secret";
    EXPECT_FALSE(pc::WriteManifest(manifest, keys.Private));
}
