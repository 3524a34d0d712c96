/*
 * Builds a signed sample release with the content tool and reads it back, so that tests know the
 * name, URL, size and hash of what a server will offer. Pack does the work in order: assemble a
 * source folder, generate keys, pack, then walk from the version file to its manifests and on to
 * their bundles. That walk fills the file list which the lookups search. The packed folder stays
 * on disk and must outlive the package, because Prefix and CopyTo read from it on each call.
 */
#include "tests/tools/SamplePackage.h"

#include "engine/FileContents.h"
#include "platform/contentformat/DownloadAddress.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/Signing.h"
#include "platform/contentformat/VersionFile.h"
#include "tests/tools/ChildProcess.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>

namespace tools::test {

namespace fs = std::filesystem;
namespace pc = platform::content;

namespace {

/// Where the release carries the code asset.
constexpr std::string_view kCodeAssetPath = "Assets/Hotfix/GameMain.bytes";
/// The seed of the filler asset's bytes.
constexpr std::uint32_t kFillerSeed = 20240501;

// Turns a non-zero exit code into a failure that carries the subcommand and the tool's error
// output. The list must not be empty, since its first element names the subcommand.
engine::Status RunContentTool(const std::vector<std::string>& arguments, const fs::path& scratch) {
    const auto run = RunTool(arguments, scratch);
    if (run.ExitCode != 0) {
        return engine::Status::Fail("gameshell-content " + arguments.front() + " failed: " + run.Err);
    }
    return engine::Succeeded();
}

// The parent folder is created first because std::ofstream does not create folders. Binary mode
// keeps newline bytes from being translated on Windows.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

/// Puts the code asset into the source folder `source`.
void WriteCodeAsset(const fs::path& source, const CodeAsset& code) {
    const fs::path target = source / kCodeAssetPath;
    if (const auto* file = std::get_if<fs::path>(&code)) {
        fs::create_directories(target.parent_path());
        // Without copy options this throws if the target exists, so the sample content must not
        // bring a code asset of its own.
        fs::copy_file(*file, target);
    } else {
        WriteBytes(target, std::get<std::string>(code));
    }
}

} // namespace

std::string IncompressibleBytes(std::size_t count, std::uint32_t seed) {
    // The C++ standard fixes the output sequence of std::mt19937, so a seed gives the same bytes
    // with each standard library. The low eight bits of each draw become one byte.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

engine::Result<SamplePackage> SamplePackage::Pack(const fs::path& folder, const CodeAsset& code,
                                                  std::size_t fillerBytes) {
    using R = engine::Result<SamplePackage>;
    fs::create_directories(folder);
    SamplePackage package;
    package._packed = folder / "packed";
    const fs::path publicKey = folder / "content.pub";
    const fs::path privateKey = folder / "content.key";
    const fs::path source = folder / "source";
    // No overwrite option is given, so a file left in the source folder by an earlier run makes
    // this throw; each call needs a fresh folder.
    fs::copy(GS_SAMPLE_CONTENT_DIR, source, fs::copy_options::recursive);
    WriteCodeAsset(source, code);
    if (fillerBytes > 0) {
        WriteBytes(source / "Assets/zPak/Filler/Filler.bytes", IncompressibleBytes(fillerBytes, kFillerSeed));
    }
    // The order matters: pack signs with the private key that keygen writes. The first failing
    // step ends the loop.
    for (const auto& step :
         {std::vector<std::string>{"keygen", privateKey.string(), publicKey.string()},
          std::vector<std::string>{"pack", source.string(), package._packed.string(), "--key", privateKey.string(),
                                   "--resources-key", std::string(kResourcesKey), "--version-file",
                                   std::string(kVersionFile)}}) {
        if (auto ran = RunContentTool(step, folder); !ran) {
            return R::Fail(ran.Error());
        }
    }

    auto key = pc::LoadPublicKey(publicKey);
    if (!key) {
        return R::Fail(key.Error());
    }
    package._publicKeyHex = pc::ToHex(key.Value());
    // With the constants of this class the base is "/develop/bundles-windows/". Manifests and
    // bundles are addressed relative to the version file's folder, both in the URL here and on
    // disk below.
    const std::string urlBase =
        "/" + std::string(kResourcesKey) + "/" + fs::path(kVersionFile).parent_path().string() + "/";
    const fs::path contentFolder = package._packed / kResourcesKey / fs::path(kVersionFile).parent_path();

    auto versionText = engine::ReadFileContents(package._packed / kResourcesKey / kVersionFile);
    if (!versionText) {
        return R::Fail(versionText.Error());
    }
    package._versionFileText = versionText.Value();
    auto version = pc::ParseVersionFile(package._versionFileText, kVersionFile, key.Value());
    if (!version) {
        return R::Fail(version.Error());
    }
    for (const pc::ManifestReference& reference : version.Value().File.Manifests) {
        const std::string relative = pc::DownloadRelativePath(reference.Name);
        auto manifestText = engine::ReadFileContents(contentFolder / relative);
        if (!manifestText) {
            return R::Fail(manifestText.Error());
        }
        // Comparing size and hash with the signed reference ties this manifest to this version
        // file; a manifest from another release signed with the same key would otherwise pass.
        if (manifestText.Value().size() != reference.Size || pc::Sha256(manifestText.Value()) != reference.Sha256) {
            return R::Fail(reference.Name + ": the packed manifest is not the one the version file signs");
        }
        package._files.push_back({reference.Name, urlBase + relative, reference.Size, reference.Sha256, true});
        auto manifest = pc::ParseManifest(manifestText.Value(), reference.Name, key.Value());
        if (!manifest) {
            return R::Fail(manifest.Error());
        }
        // Bundle sizes and hashes are taken over from the manifest. Each manifest is followed in
        // the list by its own bundles.
        for (const pc::ManifestBundle& bundle : manifest.Value().Body.Bundles) {
            package._files.push_back(
                {bundle.Name, urlBase + pc::DownloadRelativePath(bundle.Name), bundle.Size, bundle.Sha256, false});
        }
    }
    return R::Ok(std::move(package));
}

// The reference points into the package's own list, so it must not be used after the package is
// gone.
const ReleaseFile& SamplePackage::File(std::string_view name) const {
    const auto found =
        std::find_if(_files.begin(), _files.end(), [&](const ReleaseFile& file) { return file.Name == name; });
    if (found == _files.end()) {
        // A test naming a file the sample content does not have is a mistake in the test itself.
        std::cerr << "the sample release has no file " << name << "\n";
        std::abort();
    }
    return *found;
}

const ReleaseFile* SamplePackage::FileAt(std::string_view urlPath) const {
    const auto found =
        std::find_if(_files.begin(), _files.end(), [&](const ReleaseFile& file) { return file.UrlPath == urlPath; });
    return found == _files.end() ? nullptr : &*found;
}

// The leading slash has to go: joining an absolute path with operator/ would discard the packed
// folder. A size beyond the end yields the whole file, and a file that cannot be read yields an
// empty string.
std::string SamplePackage::Prefix(const ReleaseFile& file, std::uint64_t size) const {
    const std::string relative = file.UrlPath.substr(1);
    auto bytes = engine::ReadFileContents(_packed / relative);
    return bytes ? bytes.Value().substr(0, static_cast<std::size_t>(size)) : std::string();
}

// Existing files of the same name are replaced and others in the root are left alone, so a root
// may already hold its server list.
void SamplePackage::CopyTo(const fs::path& root) const {
    fs::create_directories(root);
    fs::copy(_packed, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace tools::test
