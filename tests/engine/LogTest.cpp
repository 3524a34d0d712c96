/*
 * Exercises the engine's log through its static functions: which records reach sinks, the log file
 * and standard error, in what order, and under which minimum level. The log's state outlives a
 * single test, so the fixture resets it before and after each one and turns the console off. Most
 * tests watch through a LogCapture, which records for as long as it lives. File tests write below
 * a per-test directory and close the file, or reset the log, before reading it back.
 */
#include "engine/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

using engine::LevelName;
using engine::LogLevel;
using engine::LogRecord;
using engine::test::LogCapture;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Level and text in one string, so whole sequences compare and print readably.
std::vector<std::string> Described(const std::vector<LogRecord>& records) {
    std::vector<std::string> described;
    for (const LogRecord& record : records) {
        described.push_back(std::string(LevelName(record.level)) + ": " + record.text);
    }
    return described;
}

// A file that cannot be opened gives an empty vector, because the first getline on a failed stream
// already returns false. An empty result therefore means a missing file as well as an empty one.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Named like the unit so that tests read Log.<Behaviour>; the engine's class is spelled engine::Log here.
class Log : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::Reset();
        // Comes after Reset so that the reset cannot undo it.
        engine::Log::SetConsoleEnabled(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id, suite and test name keep tests that run in parallel processes out of
        // each other's files, as in "gs-log-4242-Log-ReopenedFileIsAppendedTo".
        std::string name = "gs-log-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
        // Parameterized tests have slashes in their names, such as
        // "DropsLinesBelowTheMinimum/Warning", which would otherwise turn into nested directories.
        std::replace(name.begin(), name.end(), '/', '_');
        _dir = std::filesystem::temp_directory_path() / name;
        // Clears leftovers that would spoil the append test. The directory is not created again
        // here, so OpenFile has to create it.
        std::filesystem::remove_all(_dir);
    }
    void TearDown() override {
        // Resets before deleting, so the log is no longer set to write into the directory being
        // removed.
        engine::Log::Reset();
        std::error_code ignored;
        // The error_code overload reports failure through its argument, so a failed cleanup does
        // not throw out of TearDown.
        std::filesystem::remove_all(_dir, ignored);
    }

    std::filesystem::path _dir;
};

TEST_F(Log, EveryLevelReachesSinksWithExactText) {
    const LogCapture capture;
    engine::Log::Info("starting");
    engine::Log::Warning("low disk: 12 MB left");
    engine::Log::Error("download failed: timeout");
    engine::Log::Exception("std::bad_alloc in Update");
    // An empty text is still a record and must arrive as "Info: ".
    engine::Log::Write(LogLevel::Info, "");

    EXPECT_THAT(Described(capture.Records()),
                ElementsAre("Info: starting", "Warning: low disk: 12 MB left", "Error: download failed: timeout",
                            "Exception: std::bad_alloc in Update", "Info: "));
    EXPECT_THAT(capture.Lines(LogLevel::Error), ElementsAre("download failed: timeout"));
    EXPECT_TRUE(capture.Contains("low disk: 12 MB left"));
    // Contains compares whole texts: "low disk" is only the beginning of a recorded line and must
    // not be found.
    EXPECT_FALSE(capture.Contains("low disk"));
}

TEST_F(Log, SinksRunInOrderOfAddition) {
    std::vector<std::string> calls;
    // Both sinks append to one vector, so its order shows that a record passes through both of
    // them before the next record starts.
    engine::Log::AddSink([&calls](const LogRecord& record) { calls.push_back("first " + record.text); });
    engine::Log::AddSink([&calls](const LogRecord& record) { calls.push_back("second " + record.text); });
    engine::Log::Info("a");
    engine::Log::Info("b");
    EXPECT_THAT(calls, ElementsAre("first a", "second a", "first b", "second b"));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct MinimumLevelRow {
    const char* name;
    LogLevel minimum;
    std::vector<std::string> expected;
};

class LogMinimumLevel : public Log, public ::testing::WithParamInterface<MinimumLevelRow> {};

TEST_P(LogMinimumLevel, DropsLinesBelowTheMinimum) {
    const LogCapture capture;
    // The minimum itself still passes: with Error, "i" and "w" are dropped while "e" and "x"
    // arrive.
    engine::Log::SetMinimumLevel(GetParam().minimum);
    EXPECT_EQ(engine::Log::MinimumLevel(), GetParam().minimum);
    engine::Log::Info("i");
    engine::Log::Warning("w");
    engine::Log::Error("e");
    engine::Log::Exception("x");
    EXPECT_EQ(capture.Lines(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Log, LogMinimumLevel,
                         ::testing::Values(MinimumLevelRow{"Info", LogLevel::Info, {"i", "w", "e", "x"}},
                                           MinimumLevelRow{"Warning", LogLevel::Warning, {"w", "e", "x"}},
                                           MinimumLevelRow{"Error", LogLevel::Error, {"e", "x"}},
                                           MinimumLevelRow{"Exception", LogLevel::Exception, {"x"}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Log, RemovedSinkGetsNothing) {
    std::vector<std::string> removedGot;
    const int id = engine::Log::AddSink([&removedGot](const LogRecord& record) { removedGot.push_back(record.text); });
    // A second sink that stays registered shows that "after" was really logged and that only the
    // removed sink missed it.
    const LogCapture kept;
    engine::Log::Info("before");
    engine::Log::RemoveSink(id);
    engine::Log::Info("after");
    EXPECT_THAT(removedGot, ElementsAre("before"));
    EXPECT_THAT(kept.Lines(), ElementsAre("before", "after"));
}

TEST_F(Log, CaptureStopsRecordingWhenDestroyed) {
    // Captures may overlap. Both receive "inside", and outer must go on recording after inner has
    // gone, so a capture may detach only itself.
    const LogCapture outer;
    {
        const LogCapture inner;
        engine::Log::Info("inside");
        EXPECT_THAT(inner.Lines(), ElementsAre("inside"));
    }
    engine::Log::Info("outside");
    EXPECT_THAT(outer.Lines(), ElementsAre("inside", "outside"));
}

TEST_F(Log, ResetRestoresDefaults) {
    std::vector<std::string> oldSinkGot;
    engine::Log::AddSink([&oldSinkGot](const LogRecord& record) { oldSinkGot.push_back(record.text); });
    // Gives the reset something to undo: if this minimum survived, the Info line below would be
    // dropped and the capture would stay empty.
    engine::Log::SetMinimumLevel(LogLevel::Exception);
    ASSERT_TRUE(engine::Log::OpenFile(_dir / "old.log"));

    engine::Log::Reset();
    engine::Log::SetConsoleEnabled(false);
    const LogCapture capture;
    engine::Log::Info("after reset");

    EXPECT_TRUE(oldSinkGot.empty());
    EXPECT_EQ(engine::Log::MinimumLevel(), LogLevel::Info);
    EXPECT_THAT(capture.Lines(), ElementsAre("after reset"));
    EXPECT_TRUE(FileLines(_dir / "old.log").empty());
}

TEST_F(Log, FileGetsTimestampedLinesAndItsFoldersAreCreated) {
    // Neither _dir nor the two folders below it exist yet, so OpenFile has three directories to
    // create.
    const auto path = _dir / "nested" / "deeper" / "client.log";
    ASSERT_TRUE(engine::Log::OpenFile(path));
    engine::Log::Info("hello");
    engine::Log::Warning("careful");
    engine::Log::CloseFile();
    // ElementsAre below lists exactly two lines, so this one would fail the test if it still
    // reached the file.
    engine::Log::Error("not in the file");

    EXPECT_THAT(
        FileLines(path),
        ElementsAre(
            MatchesRegex(R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] \[Info\] hello)"),
            MatchesRegex(R"(\[[-0-9 :.]+\] \[Warning\] careful)")));
}

TEST_F(Log, ReopenedFileIsAppendedTo) {
    const auto path = _dir / "client.log";
    ASSERT_TRUE(engine::Log::OpenFile(path));
    engine::Log::Info("first run");
    // Opens the path again without a CloseFile in between; the first line must survive the switch.
    ASSERT_TRUE(engine::Log::OpenFile(path));
    engine::Log::Exception("second run");
    engine::Log::CloseFile();

    EXPECT_THAT(FileLines(path), ElementsAre(MatchesRegex(R"(\[.*\] \[Info\] first run)"),
                                             MatchesRegex(R"(\[.*\] \[Exception\] second run)")));
}

TEST_F(Log, UnopenableFileReturnsFalseWithWarning) {
    std::filesystem::create_directories(_dir);
    // The temporary stream closes at the end of the statement, leaving a regular file where the
    // log path needs a directory, so OpenFile cannot succeed.
    std::ofstream(_dir / "plain-file") << "x";
    const auto path = _dir / "plain-file" / "client.log";
    const LogCapture capture;

    EXPECT_FALSE(engine::Log::OpenFile(path));

    const auto warnings = capture.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_THAT(warnings[0], ::testing::HasSubstr(path.string()));
    // A failed open must leave the other sinks working.
    engine::Log::Info("still logging");
    EXPECT_TRUE(capture.Contains("still logging"));
}

TEST_F(Log, ConsoleWritesLevelAndTextToStandardError) {
    engine::Log::SetConsoleEnabled(true);
    ::testing::internal::CaptureStderr();
    engine::Log::Error("shown");
    // The pattern below has to match all captured text, so a "hidden" line would fail it.
    engine::Log::SetConsoleEnabled(false);
    engine::Log::Error("hidden");
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(written, MatchesRegex("\\[[-0-9 :.]+\\] \\[Error\\] shown\n"));
}

TEST_F(Log, ConcurrentWritersLoseNoLines) {
    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 500;
    const auto path = _dir / "threads.log";
    ASSERT_TRUE(engine::Log::OpenFile(path));
    const LogCapture capture;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                engine::Log::Info(std::to_string(t) + ":" + std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        // Every writer must have finished before the file is closed, or late lines would miss it.
        thread.join();
    }
    engine::Log::CloseFile();

    // Each writer's lines arrive complete and in its own order, however the writers interleave.
    std::vector<int> nextPerThread(kThreads, 0);
    for (const std::string& line : capture.Lines()) {
        const auto colon = line.find(':');
        const int t = std::stoi(line.substr(0, colon));
        // A line such as "3:17" is thread 3's eighteenth, so nextPerThread[3] must be 17 at that
        // point. A lost, repeated or reordered line breaks the match.
        ASSERT_EQ(std::stoi(line.substr(colon + 1)), nextPerThread[t]) << line;
        ++nextPerThread[t];
    }
    // Catches lines missing from the end of a thread's run, which the loop above cannot notice.
    EXPECT_EQ(nextPerThread, std::vector<int>(kThreads, kLinesPerThread));
    const auto fileLines = FileLines(path);
    EXPECT_EQ(fileLines.size(), std::size_t{kThreads * kLinesPerThread});
    for (const std::string& line : fileLines) {
        // The pattern covers the whole line, so two writers' text mixed into one line would fail.
        ASSERT_THAT(line, MatchesRegex(R"(\[[-0-9 :.]+\] \[Info\] [0-9]+:[0-9]+)"));
    }
}

} // namespace
