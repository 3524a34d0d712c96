/*
 * Holds one Java object and forwards the group request to it as an instance call.
 */
#include "launcher/java/QQHelper.h"

#include "launcher/java/AndroidPlatform.h"
#include "platform/android/JavaValue.h"

namespace com::sunmote::util {

namespace {

// Checks the platform first, so a run without Java never reaches JavaObject::New.
platform::android::JavaObject Create() {
    Game::AndroidPlatform::RequireJava(QQHelper::kClassName);
    return platform::android::JavaObject::New(QQHelper::kClassName);
}

} // namespace

QQHelper::QQHelper() : _object(Create()) {}

std::optional<std::string> QQHelper::joinQQGroup(std::string_view key) const {
    return _object.Call("joinQQGroup", {key}).AsString();
}

} // namespace com::sunmote::util
