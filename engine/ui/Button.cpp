/*
 * Runs a button's click handlers and visits its fields.
 */
#include "engine/ui/Button.h"

#include "engine/Fields.h"
#include "engine/Ref.h"

namespace engine {

Button::HandlerId Button::AddClickHandler(ClickHandler handler) { return _onClick.Add(std::move(handler)); }

bool Button::RemoveClickHandler(HandlerId id) { return _onClick.Remove(id); }

bool Button::Click() {
    if (!_interactable || !IsActiveAndEnabled()) {
        return false;
    }
    // A handler may destroy the button, so liveness is asked through a `Ref` and no member is used
    // after `Invoke`.
    const Ref<Button> self(this);
    _onClick.Invoke([&self] { return self.IsAlive(); });
    return true;
}

void Button::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("interactable", _interactable);
}

} // namespace engine
