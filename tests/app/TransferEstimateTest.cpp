/*
 * Checks a download-speed estimator and its text output against a virtual clock, so no test waits
 * or depends on machine speed. The tests hand it a first sample at time zero and then one sample
 * per frame of running byte totals, and read back a rate and a remaining time that may each be
 * absent. The cases cover smoothing, the delay before a first figure, a restart when the totals
 * fall, a stall and completion. The last ones check the wording of durations and of the combined
 * speed suffix.
 */
#include "app/TransferEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using app::TransferEstimate;

// A power of two, so adding it up frame by frame is exact in a double: eight frames are exactly
// 0.125 s. The quarter-second test relies on landing precisely on its limit.
constexpr double kFrame = 1.0 / 64;
constexpr std::int64_t kMiB = 1 << 20;

/// Feeds one sample per frame of a virtual clock, `bytesPerSecond` arriving evenly.
struct Feed {
    TransferEstimate& estimate;
    double time = 0;
    // Kept as a double and cut to whole bytes only when handed over, so a rate that gives
    // fractions of a byte per frame loses nothing over time.
    double downloaded = 0;
    std::int64_t total = 64 * kMiB;

    // Time and bytes carry on from the previous call, so consecutive calls describe one transfer
    // whose speed changes. The first sample lies one frame after `time`, which is why the tests
    // send the sample at zero themselves.
    void Run(double seconds, double bytesPerSecond) {
        for (int frame = 0; frame < static_cast<int>(std::lround(seconds / kFrame)); ++frame) {
            time += kFrame;
            downloaded += bytesPerSecond * kFrame;
            estimate.Sample(time, static_cast<std::int64_t>(downloaded), total);
        }
    }
};

TEST(TransferEstimate, SteadyTransferGivesItsRateAndTimeLeft) {
    TransferEstimate estimate;
    Feed feed{estimate};
    estimate.Sample(0, 0, feed.total);
    feed.Run(2.0, 1.0 * kMiB);
    ASSERT_TRUE(estimate.BytesPerSecond());
    EXPECT_NEAR(*estimate.BytesPerSecond(), 1.0 * kMiB, 0.001 * kMiB);
    ASSERT_TRUE(estimate.SecondsLeft());
    // After 2 s at 1 MiB/s, 62 of the 64 MiB remain, which takes 62 s.
    EXPECT_NEAR(*estimate.SecondsLeft(), 62.0, 0.1);
}

TEST(TransferEstimate, NothingIsShownBeforeAQuarterSecondOfObservation) {
    TransferEstimate estimate;
    Feed feed{estimate};
    estimate.Sample(0, 0, feed.total);
    feed.Run(0.125, 1.0 * kMiB);
    EXPECT_FALSE(estimate.BytesPerSecond());
    EXPECT_FALSE(estimate.SecondsLeft());
    // The second eighth brings the observation to exactly 0.25 s, so the limit itself must already
    // give a figure.
    feed.Run(0.125, 1.0 * kMiB);
    ASSERT_TRUE(estimate.BytesPerSecond());
    // The first figure is the plain mean so far, not an average pulled towards zero.
    EXPECT_NEAR(*estimate.BytesPerSecond(), 1.0 * kMiB, 0.01 * kMiB);
}

TEST(TransferEstimate, ChunkyArrivalsDoNotMakeTheSpeedJump) {
    // 2 MiB/s on average, but delivered as one chunk every eighth of a second: the per-frame rate
    // swings between 0 and 16 MiB/s.
    TransferEstimate estimate;
    estimate.Sample(0, 0, 64 * kMiB);
    std::int64_t downloaded = 0;
    double lowest = 1e300;
    double highest = 0;
    for (int frame = 1; frame <= 64 * 4; ++frame) {
        if (frame % 8 == 0) {
            downloaded += kMiB / 4;
        }
        estimate.Sample(frame * kFrame, downloaded, 64 * kMiB);
        // The first second is left out of the extremes. From frame 64 on the estimate must have a
        // value, as it is read without a check.
        if (frame >= 64) {
            lowest = std::min(lowest, *estimate.BytesPerSecond());
            highest = std::max(highest, *estimate.BytesPerSecond());
        }
    }
    EXPECT_GT(lowest, 1.6 * kMiB);
    EXPECT_LT(highest, 2.4 * kMiB);
}

TEST(TransferEstimate, FollowsAChangeOfSpeedWithinAboutASecond) {
    TransferEstimate estimate;
    Feed feed{estimate};
    estimate.Sample(0, 0, feed.total);
    feed.Run(3.0, 1.0 * kMiB);
    feed.Run(1.0, 2.0 * kMiB);
    // One time constant after the change: 1 + (1 - 1/e) of the way from 1 to 2.
    EXPECT_NEAR(*estimate.BytesPerSecond(), (2.0 - std::exp(-1.0)) * kMiB, 0.03 * kMiB);
    feed.Run(5.0, 2.0 * kMiB);
    // Six time constants after the change the old speed still weighs about 0.0025, well inside the
    // tolerance.
    EXPECT_NEAR(*estimate.BytesPerSecond(), 2.0 * kMiB, 0.02 * kMiB);
}

TEST(TransferEstimate, StartsOverWhenTheCountersDrop) {
    TransferEstimate estimate;
    Feed feed{estimate};
    estimate.Sample(0, 0, feed.total);
    feed.Run(2.0, 4.0 * kMiB);
    // The clock moves on by one frame while the downloaded bytes fall from 8 MiB to 0 and the
    // total from 64 to 2 MiB.
    estimate.Sample(feed.time + kFrame, 0, 2 * kMiB);
    EXPECT_FALSE(estimate.BytesPerSecond()) << "a new round of downloads has no speed yet";
}

TEST(TransferEstimate, NoTimeLeftWhileStalledAndZeroWhenDone) {
    TransferEstimate stalled;
    Feed waiting{stalled};
    stalled.Sample(0, 0, waiting.total);
    waiting.Run(1.0, 0);
    // A stall is a measured speed of zero, not a missing one; only the time left has no value,
    // since no finite time would fit.
    ASSERT_TRUE(stalled.BytesPerSecond());
    EXPECT_FALSE(stalled.SecondsLeft());

    TransferEstimate done;
    done.Sample(0, 0, kMiB);
    done.Sample(0.5, kMiB, kMiB);
    // A finished transfer has to report a real zero: an empty optional would not compare equal to
    // 0.0.
    EXPECT_EQ(done.SecondsLeft(), 0.0);
}

struct DurationRow {
    std::string name;
    double seconds;
    std::string text;
};

class TransferDuration : public ::testing::TestWithParam<DurationRow> {};

TEST_P(TransferDuration, IsWrittenForThePlayer) { EXPECT_EQ(app::FormatDuration(GetParam().seconds), GetParam().text); }

// Minutes and seconds after a larger unit take two digits: 185 s is 3 min and 5 s, written "3 min
// 05 s". From an hour on the text stops at minutes: 7620 s is 7200 + 420, so "2 h 07 min". The row
// names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(TransferEstimate, TransferDuration,
                         ::testing::Values(DurationRow{"Zero", 0, "0 s"}, DurationRow{"FractionRoundsUp", 0.2, "1 s"},
                                           DurationRow{"Seconds", 59, "59 s"}, DurationRow{"Minute", 60, "1 min 00 s"},
                                           DurationRow{"Minutes", 185, "3 min 05 s"},
                                           DurationRow{"Hours", 7620, "2 h 07 min"}),
                         [](const ::testing::TestParamInfo<DurationRow>& row) { return row.param.name; });

TEST(TransferEstimate, SuffixShowsSpeedAndTimeLeft) {
    TransferEstimate estimate;
    EXPECT_EQ(app::FormatTransferSuffix(estimate), "");
    Feed feed{estimate};
    feed.total = 8 * kMiB;
    estimate.Sample(0, 0, feed.total);
    feed.Run(2.0, 1.5 * kMiB);
    // 3 of 8 MiB have arrived; the other 5 at 1.5 MiB/s take 3.33 s, rounded up to 4. The "MB"
    // here is 2^20 bytes: counted in millions the speed would read 1.6.
    EXPECT_EQ(app::FormatTransferSuffix(estimate), "1.5 MB/s, 4 s left");
}

} // namespace
