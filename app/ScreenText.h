#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Answers.h"

namespace app {

/// A message box as the player sees it: texts as the widgets show them.
struct BoxScreen {
    std::string Title;
    std::string Content;
    std::string ConfirmCaption;
    std::string CancelCaption;
    /// The cancel button is shown (boxes of the launcher flow show the confirm button only).
    bool HasCancel = false;

    bool operator==(const BoxScreen&) const = default;
};

/// The agreement screen: its texts in the order of the scene, and the captions of its two buttons.
struct AgreementScreen {
    std::vector<std::string> Lines;
    std::string AgreeCaption;
    std::string QuitCaption;

    bool operator==(const AgreementScreen&) const = default;
};

/// What the front end does for an answer.
enum class ScreenAction { ClickConfirm, ClickCancel, ClickBack, Agree, Quit };

/// An answer applied to a question: the action, or why the answer does not fit.
struct AnswerFit {
    std::optional<ScreenAction> Action;
    std::string Complaint;
};

/// The box as a block of lines, ending with a line break:
///     ---- title ----
///     content (its own line breaks kept)
///     [confirm] caption   [cancel] caption   [back]
std::string RenderBox(const BoxScreen& box);
std::string RenderAgreement(const AgreementScreen& screen);
/// "filing notice: " + the notice's visible text (markup removed), with a line break.
std::string RenderFilingNotice(std::string_view visibleText);
/// What may be answered, "confirm, cancel or back", for prompts and complaints.
std::string AnswerChoices(Question question, bool hasCancel);

/// confirm, cancel, back fit a box (cancel only when it shows its cancel button); agree and quit fit
/// the agreement screen.
AnswerFit FitAnswer(Question question, Answer answer, bool hasCancel);

} // namespace app
