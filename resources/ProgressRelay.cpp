/*
 * Polls an operation once per frame and passes changed progress to a callback, with 0 before and 1
 * after.
 */
#include "resources/ProgressRelay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/Await.h"
#include "engine/Task.h"
#include "platform/assets/AssetPackage.h"

namespace {

engine::Task<> Relay(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action) {
    float last = 0;
    if (action) {
        action(0);
    }
    while (!operation->IsDone()) {
        co_await engine::NextFrame();
        const float progress = operation->Progress();
        if (!ProgressRelay::SameProgress(progress, last)) {
            if (action) {
                action(progress);
            }
            last = progress;
        }
    }
    if (action) {
        action(1);
    }
}

} // namespace

bool ProgressRelay::SameProgress(float left, float right) {
    // The small floor matters at zero: with 0 and 0 the relative tolerance is 0, and the strict
    // comparison would call them different. Near 0.5 the tolerance is about 5e-7, so 0.5 and 0.51
    // differ.
    const float tolerance = std::max(1e-6F * std::max(std::fabs(left), std::fabs(right)),
                                     8 * std::numeric_limits<float>::denorm_min());
    return std::fabs(left - right) < tolerance;
}

void ProgressRelay::CatchProgress(std::shared_ptr<platform::assets::Operation> operation, std::function<void(float)> action) {
    if (!operation) {
        return;
    }
    Relay(std::move(operation), std::move(action)).Named("ResMgr progress relay").Forget();
}
