#include "platform/assets/FileTransfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/Runtime.h"
#include "platform/assets/PackageLog.h"
#include "platform/http/HttpClient.h"

namespace platform::assets {

namespace {

constexpr double kLongestRetryDelay = 30;
constexpr std::size_t kReadBlock = 1 << 20;
/// Body bytes are handed to the block writers in pieces of this size (a small file in one piece).
constexpr std::size_t kWriteBlock = 256 * 1024;
/// Bytes of one file that may wait for the block writers before its sink waits for them: bounds
/// the memory a disk slower than the network can take.
constexpr std::size_t kMaxQueuedBytes = 2 * 1024 * 1024;
constexpr unsigned kMostBlockWriters = 4;
/// Transfers one HTTP client (one worker thread) is given at most. A worker drives every socket of
/// its transfers itself, so many small files are bound by the speed of that one thread; several
/// clients share the transfers instead.
constexpr int kTransfersPerClient = 4;
constexpr int kMostClients = 4;

/// Threads that write and hash the blocks of partial files, so that the HTTP worker, which runs
/// every transfer, only receives: writing and hashing there would hold all transfers to the
/// speed of one core. Jobs of one file run one at a time, in order (see `PartWriter`); jobs of
/// different files run side by side. The destructor runs the jobs still queued, then joins.
class BlockWriters {
public:
    BlockWriters() = default;
    BlockWriters(const BlockWriters&) = delete;
    BlockWriters& operator=(const BlockWriters&) = delete;
    ~BlockWriters() {
        {
            const std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (std::thread& thread : _threads) {
            thread.join();
        }
    }

    /// Any thread, holding no lock the job takes. The job must not throw.
    void Post(std::function<void()> job) {
        {
            std::unique_lock lock(_mutex);
            // Threads start with the work: a package that never downloads costs none.
            if (_threads.size() < ThreadLimit() && _idle == 0) {
                try {
                    _threads.emplace_back([this] { Run(); });
                } catch (const std::system_error&) {
                    if (_threads.empty()) {
                        // No thread at all to be had: the caller does the work itself.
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

private:
    static std::size_t ThreadLimit() {
        const unsigned cores = std::thread::hardware_concurrency();
        return std::clamp(cores / 2, 1U, kMostBlockWriters);
    }

    void Run() {
        std::unique_lock lock(_mutex);
        for (;;) {
            ++_idle;
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            --_idle;
            if (_jobs.empty()) {
                return;
            }
            std::function<void()> job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0;
    bool _stopping = false;
};

/// The partial file being filled. The HTTP worker's sink hands the body over in blocks; the block
/// writers append them to the file, feed the hash, and start the disk's write-back of each block, so
/// the sync after the download finds little left to write.
///
/// Threads: `written`, `overflow` and `pending` belong to the sink while a request runs and to the
/// main thread otherwise (the client's completion hand-over orders the two). The queue, the error
/// and the flush callback are shared under `mutex`. The descriptor and the hash belong to the block
/// writers while blocks are queued and to the main thread once the file is flushed.
struct PartWriter : std::enable_shared_from_this<PartWriter> {
    int fd = -1;
    content::Sha256Hasher hasher;
    /// Bytes of the file accepted so far; they are in the file once it is flushed.
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool overflow = false;
    /// Set on the main thread before the first request; outlives every request's sink.
    BlockWriters* writers = nullptr;
    engine::MainThreadQueue* queue = nullptr;

    std::string pending;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> blocks;
    std::size_t queuedBytes = 0;
    bool writing = false;
    int writeError = 0;
    /// File offset the next block lands at, for the write-back range.
    std::uint64_t fileEnd = 0;
    std::function<void()> whenFlushed;

    PartWriter() = default;
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;
    ~PartWriter() { Close(); }

    bool Open(const std::filesystem::path& part, bool append) {
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
        if (fd < 0) {
            return false;
        }
        const std::lock_guard lock(mutex);
        writeError = 0;
        fileEnd = written;
        return true;
    }

    int WriteError() {
        const std::lock_guard lock(mutex);
        return writeError;
    }

    /// The sink: on the HTTP worker thread.
    bool Append(std::string_view chunk) {
        if (written + chunk.size() > limit) {
            overflow = true;
            return false;
        }
        if (fd < 0 || WriteError() != 0) {
            return false;
        }
        if (pending.empty()) {
            pending.reserve(std::min<std::uint64_t>(kWriteBlock, limit - written));
        }
        pending.append(chunk);
        written += chunk.size();
        if (pending.size() >= kWriteBlock) {
            Submit(true);
        }
        return true;
    }

    /// Hands `pending` to the block writers; with `wait`, first lets the queue shrink below its bound.
    void Submit(bool wait) {
        std::string block = std::exchange(pending, {});
        bool start = false;
        {
            std::unique_lock lock(mutex);
            if (wait) {
                changed.wait(lock, [this] { return queuedBytes < kMaxQueuedBytes; });
            }
            queuedBytes += block.size();
            blocks.push_back(std::move(block));
            start = !std::exchange(writing, true);
        }
        if (start) {
            writers->Post([self = shared_from_this()] { self->WriteQueued(); });
        }
    }

    /// On a block writer.
    void WriteQueued() {
        std::unique_lock lock(mutex);
        while (!blocks.empty()) {
            std::string block = std::move(blocks.front());
            blocks.pop_front();
            const bool failed = writeError != 0;
            const std::uint64_t offset = fileEnd;
            lock.unlock();
            const int error = failed ? 0 : WriteAll(block, offset);
            lock.lock();
            if (!failed) {
                writeError = error;
                fileEnd += block.size();
            }
            queuedBytes -= block.size();
            changed.notify_all();
        }
        writing = false;
        changed.notify_all();
        if (whenFlushed) {
            queue->Post(std::exchange(whenFlushed, {}));
        }
    }

    /// 0 or the errno of the failed write.
    int WriteAll(std::string_view block, std::uint64_t offset) {
        std::size_t done = 0;
        while (done < block.size()) {
            const ssize_t count = ::write(fd, block.data() + done, block.size() - done);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return count < 0 ? errno : EIO;
            }
            done += static_cast<std::size_t>(count);
        }
        hasher.Update(block);
#ifdef __linux__
        // Starts the write-back now, while the rest downloads, instead of leaving it all to the sync.
        ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(block.size()), SYNC_FILE_RANGE_WRITE);
#else
        (void)offset;
#endif
        return 0;
    }

    /// Main thread, once the request is over: `done` is posted to the main thread when every byte
    /// accepted so far is in the file (in a later frame, never inside this call).
    void Flush(std::function<void()> done) {
        if (!pending.empty()) {
            Submit(false);
        }
        const std::lock_guard lock(mutex);
        if (writing) {
            whenFlushed = std::move(done);
        } else {
            queue->Post(std::move(done));
        }
    }

    /// Main thread (or the last owner's): waits for queued blocks, writes what the sink left, and
    /// closes. False with `writeError` set when a byte could not be written.
    bool Close() {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !writing; });
            whenFlushed = nullptr;
        }
        if (fd < 0) {
            return WriteError() == 0;
        }
        if (!pending.empty()) {
            const std::string rest = std::exchange(pending, {});
            const std::lock_guard lock(mutex);
            if (writeError == 0) {
                writeError = WriteAll(rest, fileEnd);
                fileEnd += rest.size();
            }
        }
        const bool closed = ::close(fd) == 0;
        fd = -1;
        const std::lock_guard lock(mutex);
        if (!closed && writeError == 0) {
            writeError = errno;
        }
        return writeError == 0;
    }
};

struct Prepared {
    std::shared_ptr<PartWriter> writer;
    std::string error;
};

/// Opens the partial file for appending, with the hash of what an earlier run left in it.
Prepared PreparePart(const TransferFile& file) {
    Prepared prepared;
    auto writer = std::make_shared<PartWriter>();
    writer->limit = file.Size;
    std::error_code error;
    std::filesystem::create_directories(file.Part.parent_path(), error);
    std::uint64_t existing = 0;
    if (std::filesystem::is_regular_file(file.Part, error)) {
        existing = std::filesystem::file_size(file.Part, error);
        if (error || existing > file.Size) {
            existing = 0;
        }
    }
    if (existing > 0) {
        std::ifstream in(file.Part, std::ios::binary);
        std::vector<char> block(kReadBlock);
        std::uint64_t hashed = 0;
        while (in && hashed < existing) {
            in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), existing - hashed)));
            const auto count = static_cast<std::size_t>(in.gcount());
            if (count == 0) {
                break;
            }
            writer->hasher.Update(block.data(), count);
            hashed += count;
        }
        if (hashed != existing) {
            writer->hasher.Reset();
            existing = 0;
        }
    }
    writer->written = existing;
    if (!writer->Open(file.Part, existing > 0)) {
        prepared.error = file.Label + ": cannot write " + file.Part.string() + ": " + std::strerror(errno);
        return prepared;
    }
    prepared.writer = std::move(writer);
    return prepared;
}

bool IsTransientStatus(int status) { return status >= 500 || status == 408 || status == 429; }

double RealNow() { return engine::Runtime::Current().GetTime().RealtimeSinceStartup(); }

} // namespace

class FileTransfers::State : public std::enable_shared_from_this<State> {
public:
    State(BackgroundWork& io, TransferOptions options)
        : _io(io), _mainQueue(engine::Runtime::Current().Queue()), _options(options) {
        ShareTransfers();
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        // A client completes what it still runs inside its destructor; those completions find this
        // state gone and do nothing.
        while (!_clients.empty()) {
            _clients.pop_back();
        }
    }

    /// Preparing and Ready: the partial file is being opened, or is open and waits for a transfer
    /// slot. Flushing: the answer is in and its last bytes are being written. Only Requesting holds a
    /// slot, so a slot that frees finds its next file open already.
    enum class Phase { Queued, Preparing, Ready, Requesting, Flushing, Waiting, Done };

    struct Fetching {
        std::shared_ptr<TransferJob> job;
        Phase phase = Phase::Queued;
        std::shared_ptr<PartWriter> writer;
        std::uint64_t attemptStart = 0;
        int fruitless = 0;
        bool restarted = false;
        bool usedEarlierBytes = false;
        bool noCache = false;
        http::RequestId request = 0;
        std::size_t client = 0;
        double retryAt = 0;
        std::vector<std::function<void(const TransferOutcome&)>> waiters;
    };

    void SetOptions(TransferOptions options) {
        _options = options;
        ShareTransfers();
    }

    std::shared_ptr<const TransferJob> Fetch(TransferFile file, std::function<void(const TransferOutcome&)> done) {
        const std::string key = file.Target.string();
        if (const auto found = _fetching.find(key); found != _fetching.end()) {
            found->second->waiters.push_back(std::move(done));
            return found->second->job;
        }
        auto fetching = std::make_shared<Fetching>();
        fetching->job.reset(new TransferJob(std::move(file)));
        fetching->waiters.push_back(std::move(done));
        _fetching.emplace(key, fetching);
        // Nothing starts inside this call: the first step happens in a later Step or as a slot frees,
        // so callers finish their own bookkeeping first.
        _queue.push_back(fetching);
        return fetching->job;
    }

    void Step() {
        if (!_retrying.empty()) {
            const double now = RealNow();
            std::erase_if(_retrying, [&](const std::shared_ptr<Fetching>& fetching) {
                if (fetching->phase != Phase::Waiting) {
                    return true;
                }
                if (fetching->retryAt > now) {
                    return false;
                }
                SetPhase(*fetching, Phase::Queued);
                // Retries go first: their partial files are the most advanced.
                _queue.push_front(fetching);
                return true;
            });
        }
        StartQueued();
    }

    int Active() const { return static_cast<int>(_fetching.size()); }

    std::unordered_set<std::string> ActiveHashes() const {
        std::unordered_set<std::string> hashes;
        for (const auto& [key, fetching] : _fetching) {
            hashes.insert(content::ToHex(fetching->job->File().Sha256));
        }
        return hashes;
    }

    void CancelAll() {
        auto fetching = std::exchange(_fetching, {});
        _queue.clear();
        _ready.clear();
        _retrying.clear();
        for (auto& [key, entry] : fetching) {
            const bool requesting = entry->phase == Phase::Requesting;
            SetPhase(*entry, Phase::Done);
            entry->job->_finished = true;
            if (requesting) {
                _clients[entry->client]->Cancel(entry->request);
            }
            if (entry->writer) {
                entry->writer->Close();
            }
        }
    }

private:
    /// Spreads `Concurrency` over enough clients that none has more than `kTransfersPerClient`.
    void ShareTransfers() {
        const int total = std::max(1, _options.Concurrency);
        const int count = std::clamp((total + kTransfersPerClient - 1) / kTransfersPerClient, 1, kMostClients);
        while (_clients.size() < static_cast<std::size_t>(count)) {
            _clients.push_back(std::make_unique<http::HttpClient>());
        }
        _activeClients = static_cast<std::size_t>(count);
        for (std::size_t index = 0; index < _clients.size(); ++index) {
            // A client left over from a higher concurrency finishes its own requests one at a time.
            const int extra = static_cast<int>(index) < total % count ? 1 : 0;
            _clients[index]->SetMaxConcurrentTransfers(index < _activeClients ? total / count + extra : 1);
        }
    }

    static bool HoldsSlot(Phase phase) { return phase == Phase::Requesting; }
    static bool IsAhead(Phase phase) { return phase == Phase::Preparing || phase == Phase::Ready; }

    void SetPhase(Fetching& fetching, Phase phase) {
        _running += (HoldsSlot(phase) ? 1 : 0) - (HoldsSlot(fetching.phase) ? 1 : 0);
        _ahead += (IsAhead(phase) ? 1 : 0) - (IsAhead(fetching.phase) ? 1 : 0);
        fetching.phase = phase;
    }

    /// Fills the free transfer slots: first retries (at the front of the queue; their files are open
    /// again at once), then files opened ahead, in the order they were asked for. The HTTP clients
    /// together run `Concurrency` transfers at a time and as many again wait inside them, so a
    /// transfer that ends is followed at once on its client's worker rather than after a round trip
    /// through the main thread. New files are opened ahead up to `Concurrency`, so the disk work of
    /// the next files overlaps the transfers of the current ones.
    void StartQueued() {
        const int slots = std::max(1, _options.Concurrency);
        const int requests = 2 * slots;
        while (_running < requests && !_queue.empty() &&
               (_queue.front()->writer || _queue.front()->phase != Phase::Queued)) {
            auto fetching = _queue.front();
            _queue.pop_front();
            if (fetching->phase == Phase::Queued) {
                Reopen(fetching);
            }
        }
        while (_running < requests && !_ready.empty()) {
            auto fetching = _ready.front();
            _ready.pop_front();
            if (fetching->phase == Phase::Ready) {
                Request(fetching);
            }
        }
        while (_ahead < slots && !_queue.empty()) {
            auto fetching = _queue.front();
            if (fetching->phase == Phase::Queued && fetching->writer) {
                // A retry waiting for a slot keeps its place at the front.
                break;
            }
            _queue.pop_front();
            if (fetching->phase == Phase::Queued) {
                Prepare(fetching);
            }
        }
    }

    void Prepare(const std::shared_ptr<Fetching>& fetching) {
        SetPhase(*fetching, Phase::Preparing);
        const std::weak_ptr<State> weak = weak_from_this();
        const std::weak_ptr<Fetching> weakFetching = fetching;
        TransferFile file = fetching->job->File();
        _io.Run<Prepared>([file]() { return PreparePart(file); },
                          [weak, weakFetching](Prepared prepared) {
                              const auto self = weak.lock();
                              const auto target = weakFetching.lock();
                              if (self && target && target->phase == Phase::Preparing) {
                                  self->PartReady(target, std::move(prepared));
                              }
                          });
    }

    void PartReady(const std::shared_ptr<Fetching>& fetching, Prepared prepared) {
        if (!prepared.writer) {
            Finish(fetching, {false, prepared.error});
            return;
        }
        fetching->writer = std::move(prepared.writer);
        fetching->writer->writers = &_writers;
        fetching->writer->queue = &_mainQueue;
        fetching->job->_bytes = fetching->writer->written;
        if (fetching->writer->written > 0) {
            fetching->usedEarlierBytes = true;
            PackageLog::Detail(fetching->job->File().Label + ": resuming after " +
                               std::to_string(fetching->writer->written) + " bytes kept from an earlier run");
        }
        if (fetching->writer->written == fetching->job->File().Size) {
            Verify(fetching);
        } else {
            SetPhase(*fetching, Phase::Ready);
            _ready.push_back(fetching);
        }
        StartQueued();
    }

    /// A retry after a pause, or a start over: the partial file was closed meanwhile so that waiting
    /// files hold no descriptor; its hash state stayed in memory.
    void Reopen(const std::shared_ptr<Fetching>& fetching) {
        PartWriter& writer = *fetching->writer;
        if (!writer.Open(fetching->job->File().Part, writer.written > 0)) {
            const std::string error = std::strerror(errno);
            Finish(fetching, {false, fetching->job->File().Label + ": cannot write " +
                                         fetching->job->File().Part.string() + ": " + error});
            return;
        }
        Request(fetching);
    }

    void Request(const std::shared_ptr<Fetching>& fetching) {
        SetPhase(*fetching, Phase::Requesting);
        fetching->attemptStart = fetching->writer->written;
        const TransferFile& file = fetching->job->File();
        http::Request request;
        request.url = file.Address;
        request.timeoutSeconds = _options.RequestTimeoutSeconds;
        request.connectTimeoutSeconds = _options.ConnectTimeoutSeconds;
        request.disableCaching = fetching->noCache;
        if (fetching->attemptStart > 0) {
            request.rangeStart = static_cast<std::int64_t>(fetching->attemptStart);
            fetching->usedEarlierBytes = true;
        }
        std::shared_ptr<PartWriter> writer = fetching->writer;
        request.sink = [writer](std::string_view chunk) { return writer->Append(chunk); };
        const std::weak_ptr<Fetching> weakFetching = fetching;
        const std::uint64_t start = fetching->attemptStart;
        request.onProgress = [weakFetching, start](std::int64_t received, std::int64_t /*total*/) {
            if (const auto target = weakFetching.lock(); target && target->phase == Phase::Requesting) {
                target->job->_bytes = start + static_cast<std::uint64_t>(std::max<std::int64_t>(0, received));
            }
        };
        // The least busy client, so that a few large files do not hold up the small ones behind them.
        std::size_t chosen = 0;
        for (std::size_t index = 1; index < _activeClients; ++index) {
            if (_clients[index]->PendingCount() < _clients[chosen]->PendingCount()) {
                chosen = index;
            }
        }
        http::SentRequest sent = _clients[chosen]->Start(std::move(request));
        fetching->request = sent.id;
        fetching->client = chosen;
        const std::weak_ptr<State> weak = weak_from_this();
        sent.operation.OnCompleted([weak, weakFetching, id = sent.id](const http::Response& response) {
            const auto self = weak.lock();
            const auto target = weakFetching.lock();
            if (self && target && target->phase == Phase::Requesting && target->request == id) {
                self->Received(target, response);
            }
        });
    }

    /// The answer is in; it is judged once the block writers have put every byte received into the
    /// file. The slot goes to the next file meanwhile.
    void Received(const std::shared_ptr<Fetching>& fetching, const http::Response& response) {
        SetPhase(*fetching, Phase::Flushing);
        const std::weak_ptr<State> weak = weak_from_this();
        const std::weak_ptr<Fetching> weakFetching = fetching;
        fetching->writer->Flush([weak, weakFetching, response]() {
            const auto self = weak.lock();
            const auto target = weakFetching.lock();
            if (self && target && target->phase == Phase::Flushing) {
                self->Answered(target, response);
            }
        });
        StartQueued();
    }

    void Answered(const std::shared_ptr<Fetching>& fetching, const http::Response& response) {
        PartWriter& writer = *fetching->writer;
        const TransferFile& file = fetching->job->File();
        fetching->job->_bytes = writer.written;
        const bool progressed = writer.written > fetching->attemptStart;
        if (const int writeError = writer.WriteError(); writeError != 0) {
            const std::string error = std::strerror(writeError);
            Discard(fetching);
            Finish(fetching, {false, file.Label + ": cannot write " + file.Part.string() + ": " + error});
        } else if (writer.overflow) {
            // A server that ignores the range answers 200 with the whole file, which overruns the
            // rest that was asked for; starting over settles which case this was.
            if (CanStartOver(*fetching)) {
                StartOver(fetching, "the server sent more than the rest of the file");
            } else {
                Discard(fetching);
                Finish(fetching, {false, file.Label + ": the server sent more than the " + std::to_string(file.Size) +
                                             " bytes the manifest lists; not installed"});
            }
        } else if (response.IsNoResponse()) {
            Transient(fetching, progressed, "no answer (" + response.error + ")");
        } else if (!response.IsSuccess()) {
            const std::string status = "HTTP " + std::to_string(response.statusCode);
            if (response.statusCode == 416 && CanStartOver(*fetching)) {
                StartOver(fetching, "the server refused the range");
            } else if (IsTransientStatus(response.statusCode)) {
                Transient(fetching, progressed, status);
            } else {
                Discard(fetching);
                Finish(fetching, {false, file.Label + ": " + status + " from " + file.Address + "; not installed"});
            }
        } else if (writer.written < file.Size) {
            Transient(fetching, progressed,
                      "the body ended after " + std::to_string(writer.written) + " of " + std::to_string(file.Size) +
                          " bytes");
        } else {
            Verify(fetching);
        }
        StartQueued();
    }

    static bool CanStartOver(const Fetching& fetching) { return fetching.usedEarlierBytes && !fetching.restarted; }

    /// Drops what the partial file holds and asks for the whole file again, past any cache on the way.
    void StartOver(const std::shared_ptr<Fetching>& fetching, const std::string& reason) {
        PackageLog::Detail(fetching->job->File().Label + ": " + reason + "; fetching it again from the start");
        fetching->restarted = true;
        fetching->noCache = true;
        fetching->fruitless = 0;
        PartWriter& writer = *fetching->writer;
        writer.Close();
        writer.hasher.Reset();
        writer.written = 0;
        writer.overflow = false;
        {
            const std::lock_guard lock(writer.mutex);
            writer.writeError = 0;
        }
        fetching->job->_bytes = 0;
        // Back to the front of the queue: it goes out as soon as a slot is free, which may be at once.
        SetPhase(*fetching, Phase::Queued);
        _queue.push_front(fetching);
    }

    void Transient(const std::shared_ptr<Fetching>& fetching, bool progressed, const std::string& reason) {
        const TransferFile& file = fetching->job->File();
        fetching->fruitless = progressed ? 1 : fetching->fruitless + 1;
        fetching->writer->Close();
        if (!progressed && fetching->fruitless >= std::max(1, _options.RetryLimit)) {
            Finish(fetching, {false, file.Label + ": " + reason + " after " + std::to_string(fetching->fruitless) +
                                         " attempts without progress; " + std::to_string(fetching->writer->written) +
                                         " bytes kept for a later resume"});
            return;
        }
        const double delay = std::min(kLongestRetryDelay,
                                      _options.RetryDelaySeconds * std::pow(2.0, std::max(0, fetching->fruitless - 1)));
        SetPhase(*fetching, Phase::Waiting);
        fetching->retryAt = RealNow() + delay;
        _retrying.push_back(fetching);
        PackageLog::Detail(file.Label + ": " + reason + "; resuming after " + std::to_string(fetching->writer->written) +
                           " bytes");
    }

    void Verify(const std::shared_ptr<Fetching>& fetching) {
        PartWriter& writer = *fetching->writer;
        const TransferFile& file = fetching->job->File();
        if (!writer.Close()) {
            const std::string error = std::strerror(writer.WriteError());
            Discard(fetching);
            Finish(fetching, {false, file.Label + ": cannot write " + file.Part.string() + ": " + error});
            return;
        }
        const content::Sha256Digest digest = writer.hasher.Finish();
        if (digest != file.Sha256) {
            if (CanStartOver(*fetching)) {
                StartOver(fetching, "the resumed file does not match its SHA-256");
                return;
            }
            Discard(fetching);
            Finish(fetching, {false, file.Label + ": SHA-256 " + content::ToHex(digest) +
                                         " does not match the signed " + content::ToHex(file.Sha256) +
                                         "; not installed"});
            return;
        }
        std::error_code error;
        std::filesystem::create_directories(file.Target.parent_path(), error);
        std::filesystem::rename(file.Part, file.Target, error);
        if (error) {
            Discard(fetching);
            Finish(fetching, {false, file.Label + ": cannot move into the cache: " + error.message()});
            return;
        }
        Finish(fetching, {true, {}});
    }

    void Discard(const std::shared_ptr<Fetching>& fetching) {
        fetching->writer->Close();
        std::error_code error;
        std::filesystem::remove(fetching->job->File().Part, error);
    }

    void Finish(const std::shared_ptr<Fetching>& fetching, const TransferOutcome& outcome) {
        SetPhase(*fetching, Phase::Done);
        fetching->job->_finished = true;
        if (outcome.Installed) {
            fetching->job->_bytes = fetching->job->File().Size;
        }
        _fetching.erase(fetching->job->File().Target.string());
        for (auto& waiter : std::exchange(fetching->waiters, {})) {
            if (waiter) {
                waiter(outcome);
            }
        }
    }

    BackgroundWork& _io;
    engine::MainThreadQueue& _mainQueue;
    TransferOptions _options;
    std::unordered_map<std::string, std::shared_ptr<Fetching>> _fetching;
    std::deque<std::shared_ptr<Fetching>> _queue;
    std::deque<std::shared_ptr<Fetching>> _ready;
    std::vector<std::shared_ptr<Fetching>> _retrying;
    /// Files holding a transfer slot, and files being opened or open ahead of one.
    int _running = 0;
    int _ahead = 0;
    // Declared before the clients: the clients go first (no sink runs afterwards), then the block
    // writers finish what the sinks handed them.
    BlockWriters _writers;
    std::vector<std::unique_ptr<http::HttpClient>> _clients;
    /// New requests go to the first this many clients; any further ones only finish what they have.
    std::size_t _activeClients = 0;
};

FileTransfers::FileTransfers(BackgroundWork& io, TransferOptions options)
    : _state(std::make_shared<State>(io, options)) {}

FileTransfers::~FileTransfers() { _state->CancelAll(); }

void FileTransfers::SetOptions(TransferOptions options) { _state->SetOptions(options); }

std::shared_ptr<const TransferJob> FileTransfers::Fetch(TransferFile file, std::function<void(const TransferOutcome&)> done) {
    return _state->Fetch(std::move(file), std::move(done));
}

void FileTransfers::Step() { _state->Step(); }

int FileTransfers::Active() const { return _state->Active(); }

std::unordered_set<std::string> FileTransfers::ActiveHashes() const { return _state->ActiveHashes(); }

void FileTransfers::CancelAll() { _state->CancelAll(); }

} // namespace platform::assets
