#include "platform/assets/PartFile.h"

#include "engine/FileContents.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::assets {

namespace {

constexpr std::size_t kReadBlock = 1 << 20;
/// Body bytes are handed to the writer threads in pieces of this size (a small file in one piece).
constexpr std::size_t kWriteBlock = 256 * 1024;
/// Bytes of one file that may wait for the writer threads before its sink waits for them: bounds
/// the memory a disk slower than the network can take.
constexpr std::size_t kMaxQueuedBytes = 2 * 1024 * 1024;

/// Runs `call` (a system call returning -1 and setting errno on failure), and once more after
/// creating the folder of `path` when that folder is missing. 0 or the errno.
template <class Call> int WithFolderOf(const std::filesystem::path& path, Call&& call) {
    if (call() == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return call() == 0 ? 0 : errno;
}

} // namespace

PartFile::PartFile(const TransferFile& file)
    : _part(file.Part), _target(file.Target), _sha256(file.Sha256), _limit(file.Size) {}

PartFile::~PartFile() { Close(); }

PartFile::Opened PartFile::Open(const TransferFile& file) {
    auto part = std::make_shared<PartFile>(file);
    // Nearly every partial file is new: one call creates it, and only one that exists already is read.
    int error = part->OpenDescriptor(OpenMode::New);
    if (error == EEXIST) {
        part->_written = part->HashKeptBytes();
        error = part->OpenDescriptor(part->_written > 0 ? OpenMode::Append : OpenMode::Truncate);
    }
    if (error != 0) {
        return {nullptr, error};
    }
    return {std::move(part), 0};
}

void PartFile::Attach(WriterThreads& writers, engine::MainThreadQueue& queue) {
    _writers = &writers;
    _queue = &queue;
}

int PartFile::OpenDescriptor(OpenMode mode) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    switch (mode) {
    case OpenMode::New:
        flags |= O_EXCL;
        break;
    case OpenMode::Append:
        flags |= O_APPEND;
        break;
    case OpenMode::Truncate:
        flags |= O_TRUNC;
        break;
    }
    const int error = WithFolderOf(_part, [&] {
        _fd = ::open(_part.c_str(), flags, 0644);
        return _fd < 0 ? -1 : 0;
    });
    if (error != 0) {
        return error;
    }
    const std::lock_guard lock(_mutex);
    _writeError = 0;
    _fileEnd = _written;
    return 0;
}

/// The bytes of the file an earlier attempt or run left, fed to the hash; 0 (and a fresh hash) when
/// they cannot all be read or are more than the file has.
std::uint64_t PartFile::HashKeptBytes() {
    std::error_code error;
    const std::uintmax_t kept = std::filesystem::file_size(_part, error);
    if (error || kept == 0 || kept > _limit) {
        return 0;
    }
    std::ifstream in(_part, std::ios::binary);
    std::vector<char> block(kReadBlock);
    std::uint64_t hashed = 0;
    while (in && hashed < kept) {
        in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), kept - hashed)));
        const auto count = static_cast<std::size_t>(in.gcount());
        if (count == 0) {
            break;
        }
        _hasher.Update(block.data(), count);
        hashed += count;
    }
    if (hashed != kept) {
        _hasher.Reset();
        return 0;
    }
    return kept;
}

int PartFile::WriteError() const {
    const std::lock_guard lock(_mutex);
    return _writeError;
}

bool PartFile::Append(std::string_view chunk) {
    if (_written + chunk.size() > _limit) {
        _overflow = true;
        return false;
    }
    if (_fd < 0 || WriteError() != 0) {
        return false;
    }
    if (_pending.empty()) {
        _pending.reserve(std::min<std::uint64_t>(kWriteBlock, _limit - _written));
    }
    _pending.append(chunk);
    _written += chunk.size();
    if (_pending.size() >= kWriteBlock) {
        Submit(true);
    }
    return true;
}

/// Hands the bytes not yet handed over to the writer threads; with `wait`, first lets the queue
/// shrink below its bound.
void PartFile::Submit(bool wait) {
    std::string block = std::exchange(_pending, {});
    bool start = false;
    {
        std::unique_lock lock(_mutex);
        if (wait) {
            _changed.wait(lock, [this] { return _queuedBytes < kMaxQueuedBytes; });
        }
        _queuedBytes += block.size();
        _blocks.push_back(std::move(block));
        start = !std::exchange(_writing, true);
    }
    if (start) {
        _writers->Post([self = shared_from_this()] { self->WriteQueued(); });
    }
}

void PartFile::Flush(bool install, std::function<void()> done) {
    if (!_pending.empty()) {
        Submit(false);
    }
    bool start = false;
    {
        const std::lock_guard lock(_mutex);
        _whenFlushed = std::move(done);
        _installWhenFlushed = install;
        start = !std::exchange(_writing, true);
    }
    if (start) {
        _writers->Post([self = shared_from_this()] { self->WriteQueued(); });
    }
}

/// On a writer thread: the one job of this file that runs at a time.
void PartFile::WriteQueued() {
    std::unique_lock lock(_mutex);
    while (!_blocks.empty()) {
        std::string block = std::move(_blocks.front());
        _blocks.pop_front();
        const bool failed = _writeError != 0;
        const std::uint64_t offset = _fileEnd;
        lock.unlock();
        const int error = failed ? 0 : WriteAll(block, offset);
        lock.lock();
        if (!failed) {
            _writeError = error;
            _fileEnd += block.size();
        }
        _queuedBytes -= block.size();
        _changed.notify_all();
    }
    std::function<void()> done = std::exchange(_whenFlushed, {});
    if (done && std::exchange(_installWhenFlushed, false) && _writeError == 0 && _fileEnd == _limit) {
        lock.unlock();
        Install();
        lock.lock();
    }
    _writing = false;
    _changed.notify_all();
    if (done) {
        _queue->Post(std::move(done));
    }
}

/// 0 or the errno of the failed write.
int PartFile::WriteAll(std::string_view block, std::uint64_t offset) {
    if (const int error = engine::WriteToDescriptor(_fd, block); error != 0) {
        return error;
    }
    _hasher.Update(block);
#ifdef __linux__
    // Starts the write-back now, while the rest downloads, instead of leaving it all to the sync.
    ::sync_file_range(_fd, static_cast<off_t>(offset), static_cast<off_t>(block.size()), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
#endif
    return 0;
}

/// 0 or the errno of the failed close (a write the disk refused late).
int PartFile::CloseDescriptor() {
    const int result = ::close(_fd);
    _fd = -1;
    return result == 0 ? 0 : errno;
}

/// On a writer thread, once every byte of the whole file is in it.
void PartFile::Install() {
    if (const int error = CloseDescriptor(); error != 0) {
        const std::lock_guard lock(_mutex);
        _writeError = error;
        return;
    }
    Installation installation;
    installation.Digest = _hasher.Finish();
    if (installation.Digest != _sha256) {
        installation.Result = Installation::Outcome::WrongHash;
    } else if (const int error = WithFolderOf(_target, [&] { return ::rename(_part.c_str(), _target.c_str()); });
               error != 0) {
        installation.Result = Installation::Outcome::CannotMove;
        installation.Error = std::strerror(error);
    }
    _installation = std::move(installation);
}

int PartFile::Reopen() { return OpenDescriptor(_written > 0 ? OpenMode::Append : OpenMode::Truncate); }

bool PartFile::Close() {
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return !_writing; });
        _whenFlushed = nullptr;
    }
    if (_fd < 0) {
        return WriteError() == 0;
    }
    if (!_pending.empty()) {
        const std::string rest = std::exchange(_pending, {});
        const std::lock_guard lock(_mutex);
        if (_writeError == 0) {
            _writeError = WriteAll(rest, _fileEnd);
            _fileEnd += rest.size();
        }
    }
    const int closeError = CloseDescriptor();
    const std::lock_guard lock(_mutex);
    if (closeError != 0 && _writeError == 0) {
        _writeError = closeError;
    }
    return _writeError == 0;
}

void PartFile::Restart() {
    Close();
    _hasher.Reset();
    _written = 0;
    _overflow = false;
    _installation.reset();
    const std::lock_guard lock(_mutex);
    _writeError = 0;
}

void PartFile::Discard() {
    Close();
    std::error_code error;
    std::filesystem::remove(_part, error);
}

} // namespace platform::assets
