#pragma once

#include "core/NC_Listener.h"
#include "core/Notify.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// The four flags of a record that every post reads, kept together so that a post tells the common
/// record (enabled, neither once, bound nor marked) with one four-byte test (`PostingState`).
struct NC_ObserverFlags {
    /// Removed after the first post that reaches it, whether or not its handler ran.
    bool RunOnce = false;
    /// Bound: the handler sleeps while `BoundObject` is inactive in the hierarchy, and the record is
    /// removed at the first post or sweep after `BoundObject` was destroyed.
    bool ControlByScene = false;
    /// Marked for removal; a marked record is never called again.
    bool WaitRemove = false;
    /// When false the handler is not called (a once-record is still removed).
    bool Enable = true;

    /// The four flags as one word.
    std::uint32_t PostingState() const { return std::bit_cast<std::uint32_t>(*this); }
    /// `PostingState` of the common record.
    static std::uint32_t CommonPostingState() {
        static constexpr std::uint32_t common = std::bit_cast<std::uint32_t>(NC_ObserverFlags{});
        return common;
    }
};
static_assert(sizeof(NC_ObserverFlags) == sizeof(std::uint32_t));

/// One registration on the event bus. Records are always owned through `std::shared_ptr` (the bus
/// creates them with `std::make_shared`); a caller may keep the one `Add` returned and change it later.
/// The setters return the record itself, so calls chain: `nc->Add(...)->SetOnce()->SetPriority(5)`.
/// Main thread only.
class NC_Observer : public NC_ObserverFlags, public std::enable_shared_from_this<NC_Observer> {
public:
    /// Owner of the registration; empty once cleared (a once-record after its post) or destroyed.
    NC_Listener Listener;
    /// Call the handler even while the bound scene object is inactive.
    bool IgnoreDisable = false;
    /// Handler without payload; called before `Action2`.
    std::function<void()> Action;
    /// Handler with the event record; not called when `Action` threw in the same post.
    std::function<void(Notify&)> Action2;
    /// The event name at registration; `SetKey` may replace it with an observer key that `Remove`
    /// matches. Posting does not read it.
    std::string Key;
    /// Lower runs earlier. A change takes effect when the event name is next re-ordered, which
    /// happens at the first post after a registration or removal for that name.
    std::int32_t Priority = 100;
    /// Registration number within the event name, from 1; equal priorities run in this order.
    std::int32_t CreateIndex = 0;
    /// The scene object the record is bound to (see `ControlByScene`).
    engine::Ref<engine::GameObject> BoundObject;

    std::shared_ptr<NC_Observer> SetIgnoreDisable();
    std::shared_ptr<NC_Observer> SetOnce();
    std::shared_ptr<NC_Observer> SetEnable(bool enable);
    std::shared_ptr<NC_Observer> SetKey(std::string key);
    std::shared_ptr<NC_Observer> SetPriority(int priority);
    /// Priority 1.
    std::shared_ptr<NC_Observer> PriTop();
    /// Priority 80, the priority of view registrations.
    std::shared_ptr<NC_Observer> PriUI();
    /// Binds the record to `observer` (sets `ControlByScene` and `BoundObject`).
    std::shared_ptr<NC_Observer> BindSceneObject(engine::GameObject* observer);
};
