#pragma once

#include "core/StartMode.h"
#include "engine/Component.h"
#include "engine/Routine.h"

#include <optional>
#include <string>

/// Placed by the downloaded game on a root scene object to go back to the login screen: from its
/// first frame it tears the client down to almost nothing and loads the start scene again, so that
/// the client starts over as after launch.
///
/// The routine, one step per frame: log "Return Login"; remember the game manager's start mode and
/// destroy at once every active root object of every loaded scene (the survivors included), sparing
/// the root that carries this component and the roots of the asset package's resident objects; then
/// unload all bundles and release unused assets; choose the scene and shut the package down; release
/// unused assets twice more; load the scene asynchronously with its activation held until the load
/// has read it.
///
/// Where the engine differs from the one the shell was first written for: the tween facility is a
/// runtime service without a scene object, so there is no tween object to spare (pending delayed calls
/// tied to destroyed objects drop by themselves); there is no garbage collector, so the full
/// collection step is only the release of unused assets; the package's release of unused assets is
/// synchronous, so waiting for it is its return. Without an installed package the asset steps are
/// skipped. Main thread only.
class ReturnLoginSceneLogic : public engine::Component {
public:
    /// When not empty, the scene loaded instead of the one the start mode chooses. Set by the
    /// downloaded code; read when the scene is chosen.
    static inline std::string ForceScene;

    /// The scene for the remembered start mode (none: there was no game manager): "main" for
    /// FromMain, "battle" for FromBattle, otherwise "login"; a non-empty `ForceScene` wins. "login"
    /// stands for the build's first scene, which passes on to the login scene.
    static std::string ChooseScene(std::optional<StartMode> startMode);

protected:
    void Start() override;

private:
    engine::Routine Run();
    /// Destroys the active roots (see above); false when this component went with them.
    bool DestroyRoots();
};
