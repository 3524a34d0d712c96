#pragma once

#include "core/NC_Listener.h"
#include "core/NC_Observer.h"
#include "core/Notify.h"
#include "engine/GameObject.h"

#include <functional>
#include <memory>
#include <string_view>

/// The event bus as the rest of the shell and the downloaded code see it (`GameMgr::NC`): named
/// events, posted synchronously to the handlers registered for the name, lower `Priority` first and
/// then in registration order. Main thread only. Posting is re-entrant: a handler may post (the same
/// name too), register and remove. Handler errors are logged and never reach the poster. Refused
/// registrations (empty name, empty observer) are logged and return null; nothing throws.
class INotificationCentre {
public:
    virtual ~INotificationCentre() = default;

    /// Registers `method` for `key`, owned by `observer`, at priority 100. A handler registered from
    /// inside a post of the same name runs in that post, after the others.
    virtual std::shared_ptr<NC_Observer> Add(NC_Listener observer, std::string_view key,
                                             std::function<void()> method) = 0;
    virtual std::shared_ptr<NC_Observer> Add(NC_Listener observer, std::string_view key,
                                             std::function<void(Notify&)> method) = 0;
    /// As `Add`, at priority 80 and bound to `observer`: skipped while it is inactive in the hierarchy
    /// (unless `SetIgnoreDisable`), removed once it is destroyed.
    virtual std::shared_ptr<NC_Observer> AddForView(engine::GameObject* observer, std::string_view key,
                                                    std::function<void()> method) = 0;
    virtual std::shared_ptr<NC_Observer> AddForView(engine::GameObject* observer, std::string_view key,
                                                    std::function<void(Notify&)> method) = 0;
    /// Removes the records of `key` owned by `observer`, and those whose owner is gone. Takes effect at
    /// once, also for a post of `key` in progress.
    virtual void RemoveAll(NC_Listener observer, std::string_view key) = 0;
    /// With an empty `observerKey` as `RemoveAll`; otherwise removes the records of `key` owned by
    /// `observer` whose `Key` is `observerKey` (see `NC_Observer::SetKey`), and those whose owner is gone.
    virtual void Remove(NC_Listener observer, std::string_view key, std::string_view observerKey) = 0;
    /// Posts an event without payload; handlers of the payload form get `Notify(key)`.
    virtual void Post(std::string_view key) = 0;
    /// Posts `notify` after setting its `Key` to `key`. The handlers get this very record, so what
    /// they change in it the poster sees afterwards.
    virtual void Post(std::string_view key, Notify& notify) = 0;
    /// Posts `Notify(key)` carrying `table` (which may be null) as its `data`.
    virtual void Post(std::string_view key, std::shared_ptr<Payload> table) = 0;

    /// Posts a record the caller does not keep, for instance `Post(key, Notify(sender, key))`.
    void Post(std::string_view key, Notify&& notify) { Post(key, static_cast<Notify&>(notify)); }
};
