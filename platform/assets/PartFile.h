#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/MainThreadQueue.h"
#include "platform/assets/FileTransfers.h"
#include "platform/assets/WriterThreads.h"
#include "platform/contentformat/Sha256.h"

namespace platform::assets {

/// How a flush that was to install a whole file ended.
struct Installation {
    enum class Outcome { Installed, WrongHash, CannotMove };
    Outcome Result = Outcome::Installed;
    /// What the bytes hash to.
    content::Sha256Digest Digest{};
    /// Why the move onto the cache name failed (`CannotMove`).
    std::string Error;
};

/// The partial file of one transfer, from its first byte to its cache name. The HTTP worker's sink
/// hands the body over in blocks; the writer threads append them to the file, feed the hash and start
/// the disk's write-back of each block, so the sync after the download finds little left to write.
/// A whole file is closed, checked against its signed SHA-256 and moved onto its cache name on a
/// writer thread too: the main thread only keeps the books.
///
/// Threads: `Written`, `Overflowed` and the bytes not yet handed over belong to the sink while a
/// request runs and to the main thread otherwise (the HTTP client's completion hand-over orders the
/// two). The descriptor, the hash and the installation belong to the writer threads while a job of
/// this file runs and to the main thread once a flush is done. The queue of blocks and the write
/// error are shared under a lock.
class PartFile : public std::enable_shared_from_this<PartFile> {
public:
    struct Opened {
        std::shared_ptr<PartFile> File;
        /// The errno of the failed open when `File` is null.
        int Error = 0;
    };

    /// Any thread: creates the partial file, or opens the one an earlier attempt or run left, whose
    /// bytes are hashed again and kept (an unreadable or oversized one starts over).
    static Opened Open(const TransferFile& file);

    explicit PartFile(const TransferFile& file);
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    /// Main thread, before the first request; both outlive every job and sink of this file.
    void Attach(WriterThreads& writers, engine::MainThreadQueue& queue);

    /// Bytes of the file accepted so far, earlier attempts and runs included; in the file once flushed.
    std::uint64_t Written() const { return _written; }
    /// The last request sent more bytes than the file has.
    bool Overflowed() const { return _overflow; }
    /// 0, or the errno of the first write since the file was last opened that failed.
    int WriteError() const;
    /// How the last flush that was to install the file ended; empty when none did.
    const std::optional<Installation>& LastInstallation() const { return _installation; }

    /// The sink, on the HTTP worker: false stops the transfer (more bytes than the file has, or a
    /// write failed).
    bool Append(std::string_view chunk);
    /// Main thread, once a request is over: `done` runs on the main thread, in a later frame, once
    /// every byte accepted so far is in the file. With `install`, a file whose bytes are all in is
    /// first closed, hashed to the end and, when the hash matches, moved onto its cache name.
    void Flush(bool install, std::function<void()> done);
    /// Main thread: opens the file again after `Close`, appending to what it holds. 0 or the errno.
    int Reopen();
    /// Main thread (or the last owner's): waits for queued blocks, writes what the sink left, and
    /// closes. False, with `WriteError` set, when a byte could not be written.
    bool Close();
    /// Main thread: closes and forgets every byte, for a fetch from the start.
    void Restart();
    /// Main thread: closes and removes the partial file.
    void Discard();

private:
    enum class OpenMode { New, Append, Truncate };

    int OpenDescriptor(OpenMode mode);
    std::uint64_t HashKeptBytes();
    void Submit(bool wait);
    void WriteQueued();
    int WriteAll(std::string_view block, std::uint64_t offset);
    int CloseDescriptor();
    void Install();

    const std::filesystem::path _part;
    const std::filesystem::path _target;
    const content::Sha256Digest _sha256;
    const std::uint64_t _limit;
    WriterThreads* _writers = nullptr;
    engine::MainThreadQueue* _queue = nullptr;

    std::uint64_t _written = 0;
    bool _overflow = false;
    std::string _pending;

    int _fd = -1;
    content::Sha256Hasher _hasher;
    std::optional<Installation> _installation;

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::string> _blocks;
    std::size_t _queuedBytes = 0;
    bool _writing = false;
    int _writeError = 0;
    /// File offset the next block lands at, for the write-back range.
    std::uint64_t _fileEnd = 0;
    std::function<void()> _whenFlushed;
    bool _installWhenFlushed = false;
};

} // namespace platform::assets
