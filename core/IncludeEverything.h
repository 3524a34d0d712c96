#pragma once

#include "engine/Component.h"

/// A component that content places in scenes only so that the build keeps what it references; it
/// does nothing at run time.
class IncludeEverything : public engine::Component {
public:
    /// The editor action "Include"; empty at run time.
    void Include();

protected:
    void Start() override;
    void Update() override;
};
