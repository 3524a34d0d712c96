/*
 * Writes a live object tree as the JSON text that TemplateParser reads. Collect records each
 * object and registered component with its fields and notes which targets are referenced,
 * AssignIds names those that lie inside the tree, and Node builds the JSON from these records. The
 * three must run in this order, because a reference can point at an object written later and its
 * id has to exist by then. The records stay in the writer, so each tree needs its own.
 */
#include "engine/TemplateWriter.h"

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/JsonValues.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

#include <cmath>
#include <type_traits>

namespace engine {

namespace {

using nlohmann::ordered_json;

ordered_json Floats(std::initializer_list<float> values) {
    ordered_json array = ordered_json::array();
    for (const float value : values) {
        array.push_back(jsonvalue::FromFloat(value));
    }
    return array;
}

} // namespace

std::string TemplateWriter::Write(const GameObject& root) {
    Collect(root);
    AssignIds();
    ordered_json document = ordered_json::object();
    document["format"] = 1;
    document["objects"] = ordered_json::array({Node(root, "objects[0]")});
    // Indented by two spaces, with non-ASCII text kept as it is. The replace handler puts a
    // replacement character where a name or string holds invalid UTF-8; the library's default
    // would throw.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

void TemplateWriter::Collect(const GameObject& object) {
    // An index rather than a pointer, since `_entries` reallocates as it grows.
    _entryOf[&object] = _entries.size();
    _entries.push_back({&object, nullptr, {}, {}});
    const TypeRegistry& types = Runtime::Current().Types();
    for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
        Component* component = object.ComponentAt(i);
        const std::string_view typeName = types.NameOf(*component);
        if (typeName.empty()) {
            // Such a component gets no entry. Node skips it for that reason, and a reference to it
            // is written as null with a warning.
            Log::Warning("WriteTemplate: a component of \"" + object.Name() +
                         "\" has no registered type; it is left out of the document");
            continue;
        }
        FieldRecorder recorder;
        component->Fields(recorder);
        for (const RecordedField& field : recorder.Recorded()) {
            // Targets are collected whether or not they belong to the tree. Those outside it, and
            // null ones, match no entry in AssignIds and so get no id.
            if (const auto* reference = std::get_if<RecordedReference>(&field.value)) {
                _referenced.insert(reference->target);
            } else if (const auto* list = std::get_if<RecordedReferenceList>(&field.value)) {
                _referenced.insert(list->targets.begin(), list->targets.end());
            }
        }
        _entryOf[component] = _entries.size();
        _entries.push_back({&object, component, std::string(typeName), recorder.Take()});
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) {
        Collect(*object.Child(i));
    }
}

// Only referenced entries get an id, which keeps the document free of unused ones. Two referenced
// objects named "Lamp" become "Lamp" and "Lamp#2", and a component adds its short type name, as in
// "Lamp/Light".
void TemplateWriter::AssignIds() {
    std::unordered_set<std::string> taken;
    for (const Entry& entry : _entries) {
        // Reference targets are Object pointers, so objects and components alike are looked up
        // through that base type.
        const Object* self = entry.component != nullptr ? static_cast<const Object*>(entry.component) : entry.object;
        if (!_referenced.contains(self)) {
            continue;
        }
        std::string base = entry.object->Name().empty() ? std::string("object") : entry.object->Name();
        if (entry.component != nullptr) {
            base += "/" + std::string(TypeRegistry::ShortName(entry.typeName));
        }
        std::string id = base;
        // Checks each candidate against all ids given so far, since a name may itself look like a
        // suffixed id: after "Lamp" and "Lamp#2" are taken, an object really named "Lamp#2" gets
        // "Lamp#2#2".
        for (int suffix = 2; taken.contains(id); ++suffix) {
            id = base + "#" + std::to_string(suffix);
        }
        taken.insert(id);
        _ids[self] = std::move(id);
    }
}

// Leaves out what equals the usual value, such as an active flag that is true or a scale of one,
// so the text holds only differences. The name is written in any case.
ordered_json TemplateWriter::Node(const GameObject& object, const std::string& path) {
    ordered_json node = ordered_json::object();
    node["name"] = object.Name();
    if (const auto id = _ids.find(&object); id != _ids.end()) {
        node["id"] = id->second;
    }
    // The object's own flag, so an inactive parent does not mark its children as inactive in the
    // document.
    if (!object.ActiveSelf()) {
        node["active"] = false;
    }
    if (const Vector3 p = object.LocalPosition(); p != Vector3{}) {
        node["position"] = Floats({p.x, p.y, p.z});
    }
    if (const Quaternion r = object.LocalRotation(); r != Quaternion::Identity()) {
        node["rotation"] = Floats({r.x, r.y, r.z, r.w});
    }
    if (const Vector3 s = object.LocalScale(); s != Vector3::One()) {
        node["scale"] = Floats({s.x, s.y, s.z});
    }
    ordered_json components = ordered_json::array();
    for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
        Component* component = object.ComponentAt(i);
        const auto found = _entryOf.find(component);
        if (found == _entryOf.end()) {
            continue;
        }
        const Entry& entry = _entries[found->second];
        // Counts the components written so far, not the index on the object. If component 0 was
        // left out, component 1 is reported as components[0], which is its place in the document.
        const std::string where = path + ".components[" + std::to_string(components.size()) + "]";
        ordered_json written = ordered_json::object();
        written["type"] = entry.typeName;
        if (const auto id = _ids.find(component); id != _ids.end()) {
            written["id"] = id->second;
        }
        if (!component->Enabled()) {
            written["enabled"] = false;
        }
        ordered_json fields = ordered_json::object();
        // Uses the values recorded by Collect, so the component is not asked a second time. The
        // ordered JSON type keeps them in the order they were recorded.
        for (const RecordedField& field : entry.fields) {
            fields[field.name] = Value(field, where + ".fields." + field.name);
        }
        written["fields"] = std::move(fields);
        components.push_back(std::move(written));
    }
    if (!components.empty()) {
        node["components"] = std::move(components);
    }
    if (object.ChildCount() > 0) {
        ordered_json children = ordered_json::array();
        for (std::size_t i = 0; i < object.ChildCount(); ++i) {
            children.push_back(Node(*object.Child(i), path + ".children[" + std::to_string(i) + "]"));
        }
        node["children"] = std::move(children);
    }
    return node;
}

// Picks the JSON form at compile time for each type the recorded value can hold. Types without a
// branch of their own go straight to the library's conversion at the end.
ordered_json TemplateWriter::Value(const RecordedField& field, const std::string& where) {
    return std::visit(
        [this, &where](const auto& value) -> ordered_json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, float>) {
                return jsonvalue::FromFloat(value);
            } else if constexpr (std::is_same_v<T, Vector2>) {
                return Floats({value.x, value.y});
            } else if constexpr (std::is_same_v<T, Vector3>) {
                return Floats({value.x, value.y, value.z});
            } else if constexpr (std::is_same_v<T, Color>) {
                // A braced list whose items are all pairs starting with a string becomes a JSON
                // object, not an array. The rectangle and the reference below rely on the same
                // rule.
                return {{"r", jsonvalue::FromFloat(value.r)},
                        {"g", jsonvalue::FromFloat(value.g)},
                        {"b", jsonvalue::FromFloat(value.b)},
                        {"a", jsonvalue::FromFloat(value.a)}};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return {{"x", jsonvalue::FromFloat(value.x)},
                        {"y", jsonvalue::FromFloat(value.y)},
                        {"width", jsonvalue::FromFloat(value.width)},
                        {"height", jsonvalue::FromFloat(value.height)}};
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                ordered_json array = ordered_json::array();
                for (const float element : value) {
                    array.push_back(jsonvalue::FromFloat(element));
                }
                return array;
            } else if constexpr (std::is_same_v<T, RecordedReference>) {
                return Reference(value.target, where);
            } else if constexpr (std::is_same_v<T, RecordedReferenceList>) {
                ordered_json array = ordered_json::array();
                for (std::size_t i = 0; i < value.targets.size(); ++i) {
                    // A target that cannot be written leaves null in its slot, so the list keeps
                    // its length and order. The parser accepts null among references, even as the
                    // first element.
                    array.push_back(Reference(value.targets[i], where + "[" + std::to_string(i) + "]"));
                }
                return array;
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity, so these are written as null.
                return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr);
            } else {
                return ordered_json(value);
            }
        },
        field.value);
}

// A null target is a normal value and gives null without a warning. The warning is for targets
// that exist but have no id, either outside the tree or a component of an unregistered type.
ordered_json TemplateWriter::Reference(Object* target, const std::string& where) {
    if (target == nullptr) {
        return nullptr;
    }
    if (const auto id = _ids.find(target); id != _ids.end()) {
        return {{"ref", id->second}};
    }
    const auto* component = dynamic_cast<const Component*>(target);
    // A component is reported under the name of its object when it has one, which is easier to
    // find in the scene.
    const GameObject* owner = component != nullptr ? component->GetGameObject() : nullptr;
    const std::string& name = owner != nullptr ? owner->Name() : target->Name();
    Log::Warning("WriteTemplate: " + where + " refers to \"" + name +
                 "\", which is not part of the written tree; it is written as null");
    return nullptr;
}

} // namespace engine
