/*
 * Packs a sample release once in the constructor and serves it on demand to launcher tests. The
 * packed files are copied into the site folder, `Start` points a server process at that folder,
 * and the bundle queries read the package's file table. Tool failures are recorded as test
 * failures, not thrown, so a caller checks `Packed` before using the package accessors and the
 * result of `Start` before `Url` or `Requests`, which dereference the server.
 */
#include "tests/launcher/ServedContent.h"

#include <gtest/gtest.h>

#include <fstream>

namespace launcher_test {

namespace fs = std::filesystem;
using tools::test::ReleaseFile;

namespace {

/// Large enough that the download reports progress on its way; incompressible, so packing it stays
/// quick (the real module at the packer's level takes half a second a test) and its bundle is as
/// large as the asset.
constexpr std::size_t kCodeAssetBytes = 256 * 1024;
constexpr std::uint32_t kCodeAssetSeed = 20240607;

} // namespace

ServedContent::ServedContent(fs::path folder) : _folder(std::move(folder)) {
    const std::string code = tools::test::IncompressibleBytes(kCodeAssetBytes, kCodeAssetSeed);
    _codeBytes.assign(code.begin(), code.end());
    auto package = tools::test::SamplePackage::Pack(_folder / "package", code);
    if (!package) {
        ADD_FAILURE() << package.Error();
        // Leaves `_package` empty, which is what `Packed` reports.
        return;
    }
    _package.emplace(std::move(package).Value());
    _package->CopyTo(Site());
}

ServedContent::~ServedContent() {
    // Stopped by hand so the exit status can be checked; a test that did not start the server
    // skips this.
    if (_server) {
        const int status = _server->Stop();
        EXPECT_EQ(status, 0) << "the content server did not stop cleanly: " << _server->AccessLog();
    }
}

bool ServedContent::Start(const std::string& faults) {
    EXPECT_EQ(_server, nullptr) << "the content server runs already";
    auto server = tools::test::ContentServeProcess::Start(Site(), faults, _folder / "serve");
    if (!server) {
        ADD_FAILURE() << server.Error();
        return false;
    }
    _server = std::move(server).Value();
    return true;
}

void ServedContent::WriteServerList(const std::string& document) const {
    // The leading slash has to go: joining an absolute path would discard `Site()`.
    // "/develop/ServerList.json" becomes develop/ServerList.json below the site.
    const fs::path file = Site() / std::string(kServerListPath).substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << document;
}

std::vector<std::string> ServedContent::BundlePaths() const {
    std::vector<std::string> paths;
    for (const ReleaseFile& file : _package->Files()) {
        if (!file.IsManifest) {
            paths.push_back(file.UrlPath);
        }
    }
    return paths;
}

std::int64_t ServedContent::BundleBytes() const {
    std::int64_t bytes = 0;
    for (const ReleaseFile& file : _package->Files()) {
        if (!file.IsManifest) {
            bytes += static_cast<std::int64_t>(file.Size);
        }
    }
    return bytes;
}

} // namespace launcher_test
