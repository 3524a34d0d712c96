/*
 * Pins down two text forms of an MD5 digest: CreateMD5Hash writes two uppercase hex digits per
 * byte, while BytesToHashToString and HashToString drop a byte's leading zero. Known digests and
 * hand-made byte rows fix the exact text. The remaining tests compare byte with text input, then
 * repeat calls in sequence and from several threads to show that no call disturbs another.
 */
#include "launcher/MD5Helper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using Game::MD5Helper;

// Digests from RFC 1321's test suite and the well-known pangram.
struct Vector {
    const char* name;
    std::string input;
    std::string fullHex;
    // The same digest with each byte below 0x10 cut to one digit: for "abc", the bytes 90 01 50
    // become 90 1 50, which leaves 31 characters instead of 32.
    std::string gateHex;
};

class MD5HelperVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(MD5HelperVectors, CreateMD5HashGivesThirtyTwoUppercaseDigits) {
    EXPECT_EQ(MD5Helper::CreateMD5Hash(GetParam().input), GetParam().fullHex);
}

TEST_P(MD5HelperVectors, BytesToHashToStringDropsLeadingZeros) {
    EXPECT_EQ(MD5Helper::BytesToHashToString(GetParam().input), GetParam().gateHex);
}

// The last two digests hold no byte below 0x10, so both forms match there.
INSTANTIATE_TEST_SUITE_P(
    Rows, MD5HelperVectors,
    ::testing::Values(Vector{"Empty", "", "D41D8CD98F00B204E9800998ECF8427E", "D41D8CD98F0B24E980998ECF8427E"},
                      Vector{"Abc", "abc", "900150983CD24FB0D6963F7D28E17F72", "90150983CD24FB0D6963F7D28E17F72"},
                      Vector{"MessageDigest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0",
                             "F96B697D7CB7938D525A2F31AAF161D0"},
                      Vector{"Pangram", "The quick brown fox jumps over the lazy dog",
                             "9E107D9D372BB6826BD81D3542A419D6", "9E107D9D372BB6826BD81D3542A419D6"}),
    [](const ::testing::TestParamInfo<Vector>& row) { return std::string(row.param.name); });

struct HexRow {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string text;
};

class MD5HelperHashToString : public ::testing::TestWithParam<HexRow> {};

TEST_P(MD5HelperHashToString, WritesEachByteWithoutLeadingZero) {
    EXPECT_EQ(MD5Helper::HashToString(GetParam().bytes), GetParam().text);
}

// Bytes 00, 0F and 10 give "0", "F" and "10". The form cannot be reversed, since 01 23 and 12 03
// would both read "123".
INSTANTIATE_TEST_SUITE_P(Rows, MD5HelperHashToString,
                         ::testing::Values(HexRow{"ZeroFifteenSixteen", {0x00, 0x0F, 0x10}, "0F10"},
                                           HexRow{"Ten", {0x0A}, "A"}, HexRow{"Uppercase", {0xAB}, "AB"},
                                           HexRow{"Nothing", {}, ""}),
                         [](const ::testing::TestParamInfo<HexRow>& row) { return std::string(row.param.name); });

TEST(MD5Helper, ByteAndTextFormsAgree) {
    // Exactly three bytes, so a text form that also hashed a closing null would not match.
    const std::vector<std::uint8_t> bytes = {'a', 'b', 'c'};
    EXPECT_EQ(MD5Helper::CreateMD5Hash(bytes), MD5Helper::CreateMD5Hash("abc"));
    EXPECT_EQ(MD5Helper::BytesToHashToString(bytes), MD5Helper::BytesToHashToString("abc"));
}

TEST(MD5Helper, SharedDigestStartsAfreshForEveryCall) {
    const std::string first = MD5Helper::BytesToHashToString("abc");
    MD5Helper::BytesToHashToString("something else");
    EXPECT_EQ(MD5Helper::BytesToHashToString("abc"), first);
}

TEST(MD5Helper, SharedDigestServesConcurrentCallers) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                // Adding t makes neighbouring threads start on different inputs, so digest state
                // mixed between callers shows up as a mismatch.
                const bool odd = (i + static_cast<int>(t)) % 2 == 1;
                const std::string hash = MD5Helper::BytesToHashToString(odd ? "abc" : "");
                // Each thread counts in its own slot, so no lock is needed; the counts are read
                // after the joins.
                wrong[t] += hash != (odd ? "90150983CD24FB0D6963F7D28E17F72" : "D41D8CD98F0B24E980998ECF8427E");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
