#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {

/// The serialisable fields of a component. A component lists its fields in `Component::Fields`, once,
/// and every visitor (the object-tree reader and writer, the copy done by instantiate) walks that one
/// list, so a field is never described twice. A visitor may read the field, write it, or both.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void Field(std::string_view name, bool& value) = 0;
    virtual void Field(std::string_view name, std::int32_t& value) = 0;
    virtual void Field(std::string_view name, std::int64_t& value) = 0;
    virtual void Field(std::string_view name, float& value) = 0;
    virtual void Field(std::string_view name, double& value) = 0;
    virtual void Field(std::string_view name, std::string& value) = 0;
    virtual void Field(std::string_view name, Vector2& value) = 0;
    virtual void Field(std::string_view name, Vector3& value) = 0;
    virtual void Field(std::string_view name, Color& value) = 0;
    virtual void Field(std::string_view name, Rect& value) = 0;
    virtual void Field(std::string_view name, std::vector<std::string>& value) = 0;
    virtual void Field(std::string_view name, std::vector<float>& value) = 0;
    virtual void Field(std::string_view name, std::vector<std::int32_t>& value) = 0;

    /// A reference to another object. `current` is what the field holds now; `assign` stores a new
    /// target and returns false when the target has the wrong type (the field is then left empty).
    virtual void ReferenceField(std::string_view name, Object* current, const std::function<bool(Object*)>& assign) = 0;
    /// A list of references; `assign` replaces the whole list.
    virtual void ReferenceListField(std::string_view name, std::vector<Object*> current,
                                    const std::function<void(const std::vector<Object*>&)>& assign) = 0;

    /// Enumerations travel as their integer value.
    template <class E>
        requires std::is_enum_v<E>
    void Field(std::string_view name, E& value) {
        auto number = static_cast<std::int32_t>(value);
        Field(name, number);
        value = static_cast<E>(number);
    }

    template <class T>
    void Field(std::string_view name, Ref<T>& ref) {
        ReferenceField(name, ObjectOf(ref.Get()), [&ref](Object* target) {
            if (target == nullptr) {
                ref = nullptr;
                return true;
            }
            ref = Cast<T>(target);
            return ref.IsAlive();
        });
    }

    template <class T>
    void Field(std::string_view name, std::vector<Ref<T>>& refs) {
        std::vector<Object*> current;
        current.reserve(refs.size());
        for (const auto& ref : refs) {
            current.push_back(ObjectOf(ref.Get()));
        }
        ReferenceListField(name, std::move(current), [&refs](const std::vector<Object*>& targets) {
            refs.clear();
            for (Object* target : targets) {
                refs.push_back(target != nullptr ? Cast<T>(target) : Ref<T>{});
            }
        });
    }

private:
    template <class T>
    static Object* ObjectOf(T* pointer) {
        if constexpr (std::is_base_of_v<Object, T>) {
            return pointer;
        } else {
            return dynamic_cast<Object*>(pointer);
        }
    }
    template <class T>
    static Ref<T> Cast(Object* target) {
        if constexpr (std::is_base_of_v<Object, T>) {
            return Ref<T>(dynamic_cast<T*>(target));
        } else {
            return Ref<T>::FromInterface(target, dynamic_cast<T*>(target));
        }
    }
};

} // namespace engine
