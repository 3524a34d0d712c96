#pragma once

#include "platform/android/JavaValue.h"

#include <string>
#include <vector>

namespace platform::android {

/// What the bridge keeps for one Java object: its class and the values it was made with (a toast's
/// text and duration, a package's name). Immutable once made; shared by every `JavaObject` copy.
struct JavaInstance {
    std::string className;
    std::vector<JavaValue> state;
};

} // namespace platform::android
