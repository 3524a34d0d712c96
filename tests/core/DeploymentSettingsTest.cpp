/*
 * Tests how deployment settings are put together from a built-in document and an override file,
 * and what happens to bad input. `Merge` lays one JSON text over given settings and returns the
 * result, while `Load` reads the files and puts the outcome in force for `Current`. Those settings
 * are static, so the fixture restores the defaults after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DeploymentSettings.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using engine::test::RuntimeFixture;

class DeploymentSettingsTest : public RuntimeFixture {
protected:
    // Both the settings and the environment variable belong to the whole process; left set, they
    // would change what later tests load.
    ~DeploymentSettingsTest() override {
        DeploymentSettings::Set({});
        ::unsetenv("GAMESHELL_DEPLOYMENT");
    }
};

// `AotKey` is in both documents and the override wins. The other two are only in the built-in one
// and must survive, which a replacement of the whole document would not allow.
TEST_F(DeploymentSettingsTest, OverrideFileReplacesBuiltInValuesMemberByMember) {
    Data().Write("Resources/Configs/DeploymentSettings.json",
                 R"({"LogServiceEndpoint":"http://log.builtin","PindleWorkSheetId":4938441,"AotKey":"builtin"})");
    const auto file = Data().Write("override.json", R"({"AotKey":"override"})");
    ASSERT_TRUE(DeploymentSettings::Load(file));
    const auto& settings = DeploymentSettings::Current();
    EXPECT_EQ(settings.LogServiceEndpoint, "http://log.builtin");
    EXPECT_EQ(settings.PindleWorkSheetId, 4938441);
    EXPECT_EQ(settings.AotKey, "override");
}

TEST_F(DeploymentSettingsTest, EnvironmentVariableNamesTheOverrideFile) {
    const auto file = Data().Write("env.json", R"({"ContentServer":"http://127.0.0.1:9/"})");
    ::setenv("GAMESHELL_DEPLOYMENT", file.c_str(), 1);
    // Without an argument, the path comes from the environment variable set above.
    ASSERT_TRUE(DeploymentSettings::Load());
    EXPECT_EQ(DeploymentSettings::Current().ContentServer, "http://127.0.0.1:9/");
}

TEST_F(DeploymentSettingsTest, FilingNoticeMembersAreReadAndTypeChecked) {
    // The first argument holds the settings to merge onto, here the defaults, so only members
    // named in the text can differ from them.
    const auto merged = DeploymentSettings::Merge(
        {}, R"({"FilingSubjectW":"甲公司","FilingNumberW":"京ICP备1号","FilingSubjectS":"乙公司",
               "FilingNumberS":"沪ICP备2号","FilingLookupUrl":"https://lookup.invalid/"})",
        "test.json");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged.Value().FilingSubjectW, "甲公司");
    EXPECT_EQ(merged.Value().FilingNumberW, "京ICP备1号");
    EXPECT_EQ(merged.Value().FilingSubjectS, "乙公司");
    EXPECT_EQ(merged.Value().FilingNumberS, "沪ICP备2号");
    EXPECT_EQ(merged.Value().FilingLookupUrl, "https://lookup.invalid/");
    // A member the text does not name keeps the value it had before, here empty.
    EXPECT_TRUE(merged.Value().FilingSubjectN.empty());

    const auto wrongType = DeploymentSettings::Merge({}, R"({"FilingNumberG":7})", "test.json");
    ASSERT_FALSE(wrongType);
    // The message names the document, then the member, then the expected type, so a bad file can
    // be found from the message alone.
    EXPECT_EQ(wrongType.Error(), "test.json: FilingNumberG: expected a string");
}

TEST_F(DeploymentSettingsTest, BadDocumentsLeaveTheSettingsInForce) {
    DeploymentSettings kept;
    kept.AotKey = "kept";
    // Puts a recognisable value in force, which each failed load below must leave untouched.
    DeploymentSettings::Set(kept);
    const auto wrongType = Data().Write("bad.json", R"({"PindleWorkSheetId":"many"})");
    const auto loaded = DeploymentSettings::Load(wrongType);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.Error(), ::testing::HasSubstr("PindleWorkSheetId: expected an integer"));
    // A file that is named but missing is an error, not an empty override.
    EXPECT_FALSE(DeploymentSettings::Load(Data().Path() / "missing.json"));
    EXPECT_EQ(DeploymentSettings::Current().AotKey, "kept");
}

} // namespace

namespace {

// Both members have the wrong type, but the error reports just one. `Merge` works on its arguments
// alone, so this test needs no runtime fixture.
TEST(DeploymentSettingsMerge, NamesTheFirstWrongMember) {
    const auto merged = DeploymentSettings::Merge({}, R"({"AotKey": 1, "ContentServer": 2})", "two.json");
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.Error(), "two.json: AotKey: expected a string");
}

} // namespace
