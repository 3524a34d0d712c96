/*
 * Reads monotonic time as fractional seconds and sleeps for what remains: deadline 10.0 at 9.75
 * sleeps at least 0.25 s.
 */
#include "engine/Clock.h"

#include <thread>

namespace engine {

double SteadyClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::WaitUntil(double deadline) {
    const double wait = deadline - Now();
    if (wait > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

} // namespace engine
