#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Answers.h"
#include "app/ProgressLine.h"
#include "app/ScreenText.h"
#include "app/TransferEstimate.h"
#include "engine/Component.h"
#include "engine/Ref.h"

class INotificationCentre;
class LoginMessageBoxTipsView;
class LoginPermissionView;
class LoginUpdatePanel;

namespace engine {
class Text;
}

namespace app {

/// The client's text front end, a component on a resident object. Once per frame (LateUpdate, after
/// the launcher's routines have written their widgets) it draws what the launcher's views show: the
/// progress bar with its text line, with the transfer speed and time left beside the download line;
/// each message box with its title, text and buttons; the agreement screen; the filing notice. It
/// answers the questions from its answer source: box answers press the box's buttons (and the
/// Return and Escape keys of the engine's input), agreement answers call the agreement view.
///
/// When the source has no more answers while a question waits, the front end says why on the error
/// stream and ends the run with `kUnansweredExitCode`, so that a scripted run never hangs. Main
/// thread only.
class TerminalFrontEnd final : public engine::Component {
public:
    static constexpr int kUnansweredExitCode = 3;
    /// How often the speed and time left beside the download line change, in real seconds.
    static constexpr double kTransferRefreshSeconds = 0.5;

    /// `out` gets the screens, `err` the reasons a run ends; both must outlive the component.
    TerminalFrontEnd(std::ostream& out, std::ostream& err, LineMode mode, std::shared_ptr<AnswerSource> answers);

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void FindScreens();
    void FollowStages();
    void DrawFilingNotice();
    void DrawProgress();
    std::string TransferSuffix();
    void AskAgreement(LoginPermissionView& view);
    void AskBox(LoginMessageBoxTipsView& view);
    /// The next answer that fits, or none (waiting, or the run ended).
    std::optional<ScreenAction> TakeAnswer(Question question, bool hasCancel);
    void Complain(const std::string& origin, const std::string& complaint);
    void EndRun(const std::string& message);
    void ShowOpenedAddress(std::string_view address);
    /// Writes a block of lines below the progress line.
    void Print(std::string_view block);

    std::ostream& _out;
    std::ostream& _err;
    std::shared_ptr<AnswerSource> _answers;
    ProgressLineWriter _progress;
    bool _ended = false;

    engine::Ref<LoginUpdatePanel> _panel;
    engine::Ref<LoginMessageBoxTipsView> _box;
    engine::Ref<LoginPermissionView> _agreement;
    engine::Ref<engine::Text> _filingNotice;
    std::string _sceneSignature;
    std::int64_t _lastScanFrame = -1;

    engine::Ref<INotificationCentre> _followedBus;
    std::string _stageKey;

    std::optional<BoxScreen> _shownBox;
    std::optional<AgreementScreen> _shownAgreement;
    std::string _shownNotice;

    TransferEstimate _transfer;
    std::string _transferSuffix;
    double _transferShownAt = -1;
};

} // namespace app
