#pragma once

#include <string>

#include "engine/Component.h"

/// One skeletal-animation data asset set in the scene editor, for the downloaded code; no behaviour.
/// The engine has no skeletal-animation asset, so the reference is the asset's key.
class HeroRelation : public engine::Component {
public:
    std::string SkeletonDataAsset;

    void Fields(engine::FieldVisitor& visitor) override;
};
