#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/UpdateAction.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

/// One registration of `UpdateMgr`. Times are seconds of real time since start-up, as the frame
/// sees it (`engine::Time::FrameRealtime`).
struct UpdateInternal {
    /// The owner: the callback sleeps while it is inactive; the record is dropped once it is destroyed.
    engine::Ref<engine::GameObject> BoundObject;
    UpdateAction Action;
    /// Seconds between calls.
    float Intervel = 0;
    /// When the next call is due.
    float NextUpdateTime = 0;
};

/// Calls registered callbacks at a fixed interval of real time, each bound to a scene object. The
/// pass runs once per frame in LateUpdate, after every Update. Joining and leaving are deferred to
/// the next pass, so callbacks may add and remove registrations freely while a pass runs. Main
/// thread only.
class UpdateMgr : public engine::Component {
public:
    /// Registers `action` to run every `intervelInSeconds` of real time while `go` is active in the
    /// hierarchy; the record joins at the next pass. With `autoStart`, and `go` active, `action` is
    /// also called at once, inside this call. An empty `go` gives a record that the next pass drops.
    void AddUpdate(engine::GameObject* go, float intervelInSeconds, UpdateAction action, bool autoStart);
    /// Marks for removal at the next pass every joined record of `go`, and every joined record whose
    /// object has been destroyed. Records still waiting to join are not affected.
    void RemoveUpdate(engine::GameObject* go);
    /// As above, but only the records of `go` whose action equals `action` (see `UpdateAction`).
    void RemoveUpdate(engine::GameObject* go, const UpdateAction& action);

    /// Number of joined records; kept only inside the development editor, for display.
    std::int32_t UpdateCount = 0;

protected:
    /// The pass. An error thrown by a callback ends it at once (the remaining records wait for the
    /// next frame) and goes on to the engine, which reports it.
    void LateUpdate() override;

private:
    using Record = std::shared_ptr<UpdateInternal>;
    void CollectForRemoval(engine::GameObject* go, const UpdateAction* action);

    std::vector<Record> _updates;
    std::vector<Record> _added;
    std::vector<Record> _removed;
};
