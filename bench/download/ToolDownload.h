#pragma once

#include "bench/download/ContentSet.h"

#include "engine/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bench::download {

/// The command-line downloaders the package is measured against.
enum class Tool { Curl, Aria2c };

/// The program name, as in the table ("curl", "aria2c").
std::string ToolName(Tool tool);

/// The command line the benchmark runs, with the list file and output folder named as given.
std::vector<std::string> ToolCommand(Tool tool, const std::filesystem::path& listFile,
                                     const std::filesystem::path& outputDirectory, int parallel);

/// Fetches every file of `set` from `serverAddress` with `tool` (`parallel` transfers at once) into
/// `outputDirectory`, which must not exist yet; returns the wall seconds from starting the program
/// to its exit. The list file (in `workDirectory`) is written beforehand and the files are checked
/// (count and sizes) afterwards, both outside the measured span. The caller removes the folder,
/// away from any measurement. Fails when the program is missing, exits with an error or leaves a
/// file missing or short.
engine::Result<double> MeasureTool(Tool tool, const ContentSet& set, const std::string& serverAddress,
                                   const std::filesystem::path& workDirectory,
                                   const std::filesystem::path& outputDirectory, int parallel);

} // namespace bench::download
