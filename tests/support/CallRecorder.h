#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"

namespace engine::test {

/// An ordered list of what happened, compared as a whole sequence in tests. Copies share one list,
/// so a recorder may outlive the test's own copy (objects are destroyed when the runtime shuts down,
/// after the test body has ended).
class CallLog {
public:
    void Add(std::string entry) { _entries->push_back(std::move(entry)); }
    const std::vector<std::string>& Entries() const { return *_entries; }
    /// Returns the entries and forgets them.
    std::vector<std::string> Take() { return std::exchange(*_entries, {}); }

private:
    std::shared_ptr<std::vector<std::string>> _entries = std::make_shared<std::vector<std::string>>();
};

/// A component that writes "label.Callback" for every lifecycle callback into a log, and runs an
/// optional action inside each one (to create, destroy or disable from within a callback).
class RecorderComponent : public Component {
public:
    using Action = std::function<void(RecorderComponent& self, std::string_view callback)>;

    RecorderComponent(CallLog log, std::string label, Action action = {})
        : _log(std::move(log)), _label(std::move(label)), _action(std::move(action)) {}

    /// Whether frame callbacks (Update, LateUpdate, FixedUpdate, OnGUI, OnEndOfFrame) are recorded too.
    void SetRecordFrameCallbacks(bool record) { _recordFrameCallbacks = record; }

protected:
    void Awake() override { Record("Awake", false); }
    void OnEnable() override { Record("OnEnable", false); }
    void Start() override { Record("Start", false); }
    void FixedUpdate() override { Record("FixedUpdate", true); }
    void Update() override { Record("Update", true); }
    void LateUpdate() override { Record("LateUpdate", true); }
    void OnGUI() override { Record("OnGUI", true); }
    void OnEndOfFrame() override { Record("OnEndOfFrame", true); }
    void OnDisable() override { Record("OnDisable", false); }
    void OnDestroy() override { Record("OnDestroy", false); }

private:
    void Record(std::string_view callback, bool frameCallback) {
        if (!frameCallback || _recordFrameCallbacks) {
            _log.Add(_label + "." + std::string(callback));
        }
        if (_action) {
            _action(*this, callback);
        }
    }

    CallLog _log;
    std::string _label;
    Action _action;
    bool _recordFrameCallbacks = true;
};

} // namespace engine::test
