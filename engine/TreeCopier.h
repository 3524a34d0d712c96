#pragma once

#include <unordered_map>
#include <vector>

namespace engine {

class Component;
class GameObject;
class Object;

/// Deep-copies a live object tree (see `Instantiate(const GameObject&, GameObject*)`): structure and
/// components first, inside one lifecycle batch, then every field through a recording of the original,
/// with references into the copied tree remapped. Main thread only.
class TreeCopier {
public:
    GameObject* Copy(const GameObject& original, GameObject* parent);

private:
    /// The original's tree as it was before the copy started (the copy may land inside it).
    struct Snapshot {
        const GameObject* object;
        std::vector<Component*> components;
        std::vector<Snapshot> children;
    };
    struct Pair {
        Component* original;
        Component* copy;
    };

    static Snapshot Take(const GameObject& object);
    GameObject* Build(const Snapshot& source, GameObject* parent, bool isRoot);

    std::unordered_map<const Object*, Object*> _copies;
    std::vector<Pair> _pairs;
};

} // namespace engine
