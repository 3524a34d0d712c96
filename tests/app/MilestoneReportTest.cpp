/*
 * Logs lines through engine::Log while an app::MilestoneReport is alive and compares what the
 * report wrote to its string stream. The parameterised suite decides which lines are repeated; the
 * second fixture covers the report's lifetime and its closing line. Console logging is switched
 * off around the logged lines and back on afterwards, since the setting is not tied to one test.
 */
#include "app/MilestoneReport.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/Log.h"
#include "tests/support/RuntimeFixture.h"

namespace {

constexpr const char* kMilestone = "[Timer][NativeGame] 0.351 State(Hotfix Game Awake) time = 2ms";

/// One logged line and whether the report repeats it.
struct LineRow {
    const char* name;
    engine::LogLevel level;
    const char* text;
    // The line is then logged from a second thread, which the report has to ignore even if text
    // and level fit.
    bool fromWorkerThread;
    bool reported;
};

class MilestoneReportLines : public engine::test::RuntimeFixture, public ::testing::WithParamInterface<LineRow> {};

TEST_P(MilestoneReportLines, RepeatsOnlyTheMainThreadsTimingLinesWithTheirFrame) {
    std::ostringstream out;
    const app::MilestoneReport report(out);
    engine::Log::SetConsoleEnabled(false);
    // Two frames run before the line is logged, which gives the "frame 2" of the expected text.
    // The lifetime test runs none and expects "frame 0".
    Frame(2);
    const LineRow& row = GetParam();
    if (row.fromWorkerThread) {
        // Joined at once, so the worker has finished logging before the stream is read.
        std::thread([&] { engine::Log::Write(row.level, row.text); }).join();
    } else {
        engine::Log::Write(row.level, row.text);
    }
    engine::Log::SetConsoleEnabled(true);
    EXPECT_EQ(out.str(), row.reported ? "gameshell: frame 2: " + std::string(row.text) + "\n" : "");
}

// The first row is the one that is repeated. The other three each change one thing about it: the
// text, the level or the thread.
INSTANTIATE_TEST_SUITE_P(
    Lines, MilestoneReportLines,
    ::testing::Values(LineRow{"Milestone", engine::LogLevel::Info, kMilestone, false, true},
                      LineRow{"OtherInformation", engine::LogLevel::Info, "[GameMgr] Start", false, false},
                      LineRow{"TimingTextAsAWarning", engine::LogLevel::Warning, kMilestone, false, false},
                      LineRow{"FromAWorkerThread", engine::LogLevel::Info, kMilestone, true, false}),
    [](const ::testing::TestParamInfo<LineRow>& row) { return std::string(row.param.name); });

class MilestoneReport : public engine::test::RuntimeFixture {};

TEST_F(MilestoneReport, StopsWithItsLifetimeAndClosesWithTheFramesRun) {
    std::ostringstream out;
    engine::Log::SetConsoleEnabled(false);
    {
        app::MilestoneReport report(out);
        engine::Log::Info(kMilestone);
        // The seconds are written with three decimals, so 2.7049 appears as 2.705.
        report.FrameLoopEnded(160, 2.7049);
    }
    // The report is already destroyed here, so this second copy of the line must not reach the
    // stream.
    engine::Log::Info(kMilestone);
    engine::Log::SetConsoleEnabled(true);
    EXPECT_EQ(out.str(),
              "gameshell: frame 0: " + std::string(kMilestone) +
                  "\ngameshell: the frame loop ended after 160 frames, 2.705 s of real time since start-up\n");
}

} // namespace
