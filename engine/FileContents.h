#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <string>

namespace engine {

/// The whole content of a file, as bytes in a string. The error names the file and the cause (missing,
/// a folder, unreadable). Any thread; never throws.
Result<std::string> ReadFileContents(const std::filesystem::path& path);

} // namespace engine
