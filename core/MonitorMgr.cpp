/*
 * Reads the target frame rate once; later changes are not followed.
 */
#include "core/MonitorMgr.h"

#include "engine/Runtime.h"

void MonitorMgr::Awake() {
    const int targetFrameRate = engine::Runtime::Current().GetTime().TargetFrameRate();
    RecordCount = targetFrameRate * 10;
    AddCount = targetFrameRate;
}
