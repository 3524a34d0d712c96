/*
 * Runs the step given at construction on each Update; an empty step is skipped.
 */
#include "platform/assets/PackageDriver.h"

namespace platform::assets {

void PackageDriver::Update() {
    if (_step) {
        _step();
    }
}

} // namespace platform::assets
