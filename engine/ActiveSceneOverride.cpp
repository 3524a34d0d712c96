#include "engine/ActiveSceneOverride.h"

#include "engine/Runtime.h"
#include "engine/SceneManager.h"

namespace engine {

ActiveSceneOverride::ActiveSceneOverride(Scene* scene) {
    if (scene == nullptr) {
        return;
    }
    SceneManager& scenes = Runtime::Current().Scenes();
    _previous = &scenes.ActiveScene();
    scenes._active = scene;
    _engaged = true;
}

ActiveSceneOverride::~ActiveSceneOverride() {
    if (!_engaged) {
        return;
    }
    SceneManager& scenes = Runtime::Current().Scenes();
    // The previous scene is gone only if a load ran meanwhile; that load chose the active scene then.
    for (Scene* loaded : scenes.LoadedScenes()) {
        if (loaded == _previous) {
            scenes._active = _previous;
            return;
        }
    }
}

} // namespace engine
