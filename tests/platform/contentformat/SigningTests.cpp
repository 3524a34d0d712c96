/*
 * Covers Ed25519 key pairs and signatures, key files and Base64 text. Tests that need a key pair
 * generate a fresh one and compare results with each other, not with fixed bytes; one published
 * seed ties the scheme to its standard. Key files are checked for their access bits and for errors
 * that leave the content out. The Base64 part holds the decoder to one accepted spelling per
 * value.
 */
#include "platform/contentformat/Signing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempDirectory.h"

namespace pc = platform::content;

namespace {

pc::KeyPair NewKeys() {
    auto pair = pc::GenerateKeyPair();
    // ASSERT_TRUE returns without a value and so can't be used in a function that returns one;
    // EXPECT_TRUE records the failure instead.
    EXPECT_TRUE(pair) << pair.Error();
    return pair.Value();
}

} // namespace

TEST(Signing, SignatureVerifiesOnlyForTheSameMessageAndKey) {
    const pc::KeyPair keys = NewKeys();
    const pc::KeyPair other = NewKeys();
    auto signature = pc::Sign(keys.Private, "payload bytes");
    ASSERT_TRUE(signature) << signature.Error();
    EXPECT_EQ(signature.Value().size(), 64u);
    EXPECT_TRUE(pc::VerifySignature(keys.Public, "payload bytes", signature.Value()));
    EXPECT_FALSE(pc::VerifySignature(keys.Public, "payload byteS", signature.Value()));
    EXPECT_FALSE(pc::VerifySignature(other.Public, "payload bytes", signature.Value()));
    // Dropping a byte leaves 63, and a signature of the wrong length must give false like any
    // other mismatch.
    EXPECT_FALSE(pc::VerifySignature(keys.Public, "payload bytes", signature.Value().substr(1)));
}

TEST(Signing, SignaturesAreDeterministic) {
    const pc::KeyPair keys = NewKeys();
    // Ed25519 derives its per-signature number from the key and message, not from a random source,
    // so equal input gives equal bytes.
    EXPECT_EQ(pc::Sign(keys.Private, "same").Value(), pc::Sign(keys.Private, "same").Value());
}

TEST(Signing, KnownSeedGivesTheStandardPublicKey) {
    // RFC 8032, section 7.1, test 1.
    auto seed = pc::PrivateKeyFromHex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
    ASSERT_TRUE(seed) << seed.Error();
    auto publicKey = pc::DerivePublicKey(seed.Value());
    ASSERT_TRUE(publicKey) << publicKey.Error();
    EXPECT_EQ(pc::ToHex(publicKey.Value()), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
}

TEST(Signing, KeyFilesRoundTripAndThePrivateOneIsOwnerOnly) {
    engine::test::TempDirectory directory;
    const pc::KeyPair keys = NewKeys();
    const auto privateFile = directory.Path() / "private.hex";
    const auto publicFile = directory.Path() / "public.hex";
    ASSERT_TRUE(pc::SavePrivateKey(privateFile, keys.Private));
    ASSERT_TRUE(pc::SavePublicKey(publicFile, keys.Public));

    auto loadedPrivate = pc::LoadPrivateKey(privateFile);
    auto loadedPublic = pc::LoadPublicKey(publicFile);
    ASSERT_TRUE(loadedPrivate) << loadedPrivate.Error();
    ASSERT_TRUE(loadedPublic) << loadedPublic.Error();
    EXPECT_EQ(loadedPrivate.Value().Seed, keys.Private.Seed);
    EXPECT_EQ(loadedPublic.Value(), keys.Public);

    // The word struct is needed because the function stat hides the type of the same name.
    struct stat status {};
    ASSERT_EQ(::stat(privateFile.c_str(), &status), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(Signing, BadKeyFileIsNamedWithoutQuotingItsContent) {
    engine::test::TempDirectory directory;
    const auto file = directory.Write("private.hex", "not-a-key-secretvalue\n");
    auto loaded = pc::LoadPrivateKey(file);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.Error().find("private.hex"), std::string::npos);
    // A malformed key file may still hold most of a real secret, and error texts tend to end up in
    // logs.
    EXPECT_EQ(loaded.Error().find("secretvalue"), std::string::npos);
}

struct Base64Row {
    const char* Name;
    std::string Text;
    bool Valid;
};

class Base64Decoding : public testing::TestWithParam<Base64Row> {};

TEST_P(Base64Decoding, AcceptsOnlyCanonicalPaddedText) {
    auto decoded = pc::Base64Decode(GetParam().Text, "payload");
    EXPECT_EQ(decoded.IsOk(), GetParam().Valid) << decoded.Error();
    if (!GetParam().Valid) {
        EXPECT_NE(decoded.Error().find("payload"), std::string::npos);
    }
}

// "YR==" would yield the same byte as "YQ==": R is 17 (010001) and Q is 16 (010000), and the four
// low bits lie past the one decoded byte. They have to be zero, or two texts would stand for one
// value.
INSTANTIATE_TEST_SUITE_P(Rows, Base64Decoding,
                         testing::Values(Base64Row{"Empty", "", true}, Base64Row{"Full", "YWJj", true},
                                         Base64Row{"OnePad", "YWI=", true}, Base64Row{"TwoPads", "YQ==", true},
                                         Base64Row{"MissingPadding", "YQ", false},
                                         Base64Row{"NonCanonicalBits", "YR==", false},
                                         Base64Row{"PaddingInside", "YQ==YWJj", false},
                                         Base64Row{"UrlAlphabet", "a-_b", false},
                                         Base64Row{"WhiteSpace", "YW Jj", false}),
                         [](const testing::TestParamInfo<Base64Row>& row) { return row.param.Name; });

TEST(Base64, EncodingRoundTripsEveryByte) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    // Lengths 250 to 254 leave remainders 1, 2, 0, 1 and 2 when divided by 3, so two, one and no
    // padding characters all occur.
    for (std::size_t length = 0; length < 5; ++length) {
        const std::string part = bytes.substr(0, 250 + length);
        auto decoded = pc::Base64Decode(pc::Base64Encode(part), "bytes");
        ASSERT_TRUE(decoded) << decoded.Error();
        EXPECT_EQ(decoded.Value(), part);
    }
}
