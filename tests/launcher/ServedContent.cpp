#include "tests/launcher/ServedContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace launcher_test {

namespace fs = std::filesystem;

namespace {

/// Large enough that the download reports progress on its way; incompressible, so packing it stays
/// quick and its bundle is as large as the asset.
constexpr std::size_t kCodeAssetBytes = 256 * 1024;
constexpr std::string_view kListeningPrefix = "listening on http://127.0.0.1:";

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::uint8_t> PseudoRandomBytes(std::size_t count) {
    std::mt19937 generator(20240607U);
    std::vector<std::uint8_t> bytes(count);
    std::generate(bytes.begin(), bytes.end(), [&generator] { return static_cast<std::uint8_t>(generator()); });
    return bytes;
}

} // namespace

ServedContent::ServedContent(fs::path folder)
    : _folder(std::move(folder)), _codeBytes(PseudoRandomBytes(kCodeAssetBytes)) {
    const fs::path source = _folder / "source";
    fs::create_directories(_folder);
    fs::copy(GS_SAMPLE_CONTENT_DIR, source, fs::copy_options::recursive);
    fs::create_directories((source / kCodeAssetPath).parent_path());
    std::ofstream(source / kCodeAssetPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(_codeBytes.data()), static_cast<std::streamsize>(_codeBytes.size()));

    const fs::path privateKey = _folder / "content.key";
    const fs::path publicKey = _folder / "content.pub";
    _packed = Tool({"keygen", privateKey.string(), publicKey.string()}) &&
              Tool({"pack", source.string(), Site().string(), "--key", privateKey.string(), "--resources-key",
                    std::string(kResourcesKey), "--version-file", std::string(kVersionFiles)});
    _publicKey = ReadFile(publicKey);
    std::erase_if(_publicKey, [](unsigned char c) { return std::isspace(c) != 0; });
}

ServedContent::~ServedContent() {
    Stop();
}

bool ServedContent::Tool(const std::vector<std::string>& arguments) const {
    const tools::test::ToolRun run = tools::test::RunTool(arguments, _folder);
    EXPECT_EQ(run.ExitCode, 0) << "gameshell-content " << arguments.front() << ": " << run.Err;
    return run.ExitCode == 0;
}

bool ServedContent::Start(const std::string& faults) {
    EXPECT_EQ(_server, nullptr) << "the content server runs already";
    const fs::path faultFile = _folder / "faults.json";
    std::ofstream(faultFile) << faults;
    const fs::path accessLog = _folder / "serve.err";
    _server = tools::test::ChildProcess::Start(
        {GS_CONTENT_TOOL, "serve", "--root", Site().string(), "--port", "0", "--faults", faultFile.string()}, {},
        accessLog);
    const auto line = _server->ReadLine();
    if (!line || !line->starts_with(kListeningPrefix)) {
        ADD_FAILURE() << "the content server did not start: " << ReadFile(accessLog);
        return false;
    }
    _port = std::stoi(line->substr(kListeningPrefix.size()));
    return true;
}

void ServedContent::Stop() {
    if (!_server) {
        return;
    }
    _server->Signal(SIGTERM);
    EXPECT_EQ(_server->Wait(), 0) << "the content server did not stop cleanly: " << ReadFile(_folder / "serve.err");
    _server.reset();
}

std::string ServedContent::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

void ServedContent::WriteServerList(const std::string& document) const {
    const fs::path file = Site() / std::string(kServerListPath).substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << document;
}

fs::path ServedContent::ReleaseFolder() const {
    return Site() / kResourcesKey / fs::path(kVersionFiles).parent_path();
}

std::vector<std::string> ServedContent::BundlePaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(ReleaseFolder())) {
        if (entry.is_regular_file() && entry.path().extension() != ".json") {
            paths.push_back("/" + entry.path().lexically_relative(Site()).generic_string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::int64_t ServedContent::BundleBytes() const {
    std::int64_t bytes = 0;
    for (const std::string& path : BundlePaths()) {
        bytes += static_cast<std::int64_t>(fs::file_size(Site() / path.substr(1)));
    }
    return bytes;
}

int ServedContent::Requests(std::string_view path) const {
    // Access lines read "METHOD PATH -> STATUS", with the fault applied after it.
    std::istringstream log(ReadFile(_folder / "serve.err"));
    const std::string answered = std::string(path) + " -> ";
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space + 1, answered.size(), answered) == 0) {
            ++count;
        }
    }
    return count;
}

} // namespace launcher_test
