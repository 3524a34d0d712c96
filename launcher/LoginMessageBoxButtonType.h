#pragma once

#include <cstdint>

/// Which buttons a launcher message box shows; declared for callers, the controller does not read it.
enum class LoginMessageBoxButtonType : std::int32_t {
    /// Confirm and cancel.
    确定取消 = 0,
    /// Confirm only.
    确定 = 1,
};
