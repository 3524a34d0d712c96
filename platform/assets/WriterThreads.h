#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::assets {

/// A few threads for the disk side of downloads: writing and hashing the blocks of partial files and
/// installing finished ones, so that the HTTP workers only receive and the main thread only keeps the
/// books. Jobs run side by side in the order they were posted; `PartFile` keeps the jobs of one file
/// in order itself. Threads start with the work, so a package that never downloads costs none. The
/// destructor runs the jobs still queued, then joins.
class WriterThreads {
public:
    WriterThreads() = default;
    WriterThreads(const WriterThreads&) = delete;
    WriterThreads& operator=(const WriterThreads&) = delete;
    ~WriterThreads();

    /// Any thread, holding no lock the job takes. The job must not throw. Without any thread to be
    /// had, the job runs inside this call.
    void Post(std::function<void()> job);

private:
    static std::size_t ThreadLimit();
    void Run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0;
    bool _stopping = false;
};

} // namespace platform::assets
