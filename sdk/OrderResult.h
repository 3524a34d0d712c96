#pragma once

#include <string>

#include "engine/Result.h"

/// A payment order result as the game server reports it. Declared for the downloaded code; the shell
/// itself does not use it. JSON members are named like the fields.
struct OrderResult {
    std::string transid;
    std::string code;
    std::string errmsg;

    /// Absent members stay empty; a member that is not a string (or null) is an error naming it.
    static engine::Result<OrderResult> FromJson(const std::string& json);
    std::string ToJson() const;
};
