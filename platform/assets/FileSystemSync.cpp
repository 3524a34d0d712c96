/*
 * Holds a descriptor on a folder from construction to destruction, so that Sync can flush the file
 * system behind it and turn an errno into a message.
 */
#include "platform/assets/FileSystemSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::assets {

FileSystemSync::FileSystemSync(std::filesystem::path folder) : _folder(std::move(folder)) {
    _fd = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Saved at once, since later calls may overwrite `errno`; Sync reports it.
    _openError = _fd < 0 ? errno : 0;
}

FileSystemSync::~FileSystemSync() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

engine::Status FileSystemSync::Sync(const Flush& replacement) const {
    // Checked before the replacement, so a failed open is reported even when a replacement is
    // given.
    if (_openError != 0) {
        return engine::Status::Fail(_folder.string() + ": cannot be opened to sync: " + std::strerror(_openError));
    }
    if (const int error = FlushFileSystem(replacement); error != 0) {
        return engine::Status::Fail(_folder.string() + ": sync failed: " + std::strerror(error));
    }
    return engine::Succeeded();
}

int FileSystemSync::FlushFileSystem(const Flush& replacement) const {
    if (replacement) {
        return replacement(_folder);
    }
#ifdef __linux__
    return ::syncfs(_fd) == 0 ? 0 : errno;
#else
    // Elsewhere only the whole machine can be flushed at once.
    ::sync();
    return 0;
#endif
}

} // namespace platform::assets
