/*
 * Checks an asset index: how a path becomes a record, which lookup keys a record answers to, and
 * how records survive being written as JSON and parsed back. The keys tie these together, since
 * parsing also refuses a table in which two records share one. Bad tables run through one
 * parameterized test, which wants the error to start with the file name and to say what is wrong.
 */
#include "platform/contentformat/AssetInfoTable.h"

#include <gtest/gtest.h>

namespace pc = platform::content;

namespace {

pc::AssetInfoRecord Record(std::string dir, std::string name, std::string ex, bool uiAtlas = false) {
    return pc::AssetInfoRecord{std::move(dir), std::move(name), std::move(ex), uiAtlas};
}

} // namespace

TEST(AssetInfoTable, RecordFromPathSplitsFolderNameAndExtension) {
    EXPECT_EQ(pc::AssetInfoFromPath("Assets/zPak/Config/Items.json").Value(), Record("Assets/zPak/Config", "Items", ".json"));
    // The split is at the last dot, so ".tar" stays in the name, and the extension carries its own
    // dot.
    EXPECT_EQ(pc::AssetInfoFromPath("Assets/zPak/a.tar.gz").Value(), Record("Assets/zPak", "a.tar", ".gz"));
    EXPECT_EQ(pc::AssetInfoFromPath("Assets/Hotfix/GameMain").Value(), Record("Assets/Hotfix", "GameMain", ""));
    // A dot that opens the file name starts no extension; the whole ".hidden" stays the name.
    EXPECT_EQ(pc::AssetInfoFromPath("Assets/x/.hidden").Value(), Record("Assets/x", ".hidden", ""));
    EXPECT_FALSE(pc::AssetInfoFromPath("NoFolder.txt"));
}

TEST(AssetInfoTable, KeysAreNameFullPathAndShortPathBelowZPak) {
    // The vectors compare in order: name, full path, then the path below Assets/zPak without its
    // extension.
    EXPECT_EQ(pc::AssetInfoKeys(Record("Assets/zPak/Config", "Items", ".json")),
              (std::vector<std::string>{"Items", "Assets/zPak/Config/Items.json", "Config/Items"}));
    // Directly in Assets/zPak there is no folder below it, so no short path.
    EXPECT_EQ(pc::AssetInfoKeys(Record("Assets/zPak", "Root", ".txt")),
              (std::vector<std::string>{"Root", "Assets/zPak/Root.txt"}));
    EXPECT_EQ(pc::AssetInfoKeys(Record("Assets/Hotfix", "GameMain", ".bytes")),
              (std::vector<std::string>{"GameMain", "Assets/Hotfix/GameMain.bytes"}));
}

TEST(AssetInfoTable, RoundTripsThroughWriteAndParse) {
    const std::vector<pc::AssetInfoRecord> records{Record("Assets/zPak/Config", "Items", ".json"),
                                                   Record("Assets/zPak/UI/UIAtlas/Common", "icon", ".png", true)};
    const std::string text = pc::WriteAssetInfos(records);
    // The round trip alone would pass if writer and parser agreed on another member name, so this
    // pins the spelling in the text.
    EXPECT_NE(text.find(R"("Dir": "Assets/zPak/Config")"), std::string::npos) << text;
    auto parsed = pc::ParseAssetInfos(text, "AssetInfos.json");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed.Value(), records);
}

TEST(AssetInfoTable, SharedKeyNamesBothAssets) {
    // Full and short paths differ here; the bare name is the one key that collides, and that is
    // enough to fail.
    auto checked = pc::CheckAssetInfoKeysUnique(
        {Record("Assets/zPak/Config", "Items", ".json"), Record("Assets/zPak/Tables", "Items", ".txt")});
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.Error().find("\"Items\""), std::string::npos) << checked.Error();
    EXPECT_NE(checked.Error().find("Assets/zPak/Config/Items.json"), std::string::npos);
    EXPECT_NE(checked.Error().find("Assets/zPak/Tables/Items.txt"), std::string::npos);
}

struct BadTableRow {
    const char* Name;
    std::string Text;
    std::string ExpectedInError;
};

class AssetInfoTableBad : public testing::TestWithParam<BadTableRow> {};

TEST_P(AssetInfoTableBad, IsRefusedWithTheFileNamed) {
    auto parsed = pc::ParseAssetInfos(GetParam().Text, "Assets/zPak/AssetInfos.json");
    ASSERT_FALSE(parsed);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(parsed.Error().rfind("Assets/zPak/AssetInfos.json: ", 0), 0u) << parsed.Error();
    EXPECT_NE(parsed.Error().find(GetParam().ExpectedInError), std::string::npos) << parsed.Error();
}

// The duplicate row repeats a full path, yet the error is expected to name key "x", because the
// file name collides as well. The lambda makes Name the test's suffix, so row names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, AssetInfoTableBad,
    testing::Values(
        BadTableRow{"NotJson", "[{", "not valid JSON"}, BadTableRow{"NotAnArray", R"({"Name":"x"})", "expected a JSON array"},
        BadTableRow{"MissingUIAtlas", R"([{"Dir":"Assets/a","Name":"x","Ex":""}])", "[0].UIAtlas: missing"},
        BadTableRow{"UIAtlasNotBoolean", R"([{"Dir":"Assets/a","Name":"x","Ex":"","UIAtlas":1}])", "[0].UIAtlas"},
        BadTableRow{"NameNotText", R"([{"Dir":"Assets/a","Name":3,"Ex":"","UIAtlas":false}])", "[0].Name: expected a string"},
        BadTableRow{"DuplicateFullPath",
                    R"([{"Dir":"Assets/a","Name":"x","Ex":".t","UIAtlas":false},{"Dir":"Assets/a","Name":"x","Ex":".t","UIAtlas":true}])",
                    "key \"x\""}),
    [](const testing::TestParamInfo<BadTableRow>& row) { return row.param.Name; });

TEST(AssetInfoTable, OtherMembersAreIgnored) {
    auto parsed = pc::ParseAssetInfos(R"([{"Dir":"Assets/a","Name":"x","Ex":"","UIAtlas":false,"Bundle":"b"}])", "t.json");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed.Value().size(), 1u);
}
