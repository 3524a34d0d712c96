/*
 * Copies a live object tree in passes: a snapshot fixes what is to be copied, the new objects and
 * components are built from it, and only then are the components' fields replayed. The field pass
 * waits for the whole tree because a reference may point to an object built later than the one
 * holding it. Building fills a map from originals to copies, which the field pass uses to redirect
 * references, and a list of component pairs, which it walks.
 */
#include "engine/TreeCopier.h"

#include "engine/ActiveSceneOverride.h"
#include "engine/Component.h"
#include "engine/FieldPlayer.h"
#include "engine/FieldRecorder.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

#include <string>

namespace engine {

TreeCopier::Snapshot TreeCopier::Take(const GameObject& object) {
    Snapshot snapshot{&object, {}, {}};
    for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
        snapshot.components.push_back(object.ComponentAt(i));
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) {
        snapshot.children.push_back(Take(*object.Child(i)));
    }
    return snapshot;
}

GameObject* TreeCopier::Copy(const GameObject& original, GameObject* parent) {
    // Taken before anything is created: when the parent lies inside the original tree, the new
    // copy would otherwise turn up among the children still being walked.
    const Snapshot snapshot = Take(original);
    Lifecycle::Batch batch;
    GameObject* copy = nullptr;
    {
        ActiveSceneOverride target(parent == nullptr ? original.GetScene() : nullptr);
        copy = Build(snapshot, parent, true);
    }
    // Targets inside the copied tree turn into their counterparts; everything else, null included,
    // stays as it was.
    const auto remap = [this](Object* target) -> Object* {
        const auto found = _copies.find(target);
        return found != _copies.end() ? found->second : target;
    };
    for (const Pair& pair : _pairs) {
        FieldRecorder recorder;
        pair.original->Fields(recorder);
        FieldPlayer player(recorder.Recorded(), remap);
        pair.copy->Fields(player);
    }
    for (const Pair& pair : _pairs) {
        if (!pair.original->Enabled()) {
            pair.copy->SetEnabled(false);
        }
    }
    return copy;
}

GameObject* TreeCopier::Build(const Snapshot& source, GameObject* parent, bool isRoot) {
    const GameObject& original = *source.object;
    // Only the root's name gets the suffix: "Enemy" with a child "Gun" becomes "Enemy(Clone)" with
    // a child "Gun".
    GameObject* copy = GameObject::Create(isRoot ? original.Name() + "(Clone)" : original.Name(), parent);
    if (!original.ActiveSelf()) {
        copy->SetActive(false);
    }
    copy->SetLocalPosition(original.LocalPosition());
    copy->SetLocalRotation(original.LocalRotation());
    copy->SetLocalScale(original.LocalScale());
    _copies[&original] = copy;

    const TypeRegistry& types = Runtime::Current().Types();
    for (Component* component : source.components) {
        const std::string_view typeName = types.NameOf(*component);
        Component* added = typeName.empty() ? nullptr : copy->AddComponent(typeName);
        // A component left out here gets no entry in the map or the pair list, so the field pass
        // passes over it.
        if (added == nullptr) {
            Log::Warning("Instantiate: a component of \"" + original.Name() +
                         "\" has no registered type; the copy is made without it");
            continue;
        }
        _copies[component] = added;
        _pairs.push_back({component, added});
    }
    for (const Snapshot& child : source.children) {
        Build(child, copy, false);
    }
    return copy;
}

} // namespace engine
