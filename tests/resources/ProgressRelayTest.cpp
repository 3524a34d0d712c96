/*
 * Moves an operation by hand and checks which progress values the relay passes to its callback,
 * and when. CatchProgress reports 0 first, then changed values as frames pass, and 1 once the
 * operation has ended.
 */
#include "resources/ProgressRelay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "platform/assets/AssetPackage.h"
#include "tests/support/RuntimeFixture.h"

namespace {

using ::testing::ElementsAre;

/// An operation the test moves by hand.
class ManualOperation final : public platform::assets::Operation {
public:
    // Begun on construction, so the relay meets an operation that is already running.
    ManualOperation() { Begin(); }
    void Move(float progress) { SetProgress(progress); }
    void Finish() { Succeed(); }
    void Break() { Fail("broken"); }
};

class ProgressRelayTest : public engine::test::RuntimeFixture {
protected:
    std::function<void(float)> Recorder() {
        // Writes into the fixture through this, so the callback must not outlive the test.
        return [this](float progress) { Reported.push_back(progress); };
    }
    std::vector<float> Reported;
};

TEST_F(ProgressRelayTest, OperationAlreadyDoneReportsZeroThenOneWithoutWaiting) {
    auto operation = std::make_shared<ManualOperation>();
    operation->Finish();

    ProgressRelay::CatchProgress(operation, Recorder());

    // Both values arrive inside the call; no frame is run.
    EXPECT_THAT(Reported, ElementsAre(0.0F, 1.0F));
}

TEST_F(ProgressRelayTest, ProgressThatDoesNotChangeIsReportedOnce) {
    auto operation = std::make_shared<ManualOperation>();
    ProgressRelay::CatchProgress(operation, Recorder());
    operation->Move(0.5F);
    // Three frames at 0.5 add one entry.
    Frame(3);
    operation->Move(0.75F);
    Frame();
    EXPECT_THAT(Reported, ElementsAre(0.0F, 0.5F, 0.75F));

    operation->Break();
    Frame(2);
    EXPECT_THAT(Reported, ElementsAre(0.0F, 0.5F, 0.75F, 1.0F)) << "a failed operation ends the relay with 1 too";
}

TEST_F(ProgressRelayTest, EmptyActionOrOperationIsFine) {
    auto operation = std::make_shared<ManualOperation>();
    ProgressRelay::CatchProgress(operation, {});
    ProgressRelay::CatchProgress(nullptr, Recorder());
    operation->Finish();
    Frame(2);
    EXPECT_TRUE(Reported.empty());
}

TEST_F(ProgressRelayTest, ValuesWithinAMillionthAreTheSame) {
    // A millionth of 0.5 is 5e-7, so a gap of 1e-7 counts as equal and one of 0.0001 does not.
    EXPECT_TRUE(ProgressRelay::SameProgress(0.5F, 0.5F + 1e-7F));
    EXPECT_FALSE(ProgressRelay::SameProgress(0.5F, 0.5001F));
    EXPECT_TRUE(ProgressRelay::SameProgress(0.0F, std::numeric_limits<float>::denorm_min()));
    // The tolerance shrinks near zero: a fixed millionth would take 1e-30 for 0.
    EXPECT_FALSE(ProgressRelay::SameProgress(0.0F, 1e-30F));
}

} // namespace
