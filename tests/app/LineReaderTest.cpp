/*
 * Feeds app::LineReader through a POSIX pipe and checks what its two callbacks receive: the lines
 * in order, then one report of the end of input. The callbacks write to locals of the test body,
 * so the pipe and those locals are declared before the reader and outlive it. The tests either
 * close the writing end and wait for the report, or destroy the reader while the pipe is still
 * open.
 */
#include "app/LineReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(_ends), 0); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        // A test may have closed this end already; the -1 left behind keeps the descriptor from
        // being closed twice.
        CloseWriting();
        ::close(_ends[0]);
    }
    int ReadEnd() const { return _ends[0]; }
    // A short write counts as a failure, because the test would then feed the reader less than it
    // claims.
    void Write(std::string_view text) const { EXPECT_EQ(::write(_ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    void CloseWriting() {
        if (_ends[1] >= 0) {
            ::close(_ends[1]);
            _ends[1] = -1;
        }
    }

private:
    int _ends[2] = {-1, -1};
};

TEST(LineReader, HandsOverEveryLineThenTheEnd) {
    Pipe input;
    std::mutex mutex;
    std::vector<std::string> lines;
    std::promise<void> ended;
    app::LineReader reader(
        input.ReadEnd(),
        [&](std::string line) {
            const std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        },
        [&] { ended.set_value(); });
    input.Write("confirm\r\n");
    // The writes are cut so that "back" arrives in two pieces, a bare newline gives an empty line,
    // and "quit" has no newline and is handed over only because the input ends.
    input.Write("\nba");
    input.Write("ck\nquit");
    // The reader sees end of input only when the writing end is closed; otherwise the wait below
    // would run its full ten seconds and fail.
    input.CloseWriting();
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::lock_guard lock(mutex);
    EXPECT_THAT(lines, ::testing::ElementsAre("confirm", "", "back", "quit"));
}

TEST(LineReader, StopsWhileWaitingForInputWithoutReportingAnEnd) {
    Pipe input;
    bool ended = false;
    {
        // Nothing is written and the writing end stays open, so the reader has to stop on
        // destruction alone. The flag is read after that, when the reader is gone.
        app::LineReader reader(input.ReadEnd(), [](std::string) {}, [&ended] { ended = true; });
    }
    EXPECT_FALSE(ended);
}

} // namespace
