#pragma once

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/ui/Button.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class LoginMessageBoxTipsView;

/// The launcher's modal message box, driving the `LoginMessageBoxTipsView` of the login scene: a
/// title, a text, a confirm button and an optional cancel button, answered through one callback
/// (true for confirm, false for cancel and back). One callback slot: the box answers only the latest
/// caller. Created and owned by the login view; the launcher flow and the game manager's hand-over
/// reach it through `LoginView::Instance`. Main thread only.
class LoginMessageBoxTipsViewMgr {
public:
    LoginMessageBoxTipsViewMgr() = default;
    /// Removes the click handlers it added, so the scene's buttons never call into a gone controller.
    ~LoginMessageBoxTipsViewMgr();
    LoginMessageBoxTipsViewMgr(const LoginMessageBoxTipsViewMgr&) = delete;
    LoginMessageBoxTipsViewMgr& operator=(const LoginMessageBoxTipsViewMgr&) = delete;

    /// The scene object of the box view, shown and hidden as a whole.
    engine::Ref<engine::GameObject> BoxObject;
    /// The box view; set by `InitialForLogin`.
    engine::Ref<LoginMessageBoxTipsView> View;
    /// The same view, copied from `View` when the buttons are wired.
    engine::Ref<LoginMessageBoxTipsView> TipsView;

    /// Remembers the view and its scene object, then wires the buttons (`Initial`).
    void InitialForLogin(LoginMessageBoxTipsView* tipsView);
    /// Wires `BtnBack` and `BtnCancel` to answer false and `BtnConfirm` to answer true; each press
    /// calls the pending callback (when there is one), then hides the box. Wiring again replaces the
    /// handlers added before.
    void Initial();
    /// Shows the box with these texts (already translated) and makes `callback` the pending answer,
    /// replacing one that is pending (that one is never called). An empty `cancelName` leaves only
    /// the confirm button visible. Does nothing once the view is gone.
    void Show(std::string_view title, std::string_view content, std::string_view confirmName,
              std::string_view cancelName, std::function<void(bool)> callback);
    /// Forgets the pending callback and hides the box. Does nothing once the view is gone.
    void Hide();

    /// Whether a callback waits for an answer.
    bool HasPendingCallback() const { return static_cast<bool>(_callback); }

private:
    /// A button press: the callback first, then the box hides, unless the callback showed the box
    /// again (then the new question stays up with its own callback).
    void Answer(bool confirmed);
    void RemoveHandlers();

    std::function<void(bool)> _callback;
    /// Counts `Show` calls, so a press can tell whether its callback asked a new question.
    std::uint64_t _shows = 0;
    std::vector<std::pair<engine::Ref<engine::Button>, engine::Button::HandlerId>> _handlers;
    /// Expires with the controller; a press checks it after the callback, which may have dropped it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
