/*
 * Forwards each query to the static Java method of the same name through one class handle and
 * converts the answer on every call; nothing is cached.
 */
#include "launcher/java/NotchHelper.h"

#include "launcher/java/AndroidPlatform.h"

namespace com::sunmote::util {

namespace {

// Lets the platform check run before the handle is made, although the constructor needs the handle
// in its initializer list.
platform::android::JavaClass OpenClass() {
    Game::AndroidPlatform::RequireJava(NotchHelper::kClassName);
    return platform::android::JavaClass(NotchHelper::kClassName);
}

} // namespace

NotchHelper::NotchHelper() : _cls(OpenClass()) {}

bool NotchHelper::hasNotch() const {
    return _cls.CallStatic("hasNotch").AsBool();
}

std::int32_t NotchHelper::getSafeInsetTop() const {
    return _cls.CallStatic("getSafeInsetTop").AsInt();
}

std::int32_t NotchHelper::getSafeInsetBottom() const {
    return _cls.CallStatic("getSafeInsetBottom").AsInt();
}

std::int32_t NotchHelper::getSafeInsetLeft() const {
    return _cls.CallStatic("getSafeInsetLeft").AsInt();
}

std::int32_t NotchHelper::getSafeInsetRight() const {
    return _cls.CallStatic("getSafeInsetRight").AsInt();
}

} // namespace com::sunmote::util
