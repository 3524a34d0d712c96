#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/Result.h"

namespace engine {

class GameObject;
class Scene;
class Template;

enum class LoadSceneMode { Single, Additive };

/// An asynchronous scene load. Progress runs to 0.9 while the scene is read, and stays there until
/// activation is allowed; the scene is then activated at the end of a frame and the load is done.
class SceneLoad {
public:
    float Progress() const;
    bool IsDone() const { return _done.IsCompleted(); }
    bool AllowSceneActivation() const { return _allowActivation; }
    void SetAllowSceneActivation(bool allow) { _allowActivation = allow; }
    /// Completes with true once the scene is active, false when reading it failed.
    AsyncOperation<bool> Completion() const { return _done.Operation(); }
    /// Empty while running or after success; the cause after a failure.
    const std::string& Error() const { return _error; }

private:
    friend class SceneManager;
    std::string _name;
    int _buildIndex = -1;
    LoadSceneMode _mode = LoadSceneMode::Single;
    std::shared_ptr<const Template> _content;
    std::string _error;
    bool _read = false;
    bool _allowActivation = true;
    CompletionSource<bool> _done;
};

/// Scenes: the build list (index to name), loading, the active scene and the objects that survive
/// scene changes. Scene files live in the scenes folder as NAME.scene (an object-tree document), the
/// build list in BuildSettings.json there: {"scenes": ["first", "second", ...]}.
///
/// A load in single mode destroys every loaded scene's objects (OnDisable, OnDestroy) except those
/// marked to survive, then builds the new scene and makes it active. Loads asked for during a frame
/// are applied at the end of that frame, after deferred destruction; outside a frame at once.
/// Main thread only.
class SceneManager {
public:
    explicit SceneManager(std::filesystem::path scenesDirectory);
    ~SceneManager();

    /// Reads the build list; a missing file means an empty list, a malformed one is an error.
    Status ReadBuildList();
    void SetBuildList(std::vector<std::string> names) { _buildList = std::move(names); }
    const std::vector<std::string>& BuildList() const { return _buildList; }

    /// Reads and checks the scene now; builds it now or at the end of the frame (see above).
    Status LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    Status LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    /// Loads a scene from a document instead of a file (tools, tests).
    Status LoadScene(std::string name, std::shared_ptr<const Template> content, LoadSceneMode mode);
    std::shared_ptr<SceneLoad> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);

    /// The scene new objects go to; an empty "Untitled" scene before any load.
    Scene& ActiveScene();
    /// Makes a loaded scene the active one; false (nothing changes) for a scene that is not loaded,
    /// the survivors' scene included.
    bool SetActiveScene(Scene& scene);
    std::vector<Scene*> LoadedScenes() const;
    /// Roots of every loaded scene, the surviving objects' scene last.
    std::vector<GameObject*> AllRootObjects() const;
    /// Marks a root object (a child's root is taken) to survive scene changes.
    void DontDestroyOnLoad(GameObject* object);
    Scene& SurvivorScene() { return *_survivors; }

    /// Applies loads asked for during the frame, then asynchronous loads whose activation is allowed;
    /// called by the runtime at the end of each frame. A load asked for while another is being applied
    /// (from the Awake of a scene being built) waits for the end of the next frame.
    void ApplyPending();
    /// Advances asynchronous loads; called by the runtime each frame.
    void StepAsync();
    /// Destroys every scene and object (runtime shutdown).
    void DestroyAll();

private:
    friend class ActiveSceneOverride;
    struct PendingLoad;
    Status Request(std::string name, int buildIndex, std::shared_ptr<const Template> content, LoadSceneMode mode);
    Result<std::shared_ptr<const Template>> ReadScene(std::string_view name) const;
    void Apply(const std::string& name, int buildIndex, const Template& content, LoadSceneMode mode);
    /// `Apply` with new requests held back until it is over.
    void ApplyGuarded(const std::string& name, int buildIndex, const Template& content, LoadSceneMode mode);
    int IndexOf(std::string_view name) const;
    static void DestroyRoots(Scene& scene);
    void MoveToSurvivors(GameObject* root);

    std::filesystem::path _directory;
    std::vector<std::string> _buildList;
    std::vector<std::unique_ptr<Scene>> _scenes;
    std::unique_ptr<Scene> _survivors;
    Scene* _active = nullptr;
    std::vector<std::unique_ptr<PendingLoad>> _pending;
    std::vector<std::shared_ptr<SceneLoad>> _async;
    bool _applying = false;
};

} // namespace engine
