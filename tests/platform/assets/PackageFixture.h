#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetPackage.h"
#include "platform/assets/BundlePackage.h"
#include "tests/platform/assets/LoopbackContentServer.h"
#include "tests/platform/assets/TestContent.h"
#include "tests/support/RuntimeFixture.h"
#include "tests/support/TempDirectory.h"

namespace platform::assets::test {

/// "Now" for version file expiry in the tests: 2023-11-14.
inline constexpr std::int64_t kTestNow = 1700000000;

/// A runtime on a virtual clock, a content folder served by a loopback server, a cache folder that
/// outlives the packages a test creates, and the package settings pointing at them (reset again
/// when the test ends).
class PackageFixture : public engine::test::RuntimeFixture {
protected:
    PackageFixture();
    ~PackageFixture() override;

    /// Points the settings at `serverAddress` (the loopback server by default).
    void UseServer(const std::string& serverAddress);
    std::filesystem::path CacheDirectory() const { return _cache.Path() / "cache"; }
    /// The cache file of a bundle as last published.
    std::filesystem::path CachedBundle(const std::string& bundleName) const;

    /// Runs frames until the operation is done (bounded); true when it succeeded.
    bool Finish(const std::shared_ptr<Operation>& operation);
    /// What the launcher does: initialise, check, download the manifests, ask the size of every known
    /// manifest, download what it lists. Stops at the first step that fails and names it.
    struct UpdateRun {
        bool Succeeded = false;
        std::string FailedStep;
        std::vector<DownloadFile> Files;
    };
    UpdateRun RunUpdate(AssetPackage& package);
    /// Loads and runs frames until the handle is done.
    std::shared_ptr<LoadHandle> LoadNow(AssetPackage& package, std::string_view path, AssetKind kind);
    /// The text of a text asset, or "<failed: error>".
    std::string LoadText(AssetPackage& package, std::string_view path);

    TestContent _content;
    LoopbackContentServer _server{_content.Root()};

private:
    engine::test::TempDirectory _cache;
};

/// Assets of a small release: a configuration table, a template, a sprite and an atlas, in three bundles.
TestRelease SmallRelease(std::uint64_t number = 1, const std::string& configText = "{\"items\": 1}");
/// The small release plus the bundle "zpak_big" holding the text asset "Assets/zPak/Big/blob.bytes".
TestRelease ReleaseWithBigBundle(const std::string& blob);

} // namespace platform::assets::test
