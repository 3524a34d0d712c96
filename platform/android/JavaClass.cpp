/*
 * Keeps a class name with the generation it was opened under and passes calls on to JavaBridge.
 * The _released flag carries ownership: while it is false, this object owes the bridge one
 * ReleaseHandle, and a move hands that duty over.
 */
#include "platform/android/JavaClass.h"

#include "platform/android/JavaBridge.h"
#include "platform/android/JavaException.h"

namespace platform::android {

// When OpenHandle throws, the destructor does not run, so no release is sent for a missing class.
JavaClass::JavaClass(std::string_view className)
    : _name(className), _generation(JavaBridge::OpenHandle(className)), _released(false) {}

JavaClass::~JavaClass() {
    Dispose();
}

JavaClass::JavaClass(JavaClass&& other) noexcept
    : _name(std::move(other._name)), _generation(other._generation), _released(other._released) {
    other._released = true;
}

JavaClass& JavaClass::operator=(JavaClass&& other) noexcept {
    if (this != &other) {
        // Gives back the handle held so far before its name and generation are overwritten.
        Dispose();
        _name = std::move(other._name);
        _generation = other._generation;
        _released = other._released;
        other._released = true;
    }
    return *this;
}

JavaValue JavaClass::CallStatic(std::string_view method) const {
    return CallStatic(method, {});
}

JavaValue JavaClass::CallStatic(std::string_view method, const std::vector<JavaValue>& args) const {
    if (_released) {
        throw JavaException::Released(_name, method);
    }
    return JavaBridge::Invoke(JavaBridge::CallKind::Static, _name, method, nullptr, args);
}

JavaValue JavaClass::GetStatic(std::string_view field) const {
    if (_released) {
        throw JavaException::Released(_name, field);
    }
    return JavaBridge::Invoke(JavaBridge::CallKind::StaticField, _name, field, nullptr, {});
}

void JavaClass::Dispose() {
    if (_released) {
        return;
    }
    // Set first, so a later Dispose or the destructor cannot release a second time.
    _released = true;
    JavaBridge::ReleaseHandle(_name, _generation);
}

} // namespace platform::android
