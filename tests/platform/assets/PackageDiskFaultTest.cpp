#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "platform/assets/BundlePackage.h"
#include "platform/assets/ContentVersion.h"
#include "platform/contentformat/Sha256.h"
#include "tests/platform/assets/PackageFixture.h"
#include "tests/support/LogCapture.h"

namespace platform::assets::test {
namespace {

using engine::test::LogCapture;

constexpr std::string_view kItems = "Assets/zPak/Config/Items.json";
constexpr std::string_view kBlob = "Assets/zPak/Big/blob.bytes";

/// While it lives, no file of this process may grow past `bytes`: a write beyond fails with EFBIG,
/// as a full disk refuses one with ENOSPC (the signal the kernel would send as well is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        _savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _savedHandler);
    }

private:
    rlimit _saved{};
    void (*_savedHandler)(int) = SIG_DFL;
};

class PackageDiskFault : public PackageFixture {};

TEST_F(PackageDiskFault, WriteTheDiskRefusesFailsTheFileAndInstallsNothing) {
    const std::string blob = IncompressibleBytes(300000, 5);
    _content.Publish(ReleaseWithBigBundle(blob));
    const std::filesystem::path part =
        CacheDirectory() / "download" / (content::Sha256Hex(_content.BundleBytes("zpak_big")) + ".part");
    LogCapture log;
    BundlePackage package;
    {
        // Everything but the big bundle fits below the limit.
        const FileSizeLimit limit(100000);
        EXPECT_EQ(RunUpdate(package).FailedStep, "download");
    }

    EXPECT_TRUE(log.Contains("[AssetPackage] bundle zpak_big: cannot write " + part.string() + ": File too large"))
        << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(log.Contains("[AssetPackage] download failed: 1 of 4 files could not be installed"));
    EXPECT_EQ(package.CurrentVersion(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(CachedBundle("zpak_big")));
    EXPECT_FALSE(std::filesystem::exists(part));

    // Once the disk takes bytes again, the launcher's retry fetches that file alone and switches.
    const auto size = package.GetDownloadSizeAsync({std::string(TestContent::kManifestName)});
    ASSERT_TRUE(Finish(size));
    ASSERT_EQ(size->Files().size(), 1U);
    EXPECT_EQ(size->Files()[0].Name, "zpak_big");
    ASSERT_TRUE(Finish(package.DownloadAsync(size->Files(), {})));
    ASSERT_NE(package.CurrentVersion(), nullptr);
    EXPECT_EQ(LoadText(package, kBlob), blob);
}

struct FailedSyncCase {
    const char* name;
    /// The configuration of release 2; the same as release 1's leaves every bundle cached.
    const char* configText;
    const char* failedStep;
    /// How the failure line starts, before the sync error in parentheses.
    const char* failure;
};

class PackageFailedSync : public PackageFixture, public ::testing::WithParamInterface<FailedSyncCase> {};

TEST_P(PackageFailedSync, KeepsThePreviousReleaseCurrentUntilASyncSucceeds) {
    _content.Publish(SmallRelease(1, "{\"items\": 1}"));
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    _content.Publish(SmallRelease(2, GetParam().configText));
    AssetPackage::Settings().SyncFileSystem = [](const std::filesystem::path&) { return EIO; };
    {
        LogCapture log;
        BundlePackage failing;

        EXPECT_EQ(RunUpdate(failing).FailedStep, GetParam().failedStep);

        EXPECT_TRUE(log.Contains("[AssetPackage] " + std::string(GetParam().failure) + " (" +
                                 (CacheDirectory() / "download").string() +
                                 ": sync failed: Input/output error); the current version stays"))
            << ::testing::PrintToString(log.Lines());
        EXPECT_EQ(failing.CurrentVersion()->File().Release, 1U);
        EXPECT_EQ(LoadText(failing, kItems), "{\"items\": 1}");
    }

    // The state file still names release 1; with a working disk the next start switches, using
    // what the failed run installed.
    AssetPackage::Settings().SyncFileSystem = nullptr;
    BundlePackage restarted;
    ASSERT_TRUE(Finish(restarted.InitializeAsync()));
    EXPECT_EQ(restarted.CurrentVersion()->File().Release, 1U);
    const UpdateRun retried = RunUpdate(restarted);
    ASSERT_TRUE(retried.Succeeded) << retried.FailedStep;
    EXPECT_TRUE(retried.Files.empty());
    EXPECT_EQ(restarted.CurrentVersion()->File().Release, 2U);
    EXPECT_EQ(LoadText(restarted, kItems), GetParam().configText);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, PackageFailedSync,
    ::testing::Values(
        FailedSyncCase{"AfterTheDownload", "{\"items\": 2}", "download", "cannot sync the downloaded files"},
        FailedSyncCase{"OfAReleaseWhoseFilesWereCached", "{\"items\": 1}", "manifests",
                       "cannot sync the files of release 2 (r2)"}),
    [](const ::testing::TestParamInfo<FailedSyncCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace platform::assets::test
