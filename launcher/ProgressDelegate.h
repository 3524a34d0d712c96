#pragma once

#include <cstdint>
#include <functional>

namespace Game {

/// A progress report: `current` of `total` steps. An empty function stands for no callback.
using ProgressDelegate = std::function<void(std::int32_t current, std::int32_t total)>;

} // namespace Game
