#include "platform/assets/FileTransfers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/Runtime.h"
#include "platform/assets/PackageLog.h"
#include "platform/http/HttpClient.h"

namespace platform::assets {

namespace {

constexpr double kLongestRetryDelay = 30;
constexpr std::size_t kReadBlock = 1 << 20;

/// The partial file as the HTTP worker fills it. Between requests only the main thread touches it;
/// during a request only the worker's sink does, and the client's completion hand-over orders the two.
struct PartWriter {
    std::FILE* file = nullptr;
    content::Sha256Hasher hasher;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool overflow = false;
    int writeError = 0;

    PartWriter() = default;
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;
    ~PartWriter() { Close(); }

    bool Append(std::string_view chunk) {
        if (written + chunk.size() > limit) {
            overflow = true;
            return false;
        }
        if (file == nullptr || std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
            writeError = file == nullptr ? EBADF : errno;
            return false;
        }
        hasher.Update(chunk);
        written += chunk.size();
        return true;
    }

    /// False with `writeError` set when buffered bytes could not be written out.
    bool Close() {
        if (file == nullptr) {
            return true;
        }
        const bool ok = std::fclose(file) == 0;
        if (!ok && writeError == 0) {
            writeError = errno;
        }
        file = nullptr;
        return ok;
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
    writer->file = std::fopen(file.Part.c_str(), existing > 0 ? "ab" : "wb");
    if (writer->file == nullptr) {
        prepared.error = file.Label + ": cannot write " + file.Part.string() + ": " + std::strerror(errno);
        return prepared;
    }
    writer->written = existing;
    prepared.writer = std::move(writer);
    return prepared;
}

bool IsTransientStatus(int status) { return status >= 500 || status == 408 || status == 429; }

double RealNow() { return engine::Runtime::Current().GetTime().RealtimeSinceStartup(); }

} // namespace

class FileTransfers::State : public std::enable_shared_from_this<State> {
public:
    State(BackgroundWork& io, TransferOptions options) : _io(io), _options(options) {
        http::HttpClientOptions clientOptions;
        clientOptions.maxConcurrentTransfers = std::max(1, options.Concurrency);
        _http = std::make_unique<http::HttpClient>(clientOptions);
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        // The client completes what it still runs inside its destructor; those completions find this
        // state gone and do nothing.
        _http.reset();
    }

    enum class Phase { Queued, Preparing, Requesting, Waiting, Done };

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
        double retryAt = 0;
        std::vector<std::function<void(const TransferOutcome&)>> waiters;
    };

    void SetOptions(TransferOptions options) {
        _options = options;
        _http->SetMaxConcurrentTransfers(std::max(1, options.Concurrency));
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
        const double now = RealNow();
        for (const auto& [key, fetching] : _fetching) {
            if (fetching->phase == Phase::Waiting && fetching->retryAt <= now) {
                fetching->phase = Phase::Queued;
                // Retries go first: their partial files are the most advanced.
                _queue.push_front(fetching);
            }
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
        for (auto& [key, entry] : fetching) {
            const bool requesting = entry->phase == Phase::Requesting;
            SetPhase(*entry, Phase::Done);
            entry->job->_finished = true;
            if (requesting) {
                _http->Cancel(entry->request);
            }
            if (entry->writer) {
                entry->writer->Close();
            }
        }
    }

private:
    static bool HoldsSlot(Phase phase) { return phase == Phase::Preparing || phase == Phase::Requesting; }

    void SetPhase(Fetching& fetching, Phase phase) {
        _running += (HoldsSlot(phase) ? 1 : 0) - (HoldsSlot(fetching.phase) ? 1 : 0);
        fetching.phase = phase;
    }

    void StartQueued() {
        while (_running < std::max(1, _options.Concurrency) && !_queue.empty()) {
            auto fetching = _queue.front();
            _queue.pop_front();
            if (fetching->phase != Phase::Queued) {
                continue;
            }
            if (fetching->writer) {
                Reopen(fetching);
            } else {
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
        fetching->job->_bytes = fetching->writer->written;
        if (fetching->writer->written > 0) {
            fetching->usedEarlierBytes = true;
            PackageLog::Detail(fetching->job->File().Label + ": resuming after " +
                               std::to_string(fetching->writer->written) + " bytes kept from an earlier run");
        }
        if (fetching->writer->written == fetching->job->File().Size) {
            Verify(fetching);
        } else {
            Request(fetching);
        }
        StartQueued();
    }

    /// A retry after a pause, or a start over: the partial file was closed meanwhile so that waiting
    /// files hold no descriptor; its hash state stayed in memory.
    void Reopen(const std::shared_ptr<Fetching>& fetching) {
        PartWriter& writer = *fetching->writer;
        writer.file = std::fopen(fetching->job->File().Part.c_str(), writer.written > 0 ? "ab" : "wb");
        if (writer.file == nullptr) {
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
        http::SentRequest sent = _http->Start(std::move(request));
        fetching->request = sent.id;
        const std::weak_ptr<State> weak = weak_from_this();
        sent.operation.OnCompleted([weak, weakFetching, id = sent.id](const http::Response& response) {
            const auto self = weak.lock();
            const auto target = weakFetching.lock();
            if (self && target && target->phase == Phase::Requesting && target->request == id) {
                self->Answered(target, response);
            }
        });
    }

    void Answered(const std::shared_ptr<Fetching>& fetching, const http::Response& response) {
        PartWriter& writer = *fetching->writer;
        const TransferFile& file = fetching->job->File();
        fetching->job->_bytes = writer.written;
        const bool progressed = writer.written > fetching->attemptStart;
        if (writer.writeError != 0) {
            const std::string error = std::strerror(writer.writeError);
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
        writer.writeError = 0;
        fetching->job->_bytes = 0;
        Reopen(fetching);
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
        PackageLog::Detail(file.Label + ": " + reason + "; resuming after " + std::to_string(fetching->writer->written) +
                           " bytes");
    }

    void Verify(const std::shared_ptr<Fetching>& fetching) {
        PartWriter& writer = *fetching->writer;
        const TransferFile& file = fetching->job->File();
        if (!writer.Close()) {
            const std::string error = std::strerror(writer.writeError);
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
    TransferOptions _options;
    std::unordered_map<std::string, std::shared_ptr<Fetching>> _fetching;
    std::deque<std::shared_ptr<Fetching>> _queue;
    int _running = 0;
    std::unique_ptr<http::HttpClient> _http;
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
