#include "core/UpdateMgr.h"

#include <algorithm>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace {

// The frame's real time, not a fresh clock reading: every record in one pass (and every
// registration made during the frame) sees the same instant, so schedules do not drift with the
// order of the records or with how long earlier callbacks took.
float RealNow() { return static_cast<float>(engine::Runtime::Current().GetTime().FrameRealtime()); }

bool IsEditor() { return engine::Runtime::Current().App().IsEditor(); }

} // namespace

void UpdateMgr::AddUpdate(engine::GameObject* go, float intervelInSeconds, UpdateAction action, bool autoStart) {
    auto record = std::make_shared<UpdateInternal>();
    record->BoundObject = go;
    record->Action = std::move(action);
    record->Intervel = intervelInSeconds;
    record->NextUpdateTime = RealNow() + intervelInSeconds;
    _added.push_back(record);
    if (autoStart && go != nullptr && go->ActiveInHierarchy()) {
        record->Action();
    }
}

void UpdateMgr::RemoveUpdate(engine::GameObject* go) { CollectForRemoval(go, nullptr); }

void UpdateMgr::RemoveUpdate(engine::GameObject* go, const UpdateAction& action) { CollectForRemoval(go, &action); }

void UpdateMgr::CollectForRemoval(engine::GameObject* go, const UpdateAction* action) {
    const engine::Ref<engine::GameObject> target(go);
    std::size_t collected = 0;
    for (const Record& record : _updates) {
        const bool destroyed = !record->BoundObject.IsAlive();
        const bool matches = go != nullptr && record->BoundObject == target && (action == nullptr || record->Action == *action);
        if (destroyed || matches) {
            _removed.push_back(record);
            ++collected;
        }
    }
    if (IsEditor()) {
        engine::Log::Info("Update Manager RemoveUpdate [" + std::to_string(collected) +
                          "] : " + (go != nullptr ? go->Name() : std::string()));
    }
}

void UpdateMgr::LateUpdate() {
    if (!_added.empty()) {
        _updates.insert(_updates.end(), _added.begin(), _added.end());
        _added.clear();
    }
    if (!_removed.empty()) {
        for (const Record& record : _removed) {
            const auto found = std::find(_updates.begin(), _updates.end(), record);
            if (found != _updates.end()) {
                _updates.erase(found);
            }
        }
        _removed.clear();
    }

    const engine::Ref<UpdateMgr> self(this);
    const float now = RealNow();
    std::vector<Record> dead;
    // Callbacks only reach _added and _removed, so _updates keeps its shape during the walk as long
    // as this manager lives; a callback may destroy it, hence the check after each call.
    for (std::size_t i = 0; i < _updates.size(); ++i) {
        const Record record = _updates[i];
        if (!record->BoundObject.IsAlive() || record->Action.IsEmpty()) {
            dead.push_back(record);
            continue;
        }
        if (record->NextUpdateTime > now) {
            continue;
        }
        record->NextUpdateTime = now + record->Intervel;
        if (record->BoundObject->ActiveInHierarchy()) {
            record->Action();
            if (!self) {
                return;
            }
        }
    }

    if (!dead.empty()) {
        std::erase_if(_updates, [&dead](const Record& record) {
            return std::find(dead.begin(), dead.end(), record) != dead.end();
        });
    }
    if (IsEditor()) {
        UpdateCount = static_cast<std::int32_t>(_updates.size());
    }
}
