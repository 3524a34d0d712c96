#include "tests/support/RuntimeFixture.h"

namespace engine::test {

RuntimeFixture::RuntimeFixture() {
    RuntimeOptions options;
    options.clock = _clock;
    options.dataDirectory = _data.Path();
    _runtime = std::make_unique<Runtime>(std::move(options));
    _runtime->GetTime().SetTargetFrameRate(kFramesPerSecond);
}

RuntimeFixture::~RuntimeFixture() { _runtime.reset(); }

} // namespace engine::test
