#include "platform/assets/FileTransfers.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "engine/Runtime.h"
#include "platform/assets/PackageLog.h"
#include "platform/assets/PartFile.h"
#include "platform/assets/WriterThreads.h"
#include "platform/http/HttpClient.h"

namespace platform::assets {

namespace {

constexpr double kLongestRetryDelay = 30;
/// Transfers one HTTP client (one worker thread) is given at most. A worker drives every socket of
/// its transfers itself, so many small files are bound by the speed of that one thread; several
/// clients share the transfers instead.
constexpr int kTransfersPerClient = 4;
constexpr int kMostClients = 4;

bool IsTransientStatus(int status) { return status >= 500 || status == 408 || status == 429; }

double RealNow() { return engine::Runtime::Current().GetTime().RealtimeSinceStartup(); }

std::string CannotWrite(const TransferFile& file, int error) {
    return file.Label + ": cannot write " + file.Part.string() + ": " + std::strerror(error);
}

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
    /// slot. Flushing: the answer is in and its last bytes are being written (and a whole file
    /// installed). Only Requesting holds a slot, so a slot that frees finds its next file open already.
    enum class Phase { Queued, Preparing, Ready, Requesting, Flushing, Waiting, Done };

    struct Fetching {
        std::shared_ptr<TransferJob> job;
        Phase phase = Phase::Queued;
        std::shared_ptr<PartFile> part;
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
            if (entry->part) {
                entry->part->Close();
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
               (_queue.front()->part || _queue.front()->phase != Phase::Queued)) {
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
            if (fetching->phase == Phase::Queued && fetching->part) {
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
        _io.Run<PartFile::Opened>([file]() { return PartFile::Open(file); },
                                  [weak, weakFetching](PartFile::Opened opened) {
                                      const auto self = weak.lock();
                                      const auto target = weakFetching.lock();
                                      if (self && target && target->phase == Phase::Preparing) {
                                          self->PartReady(target, std::move(opened));
                                      }
                                  });
    }

    void PartReady(const std::shared_ptr<Fetching>& fetching, PartFile::Opened opened) {
        const TransferFile& file = fetching->job->File();
        if (!opened.File) {
            Finish(fetching, {false, CannotWrite(file, opened.Error)});
            return;
        }
        fetching->part = std::move(opened.File);
        fetching->part->Attach(_writers, _mainQueue);
        const std::uint64_t kept = fetching->part->Written();
        fetching->job->_bytes = kept;
        if (kept > 0) {
            fetching->usedEarlierBytes = true;
            PackageLog::Detail(file.Label + ": resuming after " + std::to_string(kept) +
                               " bytes kept from an earlier run");
        }
        if (kept == file.Size) {
            Flush(fetching, true,
                  [](State& self, const std::shared_ptr<Fetching>& target) { self.CheckInstallation(target); });
        } else {
            SetPhase(*fetching, Phase::Ready);
            _ready.push_back(fetching);
        }
        StartQueued();
    }

    /// A retry after a pause, or a start over: the partial file was closed meanwhile so that waiting
    /// files hold no descriptor; its hash state stayed in memory.
    void Reopen(const std::shared_ptr<Fetching>& fetching) {
        if (const int error = fetching->part->Reopen(); error != 0) {
            Finish(fetching, {false, CannotWrite(fetching->job->File(), error)});
            return;
        }
        Request(fetching);
    }

    void Request(const std::shared_ptr<Fetching>& fetching) {
        SetPhase(*fetching, Phase::Requesting);
        fetching->attemptStart = fetching->part->Written();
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
        std::shared_ptr<PartFile> part = fetching->part;
        request.sink = [part](std::string_view chunk) { return part->Append(chunk); };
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

    /// The answer is in; it is judged once the writer threads have put every byte received into the
    /// file, and a whole file from a good answer is installed meanwhile. The slot goes to the next
    /// file at once.
    void Received(const std::shared_ptr<Fetching>& fetching, const http::Response& response) {
        const PartFile& part = *fetching->part;
        const bool whole = response.IsSuccess() && !part.Overflowed() && part.Written() == fetching->job->File().Size;
        Flush(fetching, whole, [response](State& self, const std::shared_ptr<Fetching>& target) {
            self.Answered(target, response);
        });
        StartQueued();
    }

    /// Hands the file to the writer threads (see `PartFile::Flush`); `next` runs on the main thread
    /// afterwards unless the fetch was dropped meanwhile.
    void Flush(const std::shared_ptr<Fetching>& fetching, bool install,
               std::function<void(State&, const std::shared_ptr<Fetching>&)> next) {
        SetPhase(*fetching, Phase::Flushing);
        const std::weak_ptr<State> weak = weak_from_this();
        const std::weak_ptr<Fetching> weakFetching = fetching;
        fetching->part->Flush(install, [weak, weakFetching, next = std::move(next)]() {
            const auto self = weak.lock();
            const auto target = weakFetching.lock();
            if (self && target && target->phase == Phase::Flushing) {
                next(*self, target);
            }
        });
    }

    void Answered(const std::shared_ptr<Fetching>& fetching, const http::Response& response) {
        PartFile& part = *fetching->part;
        const TransferFile& file = fetching->job->File();
        fetching->job->_bytes = part.Written();
        const bool progressed = part.Written() > fetching->attemptStart;
        if (const int writeError = part.WriteError(); writeError != 0) {
            FailToWrite(fetching, writeError);
        } else if (part.Overflowed()) {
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
        } else if (part.Written() < file.Size) {
            Transient(fetching, progressed,
                      "the body ended after " + std::to_string(part.Written()) + " of " + std::to_string(file.Size) +
                          " bytes");
        } else {
            CheckInstallation(fetching);
            return;
        }
        StartQueued();
    }

    /// After a flush that was to install the whole file.
    void CheckInstallation(const std::shared_ptr<Fetching>& fetching) {
        const PartFile& part = *fetching->part;
        const TransferFile& file = fetching->job->File();
        const std::optional<Installation>& installation = part.LastInstallation();
        const int writeError = part.WriteError();
        // Without a write error, a flush that was to install a whole file always tries to.
        assert(writeError != 0 || installation);
        if (writeError != 0) {
            FailToWrite(fetching, writeError);
        } else if (installation->Result == Installation::Outcome::Installed) {
            Finish(fetching, {true, {}});
        } else if (installation->Result == Installation::Outcome::CannotMove) {
            Discard(fetching);
            Finish(fetching, {false, file.Label + ": cannot move into the cache: " + installation->Error});
        } else if (CanStartOver(*fetching)) {
            StartOver(fetching, "the resumed file does not match its SHA-256");
        } else {
            Discard(fetching);
            Finish(fetching, {false, file.Label + ": SHA-256 " + content::ToHex(installation->Digest) +
                                         " does not match the signed " + content::ToHex(file.Sha256) +
                                         "; not installed"});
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
        fetching->part->Restart();
        fetching->job->_bytes = 0;
        // Back to the front of the queue: it goes out as soon as a slot is free, which may be at once.
        SetPhase(*fetching, Phase::Queued);
        _queue.push_front(fetching);
    }

    void Transient(const std::shared_ptr<Fetching>& fetching, bool progressed, const std::string& reason) {
        const TransferFile& file = fetching->job->File();
        fetching->fruitless = progressed ? 1 : fetching->fruitless + 1;
        fetching->part->Close();
        if (!progressed && fetching->fruitless >= std::max(1, _options.RetryLimit)) {
            Finish(fetching, {false, file.Label + ": " + reason + " after " + std::to_string(fetching->fruitless) +
                                         " attempts without progress; " + std::to_string(fetching->part->Written()) +
                                         " bytes kept for a later resume"});
            return;
        }
        const double delay = std::min(kLongestRetryDelay,
                                      _options.RetryDelaySeconds * std::pow(2.0, std::max(0, fetching->fruitless - 1)));
        SetPhase(*fetching, Phase::Waiting);
        fetching->retryAt = RealNow() + delay;
        _retrying.push_back(fetching);
        PackageLog::Detail(file.Label + ": " + reason + "; resuming after " +
                           std::to_string(fetching->part->Written()) + " bytes");
    }

    static void Discard(const std::shared_ptr<Fetching>& fetching) { fetching->part->Discard(); }

    void FailToWrite(const std::shared_ptr<Fetching>& fetching, int error) {
        Discard(fetching);
        Finish(fetching, {false, CannotWrite(fetching->job->File(), error)});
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
    // Declared before the clients: the clients go first (no sink runs afterwards), then the writer
    // threads finish what the sinks handed them.
    WriterThreads _writers;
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
