/*
 * Runs a short sample game from one component. Wakening counts the start in storage, subscribes to
 * the tick event, shows a line and then sets off two independent jobs: a task that loads a cube
 * and its sprite, and a routine that posts ticks and finally quits. Ticks travel through the event
 * bus back to this component's own counter.
 */
#include "HotfixGameStart.h"

#include <string>

#include "core/GameMgr.h"
#include "core/GameStorage.h"
#include "core/INotificationCentre.h"
#include "core/LogMgr.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Text.h"
#include "resources/ResMgr.h"
#include "resources/ResMgrExtension.h"

namespace Game::Hotfix {

namespace {
constexpr const char* kTickEvent = "Sample.Tick";
constexpr const char* kRunsKey = "Sample.Runs";
} // namespace

void HotfixGameStart::Awake() {
    engine::Log::Info("[Hotfix] HotfixGameStart awake");
    if (GameMgr::LogMgr) {
        GameMgr::LogMgr->LogTimeToLocalServer("Hotfix Game Awake");
    }

    const int runs = GameStorage::GetInt(kRunsKey) + 1;
    GameStorage::SetInt(kRunsKey, runs);
    (void)GameStorage::Save();

    if (GameMgr::NC) {
        // The handler captures a bare `this`, so it must not outlive the component; `OnDestroy`
        // removes it under the same object and event name.
        GameMgr::NC->AddForView(GetGameObject(), kTickEvent, [this] { ++_ticks; });
    }
    Show("[Hotfix] the sample game is running (start number " + std::to_string(runs) + ")");
    LoadContent().Named("sample content").Forget();
    StartCoroutine(CountDown());
}

void HotfixGameStart::OnDestroy() {
    if (GameMgr::NC) {
        GameMgr::NC->RemoveAll(GetGameObject(), kTickEvent);
    }
}

engine::Task<> HotfixGameStart::LoadContent() {
    // Checked after the await, because the component may be destroyed while the cube loads and
    // `GetGameObject` needs it alive.
    const engine::Ref<HotfixGameStart> self(this);
    if (!GameMgr::ResMgr) {
        co_return;
    }
    const engine::Ref<engine::GameObject> cube = co_await GameMgr::ResMgr->LoadSceneObjectAsync("SampleCube");
    if (!self) {
        co_return;
    }
    if (cube) {
        cube->SetParent(GetGameObject(), false);
        if (auto* renderer = cube->GetComponent<engine::SpriteRenderer>()) {
            // The callback captures nothing, so it does not depend on this component. It runs only
            // after a loaded sprite has been set.
            ResMgrExtension::SetSprite(renderer, "SampleIcon", [](engine::SpriteRenderer* shown) {
                engine::Log::Info("[Hotfix] sprite shown: " + shown->GetSprite()->Name());
            });
        }
    }
}

engine::Routine HotfixGameStart::CountDown() {
    // The deadline is fixed once and tested before each wait. With 2.0 s and waits of 0.5 s, that
    // gives about four posts, and the end may overrun the deadline by part of a wait. Without an
    // event bus the goodbye reports 0 ticks.
    const double end = engine::Runtime::Current().GetTime().RealtimeSinceStartup() + kRunSeconds;
    while (engine::Runtime::Current().GetTime().RealtimeSinceStartup() < end) {
        co_yield engine::WaitForSecondsRealtime(0.5);
        if (GameMgr::NC) {
            GameMgr::NC->Post(kTickEvent);
        }
    }
    Show("[Hotfix] the sample game says goodbye after " + std::to_string(_ticks) + " ticks");
    engine::Runtime::Current().Quit(0);
}

void HotfixGameStart::Show(const std::string& line) {
    // The child is created with its text component on first use and reused later, so a new line
    // replaces the old one.
    engine::GameObject* holder = GetGameObject()->FindChild(kLineObject);
    if (holder == nullptr) {
        holder = engine::GameObject::Create(kLineObject, GetGameObject());
        holder->AddComponent<engine::Text>();
    }
    holder->GetComponent<engine::Text>()->SetText(line);
    engine::Log::Info(line);
}

} // namespace Game::Hotfix
