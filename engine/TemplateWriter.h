#pragma once

#include "engine/FieldRecorder.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Component;
class GameObject;
class Object;

/// Writes a live object tree as an object-tree document with one root (see
/// docs/object-tree-format.md). Only targets of references get an id, derived from their names and
/// made unique. References to objects outside the tree cannot be expressed and are written as null,
/// with a warning. Components of unregistered types are left out, with a warning. Main thread only.
class TemplateWriter {
public:
    std::string Write(const GameObject& root);

private:
    struct Entry {
        const GameObject* object;
        Component* component; ///< null for the object itself
        std::string typeName;
        std::vector<RecordedField> fields;
    };

    void Collect(const GameObject& object);
    void AssignIds();
    nlohmann::ordered_json Node(const GameObject& object, const std::string& path);
    nlohmann::ordered_json Value(const RecordedField& field, const std::string& where);
    nlohmann::ordered_json Reference(Object* target, const std::string& where);

    std::vector<Entry> _entries;
    std::unordered_map<const Object*, std::size_t> _entryOf;
    std::unordered_set<const Object*> _referenced;
    std::unordered_map<const Object*, std::string> _ids;
};

} // namespace engine
