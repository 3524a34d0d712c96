/*
 * Hands out non-owning root pointers and destroys scenes where GameObject, owned through
 * unique_ptr, is complete.
 */
#include "engine/Scene.h"

#include "engine/GameObject.h"

namespace engine {

Scene::~Scene() = default;

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> roots;
    roots.reserve(_roots.size());
    for (const auto& root : _roots) {
        roots.push_back(root.get());
    }
    return roots;
}

} // namespace engine
