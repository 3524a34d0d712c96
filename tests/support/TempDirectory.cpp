/*
 * Makes a folder per object, writes test files into it and deletes it on destruction.
 */
#include "tests/support/TempDirectory.h"

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace engine::test {

TempDirectory::TempDirectory() {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart, the counter the objects within one:
    // process 41 gets names ending in 41-0, then 41-1.
    _path = std::filesystem::temp_directory_path() /
            ("gameshell-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left its folder behind.
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
}

TempDirectory::~TempDirectory() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

std::filesystem::path TempDirectory::Write(const std::filesystem::path& relative, const std::string& content) const {
    const auto file = _path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

} // namespace engine::test
