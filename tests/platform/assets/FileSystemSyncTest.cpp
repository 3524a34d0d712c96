/*
 * Runs FileSystemSync::Sync on an existing folder, a missing one and one whose flush is made to
 * fail, and checks that an error starts with the folder's path.
 */
#include "platform/assets/FileSystemSync.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/TempDirectory.h"

namespace platform::assets {
namespace {

using engine::test::TempDirectory;

struct SyncCase {
    const char* name;
    bool folderExists;
    /// Stands in for `syncfs` when set.
    FileSystemSync::Flush replacement;
    /// Empty for a success; else what follows the folder in the error.
    const char* error;
};

class FileSystemSyncResult : public ::testing::TestWithParam<SyncCase> {};

TEST_P(FileSystemSyncResult, NamesTheFolderAndWhatFailed) {
    const TempDirectory temporary;
    const std::filesystem::path folder = temporary.Path() / "download";
    if (GetParam().folderExists) {
        std::filesystem::create_directories(folder);
        temporary.Write("download/file.part", "bytes");
    }
    const FileSystemSync sync(folder);

    const engine::Status synced = sync.Sync(GetParam().replacement);

    if (std::string(GetParam().error).empty()) {
        EXPECT_TRUE(synced.IsOk()) << synced.Error();
    } else {
        // The temporary path is known only at run time, so a row holds just the text that follows
        // it.
        EXPECT_EQ(synced.Error(), folder.string() + GetParam().error);
    }
}

// A replacement reports failure by returning an errno value, here EIO, whose system message ends
// the expected text. The missing folder has no replacement: it fails on being opened, before there
// is anything to flush.
INSTANTIATE_TEST_SUITE_P(
    Folders, FileSystemSyncResult,
    ::testing::Values(SyncCase{"Synced", true, {}, ""},
                      SyncCase{"MissingFolder", false, {}, ": cannot be opened to sync: No such file or directory"},
                      SyncCase{"DiskError", true, [](const std::filesystem::path&) { return EIO; },
                               ": sync failed: Input/output error"}),
    [](const ::testing::TestParamInfo<SyncCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace platform::assets
