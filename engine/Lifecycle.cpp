/*
 * Drives component callbacks and destruction. An attached component gets a creation number and an
 * entry in _components, the list that the frame phases walk. Wake runs Awake, and CallEnable puts
 * a component that has not started on _unstarted; RunStart must handle it there before Update and
 * the other phases reach it. Destroy requests only mark and queue, until FlushDestroyed runs the
 * last callbacks, frees the objects and compacts the list. Callbacks may destroy objects, so the
 * code holds Refs across them, and flags on the component keep its callbacks paired and single.
 */
#include "engine/Lifecycle.h"

#include <algorithm>
#include <cassert>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/Component.h"
#include "engine/Errors.h"
#include "engine/GameObject.h"
#include "engine/RoutineScheduler.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"

namespace engine {

namespace {

std::string TypeNameOf(const Component& component) {
    const std::string_view registered = Runtime::Current().Types().NameOf(component);
    if (!registered.empty()) {
        return std::string(registered);
    }
    int status = 0;
    const char* mangled = typeid(component).name();
    // __cxa_demangle returns a malloc buffer, hence std::free as the deleter. If demangling fails,
    // the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

/// Calls one callback; an error escaping it is reported with the callback and the component named,
/// and the frame goes on.
template <class Call>
void Guarded(Component& component, const char* callback, Call call) {
    try {
        call();
    } catch (...) {
        const Ref<Component> alive(&component);
        std::string context = std::string(callback) + " of ";
        context += alive ? TypeNameOf(component) + " on \"" + component.GetGameObject()->Name() + "\"" : "a destroyed component";
        ReportUnobservedError(std::current_exception(), context);
    }
}

} // namespace

void Destroy(Object* object) {
    if (object != nullptr) {
        Runtime::Current().GetLifecycle().RequestDestroy(*object);
    }
}

void DestroyImmediate(Object* object) {
    if (object != nullptr) {
        Runtime::Current().GetLifecycle().DestroyNow(*object);
    }
}

void DontDestroyOnLoad(GameObject* object) {
    if (object != nullptr) {
        Runtime::Current().Scenes().DontDestroyOnLoad(object);
    }
}

Lifecycle::Batch::Batch() { ++Runtime::Current().GetLifecycle()._batchDepth; }

Lifecycle::Batch::~Batch() {
    Lifecycle& lifecycle = Runtime::Current().GetLifecycle();
    // Batches nest; only the end of the outermost one wakes the collected components.
    if (--lifecycle._batchDepth > 0) {
        return;
    }
    // Emptied before any callback runs, because an Awake may open a batch of its own and fill
    // _batched again.
    auto batched = std::move(lifecycle._batched);
    lifecycle._batched.clear();
    // Cleared for the whole batch before the first Wake. Otherwise an Awake that activates or
    // enables another component of the batch would be ignored, as both change handlers skip
    // components with _inBatch set.
    for (const auto& ref : batched) {
        if (Component* component = ref.Get()) {
            component->_inBatch = false;
        }
    }
    for (const auto& ref : batched) {
        Component* component = ref.Get();
        // An Awake earlier in this loop may already have woken, destroyed or deactivated this
        // component, so all three are checked again.
        if (component != nullptr && !component->_awoken && component->_gameObject->ActiveInHierarchy()) {
            lifecycle.Wake(*component);
        }
    }
}

void Lifecycle::Attached(Component& component) {
    component._creationOrder = _nextCreationOrder++;
    _components.emplace_back(&component);
    if (_batchDepth > 0) {
        component._inBatch = true;
        _batched.emplace_back(&component);
        return;
    }
    if (component._gameObject->ActiveInHierarchy()) {
        Wake(component);
    }
}

void Lifecycle::Wake(Component& component) {
    const Ref<Component> self(&component);
    // Set before the call, so that activation changes made inside Awake do not wake the component
    // a second time.
    component._awoken = true;
    Guarded(component, "Awake", [&] { component.Awake(); });
    // Awake may have destroyed, disabled or deactivated the component, and then OnEnable must not
    // follow.
    if (self && component.IsActiveAndEnabled()) {
        CallEnable(component);
    }
}

void Lifecycle::CallEnable(Component& component) {
    if (component._enabledCalled || component._dying) {
        return;
    }
    // Set before the callback, so that an OnEnable which disables its own component gets the
    // matching OnDisable, and a nested enable does not call it twice.
    component._enabledCalled = true;
    // A component switched off and on before its Start is listed twice; RunStart skips the second
    // entry by _started.
    if (!component._started) {
        _unstarted.emplace_back(&component);
    }
    Guarded(component, "OnEnable", [&] { component.OnEnable(); });
}

void Lifecycle::CallDisable(Component& component) {
    if (!component._enabledCalled) {
        return;
    }
    component._enabledCalled = false;
    Guarded(component, "OnDisable", [&] { component.OnDisable(); });
}

void Lifecycle::ActiveInHierarchyChanged(GameObject& object, bool active) {
    const Ref<GameObject> owner(&object);
    // Components may be added or removed by the callbacks; walk refs taken before the first one.
    std::vector<Ref<Component>> components;
    components.reserve(object._components.size());
    for (const auto& component : object._components) {
        components.emplace_back(component.get());
    }
    for (const auto& ref : components) {
        Component* component = ref.Get();
        if (component == nullptr || component->_inBatch || !owner) {
            continue;
        }
        if (!active) {
            // Stopped here and not in CallDisable, so routines end on deactivation even when the
            // component is not enabled, while disabling the component alone does not reach this
            // line.
            Runtime::Current().Routines().StopAll(*component);
            CallDisable(*component);
        } else if (object.ActiveInHierarchy()) {
            if (!component->_awoken) {
                Wake(*component);
            } else if (component->_enabled) {
                CallEnable(*component);
            }
        }
    }
}

void Lifecycle::EnabledChanged(Component& component) {
    // Nothing is lost by returning: _enabled keeps the new value, and it is read when the batch
    // ends or the object becomes active.
    if (component._inBatch || !component._gameObject->ActiveInHierarchy()) {
        return;
    }
    if (component._enabled) {
        if (!component._awoken) {
            Wake(component);
        } else {
            CallEnable(component);
        }
    } else {
        CallDisable(component);
    }
}

void Lifecycle::RequestDestroy(Object& object) {
    if (auto* gameObject = dynamic_cast<GameObject*>(&object)) {
        if (gameObject->_destroying) {
            return;
        }
        // The whole subtree is marked, inactive objects included, but only its top is queued. A
        // later Destroy of a descendant returns early, because it goes with the top.
        gameObject->VisitTree(true, [](const GameObject& at) {
            const_cast<GameObject&>(at)._destroying = true;
            return true;
        });
    } else if (auto* component = dynamic_cast<Component*>(&object)) {
        if (component->_destroyRequested) {
            return;
        }
        component->_destroyRequested = true;
    }
    _destroyQueue.emplace_back(&object);
}

void Lifecycle::DestroyNow(Object& object) {
    if (auto* gameObject = dynamic_cast<GameObject*>(&object)) {
        if (gameObject->_dying) {
            return;
        }
        const Ref<GameObject> ref(gameObject);
        TearDown(*gameObject);
        // A callback in TearDown may already have freed this object, for example by destroying its
        // parent immediately.
        if (GameObject* alive = ref.Get()) {
            // Owned by its parent or scene; taking it out of there frees it and its subtree.
            std::unique_ptr<GameObject> owned = alive->DetachFromOwner();
        }
    } else if (auto* component = dynamic_cast<Component*>(&object)) {
        if (component->_dying) {
            return;
        }
        const Ref<Component> ref(component);
        TearDown(*component);
        if (Component* alive = ref.Get()) {
            auto& components = alive->_gameObject->_components;
            std::erase_if(components, [alive](const auto& owned) { return owned.get() == alive; });
        }
    }
    // Not a count of dead components: a freed subtree may have held many or none. Compact only
    // asks whether it is zero.
    ++_deadCount;
}

// Works in two passes over refs collected up front: the components are disabled first, and only
// then does the first OnDestroy run. So an OnDestroy that looks at other objects of the tree finds
// their components already disabled, not half of them still running.
void Lifecycle::TearDown(GameObject& object) {
    std::vector<Ref<Component>> components;
    object.VisitTree(true, [&components](const GameObject& at) {
        auto& mutableAt = const_cast<GameObject&>(at);
        mutableAt._dying = true;
        mutableAt._destroying = true;
        for (const auto& component : mutableAt._components) {
            // A part of the tree torn down on its own earlier in this flush keeps its single OnDestroy.
            if (!component->_dying) {
                components.emplace_back(component.get());
            }
        }
        return true;
    });
    for (const auto& ref : components) {
        if (Component* component = ref.Get()) {
            // CallEnable refuses a dying component, so an OnDisable that enables it again brings
            // no further OnEnable.
            component->_dying = true;
            Runtime::Current().Routines().StopAll(*component);
            CallDisable(*component);
        }
    }
    for (const auto& ref : components) {
        Component* component = ref.Get();
        // A component whose object was never active has had no Awake, and so gets no OnDestroy
        // either.
        if (component != nullptr && component->_awoken) {
            Guarded(*component, "OnDestroy", [&] { component->OnDestroy(); });
        }
    }
}

void Lifecycle::TearDown(Component& component) {
    const Ref<Component> self(&component);
    component._dying = true;
    Runtime::Current().Routines().StopAll(component);
    CallDisable(component);
    if (self && component._awoken) {
        Guarded(component, "OnDestroy", [&] { component.OnDestroy(); });
    }
}

void Lifecycle::RunStart() {
    // Components enabled by a Start run in this same phase, before any Update.
    for (std::size_t i = 0; i < _unstarted.size(); ++i) {
        Component* component = _unstarted[i].Get();
        // Skips entries that died, are listed twice or were disabled meanwhile. Clearing the list
        // afterwards does not lose the disabled ones: _started is still false, so their next
        // CallEnable lists them again.
        if (component == nullptr || component->_started || !component->IsActiveAndEnabled()) {
            continue;
        }
        component->_started = true;
        Guarded(*component, "Start", [&] { component->Start(); });
    }
    _unstarted.clear();
}

template <class Call>
void Lifecycle::RunPhase(Call call) {
    // Entries are only ever appended or left dead during a phase (compaction happens after
    // destruction), so indices up to the starting size are a stable snapshot without a copy.
    const std::size_t count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = _components[i].Get();
        // A component enabled during a phase has not started yet, so it is passed over until
        // RunStart has handled it.
        if (component == nullptr || !component->_started || !component->_enabledCalled) {
            continue;
        }
        call(*component);
    }
}

void Lifecycle::RunFixedUpdate() {
    RunPhase([](Component& c) { Guarded(c, "FixedUpdate", [&] { c.FixedUpdate(); }); });
}

void Lifecycle::RunUpdate() {
    RunPhase([](Component& c) { Guarded(c, "Update", [&] { c.Update(); }); });
}

void Lifecycle::RunLateUpdate() {
    RunPhase([](Component& c) { Guarded(c, "LateUpdate", [&] { c.LateUpdate(); }); });
}

void Lifecycle::RunGUI() {
    RunPhase([](Component& c) { Guarded(c, "OnGUI", [&] { c.OnGUI(); }); });
}

void Lifecycle::RunEndOfFrame() {
    RunPhase([](Component& c) { Guarded(c, "OnEndOfFrame", [&] { c.OnEndOfFrame(); }); });
}

void Lifecycle::FlushDestroyed() {
    // Callbacks first, for everything queued (an OnDestroy that destroys something else queues more,
    // and that goes too); then each sibling list is compacted once, which keeps destroying many
    // objects of one scene linear instead of one search and shift per object.
    std::vector<Ref<GameObject>> doomed;
    for (std::size_t i = 0; i < _destroyQueue.size(); ++i) {
        Object* object = _destroyQueue[i].Get();
        if (object == nullptr) {
            continue;
        }
        auto* gameObject = dynamic_cast<GameObject*>(object);
        if (gameObject == nullptr) {
            DestroyNow(*object);
            continue;
        }
        // Torn down earlier in this loop as part of a parent's subtree; it is freed together with
        // that parent.
        if (gameObject->_dying) {
            continue;
        }
        const Ref<GameObject> ref(gameObject);
        TearDown(*gameObject);
        if (ref) {
            doomed.push_back(ref);
        }
    }
    _destroyQueue.clear();

    std::vector<std::vector<std::unique_ptr<GameObject>>*> lists;
    for (const auto& ref : doomed) {
        GameObject* object = ref.Get();
        // A child of a doomed object goes with its parent; its own list dies with the parent.
        if (object != nullptr && (object->_parent == nullptr || !object->_parent->_dying)) {
            // Marks the object so that one pass over the list can pick out all removals without
            // searching for each.
            object->_pendingRemoval = true;
            auto* list = &object->SiblingList();
            if (std::find(lists.begin(), lists.end(), list) == lists.end()) {
                lists.push_back(list);
            }
        }
    }
    for (auto* list : lists) {
        // Keeps the survivors in sibling order: with x and y marked, [A, x, B, y] becomes [A, B,
        // x, y] and firstRemoved points at x.
        const auto firstRemoved = std::stable_partition(list->begin(), list->end(),
                                                        [](const auto& object) { return !object->_pendingRemoval; });
        // Ownership moves to a local vector, so the destructors run at the end of this iteration,
        // when the sibling list has already been shortened and holds no empty pointers.
        std::vector<std::unique_ptr<GameObject>> removed(std::make_move_iterator(firstRemoved),
                                                         std::make_move_iterator(list->end()));
        list->erase(firstRemoved, list->end());
        _deadCount += removed.size();
    }
    Compact();
}

void Lifecycle::Compact() {
    if (_deadCount == 0) {
        return;
    }
    std::erase_if(_components, [](const Ref<Component>& ref) { return !ref.IsAlive(); });
    _deadCount = 0;
}

} // namespace engine
