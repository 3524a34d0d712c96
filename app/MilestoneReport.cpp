#include "app/MilestoneReport.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string_view>
#include <thread>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace app {

namespace {

/// The start of every timing line `LogMgr.LogTimeToLocalServer` writes.
constexpr std::string_view kMilestonePrefix = "[Timer][NativeGame] ";

} // namespace

MilestoneReport::MilestoneReport(std::ostream& out) : _out(out) {
    // The sink runs under the log's lock and must not log: it writes to the stream directly.
    _sinkId = engine::Log::AddSink([&out, mainThread = std::this_thread::get_id()](const engine::LogRecord& record) {
        if (record.level != engine::LogLevel::Info || !record.text.starts_with(kMilestonePrefix) ||
            std::this_thread::get_id() != mainThread || !engine::Runtime::Exists()) {
            return;
        }
        out << "gameshell: frame " << engine::Runtime::Current().GetTime().FrameCount() << ": " << record.text << '\n'
            << std::flush;
    });
}

MilestoneReport::~MilestoneReport() { engine::Log::RemoveSink(_sinkId); }

void MilestoneReport::FrameLoopEnded(std::int64_t frames, double realSeconds) {
    std::ostringstream line;
    line << "gameshell: the frame loop ended after " << frames << (frames == 1 ? " frame, " : " frames, ")
         << std::fixed << std::setprecision(3) << realSeconds << " s of real time since start-up\n";
    _out << line.str() << std::flush;
}

} // namespace app
