#include "core/SdkRegistrations.h"


namespace {
bool g_ran = false;
} // namespace

const std::vector<SdkRegistrations::Registration>& SdkRegistrations::Shell() {
    // The shell's built-in login adapter is not listed: the game manager registers it itself when no
    // login adapter registered.
    static const std::vector<Registration> kShell;
    return kShell;
}

bool SdkRegistrations::RunOnce(const std::vector<Registration>& table) {
    if (g_ran) {
        return false;
    }
    g_ran = true;
    for (const Registration& registration : table) {
        registration.Register();
    }
    return true;
}

void SdkRegistrations::ResetClassState() { g_ran = false; }
