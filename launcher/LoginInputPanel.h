#pragma once

#include "engine/Component.h"

/// Marks the input panel of the login scene; no fields and no behaviour.
class LoginInputPanel : public engine::Component {};
