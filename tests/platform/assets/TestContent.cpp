/*
 * Builds a release on disk from the bottom up, each stage fixing the one below by size and
 * SHA-256: bundles are written first, the manifest records them, and the sealed version file
 * records the manifest text. Publish runs the whole chain, while the later entry points take
 * ready-made text so a test can swap in its own at that stage. Everything lands below one
 * temporary root, and both key pairs are generated anew for each object.
 */
#include "tests/platform/assets/TestContent.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/contentformat/Bundle.h"
#include "platform/contentformat/DownloadAddress.h"
#include "platform/contentformat/SignedEnvelope.h"
#include "platform/contentformat/VersionFile.h"

namespace platform::assets::test {

namespace {

template <class T>
T Require(engine::Result<T> result) {
    // Throwing makes a failed setup step stop the test there, with the library's own error text.
    if (!result) {
        throw std::runtime_error(result.Error());
    }
    return std::move(result).Value();
}

} // namespace

TestContent::TestContent()
    : _keys(Require(content::GenerateKeyPair())), _otherKeys(Require(content::GenerateKeyPair())) {}

std::filesystem::path TestContent::FileOf(std::string_view name) const {
    return Root() / kFolder / content::DownloadRelativePath(name);
}

std::string TestContent::UrlPath(std::string_view name) const {
    return "/" + std::string(kFolder) + "/" + content::DownloadRelativePath(name);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string TestContent::Read(std::string_view name) const {
    std::ifstream in(FileOf(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void TestContent::Write(std::string_view name, const std::string& bytes) const {
    const auto file = FileOf(name);
    // A download path can contain subfolders, which must exist before the stream opens.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TestContent::PublicKeyHex() const { return content::ToHex(_keys.Public); }

content::Manifest TestContent::WriteBundles(const TestRelease& release) {
    std::map<std::string, std::vector<content::BundleInput>> grouped;
    std::map<std::string, std::vector<content::ManifestAsset>> listed;
    // Both maps share the bundle name as key and keep release order within a bundle. The second is
    // needed because the inputs are moved away when the bundle is written.
    for (const TestAsset& asset : release.Assets) {
        grouped[asset.Bundle].push_back({asset.Path, asset.Kind, asset.Bytes});
        listed[asset.Bundle].push_back({asset.Path, asset.Kind});
    }
    content::Manifest manifest;
    manifest.Name = std::string(kManifestName);
    for (auto& [name, inputs] : grouped) {
        // A fast level: tests build many releases and do not care about the ratio.
        const std::string bytes = Require(content::WriteBundle(std::move(inputs), 1));
        Write(name, bytes);
        // Names from an earlier release that this one lacks keep their entry here and their file
        // on disk.
        _bundles[name] = bytes;
        manifest.Bundles.push_back({name, bytes.size(), content::Sha256(bytes), listed[name]});
    }
    return manifest;
}

content::Manifest TestContent::Publish(const TestRelease& release) {
    content::Manifest manifest = WriteBundles(release);
    PublishManifestText(Require(content::WriteManifest(manifest, _keys.Private)), release);
    return manifest;
}

std::string TestContent::VersionFileBody(const std::string& manifestText, const TestRelease& release) const {
    content::VersionFile file;
    file.Release = release.Number;
    file.ExpiresAt = release.ExpiresAt;
    // Release 7 gives "r7".
    file.ContentVersion = "r" + std::to_string(release.Number);
    file.Manifests.push_back({std::string(kManifestName), manifestText.size(), content::Sha256(manifestText)});
    return content::WriteVersionFileBody(file);
}

void TestContent::PublishManifestText(const std::string& manifestText, const TestRelease& release,
                                      const content::PrivateKey* versionKey) {
    Write(kManifestName, manifestText);
    // With another key, the version file still matches the manifest and only its signature
    // differs.
    const content::PrivateKey& key = versionKey != nullptr ? *versionKey : _keys.Private;
    PublishVersionFileText(Require(content::SealEnvelope(VersionFileBody(manifestText, release), key)));
}

void TestContent::PublishVersionFileText(const std::string& text) { Write(kVersionFileName, text); }

std::string IncompressibleBytes(std::size_t size, std::uint32_t seed) {
    // The same seed and size give the same bytes on every run.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFFU);
    }
    return bytes;
}

} // namespace platform::assets::test
