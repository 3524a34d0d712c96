#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DeploymentSettings.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using engine::test::RuntimeFixture;

class DeploymentSettingsTest : public RuntimeFixture {
protected:
    ~DeploymentSettingsTest() override {
        DeploymentSettings::Set({});
        ::unsetenv("GAMESHELL_DEPLOYMENT");
    }
};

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
    ASSERT_TRUE(DeploymentSettings::Load());
    EXPECT_EQ(DeploymentSettings::Current().ContentServer, "http://127.0.0.1:9/");
}

TEST_F(DeploymentSettingsTest, BadDocumentsLeaveTheSettingsInForce) {
    DeploymentSettings kept;
    kept.AotKey = "kept";
    DeploymentSettings::Set(kept);
    const auto wrongType = Data().Write("bad.json", R"({"PindleWorkSheetId":"many"})");
    const auto loaded = DeploymentSettings::Load(wrongType);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.Error(), ::testing::HasSubstr("PindleWorkSheetId: expected an integer"));
    EXPECT_FALSE(DeploymentSettings::Load(Data().Path() / "missing.json"));
    EXPECT_EQ(DeploymentSettings::Current().AotKey, "kept");
}

} // namespace
