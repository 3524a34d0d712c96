#pragma once

#include "bench/download/ContentSet.h"

#include "engine/Result.h"
#include "platform/assets/AssetPackage.h"

#include <filesystem>
#include <string>

namespace bench::download {

/// Wall seconds of each step of one package download, from a fresh cache to the new release being
/// current.
struct PackageTimes {
    double Initialize = 0;
    double CheckUpdate = 0;
    double Manifests = 0;
    double DownloadSize = 0;
    /// The bundles: transfers, verification, installation and the switch to the new release.
    double Bundles = 0;
    double Total() const { return Initialize + CheckUpdate + Manifests + DownloadSize + Bundles; }
};

/// Where the package finds the set and how it runs.
struct PackageTarget {
    /// "http://127.0.0.1:PORT/<set>", the base address of the download-address rule.
    std::string BaseAddress;
    std::string PublicKeyHex;
    std::filesystem::path CacheDirectory;
    int Concurrency = 8;
};

/// One full download through `BundlePackage` in its own engine runtime on a steady clock, frames
/// pumped without pacing: InitializeAsync, CheckUpdateAsync, the check's DownloadAsync of the
/// manifests, GetDownloadSizeAsync of every manifest and DownloadAsync of every file listed. Fails
/// with the package's error text when a step fails, or when the download leaves files out.
engine::Result<PackageTimes> MeasurePackageDownload(const ContentSet& set, const PackageTarget& target);

/// The start of a later run on the cache a download filled: a fresh package's InitializeAsync with
/// `mode`, in wall seconds. Fails when the cached release does not come out current and complete.
engine::Result<double> MeasureWarmStart(const ContentSet& set, const PackageTarget& target,
                                        platform::assets::VerifyMode mode);

} // namespace bench::download
