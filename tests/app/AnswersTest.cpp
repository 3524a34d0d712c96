/*
 * Checks how answers to the client's screens are read, how they are matched to buttons and how the
 * screens are drawn as text. Answers come from three sources: a script that is parsed completely
 * up front, lines that arrive one at a time, and a source that accepts everything. Each is asked
 * through `Next` with the question on screen, and the poll's status tells an answer from a wait, a
 * typo or the end.
 */
#include "app/Answers.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ScreenText.h"

namespace {

using app::Answer;
using app::AnswerPoll;
using app::Question;

TEST(ScriptedAnswers, AreUsedInOrderSkippingBlankAndCommentLines) {
    const auto parsed = app::ScriptedAnswers::Parse("# the agreement\nagree\n\n  Confirm \r\nback\n", "answers file a.txt");
    ASSERT_TRUE(parsed.IsOk()) << parsed.Error();
    auto& answers = *parsed.Value();
    const AnswerPoll first = answers.Next(Question::Agreement);
    EXPECT_EQ(first.Status, AnswerPoll::State::Ready);
    EXPECT_EQ(first.Value, Answer::Agree);
    EXPECT_EQ(first.Origin, "answers file a.txt line 2");
    EXPECT_EQ(answers.Next(Question::MessageBox).Value, Answer::Confirm);
    const AnswerPoll third = answers.Next(Question::MessageBox);
    EXPECT_EQ(third.Value, Answer::Back);
    EXPECT_EQ(third.Origin, "answers file a.txt line 5");
    EXPECT_EQ(answers.Remaining(), 0U);
}

TEST(ScriptedAnswers, RunningOutSaysWhatWasWaiting) {
    auto answers = app::ScriptedAnswers::Parse("confirm\n", "answers file a.txt").Value();
    answers->Next(Question::MessageBox);
    const AnswerPoll box = answers->Next(Question::MessageBox);
    EXPECT_EQ(box.Status, AnswerPoll::State::Exhausted);
    EXPECT_EQ(box.Message, "gameshell: the answers file a.txt ran out while a box was waiting for an answer");
    // Running out is a lasting state: a further request reports it again, worded for the question
    // asked this time.
    EXPECT_EQ(answers->Next(Question::Agreement).Message,
              "gameshell: the answers file a.txt ran out while the agreement screen was waiting for an answer");
}

TEST(ScriptedAnswers, UnknownWordIsAnErrorNamingTheLine) {
    // The whole line is taken as one answer, so "yes please" is quoted in full. The valid first
    // line does not help, because parsing fails before any answer is handed out.
    const auto parsed = app::ScriptedAnswers::Parse("confirm\nyes please\n", "answers file a.txt");
    ASSERT_FALSE(parsed.IsOk());
    EXPECT_EQ(parsed.Error(),
              "answers file a.txt line 2: \"yes please\" is no answer (expected confirm, cancel, back, agree or quit)");
}

TEST(LineAnswers, EmptyLineIsTheReturnKey) {
    app::LineAnswers answers;
    // Blank lines count here, unlike in a script, and the question decides their meaning: confirm
    // for a box, agree for the agreement.
    answers.Push("");
    answers.Push("  ");
    EXPECT_EQ(answers.Next(Question::MessageBox).Value, Answer::Confirm);
    EXPECT_EQ(answers.Next(Question::Agreement).Value, Answer::Agree);
}

TEST(LineAnswers, WaitsForInputThenReportsItsEnd) {
    app::LineAnswers answers;
    // With nothing queued and the input still open, the poll says to wait; the same empty queue
    // after `End` is reported as exhausted.
    EXPECT_EQ(answers.Next(Question::MessageBox).Status, AnswerPoll::State::Waiting);
    answers.Push("QUIT");
    answers.End();
    EXPECT_EQ(answers.Next(Question::Agreement).Value, Answer::Quit) << "lines before the end still count";
    const AnswerPoll ended = answers.Next(Question::MessageBox);
    EXPECT_EQ(ended.Status, AnswerPoll::State::Exhausted);
    EXPECT_EQ(ended.Message, "gameshell: standard input ended while a box was waiting for an answer");
}

TEST(LineAnswers, TypoIsReportedAndTheNextLineCounts) {
    app::LineAnswers answers;
    answers.Push("confrim");
    answers.Push("back");
    // The bad line is used up by this poll, so the next one reads "back" rather than meeting the
    // typo again.
    const AnswerPoll typo = answers.Next(Question::MessageBox);
    EXPECT_EQ(typo.Status, AnswerPoll::State::Unreadable);
    EXPECT_EQ(typo.Message, "\"confrim\" is no answer");
    EXPECT_EQ(answers.Next(Question::MessageBox).Value, Answer::Back);
}

TEST(YesAnswers, AgreesAndConfirms) {
    app::YesAnswers yes;
    EXPECT_EQ(yes.Next(Question::Agreement).Value, Answer::Agree);
    EXPECT_EQ(yes.Next(Question::MessageBox).Value, Answer::Confirm);
}

// One case of the mapping. A row has either an `action` and an empty `complaint`, or no `action`
// and the text that tells the user what to answer instead.
struct FitRow {
    std::string name;
    Question question;
    Answer answer;
    bool hasCancel;
    std::optional<app::ScreenAction> action;
    std::string complaint;
};

class AnswerMapping : public ::testing::TestWithParam<FitRow> {};

TEST_P(AnswerMapping, MapsAnswersOntoTheScreensButtons) {
    const app::AnswerFit fit = app::FitAnswer(GetParam().question, GetParam().answer, GetParam().hasCancel);
    EXPECT_EQ(fit.Action, GetParam().action);
    EXPECT_EQ(fit.Complaint, GetParam().complaint);
}

// The two cancel rows differ only in `hasCancel`, which turns the same answer from a press into a
// complaint. Row names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerMapping,
    ::testing::Values(
        FitRow{"ConfirmPressesConfirm", Question::MessageBox, Answer::Confirm, false, app::ScreenAction::ClickConfirm, ""},
        FitRow{"BackPressesBack", Question::MessageBox, Answer::Back, false, app::ScreenAction::ClickBack, ""},
        FitRow{"CancelPressesCancel", Question::MessageBox, Answer::Cancel, true, app::ScreenAction::ClickCancel, ""},
        FitRow{"CancelWithoutCancelButton", Question::MessageBox, Answer::Cancel, false, std::nullopt,
               "this box has no cancel button; answer confirm or back"},
        FitRow{"AgreeOnABox", Question::MessageBox, Answer::Agree, true, std::nullopt,
               "\"agree\" does not answer a box; answer confirm, cancel or back"},
        FitRow{"AgreeAgrees", Question::Agreement, Answer::Agree, false, app::ScreenAction::Agree, ""},
        FitRow{"QuitQuits", Question::Agreement, Answer::Quit, false, app::ScreenAction::Quit, ""},
        FitRow{"ConfirmOnTheAgreement", Question::Agreement, Answer::Confirm, false, std::nullopt,
               "\"confirm\" does not answer the agreement screen; answer agree or quit"}),
    [](const ::testing::TestParamInfo<FitRow>& row) { return row.param.name; });

TEST(ScreenText, BoxShowsTitleContentAndButtons) {
    app::BoxScreen box;
    box.Title = "版本更新";
    box.Content = "当前版本 1.0.0\n最新版本 1.2.0";
    box.ConfirmCaption = "确定";
    // Without `HasCancel` the cancel entry is left out altogether; the second drawing of the same
    // box puts it between confirm and back.
    EXPECT_EQ(app::RenderBox(box), "---- 版本更新 ----\n当前版本 1.0.0\n最新版本 1.2.0\n[confirm] 确定   [back]\n");
    box.HasCancel = true;
    box.CancelCaption = "取消";
    EXPECT_EQ(app::RenderBox(box),
              "---- 版本更新 ----\n当前版本 1.0.0\n最新版本 1.2.0\n[confirm] 确定   [cancel] 取消   [back]\n");
}

TEST(ScreenText, AgreementShowsItsTextsAndChoices) {
    app::AgreementScreen screen{{"用户协议与隐私政策", "欢迎来到游戏！"}, "同意", "退出"};
    // The bracketed words are what the user types, while the captions beside them come from the
    // screen and may be in another language.
    EXPECT_EQ(app::RenderAgreement(screen),
              "---- agreement ----\n用户协议与隐私政策\n欢迎来到游戏！\n[agree] 同意   [quit] 退出\n");
}

} // namespace
