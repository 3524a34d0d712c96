#pragma once

#include <filesystem>
#include <string>

namespace engine::test {

/// A fresh folder under the system's temporary directory, removed with everything in it when the
/// object goes away.
class TempDirectory {
public:
    TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory();

    const std::filesystem::path& Path() const { return _path; }
    /// Writes `content` to `relative` below the folder, creating folders on the way.
    std::filesystem::path Write(const std::filesystem::path& relative, const std::string& content) const;

private:
    std::filesystem::path _path;
};

} // namespace engine::test
