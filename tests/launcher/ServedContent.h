#pragma once

#include "tests/tools/ContentServeProcess.h"
#include "tests/tools/SamplePackage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher_test {

/// The sample content as a release on the content tool's development server, for the launcher flow:
/// packed with a code asset of fixed pseudo-random bytes, then served on a free loopback port with the
/// fault rules a test gives. Everything (package, site, faults file, the server's access log) lives in
/// the folder given to the constructor. A failing tool is a test failure. Main thread.
class ServedContent {
public:
    /// Request paths (patterns of the faults file match these).
    static constexpr std::string_view kServerListPath = "/develop/ServerList.json";
    static constexpr std::string_view kGatePath = "/api/server/checkresource";
    static constexpr std::string_view kVersionFilePath = "/develop/bundles-windows/versions_dev_windows.json";
    static constexpr std::string_view kManifestPath = "/develop/bundles-windows/manifest_main.json";
    /// The bundles of the release: the code asset's, the name table's and the templates'.
    static constexpr std::string_view kCodeBundlePath = "/develop/bundles-windows/assets/hotfix.empty";
    static constexpr std::string_view kNameTableBundlePath = "/develop/bundles-windows/zpak/base.empty";
    static constexpr std::string_view kTemplateBundlePath = "/develop/bundles-windows/zpak/prefabs.empty";

    /// Packs the sample content into `folder` (`Packed` says whether it worked).
    explicit ServedContent(std::filesystem::path folder);
    ServedContent(const ServedContent&) = delete;
    ServedContent& operator=(const ServedContent&) = delete;
    /// Stops the server; one that does not end cleanly is a test failure.
    ~ServedContent();

    bool Packed() const { return _package.has_value(); }
    /// Starts the server with `faults`, a JSON array of fault rules in the format of the tool's
    /// faults file; false (and a test failure) when it does not come up.
    bool Start(const std::string& faults);

    /// "http://127.0.0.1:PORT" followed by `path`.
    std::string Url(std::string_view path = {}) const { return _server->Url(path); }
    /// Writes the server list document the server answers at `kServerListPath`.
    void WriteServerList(const std::string& document) const;

    /// The hex public key the release is signed with.
    const std::string& PublicKey() const { return _package->PublicKeyHex(); }
    /// The code asset's bytes as packed.
    const std::vector<std::uint8_t>& CodeBytes() const { return _codeBytes; }
    /// The request paths of every bundle of the release.
    std::vector<std::string> BundlePaths() const;
    /// The size of all bundles together, in bytes.
    std::int64_t BundleBytes() const;
    /// Requests of `path` the server has answered so far, counted from its access log.
    int Requests(std::string_view path) const { return _server->RequestsOf(path); }

private:
    std::filesystem::path Site() const { return _folder / "site"; }

    std::filesystem::path _folder;
    std::vector<std::uint8_t> _codeBytes;
    std::optional<tools::test::SamplePackage> _package;
    std::unique_ptr<tools::test::ContentServeProcess> _server;
};

} // namespace launcher_test
