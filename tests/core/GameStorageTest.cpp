/*
 * Checks that `GameStorage` reads, writes and deletes values in the settings store of the running
 * engine. Its functions are static and reach the current runtime by themselves, so a runtime must
 * exist before they are called. The last test builds two runtimes in turn over one folder to show
 * that saved values persist.
 */
#include "core/GameStorage.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/Runtime.h"
#include "engine/SettingsStore.h"
#include "tests/support/RuntimeFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using GameStorageTest = engine::test::RuntimeFixture;

// The defaults differ from the written values, so a read that fell back would be noticed.
TEST_F(GameStorageTest, EachKindReadsBackWhatWasWritten) {
    GameStorage::SetString("GuestLoginUID", "guest-42");
    GameStorage::SetInt("PermissionAgree", 1);
    GameStorage::SetFloat("Volume", 0.25F);
    EXPECT_EQ(GameStorage::GetString("GuestLoginUID", "none"), "guest-42");
    EXPECT_EQ(GameStorage::GetInt("PermissionAgree", 0), 1);
    EXPECT_FLOAT_EQ(GameStorage::GetFloat("Volume", 1), 0.25F);
}

TEST_F(GameStorageTest, MissingKeyOrOtherKindGivesTheDefault) {
    EXPECT_EQ(GameStorage::GetString("TSOpenId", "fallback"), "fallback");
    EXPECT_EQ(GameStorage::GetInt("PermissionAgree", 7), 7);
    EXPECT_FLOAT_EQ(GameStorage::GetFloat("Volume", 0.5F), 0.5F);
    // The text "1" is not converted to a number: asking for an int gives the default 0.
    GameStorage::SetString("PermissionAgree", "1");
    EXPECT_EQ(GameStorage::GetInt("PermissionAgree", 0), 0);
}

// Goes both ways, writing through one side and looking through the other.
TEST_F(GameStorageTest, KeysAreTheStoresOwnWithoutPrefix) {
    GameStorage::SetString("SettingMgr.StoreLanguageKey", "Simplified");
    EXPECT_EQ(Engine().Settings().GetString("SettingMgr.StoreLanguageKey"), "Simplified");
    Engine().Settings().SetInt("GameConfig.SimulateBadNetwork", 1);
    EXPECT_TRUE(GameStorage::HasKey("GameConfig.SimulateBadNetwork"));
}

TEST_F(GameStorageTest, DeleteKeyRemovesOneAndDeleteAllRemovesEvery) {
    GameStorage::SetString("a", "1");
    GameStorage::SetString("b", "2");
    GameStorage::DeleteKey("a");
    EXPECT_FALSE(GameStorage::HasKey("a"));
    EXPECT_TRUE(GameStorage::HasKey("b"));
    GameStorage::DeleteAll();
    EXPECT_FALSE(GameStorage::HasKey("b"));
}

// A plain `TEST`, as the fixture brings a runtime of its own and two are needed here one after the
// other.
TEST(GameStorage, SavedValueSurvivesARestart) {
    engine::test::TempDirectory folder;
    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = folder.Path();
    // Both runtimes share these options and therefore the same persistent folder.
    options.persistentDataDirectory = folder.Path() / "persistent";
    {
        engine::Runtime runtime(options);
        GameStorage::SetString("GuestLoginUID", "guest-7");
        GameStorage::SetInt("PermissionAgree", 1);
        // Saved explicitly, before the block ends and destroys the first runtime.
        ASSERT_TRUE(GameStorage::Save());
    }
    engine::Runtime runtime(options);
    EXPECT_EQ(GameStorage::GetString("GuestLoginUID", ""), "guest-7");
    EXPECT_EQ(GameStorage::GetInt("PermissionAgree", 0), 1);
}

} // namespace
