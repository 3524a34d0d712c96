#pragma once

#include "tests/tools/ChildProcess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace launcher_test {

/// The sample content as a release on the content tool's development server: packed and signed with
/// a fresh key pair by `gameshell-content`, then served by `gameshell-content serve` on a free
/// loopback port, with the fault rules a test gives. Everything (source copy, site, keys, faults
/// file, the server's access log) lives in the folder given to the constructor. Main thread.
class ServedContent {
public:
    /// The content folder below the server root, as the package settings name it.
    static constexpr std::string_view kResourcesKey = "develop";
    /// The version file below the content folder, as the server list names it.
    static constexpr std::string_view kVersionFiles = "bundles-windows/versions_dev_windows.json";
    /// Request paths (patterns of the faults file match these).
    static constexpr std::string_view kServerListPath = "/develop/ServerList.json";
    static constexpr std::string_view kGatePath = "/api/server/checkresource";
    static constexpr std::string_view kVersionFilePath = "/develop/bundles-windows/versions_dev_windows.json";
    static constexpr std::string_view kManifestPath = "/develop/bundles-windows/manifest_main.json";
    /// The bundles of the release: the code asset's, the name table's and the templates'.
    static constexpr std::string_view kCodeBundlePath = "/develop/bundles-windows/assets/hotfix.empty";
    static constexpr std::string_view kNameTableBundlePath = "/develop/bundles-windows/zpak/base.empty";
    static constexpr std::string_view kTemplateBundlePath = "/develop/bundles-windows/zpak/prefabs.empty";
    /// The code asset's path in the release.
    static constexpr std::string_view kCodeAssetPath = "Assets/Hotfix/GameMain.bytes";

    /// Packs the sample content, with a code asset of fixed pseudo-random bytes, into `folder`. A
    /// failing tool is a test failure (`Packed` says whether it worked).
    explicit ServedContent(std::filesystem::path folder);
    ServedContent(const ServedContent&) = delete;
    ServedContent& operator=(const ServedContent&) = delete;
    /// Stops the server.
    ~ServedContent();

    bool Packed() const { return _packed; }
    /// Starts the server with `faults`, a JSON array of fault rules in the format of the tool's
    /// faults file; false (and a test failure) when it does not report its port.
    bool Start(const std::string& faults);
    /// Asks the server to stop and waits for it; does nothing when it is not running.
    void Stop();

    /// "http://127.0.0.1:PORT" followed by `path`.
    std::string Url(std::string_view path = {}) const;
    /// Writes the server list document the server answers at `kServerListPath`.
    void WriteServerList(const std::string& document) const;

    /// The hex public key the release is signed with.
    const std::string& PublicKey() const { return _publicKey; }
    /// The code asset's bytes as packed.
    const std::vector<std::uint8_t>& CodeBytes() const { return _codeBytes; }
    /// The request paths of every bundle of the release.
    std::vector<std::string> BundlePaths() const;
    /// The size of all bundles together, in bytes.
    std::int64_t BundleBytes() const;
    /// Requests of `path` the server has answered so far, counted from its access log.
    int Requests(std::string_view path) const;

private:
    std::filesystem::path Site() const { return _folder / "site"; }
    std::filesystem::path ReleaseFolder() const;
    bool Tool(const std::vector<std::string>& arguments) const;

    std::filesystem::path _folder;
    bool _packed = false;
    std::string _publicKey;
    std::vector<std::uint8_t> _codeBytes;
    std::unique_ptr<tools::test::ChildProcess> _server;
    int _port = 0;
};

} // namespace launcher_test
