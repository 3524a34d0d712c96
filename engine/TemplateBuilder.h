#pragma once

#include "engine/FieldReader.h"
#include "engine/ObjectTree.h"
#include "engine/TemplateNode.h"
#include "engine/TypeRegistry.h"

#include <cstddef>
#include <vector>

namespace engine {

class Component;

/// Builds live objects from a template's nodes inside one lifecycle batch: all objects and components
/// first, then every field and reference, then enabled and active flags; the batch closing wakes them.
/// Main thread only.
class TemplateBuilder {
public:
    explicit TemplateBuilder(const Template& source) : _source(source) {}

    /// Builds the first `count` roots (all of them when larger) under `parent`, or as roots of `scene`
    /// (the active scene when null). Fails, creating nothing, on an unknown component type.
    Result<std::vector<GameObject*>> Build(std::size_t count, GameObject* parent, Scene* scene);

    /// Fails naming the first component type in `node`'s subtree that `types` does not know.
    static Status CheckTypes(const Template& source, const Template::Node& node, const TypeRegistry& types);

private:
    struct Built {
        Component* component;
        const Template::Node::ComponentEntry* entry;
    };

    /// Fills `object`, just created for `node`, and builds its subtree; false when a factory failed.
    bool Create(const Template::Node& node, GameObject* object);

    const Template& _source;
    FieldReader::IdTable _ids;
    std::vector<Built> _built;
};

} // namespace engine
