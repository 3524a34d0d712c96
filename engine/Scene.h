#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

/// A loaded scene: a name, its build index (-1 when not in the build list) and the root objects it
/// owns, in sibling order. Owned by the scene manager. Main thread only.
class Scene {
public:
    Scene(std::string name, int buildIndex) : _name(std::move(name)), _buildIndex(buildIndex) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    const std::string& Name() const { return _name; }
    int BuildIndex() const { return _buildIndex; }
    std::vector<GameObject*> RootObjects() const;
    std::size_t RootCount() const { return _roots.size(); }

private:
    friend class GameObject;
    friend class SceneManager;
    friend class Lifecycle;
    std::string _name;
    int _buildIndex;
    std::vector<std::unique_ptr<GameObject>> _roots;
};

} // namespace engine
