#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <functional>

#include "engine/Object.h"

namespace engine {

/// A weak reference to an engine object, or to an interface one implements. It never dangles: once
/// the object is destroyed it reads as empty (`Get()` returns null, `bool` is false). Copyable, 16 bytes,
/// no allocation. Main thread only, like the objects themselves.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}

    /// From a pointer to an engine object (or null).
    template <class U>
        requires std::derived_from<U, Object> && std::convertible_to<U*, T*>
    Ref(U* object) : _handle(object != nullptr ? object->Handle() : ObjectHandle{}), _pointer(object) {}

    /// Widening conversion, for instance `Ref<Component>` from `Ref<GameMgr>`.
    template <class U>
        requires std::convertible_to<U*, T*>
    Ref(const Ref<U>& other) : _handle(other.Handle()), _pointer(other.Get()) {}

    /// For an interface that the object `owner` implements through `pointer`.
    static Ref FromInterface(const Object* owner, T* pointer) {
        Ref ref;
        if (owner != nullptr && pointer != nullptr) {
            ref._handle = owner->Handle();
            ref._pointer = pointer;
        }
        return ref;
    }

    /// The object, or null once it has been destroyed.
    T* Get() const { return ObjectTable::Resolve(_handle) != nullptr ? _pointer : nullptr; }
    bool IsAlive() const { return ObjectTable::IsAlive(_handle); }
    explicit operator bool() const { return IsAlive(); }
    T* operator->() const {
        T* pointer = Get();
        assert(pointer != nullptr && "dereferencing a Ref to a destroyed object");
        return pointer;
    }
    T& operator*() const { return *operator->(); }

    /// True when this ever referred to an object (alive or not); false for a default Ref.
    bool WasSet() const { return _handle.generation != 0; }
    ObjectHandle Handle() const { return _handle; }

    /// Two refs are equal when they name the same object, even after it was destroyed.
    template <class U>
    bool operator==(const Ref<U>& other) const {
        return _handle == other.Handle();
    }
    bool operator==(std::nullptr_t) const { return !IsAlive(); }

private:
    ObjectHandle _handle;
    T* _pointer = nullptr;
};

template <class T>
Ref(T*) -> Ref<T>;

} // namespace engine

template <class T>
struct std::hash<engine::Ref<T>> {
    std::size_t operator()(const engine::Ref<T>& ref) const noexcept {
        const auto h = ref.Handle();
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(h.slot) << 32U) | h.generation);
    }
};
