#pragma once

#include <filesystem>
#include <functional>

#include "engine/Result.h"

namespace platform::assets {

/// Makes every file written on the file system of a folder durable with one flush of that whole file
/// system (`syncfs`), where flushing each file of a batch of thousands would cost one journal commit
/// apiece. Opened before the files are written, it also reports a write-back error that struck any
/// of them meanwhile, which a descriptor opened afterwards would not see. Created and destroyed on
/// the main thread; `Sync` on one thread at a time.
class FileSystemSync {
public:
    /// 0 or the errno of a failed flush; replaces `syncfs` (tests make it fail).
    using Flush = std::function<int(const std::filesystem::path& folder)>;

    /// Opens `folder` (an open that fails is reported by `Sync`).
    explicit FileSystemSync(std::filesystem::path folder);
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;
    ~FileSystemSync();

    const std::filesystem::path& Folder() const { return _folder; }

    /// Blocks until everything written on the file system so far is on the disk; the error names the
    /// folder and says what failed, also for a write-back error since the previous `Sync`.
    engine::Status Sync(const Flush& replacement = {}) const;

private:
    int FlushFileSystem(const Flush& replacement) const;

    std::filesystem::path _folder;
    int _fd = -1;
    int _openError = 0;
};

} // namespace platform::assets
