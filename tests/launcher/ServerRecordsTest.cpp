/*
 * Checks the records that describe a server group and a single server: reading them from JSON, the
 * messages for refused input, combining both into a runtime server, and writing them back.
 * `FromJson` returns a result that is tested for success before its value or its `Error()` is
 * read. The combining tests build their records in code and need no parsing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/ServerRecords.h"
#include "tests/support/LogCapture.h"

namespace {

using ::testing::HasSubstr;

TEST(ServerRecords, ServerListReadsKnownKeysIgnoresOthersAndTakesNullAsEmpty) {
    const auto group = GameServerGroup::FromJson(R"({
        "Area": "cn", "Platform": "android", "ResourcesKey": "r1", "GateUrl": "http://gate/",
        "GameVersionFiles": "bundles-android/versions.json", "GameServers": ["s1", "s2"],
        "PackageVersion": "1.2.0", "OtherVersion": ["1.1.0"], "Others": {"a": "b"},
        "NewPackageUrl": null, "Unexpected": {"deep": [1, 2]}})");
    ASSERT_TRUE(group) << group.Error();
    EXPECT_EQ(group->Area, "cn");
    // The final key joins `Platform` and `ResourcesKey` with a dash: "android" and "r1" give
    // "android-r1".
    EXPECT_EQ(group->GetFinalResourcesKey(), "android-r1");
    EXPECT_EQ(group->GameServers, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(group->OtherVersion, (std::vector<std::string>{"1.1.0"}));
    EXPECT_EQ(group->Others->at("a"), "b");
    EXPECT_EQ(group->NewPackageUrl, "");
}

// `message` is matched as a part of the error, so a row pins the key and the expected type but not
// the whole text.
struct BadRecord {
    std::string name;
    std::string json;
    std::string message;
};

class BadServerLists : public ::testing::TestWithParam<BadRecord> {};

TEST_P(BadServerLists, AreRefusedWithTheOffendingKey) {
    const auto group = GameServerGroup::FromJson(GetParam().json);
    ASSERT_FALSE(group);
    EXPECT_THAT(group.Error(), HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    ServerRecords, BadServerLists,
    ::testing::Values(BadRecord{"Malformed", "{\"Area\":", "GameServerGroup: malformed JSON"},
                      BadRecord{"NotAnObject", "[1,2]", "expected a JSON object"},
                      BadRecord{"NumberForText", R"({"GateUrl": 5})", "GateUrl: expected a string"},
                      BadRecord{"ListOfNumbers", R"({"GameServers": [1]})", "GameServers: expected a list of strings"},
                      BadRecord{"OthersNotTexts", R"({"Others": {"a": 1}})", "Others: expected an object of strings"}),
    [](const auto& row) { return row.param.name; });

TEST(ServerRecords, RuntimeServerTakesTheGroupPartAndSharesItsMap) {
    // A default-constructed group already holds a map, so `Others` can be written through below
    // without being assigned first.
    GameServerGroup group;
    group.Platform = "ios";
    group.ResourcesKey = "k";
    group.GateUrl = "http://gate";
    (*group.Others)["x"] = "y";
    const GameServerSetting server{"s9", 9, "Nine", "http://api", "p", true, false, "2024-01-01"};
    const RuntimeGameServer runtime(group, &server);
    EXPECT_EQ(runtime.ServerID, "s9");
    EXPECT_EQ(runtime.ServerIndex, 9);
    EXPECT_EQ(runtime.GateUrl, "http://gate");
    EXPECT_TRUE(runtime.SkipGuide);
    // Compares the handles, not the entries: runtime server and group refer to one map, and a
    // change made through either shows in both.
    EXPECT_EQ(runtime.Others, group.Others);
    EXPECT_EQ(runtime.GetFinalResourcesKey(), "ios-k");
}

TEST(ServerRecords, RuntimeServerWithoutAServerSaysSo) {
    engine::test::LogCapture capture;
    // A null server is allowed: the server's own fields keep their defaults and a single warning
    // is logged.
    const RuntimeGameServer runtime(GameServerGroup{}, nullptr);
    EXPECT_EQ(runtime.ServerID, "");
    EXPECT_EQ(runtime.ServerIndex, 0);
    EXPECT_THAT(capture.Lines(engine::LogLevel::Warning), ::testing::ElementsAre("Server = null"));
}

TEST(ServerRecords, RecordsRoundTripThroughTheirJson) {
    GamePackageSetting setting;
    setting.ChannelId = "webgl-dev";
    setting.ServerListFileUrl = "http://cdn/";
    const auto back = GamePackageSetting::FromJson(setting.ToJson(true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ChannelId, "webgl-dev");
    EXPECT_EQ(back->ServerListFileUrl, "http://cdn/");

    RuntimeGameServer server;
    server.ServerID = "a";
    // A negative index shows that the sign survives the round trip.
    server.ServerIndex = -3;
    const auto again = RuntimeGameServer::FromJson(server.ToJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ServerIndex, -3);
}

} // namespace
