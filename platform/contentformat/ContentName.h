#pragma once

#include <cstddef>
#include <string_view>

#include "engine/Result.h"

namespace platform::content {

/// Longest manifest name, bundle name or asset path accepted, in bytes.
inline constexpr std::size_t kMaxContentNameLength = 255;

/// Every name that arrives in a version file or a manifest (manifest names, bundle names, asset
/// paths) passes here before it becomes a file path or an address: not empty, at most
/// `kMaxContentNameLength` bytes, only ASCII letters, digits and '_', '-', '.', '/', no leading '/',
/// no empty, "." or ".." segment (so no "//" and no trailing '/'). `what` says which field the name came
/// from; the error quotes it together with the name ("bundle name \"a/../b\": ...").
engine::Status CheckContentName(std::string_view name, std::string_view what);

} // namespace platform::content
