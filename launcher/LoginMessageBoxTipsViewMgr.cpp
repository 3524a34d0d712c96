/*
 * Runs a modal question on the message box view. Wiring attaches click handlers to the buttons,
 * Show fills in the texts and stores the callback, and a press passes through Answer, which calls
 * it and then hides the box. The show counter and the life token let Answer notice what the
 * callback did meanwhile.
 */
#include "launcher/LoginMessageBoxTipsViewMgr.h"

#include "core/GameExtension.h"
#include "engine/ui/Text.h"
#include "launcher/LoginMessageBoxTipsView.h"

#include <string>

namespace {

void SetCaption(const engine::Ref<engine::Text>& label, std::string_view text) {
    if (label) {
        label->SetText(std::string(text));
    }
}

void SetButtonShown(const engine::Ref<engine::Button>& button, bool shown) {
    if (button) {
        GameExtension::SetActiveWhenNeeded(button->GetGameObject(), shown);
    }
}

} // namespace

LoginMessageBoxTipsViewMgr::~LoginMessageBoxTipsViewMgr() {
    RemoveHandlers();
}

void LoginMessageBoxTipsViewMgr::InitialForLogin(LoginMessageBoxTipsView* tipsView) {
    View = tipsView;
    BoxObject = tipsView != nullptr ? tipsView->GetGameObject() : nullptr;
    Initial();
}

void LoginMessageBoxTipsViewMgr::Initial() {
    // Old handlers go first, even when there is no new view; otherwise a second wiring would
    // answer each press twice.
    RemoveHandlers();
    TipsView = View;
    if (!TipsView) {
        return;
    }
    TipsView->FindWidgets();
    const auto wire = [this](const engine::Ref<engine::Button>& button, bool answer) {
        if (!button) {
            return;
        }
        const engine::Button::HandlerId id = button->AddClickHandler([this, answer] { Answer(answer); });
        _handlers.emplace_back(button, id);
    };
    wire(TipsView->BtnBack, false);
    wire(TipsView->BtnCancel, false);
    wire(TipsView->BtnConfirm, true);
}

void LoginMessageBoxTipsViewMgr::Show(std::string_view title, std::string_view content, std::string_view confirmName,
                                      std::string_view cancelName, std::function<void(bool)> callback) {
    if (!View) {
        return;
    }
    // Tells an Answer still running its callback that a new question is up.
    ++_shows;
    const engine::Ref<LoginMessageBoxTipsView> view = View;
    SetButtonShown(view->BtnConfirm, true);
    SetCaption(view->DesConfirm, confirmName);
    SetButtonShown(view->BtnCancel, true);
    SetCaption(view->DesCancel, cancelName);
    _callback = std::move(callback);
    GameExtension::SetActiveWhenNeeded(BoxObject.Get(), true);
    SetCaption(view->DesTitle, title);
    SetCaption(view->DesContent, content);
    // The cancel button was switched on above, so a box without one does not affect the next box
    // that has one.
    if (cancelName.empty()) {
        SetButtonShown(view->BtnCancel, false);
    }
}

void LoginMessageBoxTipsViewMgr::Hide() {
    if (!View) {
        return;
    }
    // Dropped uncalled: hiding from outside gives the caller no answer.
    _callback = nullptr;
    GameExtension::SetActiveWhenNeeded(BoxObject.Get(), false);
}

void LoginMessageBoxTipsViewMgr::Answer(bool confirmed) {
    // Both are copied to locals because the callback may destroy this controller.
    const std::weak_ptr<bool> alive = _alive;
    const std::uint64_t shows = _shows;
    // Taken out of the slot first: the callback may ask again, and that question must keep its own.
    if (std::function<void(bool)> callback = std::exchange(_callback, nullptr)) {
        callback(confirmed);
    }
    // The token must be tested first, since reading _shows is valid only while the controller
    // lives.
    if (alive.expired() || _shows != shows) {
        return;
    }
    Hide();
}

void LoginMessageBoxTipsViewMgr::RemoveHandlers() {
    for (const auto& [button, id] : _handlers) {
        // Buttons that are already gone are skipped; their entries are still cleared.
        if (button) {
            button->RemoveClickHandler(id);
        }
    }
    _handlers.clear();
}
