#include "launcher/java/AndroidHelper.h"

#include "launcher/java/AndroidPlatform.h"
#include "platform/android/JavaClass.h"

namespace com::sunmote::util {

std::optional<std::string> AndroidHelper::Query(std::string_view getter) {
    Game::AndroidPlatform::RequireJava(kClassName);
    platform::android::JavaClass cls(kClassName);
    // The helper prepares itself lazily and expects this before every query.
    cls.CallStatic("Initial");
    auto value = cls.CallStatic(getter).AsString();
    cls.Dispose();
    return value;
}

} // namespace com::sunmote::util
