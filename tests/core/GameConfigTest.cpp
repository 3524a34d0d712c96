/*
 * Pins how the static GameConfig reads package settings, builds the server list address, remembers
 * the last login server and loads streaming assets. GameConfig and GameMgr keep their state per
 * class, so the fixture resets both around each test, and a test stages its inputs (settings file,
 * SDK channel, server group) before the first call that reads them. Extensions checks a plain
 * string rule and needs no engine, while ServerListUrls runs its table on the full fixture because
 * the address is derived from that staged state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/SettingsStore.h"
#include "engine/Task.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using engine::test::RuntimeFixture;

// Combines the engine fixture with a clean GameConfig and GameMgr. The reset in the constructor
// runs once the RuntimeFixture base exists, and the one in the destructor runs before that base is
// torn down.
class GameConfigTest : public RuntimeFixture {
protected:
    GameConfigTest() {
        GameConfig::ResetClassState();
        GameMgr::ResetClassState();
    }
    // Cached settings would otherwise carry over to the next test in the same process.
    ~GameConfigTest() override {
        GameConfig::ResetClassState();
        GameMgr::ResetClassState();
    }
    // Must be called before the first GamePackageSetting() of a test, because later writes are not
    // picked up by that getter.
    void WritePackageSetting(const std::string& json) { Data().Write("Resources/Configs/GamePackageSetting.json", json); }
};

// The unknown key and the null value are accepted without failing the load. ServerListFileName
// appears in neither text, so it shows the default that an absent key keeps.
TEST_F(GameConfigTest, PackageSettingsComeFromTheBuiltInTextOnce) {
    WritePackageSetting(R"({"ChannelId":"android_ts","Area":"cn","Unknown":1,"ConfigTool":null})");
    EXPECT_EQ(GameConfig::GamePackageSetting().ChannelId, "android_ts");
    WritePackageSetting(R"({"ChannelId":"changed"})");
    EXPECT_EQ(GameConfig::GamePackageSetting().ChannelId, "android_ts") << "read once per process";
    EXPECT_EQ(GameConfig::GamePackageSetting().ServerListFileName, "develop/ServerList.json");
}

// The first load fails because no file has been written. The second call reads the new file, so a
// failed load is not remembered, and the wrong type is reported with the name of its key.
TEST_F(GameConfigTest, MissingOrMalformedPackageSettingsAreAnError) {
    EXPECT_FALSE(GameConfig::LoadGamePackageSetting());
    WritePackageSetting(R"({"ChannelId": 5})");
    const auto loaded = GameConfig::LoadGamePackageSetting();
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.Error(), ::testing::HasSubstr("ChannelId: expected a string"));
}

// The SDK channel is set to 77 to show that it takes no part in the result while no GameMgr has
// been created.
TEST_F(GameConfigTest, ChannelIdIsThePackageChannelAloneBeforeTheManagerExists) {
    WritePackageSetting(R"({"ChannelId":"android_ts"})");
    GameMgr::SDKChannelId() = "77";
    EXPECT_EQ(GameConfig::GamePackage_ChannelId(), "android_ts");
}

struct ExtensionCase {
    std::string name;
    std::string bundle;
    std::string expected;
};

class Extensions : public ::testing::TestWithParam<ExtensionCase> {};

// The result keeps its leading dot, and a bundle name without a usable extension yields ".empty"
// instead of an empty string.
TEST_P(Extensions, GetExtensionOrEmpty) { EXPECT_EQ(GameConfig::GetExtensionOrEmpty(GetParam().bundle), GetParam().expected); }

// The search takes the last dot of the last path segment: "a.b.json" gives ".json", while the dot
// in "v1.2/ui_login" belongs to a folder and does not count. A dot with nothing after it is
// treated like no dot.
INSTANTIATE_TEST_SUITE_P(GameConfig, Extensions,
                         ::testing::Values(ExtensionCase{"NoDot", "ui_login", ".empty"},
                                           ExtensionCase{"Extension", "ui_login.bundle", ".bundle"},
                                           ExtensionCase{"LastDotWins", "a.b.json", ".json"},
                                           ExtensionCase{"TrailingDot", "ui_login.", ".empty"},
                                           ExtensionCase{"DotInFolderOnly", "v1.2/ui_login", ".empty"}),
                         [](const auto& row) { return row.param.name; });

// The channel and url go into the package settings file and sdkChannel into GameMgr; expected is
// the complete address.
struct ServerListCase {
    std::string name;
    std::string channel;
    std::string sdkChannel;
    std::string url;
    std::string expected;
};

// GameConfigTest already brings in the gtest Test base, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class ServerListUrls : public GameConfigTest, public ::testing::WithParamInterface<ServerListCase> {};

TEST_P(ServerListUrls, FollowTheChannelAndSlashRules) {
    // Building the text with dump() escapes the backslashes of the url, which would break a
    // hand-joined JSON string.
    WritePackageSetting(nlohmann::json{{"ChannelId", GetParam().channel}, {"ServerListFileUrl", GetParam().url}}.dump());
    GameMgr::SDKChannelId() = GetParam().sdkChannel;
    EXPECT_EQ(GameConfig::GetPackageVersionFile(), GetParam().expected);
}

// The url is normalised to forward slashes with one at its end, then the default file name
// develop/ServerList.json is appended. On a discount channel the SDK channel goes before the
// extension, so 77 gives ServerList-77.json. The SDK channels 2032107126 and 123456 are exceptions
// that keep the plain name.
INSTANTIATE_TEST_SUITE_P(
    GameConfig, ServerListUrls,
    ::testing::Values(
        ServerListCase{"TrailingSlashesCollapse", "android_ts", "", "http://cdn.example/data///",
                       "http://cdn.example/data/develop/ServerList.json"},
        ServerListCase{"BackslashesBecomeSlashes", "android_ts", "", "http:\\\\cdn.example\\data",
                       "http://cdn.example/data/develop/ServerList.json"},
        ServerListCase{"DiscountChannelUsesTheSdkChannel", "android_ts_discount", "77", "http://cdn/",
                       "http://cdn/develop/ServerList-77.json"},
        ServerListCase{"DiscountWithTheDefaultSdkChannel", "android_ts_discount", "2032107126", "http://cdn/",
                       "http://cdn/develop/ServerList.json"},
        ServerListCase{"DiscountWithTheTestSdkChannel", "ios_ts_discount", "123456", "http://cdn/",
                       "http://cdn/develop/ServerList.json"}),
    [](const auto& row) { return row.param.name; });

TEST_F(GameConfigTest, LastLoginServerMustBeInTheActiveGroup) {
    auto group = std::make_shared<GameServerGroup>();
    group->GameServers = {"s1"};
    group->Platform = "android";
    GameConfig::GameServerGroup() = group;
    const auto makeServer = [](std::string id, std::string apiUrl) {
        GameServerSetting setting;
        setting.ID = std::move(id);
        setting.ApiUrl = std::move(apiUrl);
        return setting;
    };
    // Both servers have a setting but only s1 is listed in the group, so group membership alone
    // decides the s2 lookup below.
    GameConfig::GameServerSettings() = {makeServer("s1", "http://s1"), makeServer("s2", "http://s2")};

    EXPECT_EQ(GameConfig::GetLastLoginServer("user"), nullptr) << "nothing stored";
    GameConfig::SetLastLoginServer("user", "s2");
    EXPECT_EQ(GameConfig::GetLastLoginServer("user"), nullptr) << "s2 has a setting but is not in the group";
    GameConfig::SetLastLoginServer("user", "s1");
    const auto server = GameConfig::GetLastLoginServer("user");
    ASSERT_NE(server, nullptr);
    // The returned server is put together from two sources: the id and ApiUrl come from the
    // matching setting, the platform from the active group.
    EXPECT_EQ(server->ServerID, "s1");
    EXPECT_EQ(server->ApiUrl, "http://s1");
    EXPECT_EQ(server->Platform, "android");
    EXPECT_EQ(server->Others, group->Others) << "the group's map itself, not a copy";
}

// The stored flag alone is not enough: it is already 1 when the first check reads false, and only
// the switch to an editor platform turns it on. Loaded marks are kept per key.
TEST_F(GameConfigTest, SimulatedBadNetworkOnlyInTheEditor) {
    Engine().Settings().SetInt("GameConfig.SimulateBadNetwork", 1);
    EXPECT_FALSE(GameConfig::SimulateBadNetwork());
    Engine().App().SetPlatform(engine::PlatformKind::WindowsEditor);
    EXPECT_TRUE(GameConfig::SimulateBadNetwork());
    EXPECT_FALSE(GameConfig::SimulateBadNetwork_IsLoaded("ResMgr.a"));
    GameConfig::SimulateBadNetwork_MarkLoaded("ResMgr.a");
    EXPECT_TRUE(GameConfig::SimulateBadNetwork_IsLoaded("ResMgr.a"));
}

TEST_F(GameConfigTest, DevelopmentAccountsAreKeyedByTheWorkingDirectory) {
    EXPECT_EQ(GameConfig::DebugLoginDevKey(), "develop");
    GameConfig::SetDebugAccount("tester");
    // The directory is part of the key, so two checkouts keep separate accounts: one run from
    // /work/a stores under "/work/a.LastDebugAccount".
    const std::string key = std::filesystem::current_path().string() + ".LastDebugAccount";
    EXPECT_EQ(Engine().Settings().GetString(key), "tester");
    EXPECT_EQ(GameConfig::DebugAccount(), "tester");
}

TEST_F(GameConfigTest, LoadFromStreamingAssetYieldsTheBytesOrFails) {
    Data().Write("StreamingAssets/Data/table.txt", "rows");
    auto found = GameConfig::LoadFromStreamingAsset("Data/table.txt");
    auto missing = GameConfig::LoadFromStreamingAsset("Data/none.txt");
    // Both loads are started before any frame runs and are then driven together. The assertion
    // stops the test if either is still pending, since Result() is read next.
    ASSERT_TRUE(RunUntil([&] { return found.IsDone() && missing.IsDone(); }));
    const std::vector<std::uint8_t> bytes = found.Result();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "rows");
    ASSERT_TRUE(missing.IsDone());
    // A missing file still completes its task; the failure surfaces as an exception when the
    // result is taken.
    EXPECT_THROW(missing.Result(), std::runtime_error);
}

} // namespace
