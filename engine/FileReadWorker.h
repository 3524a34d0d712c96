#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

/// One worker thread that runs file-reading jobs in the order they were posted. The thread starts with
/// the first job; the destructor drops jobs that have not started, waits for the running one and joins.
/// Jobs must not touch scene state: they hand their results to the main-thread queue.
class FileReadWorker {
public:
    FileReadWorker() = default;
    FileReadWorker(const FileReadWorker&) = delete;
    FileReadWorker& operator=(const FileReadWorker&) = delete;
    ~FileReadWorker();

    /// Thread-safe. The job must not throw.
    void Post(std::function<void()> job);

private:
    void Run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace engine
