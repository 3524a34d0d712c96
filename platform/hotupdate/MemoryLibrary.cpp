#include "platform/hotupdate/MemoryLibrary.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::hotupdate {

namespace {

using Handle = engine::Result<void*>;

// Kernels from 6.3 on may be set up to create memory files without execute permission unless this is
// asked for; older kernels reject the flag, and there every memory file is executable anyway.
constexpr unsigned kMemfdExec = 0x0010U;

std::string SystemError(const char* what) {
    return std::string(what) + " failed: " + std::strerror(errno);
}

int CreateMemoryFile(const std::string& label) {
    int descriptor = memfd_create(label.c_str(), MFD_CLOEXEC | kMemfdExec);
    if (descriptor < 0 && errno == EINVAL) {
        descriptor = memfd_create(label.c_str(), MFD_CLOEXEC);
    }
    return descriptor;
}

bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

std::string FdPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// The dynamic loader recognises objects it has loaded by the path they were opened under before it
// looks at the file, and a closed descriptor's number is handed out again: opening a second module
// through the path the first one used would silently yield the first. Moves the memory file to a
// number whose path names no loaded object.
int MoveToUnusedPath(int descriptor) {
    for (;;) {
        void* resident = dlopen(FdPath(descriptor).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (resident == nullptr) {
            dlerror();
            return descriptor;
        }
        dlclose(resident);
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, descriptor + 1);
        const int savedErrno = errno;
        close(descriptor);
        errno = savedErrno;
        if (moved < 0) {
            return -1;
        }
        descriptor = moved;
    }
}

} // namespace

Handle MemoryLibrary::Open(std::span<const std::uint8_t> bytes, const std::string& label) {
    int descriptor = CreateMemoryFile(label);
    if (descriptor < 0) {
        return Handle::Fail(SystemError("memfd_create"));
    }
    if (!WriteAll(descriptor, bytes)) {
        std::string message = SystemError("writing the memory file");
        close(descriptor);
        return Handle::Fail(std::move(message));
    }
    descriptor = MoveToUnusedPath(descriptor);
    if (descriptor < 0) {
        return Handle::Fail(SystemError("finding a descriptor for the memory file"));
    }
    dlerror();
    void* handle = dlopen(FdPath(descriptor).c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string message;
    if (handle == nullptr) {
        const char* error = dlerror();
        message = error != nullptr ? error : "dlopen failed";
    }
    close(descriptor);
    if (handle == nullptr) {
        return Handle::Fail(std::move(message));
    }
    return Handle::Ok(handle);
}

} // namespace platform::hotupdate
