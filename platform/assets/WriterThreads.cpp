/*
 * Queues jobs and starts another thread only when none is idle and the limit is not reached; one
 * mutex guards the queue, the idle count and the thread list.
 */
#include "platform/assets/WriterThreads.h"

#include <algorithm>
#include <system_error>

namespace platform::assets {

namespace {

constexpr unsigned kMostWriterThreads = 4;

} // namespace

WriterThreads::~WriterThreads() {
    {
        // Set under the lock, so a thread between testing its wait condition and going to sleep
        // cannot miss the wake-up.
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& thread : _threads) {
        thread.join();
    }
}

void WriterThreads::Post(std::function<void()> job) {
    {
        std::unique_lock lock(_mutex);
        if (_threads.size() < ThreadLimit() && _idle == 0) {
            try {
                _threads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                // With at least one thread running, the job can wait in the queue; otherwise it
                // runs here, after the unlock so that it may call Post itself.
                if (_threads.empty()) {
                    lock.unlock();
                    job();
                    return;
                }
            }
        }
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

std::size_t WriterThreads::ThreadLimit() {
    // May be 0 when unknown, which the clamp turns into 1; 6 cores give 3 threads.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores / 2, 1U, kMostWriterThreads);
}

void WriterThreads::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        ++_idle;
        _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        --_idle;
        // An empty queue after the wait means stopping, so queued jobs are finished before a
        // thread ends.
        if (_jobs.empty()) {
            return;
        }
        std::function<void()> job = std::move(_jobs.front());
        _jobs.pop_front();
        lock.unlock();
        job();
        // Destroys what the job captured while the lock is free, since those destructors may take
        // time or post again.
        job = nullptr;
        lock.lock();
    }
}

} // namespace platform::assets
