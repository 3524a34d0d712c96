/*
 * Keeps the loaded scenes plus one survivor scene and turns load requests into scene changes. A
 * synchronous request is read and checked at once, then applied directly, or queued in `_pending`
 * while a frame or another load is running. An asynchronous one waits in `_async`: StepAsync reads
 * it and ApplyPending activates it later. Both paths meet in ApplyGuarded, whose `_applying` flag
 * keeps one load from starting inside another.
 */
#include "engine/SceneManager.h"

#include "engine/ActiveSceneOverride.h"
#include "engine/FileContents.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/ObjectTree.h"
#include "engine/Ref.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {

namespace {

constexpr const char* kBuildListFile = "BuildSettings.json";
constexpr const char* kSurvivorSceneName = "DontDestroyOnLoad";
/// Teardown callbacks may create objects in a dying scene; they get this many more rounds of
/// destruction before the scene is dropped with whatever is left.
constexpr int kTeardownPasses = 4;
constexpr float kReadProgress = 0.9F;

} // namespace

struct SceneManager::PendingLoad {
    std::string name;
    int buildIndex = -1;
    std::shared_ptr<const Template> content;
    LoadSceneMode mode = LoadSceneMode::Single;
};

// Completion is tested first, so a load that failed to read also ends at 1 although `_read` stayed
// false.
float SceneLoad::Progress() const {
    if (IsDone()) {
        return 1.0F;
    }
    return _read ? kReadProgress : 0.0F;
}

SceneManager::SceneManager(std::filesystem::path scenesDirectory)
    : _directory(std::move(scenesDirectory)), _survivors(std::make_unique<Scene>(kSurvivorSceneName, -1)) {}

// Defined here because the unique_ptr members need Scene and PendingLoad to be complete types,
// which the header does not provide.
SceneManager::~SceneManager() = default;

Status SceneManager::ReadBuildList() {
    const std::filesystem::path file = _directory / kBuildListFile;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        _buildList.clear();
        return Succeeded();
    }
    Result<std::string> text = ReadFileContents(file);
    if (!text) {
        return Status::Fail(text.Error());
    }
    const std::string source = "Scenes/" + std::string(kBuildListFile);
    try {
        const nlohmann::json document = nlohmann::json::parse(text.Value());
        // The order matters: operator[] on a const json object is undefined for a missing key, so
        // contains must come first.
        if (!document.is_object() || !document.contains("scenes") || !document["scenes"].is_array()) {
            return Status::Fail(source + ": expected {\"scenes\": [names]}");
        }
        // Names are collected apart, so a bad entry leaves the old list as it was. For ["Menu", 5]
        // the loop fails at i = 1 and reports scenes[1].
        std::vector<std::string> names;
        const nlohmann::json& scenes = document["scenes"];
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            if (!scenes[i].is_string() || scenes[i].get_ref<const std::string&>().empty()) {
                return Status::Fail(source + ": scenes[" + std::to_string(i) + "]: expected a scene name");
            }
            names.push_back(scenes[i].get<std::string>());
        }
        _buildList = std::move(names);
        return Succeeded();
    } catch (const nlohmann::json::exception& failure) {
        return Status::Fail(source + ": " + failure.what());
    }
}

// Linear search by exact name; a duplicated name gives its first position. With {"Menu", "Level"},
// "Level" gives 1 and "Boss" gives -1.
int SceneManager::IndexOf(std::string_view name) const {
    const auto found = std::find(_buildList.begin(), _buildList.end(), name);
    return found == _buildList.end() ? -1 : static_cast<int>(found - _buildList.begin());
}

// Leaves the manager unchanged. The build-list check comes before the path is formed, so an
// unlisted name never reaches the file system.
Result<std::shared_ptr<const Template>> SceneManager::ReadScene(std::string_view name) const {
    using Read = Result<std::shared_ptr<const Template>>;
    if (IndexOf(name) < 0) {
        return Read::Fail("cannot load scene \"" + std::string(name) + "\": it is not in the build list");
    }
    const std::string fileName = std::string(name) + ".scene";
    Result<std::string> text = ReadFileContents(_directory / fileName);
    if (!text) {
        return Read::Fail("cannot load scene \"" + std::string(name) + "\": " + text.Error());
    }
    Read parsed = Template::Parse(text.Value(), fileName);
    if (!parsed) {
        return Read::Fail("cannot load scene \"" + std::string(name) + "\": " + parsed.Error());
    }
    if (Status checked = parsed.Value()->CheckTypes(Runtime::Current().Types()); !checked) {
        return Read::Fail("cannot load scene \"" + std::string(name) + "\": " + checked.Error());
    }
    return parsed;
}

Status SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto content = ReadScene(name);
    if (!content) {
        return Status::Fail(content.Error());
    }
    return Request(std::string(name), IndexOf(name), std::move(content).Value(), mode);
}

Status SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= _buildList.size()) {
        return Status::Fail("cannot load scene #" + std::to_string(buildIndex) + ": the build list has " +
                            std::to_string(_buildList.size()) + " scenes");
    }
    return LoadScene(std::string_view(_buildList[static_cast<std::size_t>(buildIndex)]), mode);
}

Status SceneManager::LoadScene(std::string name, std::shared_ptr<const Template> content, LoadSceneMode mode) {
    if (!content) {
        return Status::Fail("cannot load scene \"" + name + "\": no content given");
    }
    if (Status checked = content->CheckTypes(Runtime::Current().Types()); !checked) {
        return Status::Fail("cannot load scene \"" + name + "\": " + checked.Error());
    }
    // Looked up in its own statement because argument evaluation order is not fixed and the next
    // call moves `name`. Unlisted names are accepted and get -1.
    const int buildIndex = IndexOf(name);
    return Request(std::move(name), buildIndex, std::move(content), mode);
}

// Success means the load was accepted: a queued one is built later by ApplyPending, and a failure
// to build is logged by Apply, not returned.
Status SceneManager::Request(std::string name, int buildIndex, std::shared_ptr<const Template> content,
                             LoadSceneMode mode) {
    if (Runtime::Current().InFrame() || _applying) {
        _pending.push_back(
            std::make_unique<PendingLoad>(PendingLoad{std::move(name), buildIndex, std::move(content), mode}));
        return Succeeded();
    }
    ApplyGuarded(name, buildIndex, *content, mode);
    return Succeeded();
}

// Nothing is checked yet: an unlisted name gets index -1 here and fails in StepAsync. `_async`
// shares ownership, so the load goes on if the caller drops it.
std::shared_ptr<SceneLoad> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    auto load = std::make_shared<SceneLoad>();
    load->_name = std::string(name);
    load->_buildIndex = IndexOf(name);
    load->_mode = mode;
    _async.push_back(load);
    return load;
}

// May append to `_scenes`, so it must not run inside a range loop over that list.
Scene& SceneManager::ActiveScene() {
    if (_active == nullptr) {
        _scenes.push_back(std::make_unique<Scene>("Untitled", -1));
        _active = _scenes.back().get();
    }
    return *_active;
}

bool SceneManager::SetActiveScene(Scene& scene) {
    for (const auto& loaded : _scenes) {
        if (loaded.get() == &scene) {
            _active = &scene;
            return true;
        }
    }
    return false;
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
    std::vector<Scene*> scenes;
    scenes.reserve(_scenes.size());
    for (const auto& scene : _scenes) {
        scenes.push_back(scene.get());
    }
    return scenes;
}

std::vector<GameObject*> SceneManager::AllRootObjects() const {
    std::vector<GameObject*> roots;
    for (const auto& scene : _scenes) {
        for (GameObject* root : scene->RootObjects()) {
            roots.push_back(root);
        }
    }
    for (GameObject* root : _survivors->RootObjects()) {
        roots.push_back(root);
    }
    return roots;
}

void SceneManager::DontDestroyOnLoad(GameObject* object) {
    if (object == nullptr) {
        return;
    }
    GameObject* root = object;
    while (root->Parent() != nullptr) {
        root = root->Parent();
    }
    if (root->GetScene() != _survivors.get()) {
        MoveToSurvivors(root);
    }
}

void SceneManager::MoveToSurvivors(GameObject* root) { root->MoveToScene(*_survivors); }

// Each round holds Refs to a fresh snapshot, because destroying one root may destroy another; Get
// then gives null and it is skipped. Example: two roots go in round 0, a callback creates a third,
// round 1 removes it and the count of 0 ends the loop.
void SceneManager::DestroyRoots(Scene& scene) {
    for (int pass = 0; pass < kTeardownPasses && scene.RootCount() > 0; ++pass) {
        std::vector<Ref<GameObject>> roots;
        for (GameObject* root : scene.RootObjects()) {
            roots.emplace_back(root);
        }
        for (const auto& root : roots) {
            if (GameObject* alive = root.Get()) {
                DestroyImmediate(alive);
            }
        }
    }
}

void SceneManager::ApplyGuarded(const std::string& name, int buildIndex, const Template& content, LoadSceneMode mode) {
    _applying = true;
    Apply(name, buildIndex, content, mode);
    _applying = false;
}

void SceneManager::Apply(const std::string& name, int buildIndex, const Template& content, LoadSceneMode mode) {
    if (mode == LoadSceneMode::Single) {
        // By index: teardown callbacks run in between and may touch the scene list.
        for (std::size_t i = 0; i < _scenes.size(); ++i) {
            DestroyRoots(*_scenes[i]);
        }
        _scenes.clear();
        _active = nullptr;
    } else {
        // Called for its side effect: with nothing loaded, an additive load first gets an
        // "Untitled" active scene, and the added scene does not become active.
        ActiveScene();
    }
    _scenes.push_back(std::make_unique<Scene>(name, buildIndex));
    // Scenes are heap-allocated, so this pointer holds even if a callback makes the vector
    // reallocate.
    Scene* scene = _scenes.back().get();
    if (mode == LoadSceneMode::Single) {
        // Set before building, so that ActiveScene already gives the new scene to callbacks run by
        // InstantiateRoots.
        _active = scene;
    }
    if (auto built = InstantiateRoots(content, nullptr, scene); !built) {
        Log::Error("Scene \"" + name + "\" stays empty: " + built.Error());
    }
}

void SceneManager::ApplyPending() {
    if (_applying) {
        return;
    }
    // Taking the whole queue first means that requests made during these loads collect in the
    // emptied `_pending` and do not disturb this loop.
    auto loads = std::exchange(_pending, {});
    for (const auto& load : loads) {
        ApplyGuarded(load->name, load->buildIndex, *load->content, load->mode);
    }
    // A copy, since entries are erased from `_async` below and callbacks may add new ones; it also
    // keeps each load alive after its erasure.
    const auto ready = _async;
    for (const auto& load : ready) {
        if (!load->_read || !load->_allowActivation || load->IsDone()) {
            continue;
        }
        std::erase(_async, load);
        const std::shared_ptr<const Template> content = std::move(load->_content);
        ApplyGuarded(load->_name, load->_buildIndex, *content, load->_mode);
        // Completed last, so whoever waits on the load finds the build already over.
        load->_done.Complete(true);
    }
}

// Reads a waiting load's file in a single call, so its progress goes straight from 0 to 0.9. Loads
// already read stay in `_async` until ApplyPending takes them.
void SceneManager::StepAsync() {
    const auto loads = _async;
    for (const auto& load : loads) {
        if (load->_read) {
            continue;
        }
        auto content = ReadScene(load->_name);
        if (!content) {
            // The cause is stored before Complete, so it is there when the completion is seen.
            load->_error = content.Error();
            std::erase(_async, load);
            load->_done.Complete(false);
            continue;
        }
        load->_content = std::move(content).Value();
        load->_read = true;
        load->_done.SetProgress(kReadProgress);
    }
}

void SceneManager::DestroyAll() {
    _pending.clear();
    _async.clear();
    // By index, as in Apply.
    for (std::size_t i = 0; i < _scenes.size(); ++i) {
        DestroyRoots(*_scenes[i]);
    }
    // Survivors go after the loaded scenes. Their scene object is emptied but kept, so
    // SurvivorScene can still be called.
    DestroyRoots(*_survivors);
    _scenes.clear();
    _active = nullptr;
}

} // namespace engine
