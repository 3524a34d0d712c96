#pragma once

#include "engine/Fields.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Component;

/// Sets a component's fields from the "fields" object of a document's component entry. Fields the
/// document leaves out keep their defaults; a value of the wrong shape is reported and leaves the field
/// alone. References name ids of the document and resolve through `ids`, which must already hold every
/// object and component built from it.
///
/// A reference resolves to the first of these that the field accepts: the target itself; for an
/// object, its components in order; for a component, its object, then that object's other components.
class FieldReader final : public FieldVisitor {
public:
    using IdTable = std::unordered_map<std::string, Object*>;
    /// Receives each problem with a key that stays the same for the same field of the same type, so the
    /// receiver can report it once.
    using Warn = std::function<void(const std::string& key, const std::string& message)>;

    /// `location` prefixes every message, for instance "ResMgr.prefab: objects[0].components[1]".
    FieldReader(const nlohmann::json& fields, std::string location, std::string typeName, const IdTable& ids,
                Warn warn);

    /// Call after `component.Fields(reader)`: reports document fields the component does not have and
    /// settles reference lists whose element types had to be tried out.
    void Finish(Component& component);

    using FieldVisitor::Field;
    void Field(std::string_view name, bool& value) override;
    void Field(std::string_view name, std::int32_t& value) override;
    void Field(std::string_view name, std::int64_t& value) override;
    void Field(std::string_view name, float& value) override;
    void Field(std::string_view name, double& value) override;
    void Field(std::string_view name, std::string& value) override;
    void Field(std::string_view name, Vector2& value) override;
    void Field(std::string_view name, Vector3& value) override;
    void Field(std::string_view name, Color& value) override;
    void Field(std::string_view name, Rect& value) override;
    void Field(std::string_view name, std::vector<std::string>& value) override;
    void Field(std::string_view name, std::vector<float>& value) override;
    void Field(std::string_view name, std::vector<std::int32_t>& value) override;
    void ReferenceField(std::string_view name, Object* current, const std::function<bool(Object*)>& assign) override;
    void ReferenceListField(std::string_view name, std::vector<Object*> current,
                            const std::function<void(const std::vector<Object*>&)>& assign) override;

private:
    /// A reference list assigned with every candidate of every element, to be narrowed by `Finish`.
    struct Trial {
        std::string name;
        std::vector<std::size_t> groupSizes; ///< candidates per element, in order
        std::vector<bool> referenced;        ///< false for null elements
    };

    const nlohmann::json* Find(std::string_view name);
    void Mismatch(std::string_view name, const char* expected);
    std::vector<Object*> Candidates(const nlohmann::json& reference) const;
    template <class T, class Convert>
    void Scalar(std::string_view name, T& value, const char* expected, Convert convert);
    template <class T, class Convert>
    void List(std::string_view name, std::vector<T>& value, const char* expected, Convert convert);

    const nlohmann::json& _fields;
    std::string _location;
    std::string _typeName;
    const IdTable& _ids;
    Warn _warn;
    std::unordered_set<std::string> _seen;
    std::vector<Trial> _trials;
};

} // namespace engine
