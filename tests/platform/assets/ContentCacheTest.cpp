/*
 * Runs ContentCache in a temporary folder: its state is written and read back, stored files are
 * checked by size and hash, and files nothing refers to are removed. Some tests place files
 * through the cache's own path methods, others directly under the names state.json and bundles, so
 * a change of that layout shows up here. DigestOf computes the expected hashes from the test's own
 * bytes.
 */
#include "platform/assets/ContentCache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDirectory.h"

namespace platform::assets {
namespace {

using engine::test::TempDirectory;

content::Sha256Digest DigestOf(const std::string& bytes) { return content::Sha256(bytes); }

// Creates the parent folders first, since ofstream does not. The stream is a temporary, so the
// file is flushed and closed when the statement ends, before a test reads it.
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ContentCache, WrittenStateIsReadBack) {
    const TempDirectory folder;
    const ContentCache cache(folder.Path());
    ASSERT_TRUE(cache.CreateFolders().IsOk());
    // The text holds quotes and a newline, so reading it back also proves the escaping in the JSON
    // state file.
    ASSERT_TRUE(cache.WriteState({"{\"format\":1}\n", 7}).IsOk());

    const auto state = cache.ReadState();
    ASSERT_TRUE(state.IsOk()) << state.Error();
    EXPECT_EQ(state.Value().VersionFileText, "{\"format\":1}\n");
    EXPECT_EQ(state.Value().HighestRelease, 7U);
    // A finished write must not leave its temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "state.json.tmp"));
}

TEST(ContentCache, MissingStateIsAnEmptyCache) {
    const TempDirectory folder;
    // Nothing was written before, as on a first start, so the read has to succeed with empty
    // defaults instead of failing.
    const auto state = ContentCache(folder.Path()).ReadState();
    ASSERT_TRUE(state.IsOk());
    EXPECT_TRUE(state.Value().VersionFileText.empty());
    EXPECT_EQ(state.Value().HighestRelease, 0U);
}

TEST(ContentCache, MalformedStateIsAnErrorNamingTheFile) {
    const TempDirectory folder;
    // This is well-formed JSON with a number where the version text belongs, so the refusal has to
    // come from checking the fields and not from the JSON parser.
    folder.Write("state.json", "{\"format\": 1, \"versionFile\": 3}");
    const auto state = ContentCache(folder.Path()).ReadState();
    ASSERT_FALSE(state.IsOk());
    EXPECT_EQ(state.Error(), (folder.Path() / "state.json").string() + ": not a state file of this format");
}

TEST(ContentCache, WriteCutShortLeavesThePreviousState) {
    const TempDirectory folder;
    const ContentCache cache(folder.Path());
    ASSERT_TRUE(cache.WriteState({"first", 1}).IsOk());
    // What a process killed in the middle of the next write leaves behind.
    folder.Write("state.json.tmp", "{\"format\": 1, \"highestRel");

    // Only state.json counts; the half-written file beside it must neither replace the state nor
    // make the read fail.
    const auto state = cache.ReadState();
    ASSERT_TRUE(state.IsOk());
    EXPECT_EQ(state.Value().VersionFileText, "first");
}

// One stored file, compared with the size and hash of the text "bundle bytes".
struct CheckCase {
    const char* name;
    const char* stored; // null: no file
    bool checkHash;
    FileCheck expected;
};

class ContentCacheCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ContentCacheCheck, ComparesSizeAndOptionallyHash) {
    const TempDirectory folder;
    const std::string expected = "bundle bytes";
    const auto file = folder.Path() / "bundles" / "file";
    if (GetParam().stored != nullptr) {
        WriteFile(file, GetParam().stored);
    }
    EXPECT_EQ(ContentCache::Check(file, expected.size(), DigestOf(expected), GetParam().checkHash), GetParam().expected);
}

// "BUNDLE BYTES" has the same 12 bytes in length, so it is Good by size alone and WrongHash once
// the hash is compared. "bundle" has 6, so its size gives it away without hashing.
INSTANTIATE_TEST_SUITE_P(Files, ContentCacheCheck,
                         ::testing::Values(CheckCase{"Missing", nullptr, true, FileCheck::Missing},
                                           CheckCase{"Torn", "bundle", false, FileCheck::WrongSize},
                                           CheckCase{"SameSizeBySizeOnly", "BUNDLE BYTES", false, FileCheck::Good},
                                           CheckCase{"SameSizeOtherBytes", "BUNDLE BYTES", true, FileCheck::WrongHash},
                                           CheckCase{"Intact", "bundle bytes", true, FileCheck::Good}),
                         [](const ::testing::TestParamInfo<CheckCase>& row) { return std::string(row.param.name); });

TEST(ContentCache, RemovesFilesNotReferencedAnyMore) {
    const TempDirectory folder;
    const ContentCache cache(folder.Path());
    ASSERT_TRUE(cache.CreateFolders().IsOk());
    const auto kept = DigestOf("kept manifest");
    const auto keptBundle = DigestOf("kept bundle");
    const auto old = DigestOf("old bundle");
    WriteFile(cache.ManifestFile(kept), "kept manifest");
    WriteFile(cache.BundleFile(keptBundle), "kept bundle");
    // A part file is kept as long as its bundle's hash is referenced, even though the bundle
    // itself is already there.
    WriteFile(cache.PartFile(keptBundle), "kept b");
    WriteFile(cache.BundleFile(old), "old bundle");
    WriteFile(cache.PartFile(old), "old");
    // This name is no digest, so no reference can match it.
    WriteFile(folder.Path() / "bundles" / "stray.tmp", "x");

    // The result counts removed files: the old bundle, its part file and the stray one. Manifests
    // and bundles are referenced by hex digest in one common collection.
    EXPECT_EQ(cache.RemoveUnreferenced({content::ToHex(kept), content::ToHex(keptBundle)}), 3);

    EXPECT_TRUE(std::filesystem::exists(cache.ManifestFile(kept)));
    EXPECT_TRUE(std::filesystem::exists(cache.BundleFile(keptBundle)));
    EXPECT_TRUE(std::filesystem::exists(cache.PartFile(keptBundle)));
    EXPECT_FALSE(std::filesystem::exists(cache.BundleFile(old)));
    EXPECT_FALSE(std::filesystem::exists(cache.PartFile(old)));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "bundles" / "stray.tmp"));
}

} // namespace
} // namespace platform::assets
