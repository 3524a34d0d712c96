#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/ObjectTree.h"
#include "engine/Result.h"

namespace engine {

class FileReadWorker;

/// Answer of a web request for a local file address.
struct LocalFileResponse {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string error; ///< names the address and the cause when `ok` is false
};

/// The client's own data on disk, below one data folder (a setting):
///   Resources/        built-in resources: text assets and templates, loaded by path without extension
///   StreamingAssets/  the read-only data folder shipped with the package
///   Scenes/           the scenes and the build list (see SceneManager)
/// Main thread only, except that file reads of `GetLocalFile` run on a worker thread.
class Resources {
public:
    explicit Resources(std::filesystem::path dataDirectory);
    ~Resources();

    const std::filesystem::path& DataDirectory() const { return _dataDirectory; }
    std::filesystem::path BuiltInDirectory() const { return _dataDirectory / "Resources"; }
    std::filesystem::path StreamingAssetsDirectory() const { return _dataDirectory / "StreamingAssets"; }
    std::filesystem::path ScenesDirectory() const { return _dataDirectory / "Scenes"; }

    /// A built-in text asset: "Configs/GamePackageSetting" reads Resources/Configs/GamePackageSetting
    /// with the first of the extensions .json, .txt, .bytes that exists.
    Result<std::string> LoadText(std::string_view path) const;
    /// A built-in template: "ResMgr" reads Resources/ResMgr.prefab. Parsed once, then shared.
    Result<std::shared_ptr<const Template>> LoadTemplate(std::string_view path);

    /// A web request for a "file://" address (percent-escapes decoded) or a plain path; relative paths
    /// are taken from the data folder. The file is read on the worker thread Resources owns; the
    /// operation completes on the main thread, in the frame after the read finished (needs a Runtime).
    /// Requests still running when Resources goes away never complete.
    AsyncOperation<LocalFileResponse> GetLocalFile(std::string_view address);

private:
    struct PendingReads;

    std::filesystem::path _dataDirectory;
    std::unordered_map<std::string, std::shared_ptr<const Template>> _templates;
    std::shared_ptr<PendingReads> _pending;
    std::unique_ptr<FileReadWorker> _worker;
};

} // namespace engine
