#pragma once

#include <cstdint>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Component;
class GameObject;
class Object;
class Scene;

/// Destroys a scene object (with its subtree) or a component at the end of the current frame, or of
/// the next frame when none is running. Idempotent; the object stays alive and usable until then.
/// Null is ignored.
void Destroy(Object* object);
/// Destroys at once: OnDisable and OnDestroy run inside this call. For the few places that need the
/// object gone before they go on; callers iterating over objects must tolerate it.
void DestroyImmediate(Object* object);
/// Marks the root of `object` to survive single-mode scene loads.
void DontDestroyOnLoad(GameObject* object);

/// Runs the component callbacks in the order documented on `Component`. Owned by the runtime; the
/// object model reports creation, activation and destruction to it.
class Lifecycle {
public:
    Lifecycle() = default;
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    /// While a batch is open, new components wait for their Awake/OnEnable until the outermost batch
    /// closes; then they run in creation order. Instantiate and scene loads open one.
    class Batch {
    public:
        Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch();
    };

    // Reports from the object model.
    void Attached(Component& component);
    void ActiveInHierarchyChanged(GameObject& object, bool active);
    void EnabledChanged(Component& component);
    void RequestDestroy(Object& object);
    void DestroyNow(Object& object);

    // Frame phases, in frame order.
    void RunStart();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunGUI();
    void RunEndOfFrame();
    /// Destroys what `Destroy` queued during the frame, in request order.
    void FlushDestroyed();

    std::size_t ComponentCount() const { return _components.size(); }

private:
    void Wake(Component& component);
    void CallEnable(Component& component);
    void CallDisable(Component& component);
    void TearDown(GameObject& object);
    void TearDown(Component& component);
    template <class Call>
    void RunPhase(Call call);
    void Compact();

    std::vector<Ref<Component>> _components;
    std::vector<Ref<Component>> _unstarted;
    std::vector<Ref<Object>> _destroyQueue;
    std::vector<Ref<Component>> _batched;
    int _batchDepth = 0;
    std::uint64_t _nextCreationOrder = 1;
    std::size_t _deadCount = 0;
};

} // namespace engine
