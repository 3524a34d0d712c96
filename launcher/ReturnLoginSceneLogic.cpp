/*
 * Empties the running client and loads a scene again, as a coroutine that `Start` launches. `Run`
 * saves the start mode, lets `DestroyRoots` remove the scene objects, unloads and shuts down the
 * asset package, and only then loads and activates the scene that `ChooseScene` picked. The
 * routine lives on this component, so the component's own root is spared, and the routine stops if
 * the component is destroyed all the same.
 */
#include "launcher/ReturnLoginSceneLogic.h"

#include "core/GameMgr.h"
#include "engine/GameObject.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/assets/AssetPackage.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr const char* kLoginScene = "login";
constexpr float kActivationProgress = 0.9F;

engine::GameObject* RootOf(engine::GameObject* object) {
    while (object != nullptr && object->Parent() != nullptr) {
        object = object->Parent();
    }
    return object;
}

void ReleaseUnusedAssets() {
    if (auto* package = platform::assets::AssetPackage::Current()) {
        package->UnloadUnusedAssets();
    }
}

} // namespace

std::string ReturnLoginSceneLogic::ChooseScene(std::optional<StartMode> startMode) {
    // The forced scene is not cleared here, so it also decides later calls until it is emptied.
    if (!ForceScene.empty()) {
        return ForceScene;
    }
    if (startMode == StartMode::FromMain) {
        return "main";
    }
    if (startMode == StartMode::FromBattle) {
        return "battle";
    }
    return kLoginScene;
}

void ReturnLoginSceneLogic::Start() {
    StartCoroutine(Run());
}

bool ReturnLoginSceneLogic::DestroyRoots() {
    // A weak reference that turns empty if a destroyed object takes this component along; members
    // must not be touched after that.
    const engine::Ref<ReturnLoginSceneLogic> self(this);
    std::vector<engine::Ref<engine::GameObject>> spared{RootOf(GetGameObject())};
    if (const auto* package = platform::assets::AssetPackage::Current()) {
        for (const auto& resident : package->ResidentObjects()) {
            if (engine::GameObject* object = resident.Get()) {
                spared.emplace_back(RootOf(object));
            }
        }
    }
    // The roots are collected before the first one is destroyed, so destruction cannot disturb the
    // list being walked.
    std::vector<engine::Ref<engine::GameObject>> roots;
    for (engine::GameObject* root : engine::Runtime::Current().Scenes().AllRootObjects()) {
        // Inactive roots are not found by the sweep, as on the engine this was written for.
        if (root->ActiveSelf() && std::find(spared.begin(), spared.end(), engine::Ref(root)) == spared.end()) {
            roots.emplace_back(root);
        }
    }
    for (const auto& root : roots) {
        // An earlier root's OnDestroy may have taken this one along, or this component.
        if (engine::GameObject* object = root.Get()) {
            engine::DestroyImmediate(object);
        }
        if (!self) {
            return false;
        }
    }
    return true;
}

engine::Routine ReturnLoginSceneLogic::Run() {
    engine::Log::Info("Return Login");
    co_yield nullptr;

    // Read before the roots are destroyed, because the game manager may go with them. Without a
    // manager it stays empty, and `ChooseScene` falls through to the login scene unless a scene is
    // forced.
    std::optional<StartMode> startMode;
    if (GameMgr::Instance) {
        startMode = GameMgr::Instance->CurrentStartMode;
    }
    if (!DestroyRoots()) {
        co_return;
    }
    co_yield nullptr;

    co_yield nullptr;
    co_yield nullptr;

    if (auto* package = platform::assets::AssetPackage::Current()) {
        package->UnloadAllAssets();
        package->UnloadUnusedAssets();
    }

    std::string scene = ChooseScene(startMode);
    auto& scenes = engine::Runtime::Current().Scenes();
    // "login" is swapped for the first scene of the build list, also when it came from
    // `ForceScene`; with an empty build list it is loaded under its own name.
    if (scene == kLoginScene && !scenes.BuildList().empty()) {
        scene = scenes.BuildList().front();
    }
    if (auto* package = platform::assets::AssetPackage::Current()) {
        package->Shutdown();
    }
    co_yield nullptr;

    // Each call looks the package up afresh, so it does nothing when none is current after the
    // shutdown.
    ReleaseUnusedAssets();
    ReleaseUnusedAssets();

    const std::shared_ptr<engine::SceneLoad> load = scenes.LoadSceneAsync(scene);
    load->SetAllowSceneActivation(false);
    // With activation held, reaching 0.9 is enough to go on; the `IsDone` test also ends the loop
    // for a load that finishes at a lower progress.
    while (!(load->IsDone() || load->Progress() >= kActivationProgress)) {
        co_yield nullptr;
    }
    load->SetAllowSceneActivation(true);
    // The load may already be done at this point, and then no further frame is spent waiting.
    if (!load->IsDone()) {
        // Named before the yield: g++ 12 destroys a temporary callback inside a co_yield twice.
        std::function<bool()> loaded = [load] { return load->IsDone(); };
        co_yield engine::WaitUntil(std::move(loaded));
    }
    // A load that is done can still have failed. The old roots are gone by then, so there is
    // nothing to return to and the failure is only logged.
    if (!load->Completion().Result()) {
        engine::Log::Error("Return Login: " + load->Error() + "; the client stays on the emptied scene");
    }
}
