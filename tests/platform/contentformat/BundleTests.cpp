/*
 * Exercises the bundle archive from both ends: the writer sorts and compresses entries, and the
 * reader opens the bytes, finds entries by path and unpacks them. Many tests build one small
 * sample bundle and damage it at computed byte positions. The stage at which the damage is noticed
 * matters: a bad header or entry table stops Open, while a wrong digest or damaged data lets Open
 * succeed and shows up when that entry is read.
 */
#include "platform/contentformat/Bundle.h"

#include <gtest/gtest.h>

#include <functional>

namespace pc = platform::content;

namespace {

// Byte positions of the documented layout, for building damaged files.
constexpr std::size_t kEntryCountAt = 12;
constexpr std::size_t kTableSizeAt = 16;
// Entries follow a 24-byte header: the 8-byte table size at 16 ends where the first entry begins.
constexpr std::size_t kFirstEntryAt = 24;

struct FirstEntry {
    std::size_t PathAt;
    std::size_t KindAt;
    std::size_t CompressionAt;
    std::size_t OffsetAt;
    std::size_t CompressedSizeAt;
    std::size_t RawSizeAt;
    std::size_t HashAt;
};

// Finds the fields of the first entry by walking its layout: a two-byte little-endian path length,
// the path, one byte each for kind and compression, three 8-byte numbers, then the digest. In the
// sample bundle the first entry is "x/ab/c.prefab" with 13 characters, so its path is at 26, kind
// at 39, offset at 41 and digest at 65.
FirstEntry FirstEntryOf(const std::string& bundle) {
    const std::size_t length = static_cast<std::uint8_t>(bundle[kFirstEntryAt]) |
                               (static_cast<std::size_t>(static_cast<std::uint8_t>(bundle[kFirstEntryAt + 1])) << 8);
    const std::size_t path = kFirstEntryAt + 2;
    return FirstEntry{path,
                      path + length,
                      path + length + 1,
                      path + length + 2,
                      path + length + 10,
                      path + length + 18,
                      path + length + 26};
}

// Overwrites width bytes with value, lowest byte first; the string must already reach at + width.
// 70000 with width 4 becomes 70 11 01 00 in hex.
void Patch(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// The inputs are not in path order, so a test can tell sorting from copying; they also include an
// empty entry and one that compresses well.
std::vector<pc::BundleInput> SampleInputs() {
    return {{"x/zz/last.txt", pc::AssetKind::Text, "the last entry, a bit of text"},
            {"x/ab/c.prefab", pc::AssetKind::Template, R"({"name":"Login"})"},
            {"x/ab/icon.png", pc::AssetKind::Sprite, std::string(1000, '\x7f')},
            {"x/ab/empty.txt", pc::AssetKind::Text, ""}};
}

std::string SampleBundle() {
    auto bundle = pc::WriteBundle(SampleInputs(), 3);
    EXPECT_TRUE(bundle) << bundle.Error();
    return bundle.Value();
}

} // namespace

TEST(Bundle, RoundTripsEveryEntrySortedByPath) {
    auto reader = pc::BundleReader::Open(SampleBundle(), "zpak_ui");
    ASSERT_TRUE(reader) << reader.Error();
    std::vector<std::string> paths;
    for (const pc::BundleEntry& entry : reader.Value().Entries()) {
        paths.push_back(entry.Path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"x/ab/c.prefab", "x/ab/empty.txt", "x/ab/icon.png", "x/zz/last.txt"}));
    for (const pc::BundleInput& input : SampleInputs()) {
        const pc::BundleEntry* entry = reader.Value().Find(input.Path);
        ASSERT_NE(entry, nullptr) << input.Path;
        EXPECT_EQ(entry->Kind, input.Kind);
        EXPECT_EQ(entry->RawSize, input.Bytes.size());
        auto bytes = reader.Value().Read(*entry);
        ASSERT_TRUE(bytes) << bytes.Error();
        EXPECT_EQ(bytes.Value(), input.Bytes);
    }
}

TEST(Bundle, MissingEntryIsNamed) {
    auto reader = pc::BundleReader::Open(SampleBundle(), "zpak_ui");
    ASSERT_TRUE(reader) << reader.Error();
    EXPECT_EQ(reader.Value().Find("x/none.txt"), nullptr);
    auto bytes = reader.Value().Read("x/none.txt");
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.Error(), "zpak_ui: no entry \"x/none.txt\"");
}

TEST(Bundle, WritingTwiceGivesTheSameBytes) { EXPECT_EQ(SampleBundle(), SampleBundle()); }

TEST(Bundle, WriterRefusesDuplicateAndUnsafePaths) {
    EXPECT_FALSE(pc::WriteBundle({{"a/b.txt", pc::AssetKind::Text, "1"}, {"a/b.txt", pc::AssetKind::Text, "2"}}));
    auto unsafe = pc::WriteBundle({{"../b.txt", pc::AssetKind::Text, "1"}});
    ASSERT_FALSE(unsafe);
    EXPECT_NE(unsafe.Error().find("\"../b.txt\""), std::string::npos);
}

TEST(Bundle, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    const std::string bundle = SampleBundle();
    // Length 0 counts as a cut, and the full length is left out because that bundle is valid.
    for (std::size_t length = 0; length < bundle.size(); ++length) {
        auto reader = pc::BundleReader::Open(bundle.substr(0, length), "cut");
        ASSERT_FALSE(reader) << "a bundle cut to " << length << " bytes was accepted";
        EXPECT_EQ(reader.Error().rfind("cut: ", 0), 0u) << reader.Error();
    }
}

struct DamageRow {
    const char* Name;
    std::function<void(std::string&)> Damage;
    std::string ExpectedInError;
};

class BundleDamagedTable : public testing::TestWithParam<DamageRow> {};

TEST_P(BundleDamagedTable, IsRefusedWhenOpened) {
    std::string bundle = SampleBundle();
    GetParam().Damage(bundle);
    auto reader = pc::BundleReader::Open(bundle, "zpak_ui");
    ASSERT_FALSE(reader);
    EXPECT_NE(reader.Error().find(GetParam().ExpectedInError), std::string::npos) << reader.Error();
}

// Values near UINT64_MAX catch a check that adds before it compares: 24 + UINT64_MAX wraps to 23,
// which would seem to fit. A table size of 250 holds the first entries but ends within the fourth.
// The path rows edit characters in place so that the stored length still holds: "ab" becomes "..",
// or "x/ab" becomes "x/zb" and sorts after the next entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, BundleDamagedTable,
    testing::Values(
        DamageRow{"WrongMagic", [](std::string& b) { b[0] = 'X'; }, "wrong magic"},
        DamageRow{"LaterFormat", [](std::string& b) { Patch(b, 8, 2, 4); }, "unsupported bundle format 2"},
        DamageRow{"EntryCountAboveLimit", [](std::string& b) { Patch(b, kEntryCountAt, 70000, 4); }, "more than the limit"},
        DamageRow{"EntryCountBeyondTable", [](std::string& b) { Patch(b, kEntryCountAt, 1000, 4); }, "too small for 1000 entries"},
        DamageRow{"TableSizePastEnd", [](std::string& b) { Patch(b, kTableSizeAt, UINT64_MAX, 8); }, "runs past the end"},
        DamageRow{"TableShorterThanEntries", [](std::string& b) { Patch(b, kTableSizeAt, 250, 8); }, "runs past the end of the entry table"},
        DamageRow{"HugeCompressedSize",
                  [](std::string& b) { Patch(b, FirstEntryOf(b).CompressedSizeAt, UINT64_MAX - 4, 8); },
                  "runs past the end of the file"},
        DamageRow{"OffsetNotPacked", [](std::string& b) { Patch(b, FirstEntryOf(b).OffsetAt, 1, 8); }, "offset 1, expected 0"},
        DamageRow{"HugeRawSize", [](std::string& b) { Patch(b, FirstEntryOf(b).RawSizeAt, UINT64_MAX, 8); },
                  "above the limit"},
        DamageRow{"UnknownKind", [](std::string& b) { b[FirstEntryOf(b).KindAt] = 9; }, "unknown kind 9"},
        DamageRow{"UnknownCompression", [](std::string& b) { b[FirstEntryOf(b).CompressionAt] = 0; }, "unknown compression"},
        DamageRow{"EscapingPath", [](std::string& b) { b.replace(FirstEntryOf(b).PathAt + 2, 2, ".."); }, "\"x/../c.prefab\""},
        DamageRow{"UnsortedPaths", [](std::string& b) { b[FirstEntryOf(b).PathAt + 2] = 'z'; }, "not in strictly ascending order"},
        DamageRow{"TrailingBytes", [](std::string& b) { b += "junk"; }, "data area"}),
    [](const testing::TestParamInfo<DamageRow>& row) { return row.param.Name; });

TEST(Bundle, EntryAboveTheReadersSizeLimitIsRefusedBeforeDecompressing) {
    // A few hundred bytes that would expand to 64 MiB.
    auto bundle = pc::WriteBundle({{"a/zeros.bin", pc::AssetKind::Text, std::string(64u << 20, '\0')}}, 3);
    ASSERT_TRUE(bundle) << bundle.Error();
    EXPECT_LT(bundle.Value().size(), 100000u);
    pc::BundleLimits limits;
    // The limit is 1 MiB against a declared 64 MiB, so Open can refuse from the table alone, with
    // no data unpacked.
    limits.MaxEntryRawSize = 1u << 20;
    auto reader = pc::BundleReader::Open(bundle.Value(), "bomb", limits);
    ASSERT_FALSE(reader);
    EXPECT_NE(reader.Error().find("above the limit of 1048576 bytes"), std::string::npos) << reader.Error();
}

TEST(Bundle, FrameLargerThanTheDeclaredRawSizeIsRefused) {
    std::string bundle = SampleBundle();
    // The entry really unpacks to 16 bytes. A raw size of 3 is within the limits, so Open accepts
    // it and the mismatch appears on reading.
    Patch(bundle, FirstEntryOf(bundle).RawSizeAt, 3, 8);
    auto reader = pc::BundleReader::Open(bundle, "zpak_ui");
    ASSERT_TRUE(reader) << reader.Error();
    auto bytes = reader.Value().Read("x/ab/c.prefab");
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.Error().find("zpak_ui: entry \"x/ab/c.prefab\""), std::string::npos) << bytes.Error();
}

TEST(Bundle, WrongRawHashIsRefusedOnRead) {
    std::string bundle = SampleBundle();
    // Flipping one bit of the stored digest leaves the data intact; Open still succeeds because
    // the digest is compared on reading.
    bundle[FirstEntryOf(bundle).HashAt] ^= 1;
    auto reader = pc::BundleReader::Open(bundle, "zpak_ui");
    ASSERT_TRUE(reader) << reader.Error();
    auto bytes = reader.Value().Read("x/ab/c.prefab");
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.Error().find("SHA-256"), std::string::npos) << bytes.Error();
    // The other entries stay readable.
    EXPECT_TRUE(reader.Value().Read("x/zz/last.txt"));
}

TEST(Bundle, CorruptedDataNeverYieldsWrongBytes) {
    const std::string original = SampleBundle();
    auto clean = pc::BundleReader::Open(original, "clean");
    ASSERT_TRUE(clean);
    const pc::BundleEntry* last = clean.Value().Find("x/zz/last.txt");
    // Offsets count from the start of the data area and entries are packed in path order, so the
    // last entry's end is the area's length; taking it from the file size gives the first data
    // byte.
    const std::size_t dataStart = original.size() - static_cast<std::size_t>(last->Offset + last->CompressedSize);
    for (std::size_t at = dataStart; at < original.size(); ++at) {
        std::string bundle = original;
        bundle[at] = static_cast<char>(bundle[at] ^ 0x20);
        auto reader = pc::BundleReader::Open(bundle, "flipped");
        ASSERT_TRUE(reader) << reader.Error();
        for (const pc::BundleInput& input : SampleInputs()) {
            auto bytes = reader.Value().Read(input.Path);
            // A flip touches one entry at most, so others may still read; what matters is that a
            // successful read returns the original bytes.
            if (bytes) {
                EXPECT_EQ(bytes.Value(), input.Bytes) << "byte " << at;
            }
        }
    }
}
