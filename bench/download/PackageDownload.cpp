/*
 * Times a package download, and a later start on the cache it filled, by driving a BundlePackage
 * through its asynchronous operations. Both measuring functions build a PackageSession, start an
 * operation, pump frames through Finish until it is done and read the clock around the pair. The
 * steps depend on each other: the update check supplies the manifest download, the manifests
 * supply the names for the size query, and that query supplies the files to fetch. The package and
 * its settings are reached through static functions of AssetPackage, so two sessions must not
 * overlap.
 */
#include "bench/download/PackageDownload.h"

#include "engine/Clock.h"
#include "engine/Runtime.h"
#include "platform/assets/BundlePackage.h"

#include <chrono>
#include <memory>

namespace bench::download {

namespace assets = platform::assets;

namespace {

/// No step of a benchmark run takes this long unless something hangs.
constexpr double kStepLimitSeconds = 600;

using SteadyTime = std::chrono::steady_clock;

double SecondsSince(SteadyTime::time_point start) {
    return std::chrono::duration<double>(SteadyTime::now() - start).count();
}

/// An engine runtime on the machine's clock with a freshly installed package, which it removes
/// again before the runtime ends.
class PackageSession {
public:
    PackageSession(const PackageTarget& target, assets::VerifyMode mode) : _runtime(MakeOptions()) {
        // Zero stands for no target rate here, so the frames Finish runs are not held back to a
        // display's pace.
        _runtime.GetTime().SetTargetFrameRate(0);
        assets::PackageSettings& settings = assets::AssetPackage::Settings();
        // Starting from default settings keeps a value set by an earlier session from carrying
        // over into this one.
        settings = assets::PackageSettings{};
        settings.VersionFileName = ContentSet::kVersionFileName;
        settings.DownloadBaseAddress = target.BaseAddress;
        settings.PublicKey = target.PublicKeyHex;
        settings.CacheDirectory = target.CacheDirectory;
        settings.Concurrency = target.Concurrency;
        settings.Verify = mode;
        settings.Logging = false;
        // Installed last, once the settings hold everything this session needs.
        assets::AssetPackage::Install(std::make_unique<assets::BundlePackage>());
    }
    PackageSession(const PackageSession&) = delete;
    PackageSession& operator=(const PackageSession&) = delete;
    // A destructor's body runs before the members are destroyed, so the package is uninstalled
    // while _runtime still exists.
    ~PackageSession() { assets::AssetPackage::Install(nullptr); }

    // The cast is unchecked; it holds because the constructor installed a BundlePackage, and only
    // while nothing else is installed during the session.
    assets::BundlePackage& Package() { return static_cast<assets::BundlePackage&>(*assets::AssetPackage::Current()); }

    /// Runs frames back to back, unpaced, until `operation` is done; fails naming `step`.
    template <class Op> engine::Status Finish(const std::shared_ptr<Op>& operation, const std::string& step) {
        const auto start = SteadyTime::now();
        for (std::uint64_t frame = 0; !operation->IsDone(); ++frame) {
            _runtime.RunFrame();
            // The clock is read on frames 0, 4096, 8192 and so on, which keeps the check cheap
            // next to the frames; a hang is therefore noticed up to 4095 frames after the limit.
            if (frame % 4096 == 0 && SecondsSince(start) > kStepLimitSeconds) {
                return engine::Status::Fail(step + " did not finish within " + std::to_string(kStepLimitSeconds) +
                                            " seconds");
            }
        }
        // Being done only means the operation ended, so its status decides between success and the
        // package's own error text.
        if (operation->Status() != assets::OperationStatus::Success) {
            return engine::Status::Fail(step + " failed: " + operation->Error());
        }
        return engine::Succeeded();
    }

    // Reflects the manifests the package holds at the moment of the call, so the download asks for
    // it only after the manifest step has finished.
    std::vector<std::string> ManifestNames() {
        std::vector<std::string> names;
        for (const assets::ManifestInfo& manifest : Package().Manifests()) {
            names.push_back(manifest.Name);
        }
        return names;
    }

    /// After a download or a warm start: the set's release is current and nothing is left to fetch.
    engine::Status CheckComplete(const ContentSet& set) {
        if (!Package().CurrentVersion()) {
            return engine::Status::Fail("set " + set.Shape().Name + ": no release is current afterwards");
        }
        // Asks again over all manifests: a full cache gives an empty list, and whatever is still
        // listed was left out.
        const auto size = Package().GetDownloadSizeAsync(ManifestNames());
        if (auto finished = Finish(size, "the final GetDownloadSizeAsync"); !finished) {
            return finished;
        }
        if (!size->Files().empty()) {
            return engine::Status::Fail("set " + set.Shape().Name + ": " + std::to_string(size->Files().size()) +
                                        " files are still missing from the cache afterwards");
        }
        return engine::Succeeded();
    }

private:
    static engine::RuntimeOptions MakeOptions() {
        engine::RuntimeOptions options;
        options.clock = std::make_shared<engine::SteadyClock>();
        return options;
    }

    engine::Runtime _runtime;
};

} // namespace

// The clock restarts before each step and is read right after its Finish, so the checks between
// steps count towards none of them. The first failing step returns its error and drops the times
// taken so far.
engine::Result<PackageTimes> MeasurePackageDownload(const ContentSet& set, const PackageTarget& target) {
    using R = engine::Result<PackageTimes>;
    PackageSession session(target, assets::VerifyMode::Size);
    assets::BundlePackage& package = session.Package();
    PackageTimes times;

    auto start = SteadyTime::now();
    const auto initialized = package.InitializeAsync();
    if (auto finished = session.Finish(initialized, "InitializeAsync"); !finished) {
        return R::Fail(finished.Error());
    }
    times.Initialize = SecondsSince(start);

    start = SteadyTime::now();
    const auto check = package.CheckUpdateAsync();
    if (auto finished = session.Finish(check, "CheckUpdateAsync"); !finished) {
        return R::Fail(finished.Error());
    }
    times.CheckUpdate = SecondsSince(start);

    start = SteadyTime::now();
    const auto manifests = check->DownloadAsync();
    if (auto finished = session.Finish(manifests, "the manifest download"); !finished) {
        return R::Fail(finished.Error());
    }
    times.Manifests = SecondsSince(start);

    start = SteadyTime::now();
    const auto size = package.GetDownloadSizeAsync(session.ManifestNames());
    if (auto finished = session.Finish(size, "GetDownloadSizeAsync"); !finished) {
        return R::Fail(finished.Error());
    }
    times.DownloadSize = SecondsSince(start);
    // Two of the set's published files are not expected in the list, so a set of 12 files must
    // list 10. The subtraction is unsigned and needs a set of at least two files. A cache that
    // already holds bundles would list fewer and fail here instead of giving too short a time.
    const std::size_t expected = set.Files().size() - 2;
    if (size->Files().size() != expected) {
        return R::Fail("set " + set.Shape().Name + ": GetDownloadSizeAsync listed " +
                       std::to_string(size->Files().size()) + " files on a fresh cache, expected " +
                       std::to_string(expected));
    }

    start = SteadyTime::now();
    int progressCalls = 0;
    const auto download = package.DownloadAsync(size->Files(), [&progressCalls]() { ++progressCalls; });
    if (auto finished = session.Finish(download, "the bundle download"); !finished) {
        return R::Fail(finished.Error());
    }
    times.Bundles = SecondsSince(start);

    if (auto complete = session.CheckComplete(set); !complete) {
        return R::Fail(complete.Error());
    }
    return R::Ok(times);
}

engine::Result<double> MeasureWarmStart(const ContentSet& set, const PackageTarget& target, assets::VerifyMode mode) {
    using R = engine::Result<double>;
    // A new session brings a new package, so what it knows of the release has to come from the
    // cache directory.
    PackageSession session(target, mode);
    const auto start = SteadyTime::now();
    const auto initialized = session.Package().InitializeAsync();
    if (auto finished = session.Finish(initialized, "the warm InitializeAsync"); !finished) {
        return R::Fail(finished.Error());
    }
    // Taken before CheckComplete, whose size query would otherwise be counted as part of the
    // start.
    const double seconds = SecondsSince(start);
    if (auto complete = session.CheckComplete(set); !complete) {
        return R::Fail(complete.Error());
    }
    return R::Ok(seconds);
}

} // namespace bench::download
