/*
 * Forwards construction and instance calls to JavaBridge::Invoke, with the class name taken from
 * the shared instance.
 */
#include "platform/android/JavaObject.h"

#include "platform/android/JavaBridge.h"
#include "platform/android/JavaInstance.h"
#include "platform/android/JavaValue.h"

namespace platform::android {

JavaObject JavaObject::New(std::string_view className) {
    return New(className, {});
}

JavaObject JavaObject::New(std::string_view className, const std::vector<JavaValue>& args) {
    // "<init>" is the JVM's name for a constructor; the target is null because no object exists
    // yet.
    const JavaValue made = JavaBridge::Invoke(JavaBridge::CallKind::Constructor, className, "<init>", nullptr, args);
    return *made.AsObject();
}

const std::string& JavaObject::ClassName() const {
    return _instance->className;
}

JavaValue JavaObject::Call(std::string_view method) const {
    return Call(method, {});
}

JavaValue JavaObject::Call(std::string_view method, const std::vector<JavaValue>& args) const {
    // Passing this tells the bridge which object the method runs on.
    return JavaBridge::Invoke(JavaBridge::CallKind::Instance, _instance->className, method, this, args);
}

} // namespace platform::android
