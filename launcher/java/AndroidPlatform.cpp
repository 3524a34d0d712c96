/*
 * Decides whether Java calls can go ahead in this run, and turns a negative answer into a
 * JavaException.
 */
#include "launcher/java/AndroidPlatform.h"

#include "engine/Runtime.h"
#include "platform/android/JavaException.h"

namespace Game {

bool AndroidPlatform::IsAndroid() {
    // The existence check comes first so that && skips Current() when there is no runtime to ask.
    return engine::Runtime::Exists() && engine::Runtime::Current().App().Platform() == engine::PlatformKind::Android;
}

void AndroidPlatform::RequireJava(std::string_view className) {
    if (IsAndroid()) {
        return;
    }
    const std::string_view platformName = engine::Runtime::Exists()
                                              ? engine::PlatformName(engine::Runtime::Current().App().Platform())
                                              : std::string_view("a process without an engine runtime");
    throw platform::android::JavaException::Unavailable(className, platformName);
}

} // namespace Game
