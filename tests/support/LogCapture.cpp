/*
 * Collects log records through a sink registered for the object's lifetime. The sink appends to
 * the same list the accessors copy from, both under one mutex, so a test can read while other
 * threads log.
 */
#include "tests/support/LogCapture.h"

#include <algorithm>

namespace engine::test {

LogCapture::LogCapture() {
    // The sink holds a bare `this`, so the object must stay at one address until the destructor
    // takes the sink out.
    _sinkId = Log::AddSink([this](const LogRecord& record) {
        const std::lock_guard lock(_mutex);
        _records.push_back(record);
    });
}

LogCapture::~LogCapture() {
    Log::RemoveSink(_sinkId);
}

std::vector<LogRecord> LogCapture::Records() const {
    const std::lock_guard lock(_mutex);
    return _records;
}

std::vector<std::string> LogCapture::Lines() const {
    const std::lock_guard lock(_mutex);
    std::vector<std::string> lines;
    lines.reserve(_records.size());
    for (const LogRecord& record : _records) {
        lines.push_back(record.text);
    }
    return lines;
}

std::vector<std::string> LogCapture::Lines(LogLevel level) const {
    const std::lock_guard lock(_mutex);
    std::vector<std::string> lines;
    for (const LogRecord& record : _records) {
        if (record.level == level) {
            lines.push_back(record.text);
        }
    }
    return lines;
}

bool LogCapture::Contains(std::string_view exactLine) const {
    const std::lock_guard lock(_mutex);
    return std::any_of(_records.begin(), _records.end(),
                       [exactLine](const LogRecord& record) { return record.text == exactLine; });
}

// The sink stays registered, so lines logged after this are recorded as before.
void LogCapture::Clear() {
    const std::lock_guard lock(_mutex);
    _records.clear();
}

} // namespace engine::test
