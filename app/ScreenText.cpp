/*
 * Writes the launcher's questions as text blocks and decides which answers fit them. The functions
 * keep no state: a rendered block or a verdict depends on the arguments alone. The words in
 * brackets are the ones the player answers with, and `AnswerChoices` names the same words, so
 * screens and complaints have to change together.
 */
#include "app/ScreenText.h"

namespace app {

namespace {

std::string Caption(std::string_view word, std::string_view caption) {
    std::string text = "[" + std::string(word) + "]";
    // A button without a caption still shows its word, as in `[confirm]`.
    if (!caption.empty()) {
        text += " ";
        text += caption;
    }
    return text;
}

std::string Heading(std::string_view title) { return "---- " + std::string(title) + " ----\n"; }

} // namespace

std::string RenderBox(const BoxScreen& box) {
    std::string text = Heading(box.Title);
    if (!box.Content.empty()) {
        text += box.Content;
        text += "\n";
    }
    text += Caption("confirm", box.ConfirmCaption);
    if (box.HasCancel) {
        text += "   " + Caption("cancel", box.CancelCaption);
    }
    // Back is offered without a caption, since `BoxScreen` holds none for it.
    text += "   [back]\n";
    return text;
}

std::string RenderAgreement(const AgreementScreen& screen) {
    std::string text = Heading("agreement");
    for (const std::string& line : screen.Lines) {
        text += line;
        text += "\n";
    }
    text += Caption("agree", screen.AgreeCaption) + "   " + Caption("quit", screen.QuitCaption) + "\n";
    return text;
}

std::string RenderFilingNotice(std::string_view visibleText) { return "filing notice: " + std::string(visibleText) + "\n"; }

std::string AnswerChoices(Question question, bool hasCancel) {
    if (question == Question::Agreement) {
        return "agree or quit";
    }
    return hasCancel ? "confirm, cancel or back" : "confirm or back";
}

// Exactly one of the two results is filled: `Action` when the answer fits, else `Complaint`.
// Cancelling a box without that button gives `this box has no cancel button; answer confirm or
// back`.
AnswerFit FitAnswer(Question question, Answer answer, bool hasCancel) {
    AnswerFit fit;
    // Leaves `Action` empty, which is how a caller tells a misfit.
    const auto complain = [&](std::string why) {
        fit.Complaint = std::move(why) + "; answer " + AnswerChoices(question, hasCancel);
        return fit;
    };
    if (question == Question::Agreement) {
        switch (answer) {
        case Answer::Agree:
            fit.Action = ScreenAction::Agree;
            return fit;
        case Answer::Quit:
            fit.Action = ScreenAction::Quit;
            return fit;
        default:
            return complain("\"" + std::string(AnswerName(answer)) + "\" does not answer the agreement screen");
        }
    }
    switch (answer) {
    case Answer::Confirm:
        fit.Action = ScreenAction::ClickConfirm;
        return fit;
    case Answer::Cancel:
        if (!hasCancel) {
            return complain("this box has no cancel button");
        }
        fit.Action = ScreenAction::ClickCancel;
        return fit;
    case Answer::Back:
        fit.Action = ScreenAction::ClickBack;
        return fit;
    default:
        return complain("\"" + std::string(AnswerName(answer)) + "\" does not answer a box");
    }
}

} // namespace app
