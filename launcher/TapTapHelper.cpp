/*
 * Asks Android's package manager about one fixed package through the Java bridge. The early exits
 * run from the cheapest check to the Java calls, and an absent activity or package manager is
 * logged as a warning and read as "not installed".
 */
#include "launcher/TapTapHelper.h"

#include "engine/Log.h"
#include "launcher/java/AndroidPlatform.h"
#include "platform/android/JavaBridge.h"
#include "platform/android/JavaException.h"
#include "platform/android/JavaValue.h"

#include <cstdint>

namespace {

constexpr const char* kTapTapPackage = "com.taptap";

} // namespace

bool TapTapHelper::TapTapInstalled() {
    if (!Game::AndroidPlatform::IsAndroid()) {
        return false;
    }
    const auto activity = platform::android::JavaBridge::CurrentActivity();
    if (!activity) {
        engine::Log::Warning("[TapTapHelper] No current activity yet; the TapTap app counts as not installed");
        return false;
    }
    // Stays outside the try block below, so an exception here reaches the caller instead of
    // reading as a missing app.
    const auto packageManager = activity->Call("getPackageManager").AsObject();
    if (!packageManager) {
        engine::Log::Warning(
            "[TapTapHelper] The activity has no package manager; the TapTap app counts as not installed");
        return false;
    }
    try {
        return !packageManager->Call("getPackageInfo", {kTapTapPackage, std::int32_t{0}}).IsNull();
    } catch (const platform::android::JavaException&) {
        // NameNotFoundException: the package manager's way of saying the app is not installed.
        return false;
    }
}
