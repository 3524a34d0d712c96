#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel : std::uint8_t { Info, Warning, Error, Exception };

/// One line as it was written, before any decoration a sink adds.
struct LogRecord {
    LogLevel level = LogLevel::Info;
    std::string text;
};

/// The engine log: four levels, written to the console (standard error) and, when opened, to a log
/// file; every line also reaches the capture sinks, which is how tests assert exact lines.
/// Class-wide and thread-safe: worker threads may log. Sinks run on the writing thread, under the
/// log's lock, in the order they were added; a sink must not log itself.
class Log {
public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Exception(std::string_view text) { Write(LogLevel::Exception, text); }
    static void Write(LogLevel level, std::string_view text);

    using Sink = std::function<void(const LogRecord&)>;
    /// Adds a capture sink; the returned id removes it again.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    /// Lines below `minimum` are dropped everywhere, sinks included. Default: Info (everything).
    static void SetMinimumLevel(LogLevel minimum);
    static LogLevel MinimumLevel();
    /// Console output on or off (default on).
    static void SetConsoleEnabled(bool enabled);
    /// Starts appending to `path` (created with its folders); false with a console warning when the
    /// file cannot be opened. Replaces a file opened before.
    static bool OpenFile(const std::filesystem::path& path);
    static void CloseFile();
    /// Back to the defaults: no sinks, no file, console on, minimum Info.
    static void Reset();
};

/// The name of a level as the console and the file show it: "Info", "Warning", "Error", "Exception".
std::string_view LevelName(LogLevel level);

} // namespace engine
