/*
 * Runs posted jobs in order on one thread, started by the first post; the mutex guards the queue
 * and the stop flag, which posters, the worker loop and the destructor share.
 */
#include "engine/FileReadWorker.h"

namespace engine {

FileReadWorker::~FileReadWorker() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
        dropped.swap(_jobs);
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

void FileReadWorker::Post(std::function<void()> job) {
    {
        const std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        if (!_thread.joinable()) {
            _thread = std::thread([this] { Run(); });
        }
    }
    _wake.notify_one();
}

void FileReadWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Runs with the mutex released, so other threads, or the job itself, can post meanwhile.
        job();
    }
}

} // namespace engine
