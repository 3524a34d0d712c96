#pragma once

#include <optional>
#include <string>

#include "app/ScreenText.h"

class LoginMessageBoxTipsView;
class LoginPermissionView;
class LoginUpdatePanel;

namespace engine {
class Text;
}

namespace app {

/// The progress panel as it shows: the bar value 0 to 1 and the text line under it.
struct ProgressReading {
    float Value = 0;
    std::string Text;
};

/// What the launcher's views show, read from their widgets, and the presses the front end makes on
/// them. Texts are taken as shown (markup removed). Main thread only.
class LauncherScreens {
public:
    LauncherScreens() = delete;

    /// The box while its scene object is shown; no value while it is hidden.
    static std::optional<BoxScreen> ReadBox(const LoginMessageBoxTipsView& view);
    /// Presses the button of a box action: false (nothing pressed) when the button is missing,
    /// hidden or not interactable. The press runs the box's callback inside this call.
    static bool Press(LoginMessageBoxTipsView& view, ScreenAction action);

    /// The agreement screen while it waits for the player; no value while it is hidden and once the
    /// agreement is stored (the view then moves on to the login scene by itself).
    static std::optional<AgreementScreen> ReadAgreement(const LoginPermissionView& view);
    /// Calls the view's `Agree` or `Quit`; false for any other action.
    static bool Answer(LoginPermissionView& view, ScreenAction action);

    /// The bar and its text while the panel is shown; no value while it is hidden or has no widgets.
    static std::optional<ProgressReading> ReadProgress(const LoginUpdatePanel& panel);

    /// The login scene's filing notice label ("DesInfo_BeiAn"), when one is shown.
    static engine::Text* FindFilingNotice();
};

} // namespace app
