#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

/// The whole content of a file, as bytes in a string. The error names the file and the cause (missing,
/// a folder, unreadable). Any thread; never throws.
Result<std::string> ReadFileContents(const std::filesystem::path& path);

/// Writes every byte of `bytes` to the open descriptor `fd`, going on after interrupted and partial
/// writes: 0, or the errno of the write that failed (EIO for one that wrote nothing). Any thread.
int WriteToDescriptor(int fd, std::string_view bytes);

} // namespace engine
