/*
 * Drives routines through a wrapper coroutine that stands between the scheduler and the caller's
 * routine. Run starts Wrap, whose first advance hands its id back through a pointer; each later
 * advance checks the bound object, moves the inner routine one step and passes its wait on. The id
 * list and the handle map are bookkeeping for the log: Stop uses the map to find the id that Wrap
 * put on the list.
 */
#include "core/CoroutineMgr.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/Fields.h"
#include "engine/Log.h"

engine::RoutineHandle CoroutineMgr::Run(engine::Object* go, engine::Routine routine) {
    std::optional<std::int32_t> takenId;
    const engine::RoutineHandle handle = StartCoroutine(Wrap(go, go == nullptr, std::move(routine), &takenId));
    if (Log && handle && takenId) {
        RoutineIdByHandle[handle] = *takenId;
    }
    return handle;
}

// The unbound flag is passed separately because an empty reference alone cannot tell a caller who
// gave no object from an object destroyed since.
engine::Routine CoroutineMgr::Wrap(engine::Ref<engine::Object> go, bool unbound, engine::Routine routine,
                                   std::optional<std::int32_t>* takenId) {
    const engine::Ref<CoroutineMgr> self(this);
    const std::int32_t id = ID++;
    // Only the first advance writes here, inside Run, while Run's variable lives.
    *takenId = id;
    if (Log) {
        RunningIds.push_back(id);
    }
    // Copied now, since the object is gone by the time the warning about its deletion needs the
    // name.
    const std::string name = unbound ? std::string("无绑定物体") : go->Name();
    if (Log) {
        engine::Log::Info("CoroutineMgr : 协程(" + std::to_string(id) + ")启动，绑定物体(" + name + ")");
    }
    co_yield routine.Current();

    while (true) {
        if (!unbound && !go) {
            if (Log) {
                engine::Log::Warning("CoroutineMgr : 协程(" + std::to_string(id) + ")绑定物体(" + name + ")被删除，停止运行");
                Forget(id);
            }
            co_return;
        }
        bool goesOn = false;
        try {
            goesOn = routine.MoveNext();
        } catch (...) {
            // The wrapped routine is over; the scheduler reports its error.
            if (self && self->Log) {
                Forget(id);
            }
            throw;
        }
        if (!self) {
            // The wrapped routine destroyed this manager; nothing of it may be touched any more.
            co_return;
        }
        if (!goesOn) {
            if (Log) {
                engine::Log::Info("CoroutineMgr : 协程" + std::to_string(id) + "正常结束");
                Forget(id);
            }
            co_return;
        }
        co_yield routine.Current();
    }
}

engine::RoutineHandle CoroutineMgr::Wait(std::function<bool()> checkB, std::function<void()> doAction) {
    if (!checkB) {
        throw std::invalid_argument("CoroutineMgr.Wait: checkB must be given");
    }
    return StartCoroutine(WaitThenAct(std::move(checkB), std::move(doAction)));
}

engine::Routine CoroutineMgr::WaitThenAct(std::function<bool()> checkB, std::function<void()> doAction) {
    // Puts the first check one advance after the start, so checkB is not called inside Wait even
    // if it would already return true.
    co_yield nullptr;
    while (!checkB()) {
        co_yield nullptr;
    }
    if (doAction) {
        doAction();
    }
}

void CoroutineMgr::Stop(engine::RoutineHandle handle) {
    StopCoroutine(handle);
    if (Log) {
        if (const auto found = RoutineIdByHandle.find(handle); found != RoutineIdByHandle.end()) {
            // A stopped wrapper does not resume to take its own id off the list. For a routine
            // that had already ended, the map entry is still there and Forget finds nothing to
            // erase.
            Forget(found->second);
        }
    }
}

void CoroutineMgr::Forget(std::int32_t id) {
    const auto found = std::find(RunningIds.begin(), RunningIds.end(), id);
    if (found != RunningIds.end()) {
        RunningIds.erase(found);
    }
}

void CoroutineMgr::ResetClassState() { ID = 0; }

void CoroutineMgr::Fields(engine::FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("Log", Log);
}
