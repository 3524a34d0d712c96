/*
 * Checks that GameCulture writes region entries into a save table and switches the process
 * formatting culture, and that the two stay independent. SaveCulture takes a named culture or
 * falls back to the device culture, which the tests steer through an override. SetCulture changes
 * process-wide state, so the fixture records the locale and the ICU default up front and restores
 * them after each test.
 */
#include "core/GameCulture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/l10n/ProcessCulture.h"
#include "tests/support/LogCapture.h"

namespace {

using platform::l10n::ProcessCulture;

class GameCultureTest : public ::testing::Test {
protected:
    // The global locale is set a second time after SetDefault, so whatever that call does to it
    // does not outlast the test. An empty saved name falls back to en-US.
    void TearDown() override {
        ProcessCulture::SetDeviceCultureOverride("");
        std::locale::global(_savedLocale);
        ASSERT_TRUE(ProcessCulture::SetDefault(_savedIcuDefault.empty() ? "en-US" : _savedIcuDefault));
        std::locale::global(_savedLocale);
    }
    GameCulture::SaveTable _saveDate;

private:
    // A default-constructed std::locale copies the current global locale, so this snapshot is
    // taken when the fixture is built, before the test body runs.
    std::locale _savedLocale;
    std::string _savedIcuDefault = ProcessCulture::DefaultName();
};

// The whole table is compared, so an extra entry would fail as well as a wrong one.
TEST_F(GameCultureTest, SaveCultureRecordsTheRegionEntries) {
    GameCulture::SaveCulture(_saveDate, "de-DE");
    EXPECT_EQ(_saveDate, (GameCulture::SaveTable{{"Region-ISOCode", "276"},
                                                 {"Region-GeoId", "276"},
                                                 {"Region-Name", "Germany"},
                                                 {"Region-TwoLetterISORegionName", "DE"},
                                                 {"Region-ThreeLetterISORegionName", "DEU"}}));
}

// The override uses the POSIX form with underscore and encoding suffix, which must resolve to the
// same region as ja-JP.
TEST_F(GameCultureTest, SaveCultureReadsTheDeviceCulture) {
    ProcessCulture::SetDeviceCultureOverride("ja_JP.UTF-8");
    GameCulture::SaveCulture(_saveDate);
    EXPECT_EQ(_saveDate.at("Region-ISOCode"), "392");
    EXPECT_EQ(_saveDate.at("Region-Name"), "Japan");
    EXPECT_EQ(_saveDate.at("Region-ThreeLetterISORegionName"), "JPN");
}

// The second save overwrites the same table after the process moved to en-US; reading BR and not
// US shows that the region follows the device.
TEST_F(GameCultureTest, SettingTheProcessCultureKeepsTheDeviceRegion) {
    ProcessCulture::SetDeviceCultureOverride("pt-BR");
    GameCulture::SaveCulture(_saveDate);
    GameCulture::SetCulture("en-US");
    GameCulture::SaveCulture(_saveDate);
    EXPECT_EQ(_saveDate.at("Region-TwoLetterISORegionName"), "BR");
    EXPECT_EQ(ProcessCulture::DefaultName(), "en-US");
}

// The unrelated "platform" entry is there to show that a refused save neither clears the table nor
// adds partial entries.
TEST_F(GameCultureTest, CultureWithoutRegionLogsItAndWritesNothing) {
    engine::test::LogCapture log;
    _saveDate["platform"] = "android";
    GameCulture::SaveCulture(_saveDate, "en");
    EXPECT_EQ(_saveDate, (GameCulture::SaveTable{{"platform", "android"}}));
    EXPECT_EQ(log.Lines(engine::LogLevel::Error),
              (std::vector<std::string>{
                  "[GameMgr] SaveCulture: culture \"en\" names no region; the region entries are not written"}));
}

// 419 is the UN area code for Latin America, not a country, so it has no ISO country number: that
// entry becomes "0" with a logged error, while the rest is still written.
TEST_F(GameCultureTest, RegionOutsideTheIsoTableGetsZeroAndTheOtherEntries) {
    engine::test::LogCapture log;
    GameCulture::SaveCulture(_saveDate, "es-419");
    EXPECT_EQ(_saveDate.at("Region-ISOCode"), "0");
    EXPECT_EQ(_saveDate.at("Region-GeoId"), "419");
    EXPECT_EQ(_saveDate.at("Region-TwoLetterISORegionName"), "419");
    EXPECT_EQ(log.Lines(engine::LogLevel::Error),
              (std::vector<std::string>{"There is no numeric value for regionInfo " + _saveDate.at("Region-Name")}));
}

TEST_F(GameCultureTest, SetCultureMakesItTheProcessDefault) {
    GameCulture::SetCulture("fr-FR");
    EXPECT_EQ(ProcessCulture::DefaultName(), "fr-FR");
    GameCulture::SetCulture("en-US");
    EXPECT_EQ(ProcessCulture::DefaultName(), "en-US");
}

TEST_F(GameCultureTest, InvalidCultureIsLoggedAndChangesNothing) {
    GameCulture::SetCulture("en-US");
    // Capturing starts after the valid SetCulture, so the expected lines belong to the rejected
    // name alone.
    engine::test::LogCapture log;
    GameCulture::SetCulture("no culture");
    EXPECT_EQ(ProcessCulture::DefaultName(), "en-US");
    EXPECT_EQ(log.Lines(engine::LogLevel::Error),
              (std::vector<std::string>{"[GameMgr] SetCulture: \"no culture\" is not a culture name; the process "
                                        "keeps its formatting culture"}));
}

} // namespace
