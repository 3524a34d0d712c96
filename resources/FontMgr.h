#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

/// Carries the fonts set in the scene editor for the downloaded code. The engine has no font asset, so
/// a font is named by its asset key. Main thread only.
class FontMgr : public engine::Component {
public:
    /// The `FontMgr` that woke last; empty once it is destroyed.
    static inline engine::Ref<FontMgr> Instance;

    /// Asset keys of the fonts, in editor order.
    std::vector<std::string> FontList;

    void Fields(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
};
