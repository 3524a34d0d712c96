#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

/// Skeletal-animation data assets set in the scene editor, for the downloaded code; no behaviour. The
/// engine has no skeletal-animation asset, so each reference is the asset's key.
class SkeletonRelation : public engine::Component {
public:
    std::vector<std::string> SkeletonDataAssets;

    void Fields(engine::FieldVisitor& visitor) override;
};
