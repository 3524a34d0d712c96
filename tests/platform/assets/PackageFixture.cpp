/*
 * Sets up the package settings for a test and drives an AssetPackage through its asynchronous
 * steps by running frames until each step is done. The constructor points the settings at the
 * loopback server, the content folder's key and a cache folder owned by the fixture, and the
 * destructor puts the defaults back. RunUpdate chains the update steps through Finish, and
 * LoadText builds on LoadNow. The release builders at the end supply the assets that tests publish
 * before they start a package.
 */
#include "tests/platform/assets/PackageFixture.h"

#include "platform/contentformat/Sha256.h"

namespace platform::assets::test {

PackageFixture::PackageFixture() { UseServer(_server.Address()); }

// The settings are static state that outlives a test, so a switch such as StreamBundles would
// otherwise still be set when the next one starts.
PackageFixture::~PackageFixture() { AssetPackage::Settings() = PackageSettings{}; }

// Replaces the whole settings object, so single fields changed earlier fall back to their
// defaults. Call it before adjusting a field such as Verify or Concurrency.
void PackageFixture::UseServer(const std::string& serverAddress) {
    PackageSettings settings;
    settings.VersionFileName = std::string(TestContent::kVersionFileName);
    settings.DownloadBaseAddress = serverAddress + "/" + std::string(TestContent::kFolder);
    settings.CacheDirectory = CacheDirectory();
    settings.PublicKey = _content.PublicKeyHex();
    settings.RetryDelaySeconds = 0.05;
    // A fixed time makes expiry independent of the real date: a release that expires at kTestNow -
    // 1 is one second too old on any day.
    settings.UtcNow = [] { return kTestNow; };
    AssetPackage::Settings() = std::move(settings);
}

// Cached bundles are named by the hash of their bytes, so this path moves when a publish changes
// the bundle. Take it before publishing again to keep hold of the old file.
std::filesystem::path PackageFixture::CachedBundle(const std::string& bundleName) const {
    return CacheDirectory() / "bundles" / content::Sha256Hex(_content.BundleBytes(bundleName));
}

bool PackageFixture::Finish(const std::shared_ptr<Operation>& operation) {
    // A timeout is recorded without ending the test, and the result below still follows the
    // operation's status.
    EXPECT_TRUE(RunUntil([&] { return operation->IsDone(); })) << "the operation did not finish";
    return operation->Status() == OperationStatus::Success;
}

PackageFixture::UpdateRun PackageFixture::RunUpdate(AssetPackage& package) {
    UpdateRun run;
    if (!Finish(package.InitializeAsync())) {
        run.FailedStep = "initialise";
        return run;
    }
    const auto check = package.CheckUpdateAsync();
    if (!Finish(check)) {
        run.FailedStep = "check";
        return run;
    }
    if (!Finish(check->DownloadAsync())) {
        run.FailedStep = "manifests";
        return run;
    }
    std::vector<std::string> names;
    for (const ManifestInfo& manifest : package.Manifests()) {
        names.push_back(manifest.Name);
    }
    const auto size = package.GetDownloadSizeAsync(names);
    if (!Finish(size)) {
        run.FailedStep = "size";
        return run;
    }
    run.Files = size->Files();
    // With nothing to fetch the download step is skipped; a release whose files are all cached
    // becomes current without it.
    if (!run.Files.empty() && !Finish(package.DownloadAsync(run.Files, {}))) {
        run.FailedStep = "download";
        return run;
    }
    run.Succeeded = true;
    return run;
}

std::shared_ptr<LoadHandle> PackageFixture::LoadNow(AssetPackage& package, std::string_view path, AssetKind kind) {
    auto handle = package.LoadAssetAsync(path, kind);
    EXPECT_TRUE(RunUntil([&] { return handle->IsDone(); })) << "the load of " << path << " did not finish";
    return handle;
}

std::string PackageFixture::LoadText(AssetPackage& package, std::string_view path) {
    const auto handle = LoadNow(package, path, AssetKind::TextAsset);
    std::string text;
    // get_if yields null when the handle holds no text, so a failed load gives its error instead
    // of throwing.
    if (const auto* asset = std::get_if<std::shared_ptr<const TextAsset>>(&handle->Object())) {
        text = (*asset)->Text();
    } else {
        text = "<failed: " + handle->Error() + ">";
    }
    handle->Release();
    return text;
}

TestRelease SmallRelease(std::uint64_t number, const std::string& configText) {
    TestRelease release;
    release.Number = number;
    // The order matters to tests that edit an entry by index: Assets[2] is the Login template.
    release.Assets = {
        {"zpak_config", "Assets/zPak/Config/Items.json", content::AssetKind::Text, configText},
        {"zpak_config", "Assets/zPak/Config/Heroes.json", content::AssetKind::Text, "[\"hero\"]"},
        {"zpak_ui", "Assets/zPak/UI/Login.prefab", content::AssetKind::Template,
         R"({"format": 1, "objects": [{"name": "Login"}]})"},
        {"zpak_ui", "Assets/zPak/UI/Icons/icon_a.sprite", content::AssetKind::Sprite,
         R"({"texture": "icons", "width": 64, "height": 32, "rect": [0, 0, 16, 16], "pivot": [0, 1]})"},
        {"zpak_atlas", "Assets/zPak/Atlas/CommonAtlas.spriteatlas", content::AssetKind::Atlas,
         R"({"texture": "common", "width": 128, "height": 128, "sprites": [{"name": "a", "rect": [0, 0, 64, 64]},
             {"name": "b", "rect": [64, 0, 64, 64], "pivot": [0.5, 0]}]})"},
    };
    return release;
}

TestRelease ReleaseWithBigBundle(const std::string& blob) {
    TestRelease release = SmallRelease();
    release.Assets.push_back({"zpak_big", "Assets/zPak/Big/blob.bytes", content::AssetKind::Text, blob});
    return release;
}

} // namespace platform::assets::test
