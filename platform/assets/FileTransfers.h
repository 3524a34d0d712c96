#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/assets/BackgroundWork.h"
#include "platform/contentformat/Sha256.h"

namespace platform::assets {

/// One file to bring into the cache: where it comes from, what a signed document says it is, and
/// where it goes.
struct TransferFile {
    /// Names the file in log lines and errors ("bundle zpak_ui").
    std::string Label;
    std::string Address;
    std::uint64_t Size = 0;
    content::Sha256Digest Sha256{};
    /// The cache file it becomes once verified.
    std::filesystem::path Target;
    /// Where its bytes collect until then; kept between attempts and runs so a transfer resumes.
    std::filesystem::path Part;
};

struct TransferOutcome {
    bool Installed = false;
    /// Names the file and says what went wrong; empty once installed.
    std::string Error;
};

struct TransferOptions {
    int Concurrency = 8;
    int RetryLimit = 5;
    double RetryDelaySeconds = 0.5;
    double RequestTimeoutSeconds = 120;
    double ConnectTimeoutSeconds = 15;
};

/// One fetch as its callers see it. Main thread only.
class TransferJob {
public:
    const TransferFile& File() const { return _file; }
    /// Bytes of the file received so far, those of earlier attempts and runs included.
    std::uint64_t Bytes() const { return _bytes; }
    bool IsFinished() const { return _finished; }

private:
    friend class FileTransfers;
    explicit TransferJob(TransferFile file) : _file(std::move(file)) {}
    TransferFile _file;
    std::uint64_t _bytes = 0;
    bool _finished = false;
};

/// Fetches files into the cache over HTTP, several at once: every file streams into its partial file
/// while its SHA-256 is computed, resumes with a range request after a cut, and is renamed onto its
/// cache name only once its size and hash match; a file that does not match is never renamed. The
/// file work (writing, hashing, renaming) runs on a few writer threads, off the HTTP workers and the
/// main thread. Nothing is flushed to the disk here: that is one sync for a whole batch, by the
/// caller. Transient failures (no answer, 5xx, 408, 429, a cut body) are retried after a growing
/// pause. Main thread only; needs the engine runtime.
class FileTransfers {
public:
    FileTransfers(BackgroundWork& io, TransferOptions options);
    FileTransfers(const FileTransfers&) = delete;
    FileTransfers& operator=(const FileTransfers&) = delete;
    /// Aborts every transfer; no `done` runs afterwards. Partial files stay for a later resume.
    ~FileTransfers();

    /// Takes effect for requests started afterwards.
    void SetOptions(TransferOptions options);
    /// Starts fetching `file`, or joins the running fetch of the same target. `done` runs on the
    /// main thread once the file is installed or has failed, never inside this call.
    std::shared_ptr<const TransferJob> Fetch(TransferFile file, std::function<void(const TransferOutcome&)> done);
    /// Starts queued files as transfer slots free up, and retries whose pause is over. Once a frame.
    void Step();
    /// Files queued, running or waiting to retry.
    int Active() const;
    /// Cache names (hashes) of the files being fetched.
    std::unordered_set<std::string> ActiveHashes() const;
    /// Drops every fetch as the destructor does, and keeps working for later ones.
    void CancelAll();

private:
    class State;
    std::shared_ptr<State> _state;
};

} // namespace platform::assets
