/*
 * Turns validated template nodes into live objects in several passes over shared state. Build
 * first checks the component types, then Create walks each root depth first, making objects and
 * components while it fills the id table and the list of built components. Fields are read only
 * afterwards, so a reference may point at something created later or under another root.
 */
#include "engine/TemplateBuilder.h"

#include "engine/ActiveSceneOverride.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Runtime.h"

#include <algorithm>

namespace engine {

Status TemplateBuilder::CheckTypes(const Template& source, const Template::Node& node, const TypeRegistry& types) {
    for (const auto& entry : node.components) {
        if (!types.Contains(entry.type)) {
            return Status::Fail(source.SourceName() + ": " + entry.path + ": no component type \"" + entry.type +
                                "\" is registered");
        }
    }
    for (const auto& child : node.children) {
        if (Status checked = CheckTypes(source, *child, types); !checked) {
            return checked;
        }
    }
    return Succeeded();
}

Result<std::vector<GameObject*>> TemplateBuilder::Build(std::size_t count, GameObject* parent, Scene* scene) {
    using Roots = Result<std::vector<GameObject*>>;
    // A count above the number of roots is cut down to it: asking for 5 of 2 roots builds 2.
    count = std::min(count, _source._roots.size());
    for (std::size_t i = 0; i < count; ++i) {
        // All requested roots are checked before the first object exists, so an unknown type in
        // the last one leaves nothing to undo.
        if (Status checked = CheckTypes(_source, *_source._roots[i], Runtime::Current().Types()); !checked) {
            return Roots::Fail(checked.Error());
        }
    }

    std::vector<GameObject*> roots;
    // Declared outside the block below so that it stays open through field reading and the enabled
    // flags.
    Lifecycle::Batch batch;
    bool complete = true;
    {
        // With a parent, `scene` plays no part. The override covers creation alone and ends with
        // this block.
        ActiveSceneOverride target(parent == nullptr ? scene : nullptr);
        for (std::size_t i = 0; i < count && complete; ++i) {
            GameObject* root = GameObject::Create(_source._roots[i]->name, parent);
            // Recorded before Create runs, so a root whose subtree is only half built is still
            // destroyed below.
            roots.push_back(root);
            complete = Create(*_source._roots[i], root);
        }
    }
    if (!complete) {
        // Only a factory that returned nothing gets here; nothing has woken yet, so nothing ran.
        for (GameObject* root : roots) {
            DestroyImmediate(root);
        }
        return Roots::Fail(_source.SourceName() + ": a component factory created nothing; no object was built");
    }

    const auto warn = [this](const std::string& key, const std::string& message) { _source.WarnOnce(key, message); };
    for (const Built& built : _built) {
        FieldReader reader(built.entry->fields, _source.SourceName() + ": " + built.entry->path, built.entry->type,
                           _ids, warn);
        built.component->Fields(reader);
        reader.Finish(*built.component);
    }
    // A separate pass: no component is switched off until the fields of all of them have been
    // read.
    for (const Built& built : _built) {
        if (!built.entry->enabled) {
            built.component->SetEnabled(false);
        }
    }
    return Roots::Ok(std::move(roots));
}

bool TemplateBuilder::Create(const Template::Node& node, GameObject* object) {
    // Deactivated before anything is attached, so nothing below it is ever counted as active.
    if (!node.active) {
        object->SetActive(false);
    }
    object->SetLocalPosition(node.position);
    object->SetLocalRotation(node.rotation);
    object->SetLocalScale(node.scale);
    if (!node.id.empty()) {
        _ids[node.id] = object;
    }
    for (const auto& entry : node.components) {
        Component* component = object->AddComponent(entry.type);
        if (component == nullptr) {
            return false;
        }
        if (!entry.id.empty()) {
            _ids[entry.id] = component;
        }
        // Points into the template's own node, which must stay unchanged until Build has read the
        // fields and flags.
        _built.push_back({component, &entry});
    }
    for (const auto& child : node.children) {
        if (!Create(*child, GameObject::Create(child->name, object))) {
            return false;
        }
    }
    return true;
}

} // namespace engine
