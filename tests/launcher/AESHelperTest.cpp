/*
 * Pins AES in ECB mode with PKCS#7 padding, in a text form that yields base64 and a byte form that
 * yields raw bytes. Stored answers from an outside tool fix the exact output, and round trips at
 * lengths around the 16-byte block fix the padding. The rest fixes how bad input is reported:
 * std::invalid_argument for a key of the wrong length or malformed base64, std::runtime_error for
 * cipher bytes that are not whole blocks or do not unpad.
 */
#include "launcher/AESHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Game::AESHelper;

// Two digits make one byte, so "00ff" gives {0x00, 0xff}. A trailing odd digit is dropped, and a
// pair such as "zz" makes std::stoul throw.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty string.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Expected texts were produced once with `openssl enc -aes-NNN-ecb -K <hex of key> | base64`.
struct KnownAnswer {
    const char* name;
    std::string plain;
    std::string key;
    std::string cipherBase64;
};

class AESHelperKnownAnswers : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(AESHelperKnownAnswers, EncryptGivesTheStoredText) {
    EXPECT_EQ(AESHelper::Encrypt(GetParam().plain, GetParam().key), GetParam().cipherBase64);
}

TEST_P(AESHelperKnownAnswers, DecryptGivesThePlainText) {
    EXPECT_EQ(AESHelper::Decrypt(GetParam().cipherBase64, GetParam().key), GetParam().plain);
}

// Keys of 16, 24 and 32 bytes select AES-128, AES-192 and AES-256. The 16-byte text grows to 32
// cipher bytes and so 44 base64 characters, while "hello world" fits one block and gives 24. Row
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, AESHelperKnownAnswers,
    ::testing::Values(KnownAnswer{"Aes128", "hello world", "1234567890abcdef", "ZglJO6WWY3kEBifZmUm6VA=="},
                      KnownAnswer{"Aes192Utf8Text", "游戏", "0123456789abcdef01234567", "wvW151NyQheI+sWa78/e4g=="},
                      KnownAnswer{"Aes256WholeBlockGetsAFullPaddingBlock", "exactly16bytes!!",
                                  "0123456789abcdef0123456789abcdef", "BtFIsS4iqzMZ2TVt1fgY64qjYkH96N8FTcMlxsaVuJ4="},
                      KnownAnswer{"OtherKeyOtherText", "hello world", "6543210987fedcba", "XcJz7arflGFhUmVAjnjEdA=="}),
    [](const ::testing::TestParamInfo<KnownAnswer>& row) { return std::string(row.param.name); });

// The key begins with a zero byte, so it is built with an explicit length; from the literal alone
// the string would end up empty.
TEST(AESHelper, ByteFormMatchesTheStandardAes128Vector) {
    // FIPS-197 appendix C.1; the second block is the PKCS#7 padding block.
    const std::string key("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    const auto cipher = AESHelper::Encrypt(FromHex("00112233445566778899aabbccddeeff"), key);
    EXPECT_EQ(cipher, FromHex("69c4e0d86a7b0430d8cdb78070b4c55a954f64f2e4e86e9eee82d20216684899"));
    EXPECT_EQ(AESHelper::Decrypt(cipher, key), FromHex("00112233445566778899aabbccddeeff"));
}

// Padding adds at least one byte, so empty text becomes a block of sixteen bytes of value 16,
// which is 24 base64 characters.
TEST(AESHelper, EmptyPlainTextEncryptsToOnePaddingBlock) {
    EXPECT_EQ(AESHelper::Encrypt(std::string_view(), "1234567890abcdef"), "At7FZSwCFfk69p8Anw9tWA==");
}

class AESHelperRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AESHelperRoundTrip, BytesSurviveEncryptAndDecrypt) {
    std::vector<std::uint8_t> plain(GetParam());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The cast keeps the low eight bits: index 7 gives 270, stored as 14. As 37 is odd, the
        // values repeat only after 256 bytes, so neighbouring blocks differ and a swapped block
        // would show.
        plain[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const std::string key = "0123456789abcdef0123456789abcdef";
    const auto cipher = AESHelper::Encrypt(plain, key);
    // The size rounds up to the next whole block even when the text already fills one: 15 gives
    // 16, 16 gives 32, 1000 gives 1008.
    EXPECT_EQ(cipher.size(), (plain.size() / 16 + 1) * 16);
    EXPECT_EQ(AESHelper::Decrypt(cipher, key), plain);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AESHelperRoundTrip, ::testing::Values(0, 1, 15, 16, 17, 31, 32, 1000));

TEST(AESHelper, KeyLengthCountsUtf8Bytes) {
    // Five Chinese characters are fifteen bytes of UTF-8; one more letter makes an AES-128 key.
    const std::string key = "一二三四五x";
    ASSERT_EQ(key.size(), 16U);
    EXPECT_EQ(AESHelper::Decrypt(AESHelper::Encrypt("秘密", key), key), "秘密");
    // Six characters look short enough, but they are 18 bytes, which is no AES key length.
    EXPECT_THROW(AESHelper::Encrypt("x", "一二三四五六"), std::invalid_argument);
}

class AESHelperBadKeys : public ::testing::TestWithParam<std::size_t> {};

// The text given to Decrypt is a valid cipher from the table above, so only the key can cause the
// refusal.
TEST_P(AESHelperBadKeys, AreRefusedBothWays) {
    const std::string key(GetParam(), 'k');
    EXPECT_THROW(AESHelper::Encrypt("text", key), std::invalid_argument);
    EXPECT_THROW(AESHelper::Decrypt("ZglJO6WWY3kEBifZmUm6VA==", key), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AESHelperBadKeys, ::testing::Values(0, 8, 15, 17, 23, 25, 31, 33, 64));

// Five bytes are no valid key, so this passes only if the check for empty text comes before the
// key check.
TEST(AESHelper, DecryptOfEmptyTextReturnsItWithoutLookingAtTheKey) {
    EXPECT_EQ(AESHelper::Decrypt(std::string_view(), "short"), "");
}

TEST(AESHelper, DecryptSkipsWhiteSpaceInTheBase64Text) {
    EXPECT_EQ(AESHelper::Decrypt("ZglJO6WW\r\nY3kEBifZ mUm6VA==\n", "1234567890abcdef"), "hello world");
}

class AESHelperNotBase64 : public ::testing::TestWithParam<const char*> {};

TEST_P(AESHelperNotBase64, IsRefused) {
    EXPECT_THROW(AESHelper::Decrypt(GetParam(), "1234567890abcdef"), std::invalid_argument);
}

// In turn: one padding character short, a character outside the alphabet, padding in the middle,
// padding alone, and a well-sized text with no valid character.
INSTANTIATE_TEST_SUITE_P(Texts, AESHelperNotBase64,
                         ::testing::Values("ZglJO6WWY3kEBifZmUm6VA=", "ZglJO6WWY3kEBifZmUm6V*==",
                                           "ZglJ=6WWY3kEBifZmUm6VA==", "====", "%%%%"));

// ECB carries no integrity check, so a wrong key shows only when the last block decrypts to
// malformed padding. Another wrong key could by chance leave valid padding, so the pair used here
// should stay fixed.
TEST(AESHelper, WrongKeyFailsOnThePadding) {
    EXPECT_THROW(AESHelper::Decrypt("ZglJO6WWY3kEBifZmUm6VA==", "6543210987fedcba"), std::runtime_error);
}

// Three bytes pad to 16, and removing one leaves 15. Empty input is refused in the byte form,
// whereas the text form returns it as empty text.
TEST(AESHelper, CipherBytesThatAreNotWholeBlocksAreRefused) {
    auto cipher = AESHelper::Encrypt(std::vector<std::uint8_t>{1, 2, 3}, "1234567890abcdef");
    cipher.pop_back();
    EXPECT_THROW(AESHelper::Decrypt(cipher, "1234567890abcdef"), std::runtime_error);
    EXPECT_THROW(AESHelper::Decrypt(std::vector<std::uint8_t>{}, "1234567890abcdef"), std::runtime_error);
}

} // namespace
