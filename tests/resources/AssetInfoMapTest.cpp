/*
 * Builds name tables from JSON text or from a list of records and checks the keys they answer to,
 * the order of those keys and the exact wording of refusals. Most tests start from Table and
 * Record, which produce the JSON; Parse turns it into a map, KeysOf lists the map's keys for
 * comparison, and SameRecord tells whether two lookups led to the same stored record. The
 * parameterised suites run one test body over a list of cases, so a new case usually needs only
 * another row. Found records are views into storage that the map keeps alive, which is why several
 * tests care about lifetimes.
 */
#include "resources/AssetInfoMap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/resources/ResourcesFixture.h"

namespace {

using resources_test::Record;
using resources_test::Table;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A failed parse is reported with its error text but does not stop the test: the caller goes on
// with an empty map, so its lookups miss instead of reading a value that does not exist.
AssetInfoMap Parse(const std::string& json) {
    auto parsed = AssetInfoMap::FromJson(json, "AssetInfos.json");
    EXPECT_TRUE(parsed.IsOk()) << parsed.Error();
    return parsed.IsOk() ? std::move(parsed).Value() : AssetInfoMap{};
}

/// The two lookups gave the one record of the table (its texts are the same bytes).
bool SameRecord(const std::optional<AssetInfo>& left, const std::optional<AssetInfo>& right) {
    // Two lookups that both found nothing count as different. Name and Dir are compared by
    // address, so an equal text stored elsewhere gives false; Ex and UIAtlas are compared by value
    // only.
    return left && right && left->Name.data() == right->Name.data() && left->Dir.data() == right->Dir.data() &&
           left->Ex == right->Ex && left->UIAtlas == right->UIAtlas;
}

// Keeps the iteration order, so comparing the result with ElementsAre checks the order of the keys
// as well as their presence. The keys are copied into strings of their own and stay readable after
// the map is gone.
std::vector<std::string> KeysOf(const AssetInfoMap& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.emplace_back(entry.Key);
    }
    return keys;
}

TEST(AssetInfoMap, RecordBelowZPakIsFoundByNameFullPathAndShortPath) {
    const AssetInfoMap map = Parse(Table({Record("Items", ".json", "Assets/zPak/Config")}));

    // One record gives its keys in this order: the name; the full path, Dir + "/" + Name + Ex; and
    // the short path, which drops "Assets/zPak/" in front and the extension behind, leaving
    // "Config" + "/" + "Items".
    EXPECT_THAT(KeysOf(map), ElementsAre("Items", "Assets/zPak/Config/Items.json", "Config/Items"));
    const auto byName = map.Find("Items");
    ASSERT_TRUE(byName.has_value());
    // All three keys must lead to one stored record, not to three records with equal texts.
    EXPECT_TRUE(SameRecord(byName, map.Find("Assets/zPak/Config/Items.json")));
    EXPECT_TRUE(SameRecord(byName, map.Find("Config/Items")));
    EXPECT_EQ(byName->Name, "Items");
    EXPECT_EQ(byName->Ex, ".json");
    EXPECT_EQ(byName->Dir, "Assets/zPak/Config");
    EXPECT_EQ(byName->FullPath(), "Assets/zPak/Config/Items.json");
}

// The keys are listed in the order the map gives them: two entries mean that the folder yields no
// short path, three that it does.
struct ShortPathCase {
    const char* label;
    const char* dir;
    std::vector<std::string> keys;
    // GoogleTest finds this friend through the argument's type and prints the label instead of the
    // raw bytes of the row.
    friend void PrintTo(const ShortPathCase& row, std::ostream* out) { *out << row.label; }
};

class AssetInfoMapShortPath : public ::testing::TestWithParam<ShortPathCase> {};

TEST_P(AssetInfoMapShortPath, ExistsOnlyBelowZPakWithEveryRootRemoved) {
    const AssetInfoMap map = Parse(Table({Record("Hero", ".prefab", GetParam().dir)}));
    EXPECT_EQ(KeysOf(map), GetParam().keys);
}

// The folder decides, not the full path: "Assets/zPak" alone yields no short path although
// "Assets/zPak/Hero.prefab" begins with the root and a slash. In RootRepeatedInside, both
// occurrences of "Assets/zPak/" are cut from "Assets/zPak/A/Assets/zPak/B", which leaves "A/B" and
// so "A/B/Hero". "Assets/ZPak" differs in one capital and is not taken for the root.
INSTANTIATE_TEST_SUITE_P(
    Folders, AssetInfoMapShortPath,
    ::testing::Values(
        ShortPathCase{"ZPakItself", "Assets/zPak", {"Hero", "Assets/zPak/Hero.prefab"}},
        ShortPathCase{"OutsideZPak", "Assets/Art/Heroes", {"Hero", "Assets/Art/Heroes/Hero.prefab"}},
        ShortPathCase{"NestedFolder", "Assets/zPak/UI/Views", {"Hero", "Assets/zPak/UI/Views/Hero.prefab", "UI/Views/Hero"}},
        ShortPathCase{"RootRepeatedInside",
                      "Assets/zPak/A/Assets/zPak/B",
                      {"Hero", "Assets/zPak/A/Assets/zPak/B/Hero.prefab", "A/B/Hero"}},
        ShortPathCase{"CaseDiffersFromRoot", "Assets/ZPak/UI", {"Hero", "Assets/ZPak/UI/Hero.prefab"}}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(AssetInfoMap, KeysAreCaseSensitive) {
    const AssetInfoMap map = Parse(Table({Record("Items", ".json", "Assets/zPak/Config")}));

    // The exact name is checked first, so the misses below come from letter case and not from an
    // empty map.
    EXPECT_TRUE(map.Contains("Items"));
    EXPECT_FALSE(map.Contains("items"));
    EXPECT_FALSE(map.Contains("config/Items"));
    EXPECT_FALSE(map.Contains("Assets/zPak/Config/Items.JSON"));
}

TEST(AssetInfoMap, SlashesInsideNameOrExtensionKeepEveryKeyFindable) {
    const AssetInfoMap map = Parse(Table({Record("Sub/Icon", ".png", "Assets/zPak/UI"), Record("Odd", ".a/b", "Assets/Art")}));

    // The last slash of a key need not be where Dir ends: "UI/Sub/Icon" is the folder "UI" plus
    // the name "Sub/Icon", and "Assets/Art/Odd.a/b" ends inside the extension. The second record
    // lies outside the root, so it adds two keys and not three.
    EXPECT_THAT(KeysOf(map), ElementsAre("Sub/Icon", "Assets/zPak/UI/Sub/Icon.png", "UI/Sub/Icon", "Odd", "Assets/Art/Odd.a/b"));
    for (const auto& entry : map) {
        EXPECT_TRUE(map.Contains(entry.Key)) << entry.Key;
    }
    // "Icon" is merely the tail of the name "Sub/Icon"; a key has to match as a whole.
    EXPECT_FALSE(map.Contains("Icon"));
}

TEST(AssetInfoMap, KeysSharingOnlyALastSegmentWithAKeyAreNotFound) {
    const AssetInfoMap map = Parse(Table({Record("Items", ".json", "Assets/zPak/Config")}));

    // Near misses built from real parts: the name with its extension, the short path with an
    // extension, the full path without one, a path that still has "zPak/" in front, and wrong or
    // empty folders. A lookup that trusted the last segment alone would accept some of them.
    for (const char* key : {"Items.json", "Config/Items.json", "Other/Items", "Assets/zPak/Config/Items", "zPak/Config/Items",
                            "Assets/zPak/Other/Items.json", "/Items"}) {
        EXPECT_FALSE(map.Contains(key)) << key;
    }
}

/// Builds a table one way or the other.
struct BuildCase {
    const char* label;
    // A plain function pointer, so the same test body can run on either way of building.
    engine::Result<AssetInfoMap> (*build)(const std::vector<AssetInfo>& infos);
    friend void PrintTo(const BuildCase& row, std::ostream* out) { *out << row.label; }
};

/// Each name and extension followed by an ignored member without slashes: bytes of it past them are
/// read along with them, and must not count.
engine::Result<AssetInfoMap> BuildFromJson(const std::vector<AssetInfo>& infos) {
    // Closes the string that is still open and opens the Skip string, which the literal after it
    // closes. The name "aa" thus becomes "Name":"aa","Skip":"xxx...","Ex":"..., with the run of x
    // directly behind the real text. Texts are inserted unescaped, so they must not contain quotes
    // or backslashes.
    const std::string filler = R"(","Skip":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)";
    std::string json = "[";
    for (const AssetInfo& info : infos) {
        // The opening bracket alone makes the size 1, so the first record gets no comma and later
        // ones do.
        json += std::string(json.size() > 1 ? "," : "") + R"({"Dir":")" + std::string(info.Dir) + R"(","Name":")" +
                std::string(info.Name) + filler + R"(","Ex":")" + std::string(info.Ex) + filler + R"(","UIAtlas":false})";
    }
    return AssetInfoMap::FromJson(json + "]", "AssetInfos.json");
}

engine::Result<AssetInfoMap> BuildFromRecords(const std::vector<AssetInfo>& infos) { return AssetInfoMap::FromRecords(infos); }

class AssetInfoMapKeySizes : public ::testing::TestWithParam<BuildCase> {};

// Names of 1 to 40 bytes with extensions of 0 to 12: keys are hashed by words of 8 bytes, the bytes
// past a text's end never counted, and the hash of a full path is put together from its name's.
TEST_P(AssetInfoMapKeySizes, EveryKeyOfEverySizeIsFoundAndNoNeighbour) {
    // Sizes count the leading dot: 1 gives "." alone and 4 gives ".ppp". The values 8 and 9 lie on
    // either side of a word boundary.
    const std::vector<std::size_t> exSizes = {0, 1, 4, 8, 9, 12};
    std::vector<std::string> names;
    std::vector<std::string> exs;
    for (std::size_t nameSize = 1; nameSize <= 40; ++nameSize) {
        for (std::size_t variant = 0; variant < exSizes.size(); ++variant) {
            // The variant picks the letter, 'a' to 'f', so the six names of one size differ and no
            // name occurs twice; 40 sizes give 240 names. A repeated name would make the build
            // fail as a duplicate.
            names.emplace_back(nameSize, static_cast<char>('a' + variant));
            exs.push_back(exSizes[variant] == 0 ? std::string() : "." + std::string(exSizes[variant] - 1, 'p'));
        }
    }
    // The records only view the strings, so names and exs must be complete before this loop.
    // Growing those vectors afterwards could move the strings and leave the views dangling.
    std::vector<AssetInfo> infos;
    for (std::size_t index = 0; index < names.size(); ++index) {
        infos.push_back(AssetInfo{names[index], exs[index], "Assets/zPak/D", false});
    }
    const auto built = GetParam().build(infos);
    ASSERT_TRUE(built.IsOk()) << built.Error();
    const AssetInfoMap& map = built.Value();

    // The folder lies below the root, so each record has a name, a full path and a short path: 240
    // records give 720 keys.
    EXPECT_EQ(map.Size(), 3 * names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string full = "Assets/zPak/D/" + names[index] + exs[index];
        for (const std::string& key : {names[index], full, "D/" + names[index]}) {
            const auto info = map.Find(key);
            ASSERT_TRUE(info.has_value()) << key;
            // Finding something is not enough; the key has to lead to its own record and not to
            // that of a similar key.
            EXPECT_EQ(info->Name, names[index]);
        }
        // The misses differ from real keys by very little: a name one byte longer, a full path of
        // equal length with another last byte, and a short path with extension and one extra byte.
        // No text of the table contains "x" or "#", so none of them can be a key by chance.
        EXPECT_FALSE(map.Contains(names[index] + "x")) << names[index];
        EXPECT_FALSE(map.Contains(full.substr(0, full.size() - 1) + "#")) << full;
        EXPECT_FALSE(map.Contains("D/" + names[index] + exs[index] + "x")) << full;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, AssetInfoMapKeySizes,
                         ::testing::Values(BuildCase{"FromJson", BuildFromJson}, BuildCase{"FromRecords", BuildFromRecords}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(AssetInfoMap, EmptyExtensionGivesFullPathWithoutDot) {
    const AssetInfoMap map = Parse(Table({Record("GameMain", "", "Assets/zPak/Code")}));
    // The dot belongs to Ex and is not added when the path is joined, so without an extension the
    // path ends with the name.
    EXPECT_TRUE(map.Contains("Assets/zPak/Code/GameMain"));
    EXPECT_EQ(map.Find("GameMain")->FullPath(), "Assets/zPak/Code/GameMain");
}

TEST(AssetInfoMap, OtherMembersAreIgnoredAndMemberOrderIsFree) {
    // Extra holds an object with an array inside, so an ignored value has to be skipped as a
    // whole, however deeply it nests. Dir comes before Name here, yet the short path "UI/Btn"
    // still needs both.
    const AssetInfoMap map =
        Parse(R"([{"UIAtlas":true,"Size":12,"Dir":"Assets/zPak/UI","Extra":{"a":[1,2]},"Ex":".png","Name":"Btn"}])");
    const auto info = map.Find("UI/Btn");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Name, "Btn");
    EXPECT_TRUE(info->UIAtlas);
}

TEST(AssetInfoMap, EscapedTextIsReadUnescaped) {
    // The escaped slashes have to be decoded before the root is looked for; in its raw form the
    // folder would not begin with "Assets/zPak/" and the record would get no short path.
    const AssetInfoMap map = Parse(R"([{"Name":"B\u00e4r","Ex":".png","Dir":"Assets\/zPak\/UI","UIAtlas":false}])");
    // The letter ä takes two bytes in UTF-8, C3 A4. A hex escape runs on over following hex
    // digits, so this literal works because 'r' is not one.
    EXPECT_TRUE(map.Contains("UI/B\xC3\xA4r"));
    EXPECT_TRUE(map.Contains("Assets/zPak/UI/B\xC3\xA4r.png"));
}

TEST(AssetInfoMap, UIAtlasEntriesHoldTheSameKeysAndRecordsOfAtlasSprites) {
    const AssetInfoMap map = Parse(Table({Record("Btn", ".png", "Assets/zPak/UI", true), Record("Hero", ".prefab", "Assets/zPak/Heroes"),
                                          Record("Icon", ".png", "Assets/Art", true)}));
    const AssetInfoMap atlas = map.UIAtlasEntries();

    // The filtered map keeps the order of the source and leaves out all keys of Hero. Btn gives
    // three keys and Icon, outside the root, two: 5 in all, while the source keeps its 3 + 3 + 2 =
    // 8.
    EXPECT_THAT(KeysOf(atlas), ElementsAre("Btn", "Assets/zPak/UI/Btn.png", "UI/Btn", "Icon", "Assets/Art/Icon.png"));
    EXPECT_EQ(atlas.Size(), 5U);
    EXPECT_EQ(map.Size(), 8U);
    // Equal addresses show that the filtered map shares the stored texts with its source.
    EXPECT_TRUE(SameRecord(atlas.Find("UI/Btn"), map.Find("UI/Btn")));
    EXPECT_FALSE(atlas.Contains("Hero"));
    EXPECT_TRUE(map.Contains("Hero"));
}

TEST(AssetInfoMap, RecordsStayValidWhileACopyLives) {
    AssetInfoMap copy;
    {
        const AssetInfoMap map = Parse(Table({Record("Items", ".json", "Assets/zPak/Config")}));
        // Assigned first so that the next line replaces a map that is already in use, not just a
        // fresh one.
        copy = map.UIAtlasEntries();
        copy = map;
    }
    // The map that was parsed is destroyed by now, so the copy alone keeps the texts alive. The
    // record found views them and must not be used after the copy is gone.
    const auto info = copy.Find("Config/Items");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->FullPath(), "Assets/zPak/Config/Items.json");
}

TEST(AssetInfoMap, EmptyTableFindsNothing) {
    // A default-constructed map has to act like one parsed from an empty array, also when it is
    // filtered.
    const AssetInfoMap none;
    EXPECT_FALSE(none.Contains("Items"));
    EXPECT_TRUE(none.Empty());
    EXPECT_THAT(KeysOf(none), IsEmpty());
    EXPECT_TRUE(Parse("[]").Empty());
    EXPECT_TRUE(none.UIAtlasEntries().Empty());
}

TEST(AssetInfoMap, ManyRecordsAreAllFound) {
    std::vector<std::string> dirs;
    std::vector<std::string> names;
    // Both string lists are filled before any record views them. Index 40 gives the folder
    // "Folder3", since 40 % 37 is 3, and the name "asset_40".
    for (int index = 0; index < 5000; ++index) {
        dirs.push_back("Assets/zPak/Folder" + std::to_string(index % 37));
        names.push_back("asset_" + std::to_string(index));
    }
    std::vector<AssetInfo> infos;
    for (std::size_t index = 0; index < names.size(); ++index) {
        infos.push_back(AssetInfo{names[index], ".asset", dirs[index], index % 3 == 0});
    }
    auto built = AssetInfoMap::FromRecords(infos);
    ASSERT_TRUE(built.IsOk()) << built.Error();
    const AssetInfoMap& map = built.Value();
    // 5000 records below the root with three keys each.
    EXPECT_EQ(map.Size(), 15000U);
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string shortPath = "Folder" + std::to_string(index % 37) + "/" + names[index];
        const auto info = map.Find(shortPath);
        ASSERT_TRUE(info.has_value()) << shortPath;
        EXPECT_EQ(info->Name, names[index]);
        EXPECT_TRUE(SameRecord(map.Find(dirs[index] + "/" + names[index] + ".asset"), info));
    }
    // The names end with "asset_4999", so this is the first number that was not built.
    EXPECT_FALSE(map.Contains("asset_5000"));
}

TEST(AssetInfoMap, FromRecordsCopiesTheTexts) {
    std::string name = "Items";
    std::string dir = "Assets/zPak/Config";
    auto built = AssetInfoMap::FromRecords(std::vector<AssetInfo>{AssetInfo{name, ".json", dir, false}});
    // The new texts are no longer than the old ones and so fit the same buffers; a map that had
    // kept views of them would now show X and Y.
    name = "XXXXX";
    dir = "YYYYYYYYYYYYYYYYYY";
    ASSERT_TRUE(built.IsOk());
    EXPECT_TRUE(built.Value().Contains("Config/Items"));
    EXPECT_EQ(built.Value().Find("Items")->Dir, "Assets/zPak/Config");
}

// The key is the text that both records claim, whichever kind of key it is for either of them.
struct DuplicateCase {
    const char* label;
    std::vector<std::string> records;
    const char* key;
    friend void PrintTo(const DuplicateCase& row, std::ostream* out) { *out << row.label; }
};

class AssetInfoMapDuplicate : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(AssetInfoMapDuplicate, AbortsTheTableNamingKeyAndBothRecords) {
    const auto parsed = AssetInfoMap::FromJson(Table(GetParam().records), "AssetInfos.json");

    ASSERT_FALSE(parsed.IsOk());
    // The whole message is compared: the later record is the one reported, the earlier one is
    // named as the holder, and both are counted from zero.
    EXPECT_EQ(parsed.Error(), "AssetInfos.json: record [1]: the key \"" + std::string(GetParam().key) +
                                  "\" is taken already by record [0]; names, full paths and short paths must be unique; "
                                  "the table is not loaded");
}

// Names, full paths and short paths share one set of keys, so different kinds can collide. In
// SameFullPath, "Assets/X" + "/" + "Hero" + ".prefab" is the other record's name; in
// SameShortPath, "A/Hero" is a short path once and a name once. In ShortPathOfTwoRoots, "A" + "/"
// + "B/Hero" and "A/B" + "/" + "Hero" give the same text.
INSTANTIATE_TEST_SUITE_P(
    Keys, AssetInfoMapDuplicate,
    ::testing::Values(DuplicateCase{"SameName", {Record("Hero", ".prefab", "Assets/zPak/A"), Record("Hero", ".png", "Assets/zPak/B")}, "Hero"},
                      DuplicateCase{"SameFullPath", {Record("Hero", ".prefab", "Assets/X"), Record("Assets/X/Hero.prefab", "", "Other")},
                                    "Assets/X/Hero.prefab"},
                      DuplicateCase{"SameShortPath",
                                    {Record("Hero", ".prefab", "Assets/zPak/A"), Record("A/Hero", ".png", "Assets/Art")},
                                    "A/Hero"},
                      DuplicateCase{"ShortPathOfTwoRoots",
                                    {Record("B/Hero", ".prefab", "Assets/zPak/A"), Record("Hero", ".png", "Assets/zPak/A/Assets/zPak/B")},
                                    "A/B/Hero"}),
    [](const auto& row) { return std::string(row.param.label); });

// The expected text is only the middle of the message; the test adds the table's name in front and
// the fixed ending behind.
struct FirstDuplicateCase {
    const char* label;
    std::vector<std::string> records;
    const char* expected;
    friend void PrintTo(const FirstDuplicateCase& row, std::ostream* out) { *out << row.label; }
};

class AssetInfoMapFirstDuplicate : public ::testing::TestWithParam<FirstDuplicateCase> {};

TEST_P(AssetInfoMapFirstDuplicate, IsTheEarliestKeyInTableOrder) {
    const auto parsed = AssetInfoMap::FromJson(Table(GetParam().records), "AssetInfos.json");

    ASSERT_FALSE(parsed.IsOk());
    EXPECT_EQ(parsed.Error(), std::string("AssetInfos.json: ") + GetParam().expected +
                                  "; names, full paths and short paths must be unique; the table is not loaded");
}

// The record that repeats a key decides, not the one that holds it. In EarlierRecordFirst, "A" was
// stored first, but "B" is repeated in record [2] and "A" only in record [3], so "B" is reported.
// In the other two tables, record [2] clashes twice: its short path "A/Hero" is held by record
// [0], yet the clash with record [1] is reported because that key comes earlier within the record.
INSTANTIATE_TEST_SUITE_P(
    Tables, AssetInfoMapFirstDuplicate,
    ::testing::Values(
        FirstDuplicateCase{"EarlierRecordFirst",
                           {Record("A", ".png", "Assets/Art"), Record("B", ".png", "Assets/Art"), Record("B", ".prefab", "Assets/X"),
                            Record("A", ".prefab", "Assets/X")},
                           "record [2]: the key \"B\" is taken already by record [1]"},
        // Of one record, the name comes first, then the full path, then the short path.
        FirstDuplicateCase{"FullPathBeforeShortPath",
                           {Record("A/Hero", "", "Assets/Art"), Record("Assets/zPak/A/Hero", "", "Other"),
                            Record("Hero", "", "Assets/zPak/A")},
                           "record [2]: the key \"Assets/zPak/A/Hero\" is taken already by record [1]"},
        FirstDuplicateCase{"NameBeforeShortPath",
                           {Record("A/Hero", "", "Assets/Art"), Record("Hero", ".png", "Assets/Art"), Record("Hero", "", "Assets/zPak/A")},
                           "record [2]: the key \"Hero\" is taken already by record [1]"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(AssetInfoMap, DuplicateInFromRecordsFails) {
    // The folders differ, so the full paths do too and only the name collides.
    const auto built = AssetInfoMap::FromRecords(
        std::vector<AssetInfo>{AssetInfo{"Hero", ".prefab", "Assets/A", false}, AssetInfo{"Hero", ".prefab", "Assets/B", false}});
    ASSERT_FALSE(built.IsOk());
    // Only this part is compared because the call passes no table name that the message could
    // start with.
    EXPECT_THAT(built.Error(), HasSubstr("the key \"Hero\" is taken already by record [0]"));
}

// The expected text is a part of the message. Rows that give only "AssetInfos.json: " demand a
// refusal that names the table and leave the rest of the wording open.
struct BadTableCase {
    const char* label;
    const char* json;
    const char* expected;
    friend void PrintTo(const BadTableCase& row, std::ostream* out) { *out << row.label; }
};

class AssetInfoMapBadTable : public ::testing::TestWithParam<BadTableCase> {};

TEST_P(AssetInfoMapBadTable, IsRefusedNamingTheFault) {
    const auto parsed = AssetInfoMap::FromJson(GetParam().json, "AssetInfos.json");
    ASSERT_FALSE(parsed.IsOk());
    EXPECT_THAT(parsed.Error(), HasSubstr(GetParam().expected));
    EXPECT_THAT(parsed.Error(), HasSubstr("AssetInfos.json: "));
}

// Four rows leave out one required member each, so none of Name, Ex, Dir and UIAtlas may be
// missing. RecordNotObject puts the bad entry second, which shows that the index in the message
// follows the position. The last two rows cover an array that is not closed and one followed by
// more text.
INSTANTIATE_TEST_SUITE_P(
    Documents, AssetInfoMapBadTable,
    ::testing::Values(
        BadTableCase{"ObjectInsteadOfArray", R"({"Name":"a"})", "the name table must be one JSON array of asset records"},
        BadTableCase{"NotJson", "Name=a", "AssetInfos.json: "},
        BadTableCase{"EmptyText", "", "AssetInfos.json: "},
        BadTableCase{"RecordNotObject", R"([{"Name":"a","Ex":"","Dir":"d","UIAtlas":false}, 3])", "record [1] is not a JSON object"},
        BadTableCase{"MissingName", R"([{"Ex":"","Dir":"d","UIAtlas":false}])", "record [0] has no member \"Name\""},
        BadTableCase{"MissingEx", R"([{"Name":"a","Dir":"d","UIAtlas":false}])", "record [0] has no member \"Ex\""},
        BadTableCase{"MissingDir", R"([{"Name":"a","Ex":"","UIAtlas":false}])", "record [0] has no member \"Dir\""},
        BadTableCase{"MissingUIAtlas", R"([{"Name":"a","Ex":"","Dir":"d"}])", "record [0] has no member \"UIAtlas\""},
        BadTableCase{"NameNotString", R"([{"Name":7,"Ex":"","Dir":"d","UIAtlas":false}])", "record [0]: member \"Name\" must be a string"},
        BadTableCase{"UIAtlasNotBoolean", R"([{"Name":"a","Ex":"","Dir":"d","UIAtlas":"yes"}])",
                     "record [0]: member \"UIAtlas\" must be a boolean"},
        BadTableCase{"TruncatedArray", R"([{"Name":"a","Ex":"","Dir":"d","UIAtlas":false})", "AssetInfos.json: "},
        BadTableCase{"TextAfterArray", R"([{"Name":"a","Ex":"","Dir":"d","UIAtlas":false}] [])", "unexpected text after the array"}),
    [](const auto& row) { return std::string(row.param.label); });

} // namespace
