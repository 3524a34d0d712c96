#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/Object.h"
#include "engine/Ref.h"

/// A callback without arguments that knows what it was made from, so that `UpdateMgr::RemoveUpdate`
/// can find the registration it names again. Two actions are equal when:
///   - one is a copy of the other (any callable: a lambda, a std::function, a functor);
///   - both were made from the same free function;
///   - both were made with `Bind` from the same member function on the same target object;
///   - both are empty.
/// Two separately written lambdas are never equal, even with the same body: keep the action you
/// registered (or use `Bind`) to remove it later. Main thread only, like the objects it may call.
class UpdateAction {
public:
    UpdateAction() = default;
    UpdateAction(std::nullptr_t) {}

    /// A free function; equal to every action made from the same function.
    UpdateAction(void (*function)());

    /// Any other callable; a new identity that copies of this action share. An empty std::function
    /// gives an empty action.
    template <class F>
        requires std::invocable<std::decay_t<F>&> && (!std::same_as<std::decay_t<F>, UpdateAction>) &&
                 (!std::is_pointer_v<std::decay_t<F>>) && (!std::is_function_v<std::remove_reference_t<F>>) &&
                 (!std::same_as<std::decay_t<F>, std::nullptr_t>)
    UpdateAction(F&& callable) : _call(std::forward<F>(callable)) {
        if (_call) {
            _identity = std::make_shared<const UniqueIdentity>();
        }
    }

    /// `method` on `target`; equal to every action bound to the same method of the same object. An
    /// engine object (a component) is held weakly: once it is destroyed the action reads as empty and
    /// is never called. Any other target must outlive every registration of the action.
    template <class T>
    static UpdateAction Bind(T* target, void (T::*method)()) {
        return BindMember(target, method);
    }
    template <class T>
    static UpdateAction Bind(const T* target, void (T::*method)() const) {
        return BindMember(target, method);
    }

    /// Calls the callback; does nothing when the action is empty.
    void operator()() const;
    /// No callback, or a weakly held target that has been destroyed.
    bool IsEmpty() const;
    explicit operator bool() const { return !IsEmpty(); }

    friend bool operator==(const UpdateAction& left, const UpdateAction& right);

private:
    struct Identity {
        Identity() = default;
        Identity(const Identity&) = delete;
        Identity& operator=(const Identity&) = delete;
        virtual ~Identity() = default;
        virtual bool Equals(const Identity& other) const = 0;
    };
    struct UniqueIdentity final : Identity {
        bool Equals(const Identity& other) const override { return this == &other; }
    };
    struct FunctionIdentity final : Identity {
        explicit FunctionIdentity(void (*f)()) : function(f) {}
        bool Equals(const Identity& other) const override;
        void (*function)();
    };
    template <class Target, class Method>
    struct MemberIdentity final : Identity {
        MemberIdentity(const Target* t, Method m) : target(t), method(m) {}
        bool Equals(const Identity& other) const override {
            const auto* same = dynamic_cast<const MemberIdentity*>(&other);
            return same != nullptr && same->target == target && same->method == method;
        }
        const Target* target;
        Method method;
    };

    template <class Target, class Method>
    static UpdateAction BindMember(Target* target, Method method) {
        UpdateAction action;
        if (target == nullptr || method == nullptr) {
            return action;
        }
        using Plain = std::remove_const_t<Target>;
        action._identity = std::make_shared<const MemberIdentity<Plain, Method>>(target, method);
        if constexpr (std::derived_from<Plain, engine::Object>) {
            engine::Ref<Target> weak(target);
            action._target = engine::Ref<const engine::Object>(target);
            action._weakTarget = true;
            action._call = [weak, method] {
                if (Target* alive = weak.Get()) {
                    (alive->*method)();
                }
            };
        } else {
            action._call = [target, method] { (target->*method)(); };
        }
        return action;
    }

    std::function<void()> _call;
    std::shared_ptr<const Identity> _identity;
    engine::Ref<const engine::Object> _target;
    bool _weakTarget = false;
};
