#pragma once

#include <cstdint>

#include "engine/Component.h"

/// Frame-rate bookkeeping for the downloaded code. Only set up here: when it wakes, `RecordCount`
/// becomes ten times the target frame rate and `AddCount` the target frame rate (600 and 60 once the
/// game manager has set 60 frames per second). Nothing happens per frame.
class MonitorMgr : public engine::Component {
public:
    std::int32_t RecordCount = 0;
    std::int32_t AddCount = 0;
    float Frame = 0;
    std::int32_t AddNum = 0;
    float GoodestFrame = -10000;
    float BaddestFrame = 10000;
    std::int32_t TotalNum = 0;

protected:
    void Awake() override;
};
