/*
 * Builds thousands of records, writes them as JSON in several layouts, and compares the parsed map
 * with one made directly from the same records. That second map is the reference, so layout and
 * splitting must leave no trace in the keys, the records or their order. A second suite swaps one
 * record far into the table for a faulty one and checks the error, whose record number must count
 * from the start of the table.
 */
#include "resources/AssetInfoMap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/resources/ResourcesFixture.h"

// Tables of some hundreds of kilobytes, which are read in pieces: the same keys and records, and
// the same errors, as a table read whole.

namespace {

using resources_test::Record;
using ::testing::HasSubstr;

// The fault rows rely on 7999 being the last index. The size check below needs more than 65 bytes
// a record on average (524288 / 8000), so a smaller count could fail it.
constexpr std::size_t kRecords = 8000;

struct TableRecord {
    std::string name;
    std::string ex;
    std::string dir;
    bool uiAtlas;
};

/// Every fifth record outside "Assets/zPak/", every seventh an atlas sprite.
std::vector<TableRecord> Records() {
    // Names carry the index and so are unique. Index 35, for example, gives "asset_35" with
    // ".prefab" (35 % 3 is 2), in "Assets/Art/Set2" (35 % 5 is 0, 35 % 11 is 2), as an atlas
    // sprite (35 % 7 is 0).
    std::vector<TableRecord> records;
    for (std::size_t index = 0; index < kRecords; ++index) {
        const std::string folder = index % 5 == 0 ? "Assets/Art/Set" : "Assets/zPak/UI/Set";
        records.push_back(TableRecord{"asset_" + std::to_string(index), index % 3 == 0 ? ".png" : ".prefab",
                                      folder + std::to_string(index % 11), index % 7 == 0});
    }
    return records;
}

// Keeps the order of the records, because the comparison walks both maps side by side.
std::vector<AssetInfo> Infos(const std::vector<TableRecord>& records) {
    std::vector<AssetInfo> infos;
    for (const TableRecord& record : records) {
        infos.push_back(AssetInfo{record.name, record.ex, record.dir, record.uiAtlas});
    }
    return infos;
}

/// A table of one record per line, with record `index` written as `replace` gives it, if given.
std::string Lines(const std::vector<TableRecord>& records, const std::function<std::optional<std::string>(std::size_t)>& replace) {
    std::string json = "[\n";
    for (std::size_t index = 0; index < records.size(); ++index) {
        const TableRecord& record = records[index];
        json += "  " + replace(index).value_or(Record(record.name, record.ex, record.dir, record.uiAtlas));
        // JSON allows no comma after the last element, so the final record gets only a line break.
        json += index + 1 < records.size() ? ",\n" : "\n";
    }
    return json + "]\n";
}

// Returning no replacement for any index leaves all records as they are.
std::string OneRecordPerLine(const std::vector<TableRecord>& records) {
    return Lines(records, [](std::size_t) { return std::nullopt; });
}

/// As the content pipeline writes a table: indented, one member per line.
std::string OneMemberPerLine(const std::vector<TableRecord>& records) {
    // `ordered_json` keeps the members in the order given here; the plain `json` type would sort
    // them by name.
    nlohmann::ordered_json table = nlohmann::ordered_json::array();
    for (const TableRecord& record : records) {
        table.push_back({{"Dir", record.dir}, {"Name", record.name}, {"Ex", record.ex}, {"UIAtlas", record.uiAtlas}});
    }
    return table.dump(2) + "\n";
}

// The whole table is one line, so a reader has no line break at which to cut it.
std::string WithoutLineBreaks(const std::vector<TableRecord>& records) {
    std::string json = "[";
    for (const TableRecord& record : records) {
        // A length above 1 means that a record already follows the opening bracket, so a comma is
        // due.
        json += (json.size() > 1 ? "," : "") + Record(record.name, record.ex, record.dir, record.uiAtlas);
    }
    return json + "]";
}

/// Every record with a member of objects over many lines, each line but the last ending in a comma
/// before a brace: cuts between records are hard to tell from cuts inside them.
std::string NestedObjectsOverLines(const std::vector<TableRecord>& records) {
    nlohmann::ordered_json table = nlohmann::ordered_json::array();
    for (const TableRecord& record : records) {
        // Twelve small objects per record, each spread over several lines. "Extra" is not part of
        // a record's data, and since the result is compared with the plain records, it must have
        // no effect.
        nlohmann::ordered_json extra = nlohmann::ordered_json::array();
        for (int part = 0; part < 12; ++part) {
            extra.push_back({{"part", part}});
        }
        table.push_back(
            {{"Extra", extra}, {"Name", record.name}, {"Ex", record.ex}, {"Dir", record.dir}, {"UIAtlas", record.uiAtlas}});
    }
    return table.dump(1) + "\n";
}

// `write` is a plain function pointer, so a layout can depend only on the records passed to it.
struct LayoutCase {
    const char* label;
    std::string (*write)(const std::vector<TableRecord>& records);
    // GoogleTest finds this by argument-dependent lookup and prints the label for a failing row
    // instead of the raw bytes.
    friend void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.label; }
};

class AssetInfoMapLargeTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AssetInfoMapLargeTable, HoldsTheKeysAndRecordsOfItsRecordsInOrder) {
    const std::vector<TableRecord> records = Records();
    const std::string json = GetParam().write(records);
    // More than a few pieces of the reading.
    ASSERT_GT(json.size(), std::size_t{512} << 10);

    const auto parsed = AssetInfoMap::FromJson(json, "AssetInfos.json");
    // Made without any JSON, so a parsing error cannot affect both sides.
    const auto expected = AssetInfoMap::FromRecords(Infos(records));
    ASSERT_TRUE(parsed.IsOk()) << parsed.Error();
    ASSERT_TRUE(expected.IsOk()) << expected.Error();
    const AssetInfoMap& map = parsed.Value();

    EXPECT_EQ(map.Size(), expected.Value().Size());
    EXPECT_EQ(map.UIAtlasEntries().Size(), expected.Value().UIAtlasEntries().Size());
    auto want = expected.Value().begin();
    for (const auto& entry : map) {
        // Guards the dereference below in case the parsed map has more entries than the reference;
        // the check after the loop covers the opposite case.
        ASSERT_NE(want, expected.Value().end());
        const auto wanted = *want++;
        // Fatal, because once the keys are out of step, all later entries would fail too.
        ASSERT_EQ(entry.Key, wanted.Key);
        EXPECT_EQ(entry.Info.Name, wanted.Info.Name);
        EXPECT_EQ(entry.Info.Ex, wanted.Info.Ex);
        EXPECT_EQ(entry.Info.Dir, wanted.Info.Dir);
        EXPECT_EQ(entry.Info.UIAtlas, wanted.Info.UIAtlas);
        // Looking up the key just visited shows that the index agrees with the iteration.
        const auto found = map.Find(entry.Key);
        ASSERT_TRUE(found.has_value()) << entry.Key;
        EXPECT_EQ(found->Name, entry.Info.Name);
    }
    EXPECT_EQ(want, expected.Value().end());
}

INSTANTIATE_TEST_SUITE_P(Layouts, AssetInfoMapLargeTable,
                         ::testing::Values(LayoutCase{"OneRecordPerLine", OneRecordPerLine},
                                           LayoutCase{"OneMemberPerLine", OneMemberPerLine},
                                           LayoutCase{"WithoutLineBreaks", WithoutLineBreaks},
                                           LayoutCase{"NestedObjectsOverLines", NestedObjectsOverLines}),
                         [](const auto& row) { return std::string(row.param.label); });

// `index` is the record to replace and `write` gives its new text, with the original record at
// hand so that it can keep the name.
struct LateFaultCase {
    const char* label;
    std::size_t index;
    /// Record `index` as written, given the record.
    std::string (*write)(const TableRecord& record);
    // The text that must directly follow the source name in the error.
    const char* expected;
    friend void PrintTo(const LateFaultCase& row, std::ostream* out) { *out << row.label; }
};

class AssetInfoMapLargeTableFault : public ::testing::TestWithParam<LateFaultCase> {};

TEST_P(AssetInfoMapLargeTableFault, IsReportedAsInATableReadWhole) {
    const std::vector<TableRecord> records = Records();
    const LateFaultCase& row = GetParam();
    // Captures by reference, which is enough because `Lines` calls the function only before it
    // returns.
    const std::string json = Lines(records, [&](std::size_t index) -> std::optional<std::string> {
        return index == row.index ? std::optional(row.write(records[index])) : std::nullopt;
    });

    const auto parsed = AssetInfoMap::FromJson(json, "AssetInfos.json");

    ASSERT_FALSE(parsed.IsOk());
    EXPECT_THAT(parsed.Error(), HasSubstr(std::string("AssetInfos.json: ") + row.expected));
}

// The faults sit deep in the table, so a number counted from the start of a piece would not match.
// The duplicate at 4200 shares only its name with record 7, far earlier, so keys must be compared
// across pieces and the message must name both records.
INSTANTIATE_TEST_SUITE_P(
    Faults, AssetInfoMapLargeTableFault,
    ::testing::Values(
        LateFaultCase{"MemberOfWrongType", 3500,
                      [](const TableRecord& record) {
                          // "yes" in quotes is a string, which is not accepted in place of a
                          // boolean.
                          return R"({"Name":")" + record.name + R"(","Ex":"","Dir":"Assets/Art","UIAtlas":"yes"})";
                      },
                      "record [3500]: member \"UIAtlas\" must be a boolean"},
        LateFaultCase{"MissingMember", 7999,
                      [](const TableRecord& record) { return R"({"Name":")" + record.name + R"(","Ex":"","UIAtlas":false})"; },
                      "record [7999] has no member \"Dir\""},
        LateFaultCase{"NotAnObject", 2500, [](const TableRecord&) { return std::string("[1, 2]"); },
                      "record [2500] is not a JSON object"},
        LateFaultCase{"KeyOfAnEarlyRecord", 4200,
                      [](const TableRecord&) { return Record("asset_7", ".mat", "Assets/Other", false); },
                      "record [4200]: the key \"asset_7\" is taken already by record [7]; names, full paths and short paths "
                      "must be unique; the table is not loaded"},
        LateFaultCase{"TextAfterTheArray", 7999,
                      [](const TableRecord& record) {
                          // Record 7999 is the last, so no comma follows it. This text closes the
                          // array early and opens another, and the closing bracket from `Lines`
                          // ends that one, leaving "[ ]" after a complete table.
                          return Record(record.name, record.ex, record.dir, record.uiAtlas) + "\n] [";
                      },
                      "unexpected text after the array"}),
    [](const auto& row) { return std::string(row.param.label); });

} // namespace
