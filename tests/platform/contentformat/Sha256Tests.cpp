/*
 * Covers SHA-256 over a string, over pieces fed to a hasher and over a file, plus reading a digest
 * back from hex. The different routes have to agree on the same bytes, and failures have to name
 * the file or the label the caller gave.
 */
#include "platform/contentformat/Sha256.h"

#include <gtest/gtest.h>

#include "tests/support/TempDirectory.h"

namespace pc = platform::content;

TEST(Sha256, MatchesPublishedDigests) {
    EXPECT_EQ(pc::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(pc::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Hasher, PiecesFedWhileDownloadingGiveTheWholeFilesDigest) {
    const std::string body = "a body that arrives in several chunks of different sizes";
    pc::Sha256Hasher hasher;
    hasher.Update(body.substr(0, 1));
    hasher.Update(body.substr(1, 20));
    // The pieces are byte 0, bytes 1 to 20 and 21 to the end, with no gap or overlap; the last
    // goes in as a pointer and a length.
    hasher.Update(body.data() + 21, body.size() - 21);
    EXPECT_EQ(hasher.Size(), body.size());
    EXPECT_EQ(hasher.Finish(), pc::Sha256(body));
    // Finishing starts over, so one hasher serves the next download.
    EXPECT_EQ(hasher.Size(), 0u);
    hasher.Update("abc");
    EXPECT_EQ(pc::ToHex(hasher.Finish()), pc::Sha256Hex("abc"));
}

TEST(Sha256, OfFileEqualsDigestOfItsBytesAndNamesAMissingFile) {
    engine::test::TempDirectory directory;
    const std::string bytes(200000, 'x');
    const auto file = directory.Write("big.bin", bytes);
    auto digest = pc::Sha256OfFile(file);
    ASSERT_TRUE(digest) << digest.Error();
    EXPECT_EQ(digest.Value(), pc::Sha256(bytes));

    auto missing = pc::Sha256OfFile(directory.Path() / "missing.bin");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("missing.bin"), std::string::npos);
}

TEST(Sha256, FromHexAcceptsEitherCaseAndRejectsWrongLengthOrDigits) {
    const std::string lower = pc::Sha256Hex("abc");
    std::string upper = lower;
    for (char& c : upper) {
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto parsed = pc::Sha256FromHex(upper, "sha256");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(pc::ToHex(parsed.Value()), lower);

    auto shortText = pc::Sha256FromHex(lower.substr(1), "bundles[0].sha256");
    ASSERT_FALSE(shortText);
    EXPECT_NE(shortText.Error().find("bundles[0].sha256"), std::string::npos);
    // The g replaces a digit, so the length is still 64 and the digit check alone can refuse it.
    EXPECT_FALSE(pc::Sha256FromHex("g" + lower.substr(1), "sha256"));
}
