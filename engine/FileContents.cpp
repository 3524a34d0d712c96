/*
 * Reads a whole file into a string and writes a whole buffer to a descriptor. Failure comes back
 * as a value: a Result with a message that starts with the path, or an errno number where 0 means
 * success.
 */
#include "engine/FileContents.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

Result<std::string> ReadFileContents(const std::filesystem::path& path) {
    const std::string name = path.generic_string();
    try {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (error || !std::filesystem::exists(status)) {
            return Result<std::string>::Fail(name + ": no such file");
        }
        if (std::filesystem::is_directory(status)) {
            return Result<std::string>::Fail(name + ": is a folder, not a file");
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return Result<std::string>::Fail(name + ": cannot be opened");
        }
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return Result<std::string>::Fail(name + ": reading failed");
        }
        return Result<std::string>::Ok(std::move(content));
    } catch (const std::exception& failure) {
        return Result<std::string>::Fail(name + ": cannot be read: " + failure.what());
    }
}

int WriteToDescriptor(int fd, std::string_view bytes) {
    std::size_t written = 0;
    // A call may write fewer bytes than asked: if the first of 10 bytes' calls returns 4, the next
    // starts at offset 4 with 6 left. Empty input returns 0 without a call.
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A signal interrupted the call before it wrote anything, so the same range is tried
        // again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A count of 0 sets no errno and would make no progress, so it is returned as EIO.
            return count < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

} // namespace engine
