/*
 * Plays the launcher through a terminal: once a frame it finds the views, prints what they show
 * and turns answers into button and key presses. `LateUpdate` sets the order: search, subscription
 * to the stage notification, filing notice, bar, then the agreement and the box. Text blocks go
 * out through `Print`, which first ends the bar's line. A press can run callbacks that destroy
 * this object, so the code holds a `Ref` to itself across such calls and tests it before touching
 * a member. Once `_ended` is set, no more answers are taken.
 */
#include "app/TerminalFrontEnd.h"

#include <ostream>
#include <utility>

#include "app/LauncherScreens.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/Notify.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsView.h"
#include "launcher/LoginPermissionView.h"
#include "launcher/LoginUpdatePanel.h"
#include "launcher/LoginViewBase.h"
#include "platform/assets/AssetPackage.h"

namespace app {

namespace {

/// A screen that is missing is looked for again at least this often, besides every change of the
/// loaded scenes, so views created late (instantiated templates) are found without walking every
/// object every frame.
constexpr std::int64_t kRescanFrames = 30;

/// Changes whenever a scene is loaded or unloaded, or root objects come or go.
std::string SceneSignature(engine::SceneManager& scenes) {
    // A scene `login` with 3 roots and one surviving root object give `login:3;1`.
    std::string signature;
    for (const engine::Scene* scene : scenes.LoadedScenes()) {
        signature += scene->Name();
        signature += ':';
        signature += std::to_string(scene->RootCount());
        signature += ';';
    }
    signature += std::to_string(scenes.SurvivorScene().RootCount());
    return signature;
}

// A filled reference is kept; otherwise the first match in root order wins, and without a match
// the reference stays empty for the next scan.
template <class T>
void FindFirst(engine::Ref<T>& ref, const std::vector<engine::GameObject*>& roots) {
    if (ref) {
        return;
    }
    for (const engine::GameObject* root : roots) {
        if (T* found = root->GetComponentInChildren<T>(true)) {
            ref = found;
            return;
        }
    }
}

// The key that goes with an action, pressed besides its button. Cancel has none, so its button
// alone is pressed.
std::optional<engine::KeyCode> KeyFor(ScreenAction action) {
    switch (action) {
    case ScreenAction::ClickConfirm:
    case ScreenAction::Agree:
        return engine::KeyCode::Return;
    case ScreenAction::ClickBack:
    case ScreenAction::Quit:
        return engine::KeyCode::Escape;
    case ScreenAction::ClickCancel:
        break;
    }
    return std::nullopt;
}

std::string_view ButtonName(ScreenAction action) {
    switch (action) {
    case ScreenAction::ClickConfirm:
        return "confirm";
    case ScreenAction::ClickCancel:
        return "cancel";
    case ScreenAction::ClickBack:
        return "back";
    case ScreenAction::Agree:
        return "agree";
    case ScreenAction::Quit:
        return "quit";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

} // namespace

TerminalFrontEnd::TerminalFrontEnd(std::ostream& out, std::ostream& err, LineMode mode,
                                   std::shared_ptr<AnswerSource> answers)
    : _out(out), _err(err), _answers(std::move(answers)), _progress(out, mode) {}

void TerminalFrontEnd::Awake() {
    // The hook holds a reference instead of `this`, so a call that comes after the object is gone
    // does nothing.
    const engine::Ref<TerminalFrontEnd> self(this);
    engine::Runtime::Current().App().SetOpenUrlHook([self](std::string_view address) {
        if (TerminalFrontEnd* frontEnd = self.Get()) {
            frontEnd->ShowOpenedAddress(address);
        }
    });
}

void TerminalFrontEnd::OnDestroy() {
    _progress.BreakLine();
    engine::Runtime::Current().App().SetOpenUrlHook({});
}

void TerminalFrontEnd::LateUpdate() {
    if (_ended) {
        return;
    }
    FindScreens();
    FollowStages();
    DrawFilingNotice();
    DrawProgress();
    const engine::Ref<TerminalFrontEnd> self(this);
    if (LoginPermissionView* agreement = _agreement.Get()) {
        AskAgreement(*agreement);
    }
    // `self` has to be tested first: reading `_ended` is itself an access to the object, which the
    // agreement's answer may have destroyed.
    if (!self || _ended) {
        return;
    }
    if (LoginMessageBoxTipsView* box = _box.Get()) {
        AskBox(*box);
    }
}

void TerminalFrontEnd::FindScreens() {
    // With all four found, a frame costs no signature and no walk. When one goes empty, the search
    // starts again.
    if (_panel && _box && _agreement && _filingNotice) {
        return;
    }
    engine::Runtime& runtime = engine::Runtime::Current();
    const std::int64_t frame = runtime.GetTime().FrameCount();
    std::string signature = SceneSignature(runtime.Scenes());
    // With an unchanged signature, a scan at frame 100 is followed by one at 130. A negative
    // `_lastScanFrame` means no scan has run yet.
    if (signature == _sceneSignature && _lastScanFrame >= 0 && frame - _lastScanFrame < kRescanFrames) {
        return;
    }
    _sceneSignature = std::move(signature);
    _lastScanFrame = frame;
    const std::vector<engine::GameObject*> roots = runtime.Scenes().AllRootObjects();
    FindFirst(_panel, roots);
    FindFirst(_box, roots);
    FindFirst(_agreement, roots);
    if (!_filingNotice) {
        _filingNotice = LauncherScreens::FindFilingNotice();
    }
}

void TerminalFrontEnd::FollowStages() {
    // Subscribes once per bus: if `GameMgr::NC` is replaced by another one, the comparison fails
    // and the handler is added there.
    if (!GameMgr::NC || GameMgr::NC == _followedBus) {
        return;
    }
    _followedBus = GameMgr::NC;
    const engine::Ref<TerminalFrontEnd> self(this);
    // The text of the line is drawn from the panel's widgets; only the stage key, which no widget
    // shows, is taken from the notification.
    GameMgr::NC->AddForView(GetGameObject(), LoginViewBase::LoadNotify, [self](Notify& notify) {
        if (TerminalFrontEnd* frontEnd = self.Get()) {
            const PayloadValue* key = notify.Find(LoginViewBase::LoadNotify_Key);
            // A notification without the key clears the stage instead of keeping the old one.
            frontEnd->_stageKey = key != nullptr ? PayloadText(*key) : std::string{};
        }
    });
}

void TerminalFrontEnd::DrawFilingNotice() {
    const engine::Text* label = _filingNotice.Get();
    // `_shownNotice` is kept while the label is hidden, so the same text is not printed again when
    // it returns.
    if (label == nullptr || !label->IsActiveAndEnabled()) {
        return;
    }
    std::string text = label->VisibleText();
    if (!text.empty() && text != _shownNotice) {
        Print(RenderFilingNotice(text));
        _shownNotice = std::move(text);
    }
}

void TerminalFrontEnd::DrawProgress() {
    const LoginUpdatePanel* panel = _panel.Get();
    const auto reading = panel != nullptr ? LauncherScreens::ReadProgress(*panel) : std::nullopt;
    if (!reading) {
        _progress.BreakLine();
        return;
    }
    _progress.Show(reading->Value, reading->Text, TransferSuffix());
}

std::string TerminalFrontEnd::TransferSuffix() {
    const platform::assets::AssetPackage* package = platform::assets::AssetPackage::Current();
    const bool downloadStage = _stageKey == LoginViewBase::LoadNotify_Key_Download;
    const std::int64_t total = package != nullptr ? package->TotalBytesToDownload() : 0;
    const std::int64_t done = package != nullptr ? package->DownloadedBytes() : 0;
    // The byte counts alone do not decide: with 100 of 100 bytes done, an active download still
    // counts as transferring, and with none active 40 of 100 does too.
    const bool transferring = package != nullptr && total > 0 && (package->ActiveDownloads() > 0 || done < total);
    // Outside a download the suffix and its time are dropped, so the next transfer does not start
    // with an old text.
    if (!downloadStage || !transferring) {
        _transfer.Reset();
        _transferSuffix.clear();
        _transferShownAt = -1;
        return {};
    }
    const double now = engine::Runtime::Current().GetTime().FrameRealtime();
    _transfer.Sample(now, done, total);
    // The text is renewed at intervals while sampling goes on at each call; a negative time means
    // no suffix has been shown.
    if (_transferShownAt < 0 || now - _transferShownAt >= kTransferRefreshSeconds) {
        _transferSuffix = FormatTransferSuffix(_transfer);
        // An empty suffix does not start the interval, so the next frame tries again.
        if (!_transferSuffix.empty()) {
            _transferShownAt = now;
        }
    }
    return _transferSuffix;
}

void TerminalFrontEnd::AskAgreement(LoginPermissionView& view) {
    auto screen = LauncherScreens::ReadAgreement(view);
    if (!screen) {
        _shownAgreement.reset();
        return;
    }
    // An empty `_shownAgreement` differs from any screen, so the block is printed on first sight,
    // again after an answer that leaves it waiting, and when a text changes.
    if (screen != _shownAgreement) {
        Print(RenderAgreement(*screen));
        _shownAgreement = std::move(screen);
    }
    const auto action = TakeAnswer(Question::Agreement, false);
    if (!action) {
        return;
    }
    if (const auto key = KeyFor(*action)) {
        engine::Runtime::Current().GetInput().Press(*key);
    }
    const engine::Ref<TerminalFrontEnd> self(this);
    LauncherScreens::Answer(view, *action);
    if (self) {
        _shownAgreement.reset();
    }
}

void TerminalFrontEnd::AskBox(LoginMessageBoxTipsView& view) {
    auto box = LauncherScreens::ReadBox(view);
    if (!box) {
        _shownBox.reset();
        return;
    }
    // Copied now, because `box` may be moved away below.
    const bool hasCancel = box->HasCancel;
    if (box != _shownBox) {
        Print(RenderBox(*box));
        _shownBox = std::move(box);
    }
    const auto action = TakeAnswer(Question::MessageBox, hasCancel);
    if (!action) {
        return;
    }
    if (const auto key = KeyFor(*action)) {
        engine::Runtime::Current().GetInput().Press(*key);
    }
    const engine::Ref<TerminalFrontEnd> self(this);
    const bool pressed = LauncherScreens::Press(view, *action);
    if (!self) {
        return;
    }
    // `_shownBox` stays set on this path, so the box is not printed again; unless the run ends,
    // the next frame takes another answer for it.
    if (!pressed) {
        const std::string complaint = "the " + std::string(ButtonName(*action)) + " button of this box cannot be pressed";
        if (_answers->MismatchEndsRun()) {
            EndRun("gameshell: " + complaint);
        } else {
            Complain("", complaint);
        }
        return;
    }
    // A box still shown next frame is a new question: the callback may have asked again.
    _shownBox.reset();
}

std::optional<ScreenAction> TerminalFrontEnd::TakeAnswer(Question question, bool hasCancel) {
    // Takes answers until one fits, none is waiting or the run ends. Misfits and unreadable
    // answers are used up within the same frame, so a bad one does not delay a good one behind it.
    while (!_ended) {
        AnswerPoll poll = _answers->Next(question);
        switch (poll.Status) {
        case AnswerPoll::State::Waiting:
            return std::nullopt;
        case AnswerPoll::State::Exhausted:
            EndRun(poll.Message);
            return std::nullopt;
        case AnswerPoll::State::Unreadable:
            Complain(poll.Origin, poll.Message + "; answer " + AnswerChoices(question, hasCancel));
            continue;
        case AnswerPoll::State::Ready:
            break;
        }
        const AnswerFit fit = FitAnswer(question, poll.Value, hasCancel);
        if (fit.Action) {
            Print("> " + std::string(AnswerName(poll.Value)) + "   (" + poll.Origin + ")\n");
            return fit.Action;
        }
        // The answer source decides whether a misfit ends the run; if not, the loop polls for the
        // next answer.
        if (_answers->MismatchEndsRun()) {
            EndRun("gameshell: " + poll.Origin + ": " + fit.Complaint);
            return std::nullopt;
        }
        Complain(poll.Origin, fit.Complaint);
    }
    return std::nullopt;
}

void TerminalFrontEnd::Complain(const std::string& origin, const std::string& complaint) {
    _progress.BreakLine();
    _err << "gameshell: " << (origin.empty() ? "" : origin + ": ") << complaint << '\n' << std::flush;
}

void TerminalFrontEnd::EndRun(const std::string& message) {
    // The first message wins: later calls write nothing and do not quit again.
    if (_ended) {
        return;
    }
    _ended = true;
    _progress.BreakLine();
    _err << message << '\n' << std::flush;
    engine::Runtime::Current().Quit(kUnansweredExitCode);
}

void TerminalFrontEnd::ShowOpenedAddress(std::string_view address) { Print("open address: " + std::string(address) + "\n"); }

void TerminalFrontEnd::Print(std::string_view block) {
    _progress.BreakLine();
    _out << block << std::flush;
}

} // namespace app
