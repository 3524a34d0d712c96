#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::android {

class JavaValue;
struct JavaInstance;

/// A reference to one Java object on the device: a helper instance or a framework object (the
/// activity, its package manager, a toast). Copies refer to the same object. The bridge may be called
/// from any thread; what an object allows is its own affair (a toast is only made on the UI thread,
/// as on a device). Include "platform/android/JavaValue.h" to call.
class JavaObject {
public:
    /// Creates an object with the constructor that takes no arguments. Throws `JavaException`: the class
    /// is missing, it has no such constructor, or the constructor threw.
    static JavaObject New(std::string_view className);
    /// The same with constructor arguments.
    static JavaObject New(std::string_view className, const std::vector<JavaValue>& args);

    const std::string& ClassName() const;
    JavaValue Call(std::string_view method) const;
    /// Calls an instance method. Throws `JavaException`: no such method, or the method threw.
    JavaValue Call(std::string_view method, const std::vector<JavaValue>& args) const;
    /// Whether both refer to the same Java object.
    bool SameObject(const JavaObject& other) const { return _instance == other._instance; }

    /// The bridge's side: wraps an object it made.
    explicit JavaObject(std::shared_ptr<const JavaInstance> instance) : _instance(std::move(instance)) {}
    const JavaInstance& Instance() const { return *_instance; }

private:
    std::shared_ptr<const JavaInstance> _instance;
};

} // namespace platform::android
