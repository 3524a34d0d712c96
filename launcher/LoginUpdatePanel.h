#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"

namespace engine {
class Slider;
class Text;
} // namespace engine

/// The launcher's progress panel on the login scene: a bar and the text line under it. Its scene
/// object also carries the launcher flow's routines and the `VersionHelper`. The widgets are set in
/// the scene; a field left empty is taken from the descendant object of the same name. Main thread
/// only.
class LoginUpdatePanel : public engine::Component {
public:
    /// Runs from 0 to 1.
    engine::Ref<engine::Slider> SliderProgress;
    engine::Ref<engine::Text> DesProgress;

    /// Fills the fields the scene left empty by name ("SliderProgress", "DesProgress"). Runs when the
    /// panel wakes; the launcher flow calls it too, for a panel that has not woken yet. Idempotent.
    void FindWidgets();

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
};
