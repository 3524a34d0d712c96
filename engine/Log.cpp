#include "engine/Log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cassert>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace engine {
namespace {

// The level is part of the message text rather than spdlog's own level field, so the console and the
// file show our level names instead of spdlog's.
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] %v";

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Sink>> sinks;
    // Ids are never reused, also across Reset, so a stale id cannot remove somebody else's sink.
    int nextSinkId = 1;
    LogLevel minimum = LogLevel::Info;
    bool consoleEnabled = true;
    // Single-threaded spdlog types: every use happens under `mutex`.
    std::unique_ptr<spdlog::logger> console;
    std::unique_ptr<spdlog::logger> file;
};

// Created on first use and never destroyed, so that a worker thread still logging while static
// objects are torn down at exit does not touch a dead mutex.
LogState& State() {
    static auto* state = [] {
        auto* created = new LogState();
        created->console =
            std::make_unique<spdlog::logger>("console", std::make_shared<spdlog::sinks::stderr_sink_st>());
        created->console->set_pattern(kPattern);
        return created;
    }();
    return *state;
}

// Set while this thread runs the capture sinks; a sink that logs would otherwise deadlock silently.
thread_local bool insideSinks = false;

void WriteLocked(LogState& state, LogLevel level, std::string_view text) {
    if (level < state.minimum) {
        return;
    }
    if (state.consoleEnabled || state.file) {
        const std::string line = std::string("[").append(LevelName(level)).append("] ").append(text);
        if (state.consoleEnabled) {
            state.console->log(spdlog::level::info, spdlog::string_view_t(line));
        }
        if (state.file) {
            state.file->log(spdlog::level::info, spdlog::string_view_t(line));
        }
    }
    if (!state.sinks.empty()) {
        const LogRecord record{level, std::string(text)};
        insideSinks = true;
        for (const auto& [id, sink] : state.sinks) {
            sink(record);
        }
        insideSinks = false;
    }
}

} // namespace

void Log::Write(LogLevel level, std::string_view text) {
    assert(!insideSinks && "a log sink must not log");
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    WriteLocked(state, level, text);
}

int Log::AddSink(Sink sink) {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    const int id = state.nextSinkId++;
    state.sinks.emplace_back(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    std::erase_if(state.sinks, [id](const auto& entry) { return entry.first == id; });
}

void Log::SetMinimumLevel(LogLevel minimum) {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    state.minimum = minimum;
}

LogLevel Log::MinimumLevel() {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    return state.minimum;
}

void Log::SetConsoleEnabled(bool enabled) {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    state.consoleEnabled = enabled;
}

bool Log::OpenFile(const std::filesystem::path& path) {
    LogState& state = State();
    std::string failure;
    {
        const std::lock_guard lock(state.mutex);
        state.file.reset();
        std::error_code error;
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path(), error);
        }
        if (error) {
            failure = error.message();
        } else {
            try {
                auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path.string(), false);
                state.file = std::make_unique<spdlog::logger>("file", std::move(sink));
                state.file->set_pattern(kPattern);
                // A log file is read after something went wrong, often a crash: nothing may wait in a buffer.
                state.file->flush_on(spdlog::level::trace);
            } catch (const spdlog::spdlog_ex& exception) {
                failure = exception.what();
            }
        }
        if (failure.empty()) {
            return true;
        }
        WriteLocked(state, LogLevel::Warning,
                    "Cannot open the log file " + path.string() + " (" + failure + "); logging continues without it.");
    }
    return false;
}

void Log::CloseFile() {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    state.file.reset();
}

void Log::Reset() {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    state.sinks.clear();
    state.file.reset();
    state.consoleEnabled = true;
    state.minimum = LogLevel::Info;
}

std::string_view LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "Info";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Error:
        return "Error";
    case LogLevel::Exception:
        return "Exception";
    }
    return "Unknown";
}

} // namespace engine
