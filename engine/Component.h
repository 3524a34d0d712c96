#pragma once

#include <cstdint>

#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class FieldVisitor;

/// Base of every component. The engine calls the protected callbacks; nobody else does.
///
/// Order on creation (`AddComponent`, instantiate, scene load), for a component whose object is active
/// in the hierarchy: `Awake`, then `OnEnable` (if enabled), both inside the creating call; for a batch
/// (instantiate, scene load) every component of the batch is created first, then each gets Awake and
/// OnEnable in tree order. `Start` runs once, in the start phase of the next frame that begins with the
/// component enabled and active (or of the current frame, when created before that phase), always
/// before its first `FixedUpdate` and `Update`.
///
/// Order inside one frame (see `Runtime::RunFrame`): main-thread completions, Start, FixedUpdate (zero or
/// more times), Update, routines and task waits, LateUpdate, delayed calls, camera rendering events,
/// OnGUI, OnEndOfFrame, deferred destruction and scene loads. Within a phase components run in creation order, over a snapshot taken when the
/// phase begins: a component added during a phase is first called in the next frame; one destroyed or
/// disabled during a phase is skipped from then on.
///
/// Deactivation and disabling call `OnDisable`; activation and enabling call `OnEnable` (after a first
/// `Awake` when the object was never active). Destruction calls `OnDisable` (if it was enabled and
/// active) and then `OnDestroy` (if it had awoken); routines of the component stop first.
class Component : public Object {
public:
    ~Component() override;

    GameObject* GetGameObject() const { return _gameObject; }
    template <class T>
    T* GetComponent() const {
        return _gameObject->GetComponent<T>();
    }

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    /// Enabled, and its object active in the hierarchy.
    bool IsActiveAndEnabled() const { return _enabled && _gameObject != nullptr && _gameObject->ActiveInHierarchy(); }

    /// Starts a routine owned by this component and advances it once, inside this call. The routine
    /// stops when the component is destroyed or its object deactivated, or through `StopCoroutine`.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();

    /// Lists the serialisable fields; see `FieldVisitor`. Derived classes call their base first.
    virtual void Fields(FieldVisitor& visitor);

protected:
    Component();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    /// Immediate-mode interface pass; front ends draw here.
    virtual void OnGUI() {}
    /// After every other callback of the frame, before deferred destruction.
    virtual void OnEndOfFrame() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Lifecycle;

    GameObject* _gameObject = nullptr;
    std::uint64_t _creationOrder = 0;
    bool _enabled = true;
    bool _awoken = false;
    bool _enabledCalled = false;
    bool _started = false;
    bool _inBatch = false;
    bool _destroyRequested = false;
    bool _dying = false;
};

} // namespace engine
