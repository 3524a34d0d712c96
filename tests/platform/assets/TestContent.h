#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/contentformat/AssetKind.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/Signing.h"
#include "tests/support/TempDirectory.h"

namespace platform::assets::test {

/// One asset of a test release and the bundle it goes into.
struct TestAsset {
    std::string Bundle;
    std::string Path;
    content::AssetKind Kind = content::AssetKind::Text;
    std::string Bytes;
};

/// A release as the tests publish it.
struct TestRelease {
    std::vector<TestAsset> Assets;
    std::uint64_t Number = 1;
    /// 2100-01-01: far enough away for any test that does not test expiry.
    std::int64_t ExpiresAt = 4102444800;
};

/// Content releases built with the content format library into a folder a test server serves:
/// bundles, the signed manifest "manifest_main.json" and the signed version file "versions.json",
/// laid out below "dev/bundles" with the download-address rule. Helpers write tampered variants.
class TestContent {
public:
    static constexpr std::string_view kVersionFileName = "versions.json";
    static constexpr std::string_view kManifestName = "manifest_main.json";
    static constexpr std::string_view kFolder = "dev/bundles";

    TestContent();

    const std::filesystem::path& Root() const { return _root.Path(); }
    /// The served file of a version file, manifest or bundle name.
    std::filesystem::path FileOf(std::string_view name) const;
    std::string Read(std::string_view name) const;
    void Write(std::string_view name, const std::string& bytes) const;
    /// The address path the server sees for `name` ("/dev/bundles/zpak/ui.empty").
    std::string UrlPath(std::string_view name) const;

    std::string PublicKeyHex() const;
    const content::PrivateKey& Key() const { return _keys.Private; }
    /// A second key pair whose signatures the client must refuse.
    const content::PrivateKey& OtherKey() const { return _otherKeys.Private; }

    /// Publishes bundles, manifest and version file, all signed with `Key()`.
    content::Manifest Publish(const TestRelease& release);
    /// Writes the bundles of `release` and returns the manifest body naming them (unsigned, unpublished).
    content::Manifest WriteBundles(const TestRelease& release);
    /// Publishes `manifestText` as the manifest and a version file (signed with `versionKey`) pinning it.
    void PublishManifestText(const std::string& manifestText, const TestRelease& release,
                             const content::PrivateKey* versionKey = nullptr);
    /// Publishes a version file body sealed as given (for tampered or unsigned version files).
    void PublishVersionFileText(const std::string& text);
    /// The version file body for `release` pinning `manifestText`.
    std::string VersionFileBody(const std::string& manifestText, const TestRelease& release) const;

    /// The bundle bytes last published under `name`.
    const std::string& BundleBytes(const std::string& name) const { return _bundles.at(name); }

private:
    engine::test::TempDirectory _root;
    content::KeyPair _keys;
    content::KeyPair _otherKeys;
    std::map<std::string, std::string> _bundles;
};

/// Bytes that zstd cannot shrink, so a bundle holding them is about `size` bytes long.
std::string IncompressibleBytes(std::size_t size, std::uint32_t seed);

} // namespace platform::assets::test
