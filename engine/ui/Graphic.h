#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

/// Base of the widgets that show something (labels, images). It is drawn while it is active and
/// enabled; `Enabled` is the switch game code turns off to hide it without deactivating the object.
class Graphic : public Component {
public:
    /// Tint multiplied into what is drawn; white leaves it unchanged.
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    /// Whether pointer input that lands on this graphic is caught by it (and so by its widget).
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool raycastTarget) { _raycastTarget = raycastTarget; }

    void Fields(FieldVisitor& visitor) override;

private:
    Color _color;
    bool _raycastTarget = true;
};

} // namespace engine
