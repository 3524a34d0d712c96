#pragma once

#include "platform/assets/AssetPackage.h"
#include "tests/support/CallRecorder.h"
#include "tests/support/FakeAssetPackage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace launcher_test {

/// An asset package whose update side the test scripts, for what no server answer brings about with
/// the real package: a failed size query, running-file counts beyond the download, a name table that
/// is missing or broken after the content stage, and a web player's start on an empty cache. Each
/// version initialisation, update check, manifest download, size query and content download ends
/// with the next outcome queued for its kind (success once the queue is empty), in the frame after it
/// started; or, for a held kind, when the test finishes it. Every operation is written to `Calls`
/// ("InitializeAsync", "CheckUpdateAsync", "CheckUpdate.DownloadAsync", "GetDownloadSizeAsync(a,b)",
/// "DownloadAsync(3 files)"). Loads go to an in-memory `FakeAssetPackage` (`Assets`). Main thread only.
class ScriptedUpdatePackage final : public platform::assets::AssetPackage {
public:
    enum class Kind { Initialize, Check, ManifestDownload, Size, Download };

    /// An operation the test completes or moves on by hand.
    class Step;

    ScriptedUpdatePackage();
    ~ScriptedUpdatePackage() override;

    /// Creates a package, installs it as `AssetPackage::Current()` and returns it.
    static ScriptedUpdatePackage& InstallNew();

    /// Queues the outcomes of the next operations of `kind`, in order (true: success).
    void Script(Kind kind, std::initializer_list<bool> outcomes);
    /// Held operations of `kind` wait for `Finish` on `Last(kind)`.
    void Hold(Kind kind, bool held = true);
    /// The latest operation of `kind`; null before the first.
    std::shared_ptr<Step> Last(Kind kind) const;

    /// Manifests the package reports as known.
    std::vector<std::string> ManifestNames = {"base", "ui"};
    /// What every size query lists.
    std::vector<platform::assets::DownloadFile> FilesToDownload;
    /// The running files the package reports; set it before `Report` on a held download.
    int Active = 0;

    engine::test::CallLog Calls;
    platform::assets::test::FakeAssetPackage Assets;

    // AssetPackage
    std::shared_ptr<platform::assets::Operation> InitializeAsync() override;
    std::shared_ptr<platform::assets::CheckUpdateOperation> CheckUpdateAsync() override;
    std::vector<platform::assets::ManifestInfo> Manifests() const override;
    std::shared_ptr<platform::assets::DownloadSizeOperation>
    GetDownloadSizeAsync(std::vector<std::string> manifestNames) override;
    std::shared_ptr<platform::assets::Operation> DownloadAsync(std::vector<platform::assets::DownloadFile> files,
                                                               std::function<void()> onProgress) override;
    /// The scripted package moves no bytes.
    std::int64_t DownloadedBytes() const override { return 0; }
    std::int64_t TotalBytesToDownload() const override { return 0; }
    int ActiveDownloads() const override { return Active; }
    std::shared_ptr<platform::assets::LoadHandle> LoadAssetAsync(std::string_view path,
                                                                 platform::assets::AssetKind kind) override;
    void UnloadAllAssets() override { Assets.UnloadAllAssets(); }
    void UnloadUnusedAssets() override {}
    void Shutdown() override {}
    std::vector<engine::Ref<engine::GameObject>> ResidentObjects() const override { return {}; }

    struct State;

private:
    std::shared_ptr<State> _state;
};

/// The test's side of one scripted operation.
class ScriptedUpdatePackage::Step {
public:
    virtual ~Step() = default;
    /// Moves the progress (0 to 1); a download also calls its progress handler.
    virtual void Report(float progress) = 0;
    /// Ends the operation in success or failure.
    virtual void Finish(bool success) = 0;
};

} // namespace launcher_test
