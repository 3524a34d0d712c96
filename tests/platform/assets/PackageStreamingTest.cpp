/*
 * Checks that with StreamBundles on, a release can serve loads as soon as its manifests are in
 * place, without a download step in between. A load fetches the bundle it needs, and the bundle
 * then stays in the cache. The server's request list is the evidence for what was fetched and
 * when.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/AssetPackage.h"
#include "platform/assets/BundlePackage.h"
#include "tests/platform/assets/PackageFixture.h"

namespace platform::assets::test {
namespace {

/// A player without a content stage: it initialises, checks for updates and downloads the manifests,
/// then loads straight away.
class PackageStreaming : public PackageFixture {
protected:
    // Runs after the base constructor has filled in the settings; a later UseServer call would
    // reset the flag.
    PackageStreaming() { AssetPackage::Settings().StreamBundles = true; }

    bool CheckForUpdates(AssetPackage& package) {
        if (!Finish(package.InitializeAsync())) {
            return false;
        }
        const auto check = package.CheckUpdateAsync();
        return Finish(check) && Finish(check->DownloadAsync());
    }
    // Bundle addresses contain ".empty", which keeps the version file and the manifests out of
    // this list.
    std::vector<std::string> BundleRequests() const {
        std::vector<std::string> paths;
        for (const auto& request : _server.RequestsFor(".empty")) {
            paths.push_back(request.Path);
        }
        return paths;
    }
};

TEST_F(PackageStreaming, OnAnEmptyCacheTheCheckedReleaseServesLoadsFetchingOnlyTheirBundles) {
    _content.Publish(SmallRelease());
    BundlePackage package;
    ASSERT_TRUE(CheckForUpdates(package));
    EXPECT_TRUE(BundleRequests().empty()) << "nothing is downloaded up front";

    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 1}");
    EXPECT_EQ(BundleRequests().size(), 1U) << "the load fetched its own bundle and no other";

    // Starts the list afresh, so that a request seen after the second load can only come from that
    // load.
    _server.ClearRequests();
    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 1}");
    EXPECT_TRUE(BundleRequests().empty()) << "a fetched bundle stays in the cache";
}

TEST_F(PackageStreaming, ANewReleaseServesLoadsOnceItsManifestsAreVerified) {
    _content.Publish(SmallRelease(1));
    {
        BundlePackage first;
        ASSERT_TRUE(CheckForUpdates(first));
        ASSERT_EQ(LoadText(first, "Assets/zPak/Config/Items.json"), "{\"items\": 1}");
    }
    // The cache still holds release 1, so a load of the old text would succeed; getting 2 proves
    // that the checked release is the one in use.
    _content.Publish(SmallRelease(2, "{\"items\": 2}"));
    BundlePackage package;
    ASSERT_TRUE(CheckForUpdates(package));
    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 2}");
}

} // namespace
} // namespace platform::assets::test
