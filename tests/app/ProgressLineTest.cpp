/*
 * Checks the text progress bar at three levels: the formatting of a single line, the TextShape
 * comparison that tells a new message from ticking numbers, and the ProgressLineWriter that
 * decides when to write. Line mode is meant for output that is kept, so it writes sparingly;
 * in-place mode redraws one terminal line. Show returns whether it wrote anything, and the tests
 * compare that result as well as the stream.
 */
#include "app/ProgressLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

using app::FormatProgressLine;
using app::LineMode;
using app::ProgressLineWriter;

struct FormatRow {
    std::string name;
    float value;
    // Appended in parentheses after two spaces; an empty suffix leaves neither behind.
    std::string suffix;
    std::string line;
};

class ProgressLineFormat : public ::testing::TestWithParam<FormatRow> {};

TEST_P(ProgressLineFormat, ShowsBarPercentageTextAndSuffix) {
    EXPECT_EQ(FormatProgressLine(GetParam().value, "检测更新", GetParam().suffix), GetParam().line);
}

// The bar has 20 cells of 5% each and is rounded down: 29% is 5.8 cells and fills 5, and 0.999 is
// 19.98 cells and fills 19. A full bar and 100% therefore appear only when the value reaches 1.
INSTANTIATE_TEST_SUITE_P(
    ProgressLine, ProgressLineFormat,
    ::testing::Values(FormatRow{"Empty", 0.0F, "", "[--------------------]   0% 检测更新"},
                      FormatRow{"Half", 0.5F, "", "[##########----------]  50% 检测更新"},
                      // 0.29f is 0.28999999...; the player expects 29%, not 28%.
                      FormatRow{"SinglePrecisionFraction", 0.29F, "", "[#####---------------]  29% 检测更新"},
                      FormatRow{"AlmostFullIsNotFull", 0.999F, "", "[###################-]  99% 检测更新"},
                      FormatRow{"Full", 1.0F, "", "[####################] 100% 检测更新"},
                      FormatRow{"AboveOneIsClamped", 1.7F, "", "[####################] 100% 检测更新"},
                      FormatRow{"BelowZeroIsClamped", -0.3F, "", "[--------------------]   0% 检测更新"},
                      FormatRow{"NotANumberIsEmpty", std::numeric_limits<float>::quiet_NaN(), "",
                                "[--------------------]   0% 检测更新"},
                      FormatRow{"Suffix", 0.25F, "1 MB/s, 3 s left",
                                "[#####---------------]  25% 检测更新  (1 MB/s, 3 s left)"}),
    [](const ::testing::TestParamInfo<FormatRow>& row) { return row.param.name; });

TEST(ProgressLine, TickingNumbersKeepTheShapeOfTheDownloadLine) {
    // Sizes and counts differ here, yet the shape is equal, so a running download does not look
    // like a new message at each step.
    EXPECT_EQ(app::TextShape("1.5 MB/4 MB\t\t(3/10)"), app::TextShape("1.62 MB/4 MB\t\t(4/10)"));
    // A change of unit from KB to MB does change the shape, as do different words in the next
    // line.
    EXPECT_NE(app::TextShape("1023 KB/4 MB\t\t(3/10)"), app::TextShape("1 MB/4 MB\t\t(3/10)"));
    EXPECT_NE(app::TextShape("检测更新"), app::TextShape("下载更新"));
}

TEST(ProgressLine, LineModeWritesALinePerChangeOfTextOrTenth) {
    std::ostringstream out;
    ProgressLineWriter writer(out, LineMode::Lines);
    EXPECT_TRUE(writer.Show(0.0F, "正在初始化"));
    EXPECT_TRUE(writer.Show(0.05F, "正在查找游戏更新"));  // new text
    EXPECT_FALSE(writer.Show(0.07F, "正在查找游戏更新")); // same tenth, same text
    EXPECT_TRUE(writer.Show(0.1F, "正在查找游戏更新"));   // next tenth
    // The text has a new shape, so the line is written although the value went backwards from 0.1
    // to 0.
    EXPECT_TRUE(writer.Show(0.0F, "0.02 MB/4 MB\t\t(0/10)")); // the download restarts the bar
    // The shape and the tenth are unchanged. A suffix that appears or changes is no reason for a
    // line by itself.
    EXPECT_FALSE(writer.Show(0.04F, "0.16 MB/4 MB\t\t(0/10)", "2 MB/s, 2 s left"));
    EXPECT_TRUE(writer.Show(0.12F, "0.48 MB/4 MB\t\t(1/10)", "2 MB/s, 2 s left"));
    // The refused calls leave no trace: the last line goes straight from 0% to 12% and carries the
    // numbers and suffix of the call that was written.
    EXPECT_EQ(out.str(), "[--------------------]   0% 正在初始化\n"
                         "[#-------------------]   5% 正在查找游戏更新\n"
                         "[##------------------]  10% 正在查找游戏更新\n"
                         "[--------------------]   0% 0.02 MB/4 MB\t\t(0/10)\n"
                         "[##------------------]  12% 0.48 MB/4 MB\t\t(1/10)  (2 MB/s, 2 s left)\n");
}

TEST(ProgressLine, LineModeWritesEveryTenthOfASteadyBar) {
    std::ostringstream out;
    ProgressLineWriter writer(out, LineMode::Lines);
    int lines = 0;
    for (int step = 0; step <= 100; ++step) {
        lines += writer.Show(static_cast<float>(step) / 100.0F, "下载更新") ? 1 : 0;
    }
    // One line each for 0%, 10% and so on up to 100% makes 11. A tenth lost to float rounding, or
    // one written twice, would change the count.
    EXPECT_EQ(lines, 11) << out.str();
}

TEST(ProgressLine, InPlaceModeRedrawsTheSameLine) {
    std::ostringstream out;
    ProgressLineWriter writer(out, LineMode::InPlace);
    EXPECT_TRUE(writer.Show(0.1F, "检测更新"));
    EXPECT_FALSE(writer.Show(0.1F, "检测更新"));
    // The value is still in the same tenth, but in this mode a changed percentage is enough to
    // redraw.
    EXPECT_TRUE(writer.Show(0.12F, "检测更新"));
    // Each drawing starts with a carriage return and the terminal sequence that erases the whole
    // line, and ends without a newline so that the next one can replace it.
    EXPECT_EQ(out.str(), "\r\x1b[2K[##------------------]  10% 检测更新"
                         "\r\x1b[2K[##------------------]  12% 检测更新");
}

TEST(ProgressLine, InPlaceLineIsEndedBeforeOtherOutputAndDrawnAgainOnChange) {
    std::ostringstream out;
    ProgressLineWriter writer(out, LineMode::InPlace);
    writer.Show(0.5F, "a");
    writer.BreakLine();
    // The line has already been ended, so the second call adds nothing; the expected output has a
    // single newline before the box.
    writer.BreakLine();
    out << "---- box ----\n";
    EXPECT_FALSE(writer.Show(0.5F, "a")) << "unchanged; still readable above the box";
    // The new value is drawn on the current line, below the box, and leaves the older 50% line
    // standing.
    EXPECT_TRUE(writer.Show(0.6F, "a"));
    EXPECT_EQ(out.str(), "\r\x1b[2K[##########----------]  50% a\n"
                         "---- box ----\n"
                         "\r\x1b[2K[############--------]  60% a");
}

} // namespace
