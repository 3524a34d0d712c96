#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Ref.h"

namespace engine {

class Component;
class Scene;

/// A scene object: a node of the transform hierarchy that carries components.
///
/// Ownership: a scene owns its root objects, a parent owns its children, an object owns its
/// components. Everyone else keeps a `Ref`. Objects are created with `GameObject::Create` and removed
/// with `Destroy` (end of frame) or `DestroyImmediate`.
///
/// Activation: an object is active in the hierarchy when it and all its parents are active. Components
/// of an object that is not active in the hierarchy receive no callbacks; `Awake` waits until the
/// object first becomes active in the hierarchy. Main thread only.
class GameObject final : public Object {
public:
    /// Creates an active object; as a root of the active scene when `parent` is null, else as the last
    /// child of `parent`, keeping local placement at the origin.
    static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr);
    ~GameObject() override;

    // Hierarchy.
    GameObject* Parent() const { return _parent; }
    /// Moves the object under `parent` (null: a root of its scene) as its last child. With
    /// `worldPositionStays` the world placement is kept and the local one recomputed, else the local
    /// placement is kept. Activation callbacks run when active-in-hierarchy changes.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    std::size_t ChildCount() const { return _children.size(); }
    GameObject* Child(std::size_t index) const { return _children.at(index).get(); }
    /// Index among its siblings (the roots of its scene for a root object).
    std::size_t SiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    /// Finds a descendant by a path of child names separated by '/', inactive ones included.
    GameObject* FindChild(std::string_view path) const;
    bool IsChildOf(const GameObject* ancestor) const;
    Scene* GetScene() const { return _scene; }

    // Placement. Rotation is a unit quaternion, world values compose through the parents.
    Vector3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vector3 position) { _localPosition = position; }
    Quaternion LocalRotation() const { return _localRotation; }
    void SetLocalRotation(Quaternion rotation) { _localRotation = rotation; }
    Vector3 LocalScale() const { return _localScale; }
    void SetLocalScale(Vector3 scale) { _localScale = scale; }
    Vector3 Position() const;
    void SetPosition(Vector3 position);
    Quaternion Rotation() const;
    void SetRotation(Quaternion rotation);
    /// World scale, ignoring the skew that rotated parents with uneven scales would give.
    Vector3 LossyScale() const;

    // Activation.
    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    /// Runs OnEnable / OnDisable (and a first Awake) for the subtree whose active-in-hierarchy changes.
    void SetActive(bool active);

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    /// Adds a component created through the type registry; null when no such type is registered.
    Component* AddComponent(std::string_view typeName);
    template <class T>
    T* GetComponent() const {
        for (const auto& component : _components) {
            if (auto* match = dynamic_cast<T*>(component.get())) {
                return match;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& component : _components) {
            if (auto* match = dynamic_cast<T*>(component.get())) {
                found.push_back(match);
            }
        }
        return found;
    }
    /// Searches this object, then its parents; inactive objects only when asked.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const GameObject* at = this; at != nullptr; at = at->_parent) {
            if (includeInactive || at->_activeInHierarchy) {
                if (T* found = at->GetComponent<T>()) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    /// Searches this object and its descendants depth first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitTree(includeInactive, [&found](const GameObject& at) {
            found = at.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        VisitTree(includeInactive, [&found](const GameObject& at) {
            for (T* match : at.GetComponents<T>()) {
                found.push_back(match);
            }
            return true;
        });
        return found;
    }
    std::size_t ComponentCount() const { return _components.size(); }
    Component* ComponentAt(std::size_t index) const { return _components.at(index).get(); }

    /// True once `Destroy` was asked for this object or one of its parents.
    bool IsDestroying() const { return _destroying; }

    /// Finds an active object by name among the roots of every loaded scene and their descendants.
    static GameObject* Find(std::string_view name);

private:
    friend class Component;
    friend class Scene;
    friend class SceneManager;
    friend class Lifecycle;
    explicit GameObject(std::string name);

    Component* Attach(std::unique_ptr<Component> component);
    std::unique_ptr<GameObject> DetachFromOwner();
    void AttachTo(GameObject* parent, Scene* scene, std::unique_ptr<GameObject> self, std::size_t index);
    void SetSceneRecursive(Scene* scene);
    /// Moves a root object, with its subtree, to the end of another scene's roots.
    void MoveToScene(Scene& scene);
    void RefreshActiveInHierarchy();
    void UpdateActiveFlags(std::vector<Ref<GameObject>>& changed);
    /// Depth-first walk; `visit` returns false to stop. Returns false when stopped.
    template <class Visit>
    bool VisitTree(bool includeInactive, Visit&& visit) const;
    std::vector<std::unique_ptr<GameObject>>& SiblingList() const;

    GameObject* _parent = nullptr;
    Scene* _scene = nullptr;
    std::vector<std::unique_ptr<GameObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    Vector3 _localPosition;
    Quaternion _localRotation;
    Vector3 _localScale = Vector3::One();
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroying = false;
    bool _dying = false;
    bool _pendingRemoval = false;
};

template <class Visit>
bool GameObject::VisitTree(bool includeInactive, Visit&& visit) const {
    if (!includeInactive && !_activeInHierarchy) {
        return true;
    }
    if (!visit(*this)) {
        return false;
    }
    for (const auto& child : _children) {
        if (!child->VisitTree(includeInactive, visit)) {
            return false;
        }
    }
    return true;
}

} // namespace engine
