#pragma once

namespace engine {

class Scene;

/// While it lives, roots made by `GameObject::Create` go to `scene`: the scene manager's active scene
/// is switched to it and switched back on destruction. Null changes nothing. Building objects into a
/// scene that is not active (additive loads, copies of an object of another scene) goes through this.
/// Main thread only; the override must not outlive the scene.
class ActiveSceneOverride {
public:
    explicit ActiveSceneOverride(Scene* scene);
    ActiveSceneOverride(const ActiveSceneOverride&) = delete;
    ActiveSceneOverride& operator=(const ActiveSceneOverride&) = delete;
    ~ActiveSceneOverride();

private:
    Scene* _previous = nullptr;
    bool _engaged = false;
};

} // namespace engine
