#include "tests/support/RuntimeFixture.h"

#include <chrono>
#include <thread>

namespace engine::test {

RuntimeFixture::RuntimeFixture() {
    RuntimeOptions options;
    options.clock = _clock;
    options.dataDirectory = _data.Path();
    _runtime = std::make_unique<Runtime>(std::move(options));
    _runtime->GetTime().SetTargetFrameRate(kFramesPerSecond);
}

RuntimeFixture::~RuntimeFixture() { _runtime.reset(); }

bool RuntimeFixture::RunUntil(const std::function<bool()>& done, double realSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Frame();
        // Give the other threads a chance without sleeping: a frame on the virtual clock is instant.
        std::this_thread::yield();
    }
    return true;
}

} // namespace engine::test
