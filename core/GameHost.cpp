/*
 * Forwards the frame rate setting to the current runtime's time object.
 */
#include "core/GameHost.h"

#include "engine/Runtime.h"

void GameHost::SetTargetFrameRate(int targetFrameRate) {
    engine::Runtime::Current().GetTime().SetTargetFrameRate(targetFrameRate);
}
