#pragma once

#include "engine/Component.h"

#include <string_view>

/// The one-time agreement screen of the build's first scene. Once the player has agreed (the integer 1
/// under "PermissionAgree" in the settings store), every later start passes on to the login scene
/// (build index 1) as soon as this view wakes.
///
/// The scene wires no buttons itself: at wake the view looks below its own object for the children
/// named `AgreeButtonName` and `QuitButtonName` and adds `Agree` and `Quit` as their click handlers;
/// a child that is missing or carries no button is logged as a warning and left out. Main thread only.
class LoginPermissionView : public engine::Component {
public:
    static constexpr std::string_view PermissionAgreeKey = "PermissionAgree";
    /// Names of the descendants (at any depth) whose buttons the view wires at wake.
    static constexpr std::string_view AgreeButtonName = "BtnAgree";
    static constexpr std::string_view QuitButtonName = "BtnQuit";
    /// The build index of the login scene that the agreement screen passes on to.
    static constexpr int LoginSceneBuildIndex = 1;

    /// Stores and saves the agreement, then loads the login scene.
    void Agree();
    /// Quits the application (after the current frame).
    void Quit();
    /// Opens `URL` through the game manager's URL opener (the terms and the privacy policy).
    void OpenUrl(std::string_view URL);

protected:
    void Awake() override;

private:
    void WireButton(std::string_view childName, void (LoginPermissionView::*action)());
    static void LoadLoginScene();
};
