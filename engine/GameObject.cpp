/*
 * Keeps a tree of objects in which a node is held by one list, its parent's children or its
 * scene's roots, and changes place by handing over its unique_ptr. Creation, reparenting and scene
 * moves go through AttachTo, which also passes the scene down the subtree. World placement is not
 * stored: it is computed by recursion up the parents, and the world setters invert that. The
 * active flag is cached per node; a change is first spread through the subtree and then reported
 * to the lifecycle, which runs the component callbacks.
 */
#include "engine/GameObject.h"

#include <algorithm>
#include <cassert>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() {
    // Children first, then components, each in reverse order of creation.
    while (!_children.empty()) {
        _children.pop_back();
    }
    while (!_components.empty()) {
        _components.pop_back();
    }
}

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    std::unique_ptr<GameObject> object(new GameObject(std::move(name)));
    GameObject* created = object.get();
    if (parent != nullptr) {
        created->AttachTo(parent, parent->_scene, std::move(object), parent->_children.size());
    } else {
        Scene& scene = Runtime::Current().Scenes().ActiveScene();
        created->AttachTo(nullptr, &scene, std::move(object), scene._roots.size());
    }
    // Set directly, without telling the lifecycle, because a new object has no components to call
    // back. Under an inactive parent it starts inactive although its own _activeSelf is true.
    created->_activeInHierarchy = parent == nullptr || parent->_activeInHierarchy;
    created->_destroying = parent != nullptr && parent->_destroying;
    return created;
}

std::vector<std::unique_ptr<GameObject>>& GameObject::SiblingList() const {
    assert(_parent != nullptr || _scene != nullptr);
    return _parent != nullptr ? _parent->_children : _scene->_roots;
}

std::unique_ptr<GameObject> GameObject::DetachFromOwner() {
    auto& siblings = SiblingList();
    const auto found = std::find_if(siblings.begin(), siblings.end(), [this](const auto& s) { return s.get() == this; });
    assert(found != siblings.end());
    // The pointer is moved out before the erase, which would otherwise delete this object. _parent
    // and _scene keep their old values until AttachTo sets them.
    std::unique_ptr<GameObject> self = std::move(*found);
    siblings.erase(found);
    return self;
}

void GameObject::AttachTo(GameObject* parent, Scene* scene, std::unique_ptr<GameObject> self, std::size_t index) {
    assert(self.get() == this);
    _parent = parent;
    auto& siblings = parent != nullptr ? parent->_children : scene->_roots;
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
    SetSceneRecursive(scene);
}

void GameObject::SetSceneRecursive(Scene* scene) {
    _scene = scene;
    for (auto& child : _children) {
        child->SetSceneRecursive(scene);
    }
}

void GameObject::MoveToScene(Scene& scene) {
    assert(_parent == nullptr && "only root objects move between scenes");
    if (_scene == &scene) {
        return;
    }
    std::unique_ptr<GameObject> self = DetachFromOwner();
    AttachTo(nullptr, &scene, std::move(self), scene._roots.size());
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == _parent) {
        return;
    }
    // A cycle would cut the branch off from its scene and make the recursions up the parent chain
    // endless.
    if (parent != nullptr && (parent == this || parent->IsChildOf(this))) {
        Log::Error("SetParent: \"" + Name() + "\" cannot become a child of its own descendant \"" + parent->Name() + "\"");
        return;
    }
    // Read before the move, because these getters walk the current parent chain; afterwards they
    // would answer for the new parent.
    const Vector3 worldPosition = Position();
    const Quaternion worldRotation = Rotation();
    const Vector3 worldScale = LossyScale();

    std::unique_ptr<GameObject> self = DetachFromOwner();
    Scene* scene = parent != nullptr ? parent->_scene : _scene;
    auto& siblings = parent != nullptr ? parent->_children : scene->_roots;
    AttachTo(parent, scene, std::move(self), siblings.size());

    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        const Vector3 parentScale = parent != nullptr ? parent->LossyScale() : Vector3::One();
        // World scale 6 under parent scale 2 gives local scale 3. A zero parent scale cannot be
        // divided out, so the world value is then stored unchanged.
        const auto divide = [](float a, float b) { return b != 0 ? a / b : a; };
        _localScale = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                       divide(worldScale.z, parentScale.z)};
    }
    // The parent's destroy request marked only the subtree it had at that time, so a late arrival
    // has to be queued by itself.
    if (parent != nullptr && parent->_destroying) {
        Destroy(this);
    }
    // Comes last, so that activation callbacks see the final parent and placement.
    RefreshActiveInHierarchy();
}

std::size_t GameObject::SiblingIndex() const {
    const auto& siblings = SiblingList();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return i;
        }
    }
    return 0;
}

void GameObject::SetSiblingIndex(std::size_t index) {
    auto& siblings = SiblingList();
    std::unique_ptr<GameObject> self = DetachFromOwner();
    // The size is read after the removal: with 3 siblings, this one included, index 3 is clamped
    // to 2, which is the last place.
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

void GameObject::SetAsLastSibling() { SetSiblingIndex(SiblingList().size()); }

// Consumes one name per step: "a/b" looks for "a" among the children here, then for "b" among the
// children of that one. The first match on a level is final; a later sibling of the same name is
// not tried when the rest of the path fails. An empty path gives this object itself.
GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const auto found = std::find_if(at->_children.begin(), at->_children.end(),
                                        [name](const auto& child) { return child->Name() == name; });
        if (found == at->_children.end()) {
            return nullptr;
        }
        at = found->get();
    }
    return const_cast<GameObject*>(at);
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    for (const GameObject* at = _parent; at != nullptr; at = at->_parent) {
        if (at == ancestor) {
            return true;
        }
    }
    return false;
}

Vector3 GameObject::Position() const {
    if (_parent == nullptr) {
        return _localPosition;
    }
    // Scale is applied first, then rotation, then the parent's position: local x 1 under an
    // unrotated parent at x 5 with scale 2 lies at world x 7.
    return _parent->Position() + _parent->Rotation().Rotate(Scale(_parent->LossyScale(), _localPosition));
}

void GameObject::SetPosition(Vector3 position) {
    if (_parent == nullptr) {
        _localPosition = position;
        return;
    }
    // Undoes the steps of Position in reverse order: 7 minus 5 leaves 2, and dividing by scale 2
    // gives local x 1 again.
    const Vector3 relative = _parent->Rotation().Inverse().Rotate(position - _parent->Position());
    const Vector3 scale = _parent->LossyScale();
    const auto divide = [](float a, float b) { return b != 0 ? a / b : a; };
    _localPosition = {divide(relative.x, scale.x), divide(relative.y, scale.y), divide(relative.z, scale.z)};
}

Quaternion GameObject::Rotation() const {
    return _parent == nullptr ? _localRotation : _parent->Rotation() * _localRotation;
}

void GameObject::SetRotation(Quaternion rotation) {
    _localRotation = _parent == nullptr ? rotation : _parent->Rotation().Inverse() * rotation;
}

Vector3 GameObject::LossyScale() const {
    return _parent == nullptr ? _localScale : Scale(_parent->LossyScale(), _localScale);
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) {
        return;
    }
    _activeSelf = active;
    RefreshActiveInHierarchy();
}

void GameObject::RefreshActiveInHierarchy() {
    // Every flag of the subtree changes first, so callbacks see a consistent hierarchy.
    std::vector<Ref<GameObject>> changed;
    UpdateActiveFlags(changed);
    auto& lifecycle = Runtime::Current().GetLifecycle();
    for (const auto& object : changed) {
        // A callback for an earlier entry may have destroyed this object or switched it again, so
        // the ref is checked and the current flag is passed on.
        if (GameObject* alive = object.Get()) {
            lifecycle.ActiveInHierarchyChanged(*alive, alive->_activeInHierarchy);
        }
    }
}

void GameObject::UpdateActiveFlags(std::vector<Ref<GameObject>>& changed) {
    const bool now = _activeSelf && (_parent == nullptr || _parent->_activeInHierarchy);
    // An unchanged flag ends the descent, since the children's flags depend only on this one and
    // on their own _activeSelf.
    if (now == _activeInHierarchy) {
        return;
    }
    _activeInHierarchy = now;
    changed.emplace_back(this);
    for (auto& child : _children) {
        child->UpdateActiveFlags(changed);
    }
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
    Component* attached = component.get();
    attached->_gameObject = this;
    _components.push_back(std::move(component));
    // Attached may run Awake, which may destroy the component; the ref then gives the caller null
    // instead of a dangling pointer.
    Ref<Component> ref(attached);
    Runtime::Current().GetLifecycle().Attached(*attached);
    return ref.Get();
}

Component* GameObject::AddComponent(std::string_view typeName) {
    std::unique_ptr<Component> component = Runtime::Current().Types().Create(typeName);
    if (!component) {
        Log::Error("AddComponent: no component type \"" + std::string(typeName) + "\" is registered");
        return nullptr;
    }
    return Attach(std::move(component));
}

GameObject* GameObject::Find(std::string_view name) {
    GameObject* found = nullptr;
    for (GameObject* root : Runtime::Current().Scenes().AllRootObjects()) {
        root->VisitTree(false, [&found, name](const GameObject& at) {
            if (at.Name() == name) {
                found = const_cast<GameObject*>(&at);
            }
            return found == nullptr;
        });
        if (found != nullptr) {
            break;
        }
    }
    return found;
}

} // namespace engine
