#pragma once

#include "engine/FieldRecorder.h"

#include <functional>
#include <vector>

namespace engine {

/// Writes recorded fields into another component of the same type. Fields are matched in order and by
/// name and kind, so a `Fields` that lists fields conditionally still lines up; a field without a
/// recording keeps its value. References go through `remap` (a copy's own objects for the original's).
class FieldPlayer final : public FieldVisitor {
public:
    using Remap = std::function<Object*(Object*)>;

    FieldPlayer(const std::vector<RecordedField>& recorded, Remap remap)
        : _recorded(recorded), _remap(std::move(remap)) {}

    using FieldVisitor::Field;
    void Field(std::string_view name, bool& value) override { Play(name, value); }
    void Field(std::string_view name, std::int32_t& value) override { Play(name, value); }
    void Field(std::string_view name, std::int64_t& value) override { Play(name, value); }
    void Field(std::string_view name, float& value) override { Play(name, value); }
    void Field(std::string_view name, double& value) override { Play(name, value); }
    void Field(std::string_view name, std::string& value) override { Play(name, value); }
    void Field(std::string_view name, Vector2& value) override { Play(name, value); }
    void Field(std::string_view name, Vector3& value) override { Play(name, value); }
    void Field(std::string_view name, Color& value) override { Play(name, value); }
    void Field(std::string_view name, Rect& value) override { Play(name, value); }
    void Field(std::string_view name, std::vector<std::string>& value) override { Play(name, value); }
    void Field(std::string_view name, std::vector<float>& value) override { Play(name, value); }
    void Field(std::string_view name, std::vector<std::int32_t>& value) override { Play(name, value); }
    void ReferenceField(std::string_view name, Object* current, const std::function<bool(Object*)>& assign) override;
    void ReferenceListField(std::string_view name, std::vector<Object*> current,
                            const std::function<void(const std::vector<Object*>&)>& assign) override;

private:
    /// The recording for the next field called `name` holding a T; null when there is none.
    template <class T> const T* Next(std::string_view name) {
        for (std::size_t i = 0; i < _recorded.size(); ++i) {
            const std::size_t at = (_cursor + i) % _recorded.size();
            if (_recorded[at].name == name) {
                if (const T* value = std::get_if<T>(&_recorded[at].value)) {
                    _cursor = at + 1;
                    return value;
                }
            }
        }
        return nullptr;
    }
    template <class T> void Play(std::string_view name, T& value) {
        if (const T* recorded = Next<T>(name)) {
            value = *recorded;
        }
    }

    const std::vector<RecordedField>& _recorded;
    Remap _remap;
    std::size_t _cursor = 0;
};

} // namespace engine
