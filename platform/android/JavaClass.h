#pragma once

#include "platform/android/JavaObject.h"
#include "platform/android/JavaValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::android {

/// A handle of one Java class by fully qualified name ("com.sunmote.util.AndroidHelper"), for static
/// calls and static fields. The handle is released by `Dispose` or by the destructor; the bridge
/// counts open handles so tests can see that every path releases. Move-only.
class JavaClass {
public:
    /// Looks the class up on the device. Throws `JavaException` (`ClassNotFound`) when it is missing.
    explicit JavaClass(std::string_view className);
    ~JavaClass();
    JavaClass(JavaClass&& other) noexcept;
    JavaClass& operator=(JavaClass&& other) noexcept;
    JavaClass(const JavaClass&) = delete;
    JavaClass& operator=(const JavaClass&) = delete;

    const std::string& Name() const { return _name; }
    bool IsReleased() const { return _released; }

    JavaValue CallStatic(std::string_view method) const;
    /// Calls a static method. Throws `JavaException`: the handle was released, no such method, or the
    /// method threw. The answer reads as the wrong type with a `JavaException` naming this method.
    JavaValue CallStatic(std::string_view method, const std::vector<JavaValue>& args) const;
    /// Reads a static field. Throws `JavaException` like `CallStatic`.
    JavaValue GetStatic(std::string_view field) const;
    /// Releases the handle; idempotent. Later calls throw `JavaException` (`Released`).
    void Dispose();

private:
    std::string _name;
    std::uint64_t _generation = 0;
    bool _released = true;
};

} // namespace platform::android
