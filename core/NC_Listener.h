#pragma once

#include "engine/Object.h"
#include "engine/Ref.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/// The owner of an event-bus registration, compared by identity. Either an engine object, held weakly
/// so that it reads as empty once the object is destroyed, or any other object, held as its address,
/// which reads as empty only after `Clear`. Never owns what it names. Main thread only.
class NC_Listener {
public:
    NC_Listener() = default;
    NC_Listener(std::nullptr_t) {}

    /// From any object pointer (null gives an empty listener). Engine objects, also when reached
    /// through an interface they implement, are held weakly; other objects by their address.
    template <class T> NC_Listener(T* object) {
        if (object == nullptr) {
            return;
        }
        if constexpr (std::derived_from<T, engine::Object>) {
            _object = engine::Ref<engine::Object>(const_cast<std::remove_cv_t<T>*>(object));
        } else if constexpr (std::is_polymorphic_v<T>) {
            if (const auto* engineObject = dynamic_cast<const engine::Object*>(object)) {
                _object = engine::Ref<engine::Object>(const_cast<engine::Object*>(engineObject));
            } else {
                _identity = dynamic_cast<const void*>(object);
            }
        } else {
            _identity = static_cast<const void*>(object);
        }
    }

    template <class T> NC_Listener(const engine::Ref<T>& ref) : NC_Listener(ref.Get()) {}

    /// No object, or an engine object that has been destroyed.
    bool IsEmpty() const {
        if (_identity != nullptr) {
            return false;
        }
        // An engine object found alive is alive until some object leaves the table: a post asks
        // this of every listener, and looking the object up each time costs more than the call.
        const std::uint64_t leaveCount = engine::ObjectTable::LeaveCount();
        if (_aliveAtLeaveCount == leaveCount) {
            return false;
        }
        if (!_object.IsAlive()) {
            return true;
        }
        _aliveAtLeaveCount = leaveCount;
        return false;
    }
    explicit operator bool() const { return !IsEmpty(); }
    /// The engine object named, or null (also for a listener that is not an engine object).
    engine::Object* Object() const { return _object.Get(); }
    void Clear() { *this = NC_Listener{}; }

    /// Same object. Two empty listeners are equal; an empty one equals no live object.
    friend bool operator==(const NC_Listener& left, const NC_Listener& right) {
        const bool leftEmpty = left.IsEmpty();
        const bool rightEmpty = right.IsEmpty();
        if (leftEmpty || rightEmpty) {
            return leftEmpty && rightEmpty;
        }
        return left._identity == right._identity && left._object == right._object;
    }

private:
    engine::Ref<engine::Object> _object;
    const void* _identity = nullptr;
    /// `ObjectTable::LeaveCount()` when `_object` was last found alive; 0 for never.
    mutable std::uint64_t _aliveAtLeaveCount = 0;
};
