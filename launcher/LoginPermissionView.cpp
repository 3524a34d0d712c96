/*
 * Shows the agreement choice once and moves on to the login scene. Awake tests the stored key
 * first: if it exists, the scene loads at once and no button is wired; otherwise the two buttons
 * get Agree and Quit as handlers. Agree writes and saves the key before it loads the scene, so the
 * next start takes the short way.
 */
#include "launcher/LoginPermissionView.h"

#include "core/GameMgr.h"
#include "core/GameStorage.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "launcher/WidgetLookup.h"

#include <string>

void LoginPermissionView::Awake() {
    // Only the presence of the key counts, not its value: a stored 0 would pass as well.
    if (GameStorage::HasKey(PermissionAgreeKey)) {
        LoadLoginScene();
        return;
    }
    WireButton(AgreeButtonName, &LoginPermissionView::Agree);
    WireButton(QuitButtonName, &LoginPermissionView::Quit);
}

void LoginPermissionView::WireButton(std::string_view childName, void (LoginPermissionView::*action)()) {
    engine::GameObject* child = WidgetLookup::FindDescendant(*GetGameObject(), childName);
    auto* button = child != nullptr ? child->GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) {
        engine::Log::Warning("LoginPermissionView: no button \"" + std::string(childName) + "\" below \"" +
                             GetGameObject()->Name() + "\"; that choice cannot be made on this screen");
        return;
    }
    // The handler holds a Ref instead of this, so a click after the view is gone finds null and
    // does nothing.
    const engine::Ref<LoginPermissionView> self(this);
    button->AddClickHandler([self, action] {
        if (LoginPermissionView* view = self.Get()) {
            (view->*action)();
        }
    });
}

void LoginPermissionView::Agree() {
    GameStorage::SetInt(PermissionAgreeKey, 1);
    // The agreement must not be asked again after a crash right behind this screen.
    (void)GameStorage::Save();
    LoadLoginScene();
}

void LoginPermissionView::Quit() {
    engine::Runtime::Current().Quit();
}

void LoginPermissionView::OpenUrl(std::string_view URL) {
    GameMgr::OpenURL_AOT(URL);
}

void LoginPermissionView::LoadLoginScene() {
    if (const engine::Status loaded = engine::Runtime::Current().Scenes().LoadScene(LoginSceneBuildIndex); !loaded) {
        engine::Log::Error("LoginPermissionView: cannot load the login scene (build index " +
                           std::to_string(LoginSceneBuildIndex) + "): " + loaded.Error());
    }
}
