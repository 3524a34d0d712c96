#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/ui/CallbackList.h"

namespace engine {

/// A push button.
///
/// During `Click` a handler may add or remove handlers (an added one is first called by the next
/// click, a removed one is not called any more), disable the button, or destroy it. A deferred
/// `Destroy` leaves the button alive until the end of the frame, so that click still reaches every
/// handler. After `DestroyImmediate` the button is gone and the handlers after the one that destroyed it
/// are skipped: they belonged to the button and went with it.
class Button : public Component {
public:
    using ClickHandler = std::function<void()>;
    using HandlerId = CallbackList<>::Id;

    bool IsInteractable() const { return _interactable; }
    void SetInteractable(bool interactable) { _interactable = interactable; }

    /// Handlers run in the order they were added. Returns an id for `RemoveClickHandler`; 0 for an
    /// empty function, which is not added.
    HandlerId AddClickHandler(ClickHandler handler);
    /// False when no handler has this id.
    bool RemoveClickHandler(HandlerId id);
    void RemoveAllClickHandlers() { _onClick.Clear(); }

    /// Runs the click handlers inside this call, when the button is interactable and active and
    /// enabled; returns false, calling nothing, otherwise. Front ends call it on a press; game code
    /// may call it to simulate one.
    bool Click();

    void Fields(FieldVisitor& visitor) override;

private:
    bool _interactable = true;
    CallbackList<> _onClick{"Button.onClick"};
};

} // namespace engine
