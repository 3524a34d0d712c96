/*
 * Implements an asset package whose update operations end as a test dictates. Each request is
 * logged and passed to State::Start, which files it under its kind and either posts its outcome to
 * the engine's queue or leaves it for the test to finish. The operations are both what the caller
 * waits on and the Step the test controls. State is shared, so an update check can start its
 * manifest download from the same script.
 */
#include "tests/launcher/ScriptedUpdatePackage.h"

#include "engine/Runtime.h"

#include <deque>
#include <map>
#include <utility>

namespace launcher_test {

using platform::assets::CheckUpdateOperation;
using platform::assets::DownloadFile;
using platform::assets::DownloadSizeOperation;
using platform::assets::Operation;

struct ScriptedUpdatePackage::State {
    // One per kind, so scripting or holding one kind does not affect another.
    struct Lane {
        std::deque<bool> outcomes;
        bool held = false;
        // Keeps the latest operation alive even after its caller has dropped it, until the next of
        // its kind replaces it.
        std::shared_ptr<Step> last;
    };
    std::map<Kind, Lane> lanes;
    // Lets CheckStep log its download, as it reaches the State but not the package.
    engine::test::CallLog calls;

    /// The outcome the next operation of `kind` ends with.
    bool NextOutcome(Kind kind) {
        auto& outcomes = lanes[kind].outcomes;
        if (outcomes.empty()) {
            return true;
        }
        const bool outcome = outcomes.front();
        outcomes.pop_front();
        return outcome;
    }

    /// Remembers `step` and, unless its kind is held, ends it in the next frame.
    template <class S> std::shared_ptr<S> Start(Kind kind, std::shared_ptr<S> step) {
        Lane& lane = lanes[kind];
        lane.last = step;
        // A held operation takes no outcome from the queue, so queued ones remain for later
        // operations that are not held.
        if (!lane.held) {
            // Drawn at the start, not at the end: outcomes follow the order of starting, and a
            // later Script call cannot change this operation.
            const bool outcome = NextOutcome(kind);
            // The callback owns the step and touches no State, so it can still finish after the
            // package is gone.
            engine::Runtime::Current().Queue().Post([step, outcome] { step->Finish(outcome); });
        }
        return step;
    }
};

namespace {

// Joins the operation the caller sees with the test's handle on it. Begin runs in the constructor,
// so an operation is under way before anyone receives it.
template <class Base> class ScriptedStep : public Base, public ScriptedUpdatePackage::Step {
public:
    explicit ScriptedStep(std::function<void()> onProgress = {}) : _onProgress(std::move(onProgress)) { this->Begin(); }
    void Report(float progress) override {
        // Progress is set before the handler runs, so a handler that reads it sees the new value.
        this->SetProgress(progress);
        if (_onProgress) {
            _onProgress();
        }
    }
    void Finish(bool success) override {
        if (success) {
            this->Succeed();
        } else {
            this->Fail("scripted failure");
        }
    }

private:
    std::function<void()> _onProgress;
};

class CheckStep final : public ScriptedStep<CheckUpdateOperation> {
public:
    explicit CheckStep(std::weak_ptr<ScriptedUpdatePackage::State> state) : _state(std::move(state)) {}
    std::shared_ptr<Operation> DownloadAsync() override {
        const auto state = _state.lock();
        // The package has been destroyed while the caller still held the check, so there is no
        // script left to follow.
        if (!state) {
            return nullptr;
        }
        state->calls.Add("CheckUpdate.DownloadAsync");
        return state->Start(ScriptedUpdatePackage::Kind::ManifestDownload, std::make_shared<ScriptedStep<Operation>>());
    }

private:
    // Weak because State keeps the last check alive through its lane; a shared pointer back would
    // form a cycle and neither would be freed.
    std::weak_ptr<ScriptedUpdatePackage::State> _state;
};

class SizeStep final : public ScriptedStep<DownloadSizeOperation> {
public:
    // Assigned in the body because an inherited member cannot appear in this constructor's
    // initialiser list.
    explicit SizeStep(std::vector<DownloadFile> files) { _files = std::move(files); }
};

} // namespace

ScriptedUpdatePackage::ScriptedUpdatePackage() : _state(std::make_shared<State>()) {
    // Relies on copies of a CallLog sharing entries, so that what CheckStep logs shows up in the
    // package's Calls.
    _state->calls = Calls;
}

ScriptedUpdatePackage::~ScriptedUpdatePackage() = default;

ScriptedUpdatePackage& ScriptedUpdatePackage::InstallNew() {
    auto package = std::make_unique<ScriptedUpdatePackage>();
    // Taken before the move, which transfers ownership but leaves the object in place; the
    // reference is good only while the package exists.
    ScriptedUpdatePackage& installed = *package;
    AssetPackage::Install(std::move(package));
    return installed;
}

void ScriptedUpdatePackage::Script(Kind kind, std::initializer_list<bool> outcomes) {
    auto& queued = _state->lanes[kind].outcomes;
    // Appends to what is still queued: {false} followed by {true} gives one failure, then one
    // success.
    queued.insert(queued.end(), outcomes.begin(), outcomes.end());
}

void ScriptedUpdatePackage::Hold(Kind kind, bool held) {
    // Applies to operations started from now on; lifting the hold does not finish one already
    // waiting.
    _state->lanes[kind].held = held;
}

std::shared_ptr<ScriptedUpdatePackage::Step> ScriptedUpdatePackage::Last(Kind kind) const {
    // Uses find because operator[] would add a lane and is not available on a const map. A lane
    // made by Script or Hold alone still yields null.
    const auto found = _state->lanes.find(kind);
    return found != _state->lanes.end() ? found->second.last : nullptr;
}

std::shared_ptr<Operation> ScriptedUpdatePackage::InitializeAsync() {
    Calls.Add("InitializeAsync");
    return _state->Start(Kind::Initialize, std::make_shared<ScriptedStep<Operation>>());
}

std::shared_ptr<CheckUpdateOperation> ScriptedUpdatePackage::CheckUpdateAsync() {
    Calls.Add("CheckUpdateAsync");
    return _state->Start(Kind::Check, std::make_shared<CheckStep>(_state));
}

std::vector<platform::assets::ManifestInfo> ScriptedUpdatePackage::Manifests() const {
    std::vector<platform::assets::ManifestInfo> manifests;
    for (const auto& name : ManifestNames) {
        manifests.push_back({name});
    }
    return manifests;
}

std::shared_ptr<DownloadSizeOperation>
ScriptedUpdatePackage::GetDownloadSizeAsync(std::vector<std::string> manifestNames) {
    std::string names;
    for (const auto& name : manifestNames) {
        // The comma is left out before the first name, so "base" and "ui" are logged as "base,ui".
        names += (names.empty() ? "" : ",") + name;
    }
    Calls.Add("GetDownloadSizeAsync(" + names + ")");
    // The requested names affect just the log. The file list is copied here, so later edits to
    // FilesToDownload reach the next query, not this one.
    return _state->Start(Kind::Size, std::make_shared<SizeStep>(FilesToDownload));
}

std::shared_ptr<Operation> ScriptedUpdatePackage::DownloadAsync(std::vector<DownloadFile> files,
                                                                std::function<void()> onProgress) {
    Calls.Add("DownloadAsync(" + std::to_string(files.size()) + " files)");
    // The files are only counted for the log; the handler runs when the test calls Report.
    return _state->Start(Kind::Download, std::make_shared<ScriptedStep<Operation>>(std::move(onProgress)));
}

std::shared_ptr<platform::assets::LoadHandle> ScriptedUpdatePackage::LoadAssetAsync(std::string_view path,
                                                                                    platform::assets::AssetKind kind) {
    // Bypasses the lanes and Calls, so Script and Hold have no effect on loads.
    return Assets.LoadAssetAsync(path, kind);
}

} // namespace launcher_test
