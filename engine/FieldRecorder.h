#pragma once

#include "engine/Fields.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace engine {

/// A reference field's target as it was recorded (null for an empty field). Valid only while nothing
/// is destroyed, which holds for the copy and the write that use recordings.
struct RecordedReference {
    Object* target = nullptr;
};
struct RecordedReferenceList {
    std::vector<Object*> targets;
};

/// One field as a component listed it.
struct RecordedField {
    using Value = std::variant<bool, std::int32_t, std::int64_t, float, double, std::string, Vector2, Vector3, Color,
                               Rect, std::vector<std::string>, std::vector<float>, std::vector<std::int32_t>,
                               RecordedReference, RecordedReferenceList>;
    std::string name;
    Value value;
};

/// Reads every field of a component, in the order its `Fields` lists them, without changing any.
class FieldRecorder final : public FieldVisitor {
public:
    const std::vector<RecordedField>& Recorded() const { return _fields; }
    std::vector<RecordedField> Take() { return std::move(_fields); }

    using FieldVisitor::Field;
    void Field(std::string_view name, bool& value) override { Record(name, value); }
    void Field(std::string_view name, std::int32_t& value) override { Record(name, value); }
    void Field(std::string_view name, std::int64_t& value) override { Record(name, value); }
    void Field(std::string_view name, float& value) override { Record(name, value); }
    void Field(std::string_view name, double& value) override { Record(name, value); }
    void Field(std::string_view name, std::string& value) override { Record(name, value); }
    void Field(std::string_view name, Vector2& value) override { Record(name, value); }
    void Field(std::string_view name, Vector3& value) override { Record(name, value); }
    void Field(std::string_view name, Color& value) override { Record(name, value); }
    void Field(std::string_view name, Rect& value) override { Record(name, value); }
    void Field(std::string_view name, std::vector<std::string>& value) override { Record(name, value); }
    void Field(std::string_view name, std::vector<float>& value) override { Record(name, value); }
    void Field(std::string_view name, std::vector<std::int32_t>& value) override { Record(name, value); }
    void ReferenceField(std::string_view name, Object* current,
                        const std::function<bool(Object*)>& /*assign*/) override {
        Record(name, RecordedReference{current});
    }
    void ReferenceListField(std::string_view name, std::vector<Object*> current,
                            const std::function<void(const std::vector<Object*>&)>& /*assign*/) override {
        Record(name, RecordedReferenceList{std::move(current)});
    }

private:
    template <class T> void Record(std::string_view name, T value) {
        _fields.push_back({std::string(name), RecordedField::Value(std::move(value))});
    }

    std::vector<RecordedField> _fields;
};

} // namespace engine
