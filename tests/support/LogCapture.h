#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace engine::test {

/// Records every log line written while it lives: the sink is added by the constructor and removed by
/// the destructor. Lines may come from any thread; the accessors return copies taken under a lock.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// In the order they were written.
    std::vector<LogRecord> Records() const;
    /// The texts only, without level or time.
    std::vector<std::string> Lines() const;
    std::vector<std::string> Lines(LogLevel level) const;
    /// True when some line's text is exactly `exactLine`.
    bool Contains(std::string_view exactLine) const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<LogRecord> _records;
    int _sinkId = 0;
};

} // namespace engine::test
