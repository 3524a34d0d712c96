/*
 * Takes packages through whole updates against real HTTP servers and checks what is fetched, what
 * is refused and which release is current afterwards. Most tests publish a release, often spoil
 * something, run the update and then compare the server's requests, the log and the cache folder
 * with what is expected. A restart is played by destroying one package and creating another, since
 * the cache folder belongs to the fixture. The parameterised suites share one test body per kind
 * of damage, and their rows hold the damage and the expected log line. A release becomes current
 * only after its files are in place, and a failed update leaves the earlier one in use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ObjectTree.h"
#include "engine/Runtime.h"
#include "platform/assets/BundlePackage.h"
#include "platform/assets/ContentVersion.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/SignedEnvelope.h"
#include "tests/platform/assets/ContentToolServer.h"
#include "tests/platform/assets/PackageFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NginxServer.h"

namespace platform::assets::test {
namespace {

using engine::test::LogCapture;
using engine::test::NginxServer;

std::vector<std::string> Names(const std::vector<DownloadFile>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(file.Name);
    }
    // Sorted so that a comparison does not depend on the order in which the package lists its
    // files.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Paths(const std::vector<LoopbackContentServer::Seen>& requests) {
    std::vector<std::string> paths;
    for (const auto& request : requests) {
        paths.push_back(request.Path);
    }
    // Downloads may run side by side, so the arrival order is not fixed. Duplicates stay in the
    // list, so a file requested twice still makes a comparison fail.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Keeps the order of arrival, unlike Paths: the resume tests compare the first attempt with the
// second.
std::vector<std::string> Ranges(const std::vector<LoopbackContentServer::Seen>& requests) {
    std::vector<std::string> ranges;
    for (const auto& request : requests) {
        ranges.push_back(request.Range);
    }
    return ranges;
}

// Both ends must match on the same line. Without an end, the comparison with an empty suffix holds
// for any line, so the start decides alone.
bool HasLineStartingWith(const LogCapture& log, const std::string& start, const std::string& end = {}) {
    const auto lines = log.Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(start) && line.ends_with(end); });
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// In alphabetical order, as Names returns its result sorted.
const std::vector<std::string> kAllBundles = {"zpak_atlas", "zpak_config", "zpak_ui"};

// --- First start, served by both servers ---------------------------------------------------------

enum class Server { Loopback, Nginx };

class PackageFirstStart : public PackageFixture, public ::testing::WithParamInterface<Server> {};

TEST_P(PackageFirstStart, DownloadsEveryBundleVerifiesItAndServesLoadsFromIt) {
    if (GetParam() == Server::Nginx && !NginxServer::IsInstalled()) {
        GTEST_SKIP() << "nginx is not installed at " << NginxServer::kBinary << " (scripts/setup installs nginx-light)";
    }
    _content.Publish(SmallRelease());
    // Declared before the package, so nginx is stopped after the package is destroyed and not
    // while it might still be using the server.
    std::unique_ptr<NginxServer> nginx;
    if (GetParam() == Server::Nginx) {
        nginx = std::make_unique<NginxServer>(_content.Root());
        ASSERT_TRUE(nginx->IsRunning()) << "nginx did not start: " << nginx->StartError();
        // Must come before the package starts, since it replaces the settings that the constructor
        // pointed at the loopback server.
        UseServer(nginx->Address());
    }
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    EXPECT_EQ(Names(run.Files), kAllBundles);
    for (const DownloadFile& file : run.Files) {
        // The size in the download list comes from the published description; comparing it with
        // the real bytes ties the two together.
        EXPECT_EQ(file.Size, static_cast<std::int64_t>(_content.BundleBytes(file.Name).size())) << file.Name;
        EXPECT_TRUE(std::filesystem::exists(CachedBundle(file.Name))) << file.Name;
    }
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(package.CurrentVersion(), nullptr);
    EXPECT_EQ(package.CurrentVersion()->File().Release, 1U);
    EXPECT_EQ(package.PendingVersion(), nullptr);
    // A finished file is moved out of the download folder, so a successful run leaves no partial
    // file there. is_empty throws if the folder does not exist, so this also requires that it was
    // created.
    EXPECT_TRUE(std::filesystem::is_empty(CacheDirectory() / "download"));
    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 1}");
}

INSTANTIATE_TEST_SUITE_P(Servers, PackageFirstStart, ::testing::Values(Server::Loopback, Server::Nginx),
                         [](const ::testing::TestParamInfo<Server>& row) {
                             return row.param == Server::Loopback ? std::string("LoopbackServer") : std::string("Nginx");
                         });

// --- Later starts ------------------------------------------------------------------------------------

class PackageUpdate : public PackageFixture {};

TEST_F(PackageUpdate, SecondStartFetchesNothingButTheVersionFile) {
    _content.Publish(SmallRelease());
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    // Drops the requests of the first start; what is listed from here on belongs to the second.
    _server.ClearRequests();
    BundlePackage second;

    const UpdateRun run = RunUpdate(second);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    EXPECT_TRUE(run.Files.empty());
    // The version file is asked for at each start, as it alone can tell whether there is something
    // new. The manifest it names is already cached and is not fetched again.
    EXPECT_EQ(Paths(_server.Requests()), std::vector<std::string>{_content.UrlPath(TestContent::kVersionFileName)});
    EXPECT_EQ(LoadText(second, "Assets/zPak/Config/Heroes.json"), "[\"hero\"]");
}

TEST_F(PackageUpdate, ChangedBundleIsTheOnlyFileFetchedAgain) {
    _content.Publish(SmallRelease(1, "{\"items\": 1}"));
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    // Has to be read before the next publish: the path follows the hash of the bundle as last
    // published, and would otherwise point at the new file.
    const auto oldConfig = CachedBundle("zpak_config");
    // Only the text of Items.json differs between the two releases, so zpak_config gets a new hash
    // while zpak_ui and zpak_atlas keep theirs and are taken from the cache.
    _content.Publish(SmallRelease(2, "{\"items\": 2}"));
    _server.ClearRequests();
    BundlePackage second;

    const UpdateRun run = RunUpdate(second);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    EXPECT_EQ(Names(run.Files), std::vector<std::string>{"zpak_config"});
    EXPECT_EQ(Paths(_server.Requests()),
              (std::vector<std::string>{_content.UrlPath(TestContent::kManifestName),
                                        _content.UrlPath(TestContent::kVersionFileName), _content.UrlPath("zpak_config")}));
    EXPECT_EQ(second.CurrentVersion()->File().Release, 2U);
    EXPECT_EQ(LoadText(second, "Assets/zPak/Config/Items.json"), "{\"items\": 2}");
    // The old bundle is removed some time after the switch, not necessarily before the update
    // reports success, so the test runs frames until it is gone.
    EXPECT_TRUE(RunUntil([&] { return !std::filesystem::exists(oldConfig); }))
        << "the old release's bundle is still in the cache";
    // Both releases use this bundle, so the removal of old files must spare it.
    EXPECT_TRUE(std::filesystem::exists(CachedBundle("zpak_ui")));
}

TEST_F(PackageUpdate, NewReleaseWhoseFilesAreAllCachedSwitchesWithoutDownloading) {
    _content.Publish(SmallRelease(1));
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    // Only the release number changes. The bundles and the manifest keep their content, so the
    // version file is the single request and RunUpdate skips the download step, yet release 2 has
    // to become current.
    _content.Publish(SmallRelease(2));
    _server.ClearRequests();
    BundlePackage second;

    const UpdateRun run = RunUpdate(second);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    EXPECT_TRUE(run.Files.empty());
    EXPECT_EQ(Paths(_server.Requests()), std::vector<std::string>{_content.UrlPath(TestContent::kVersionFileName)});
    EXPECT_EQ(second.CurrentVersion()->File().Release, 2U);
}

// --- Resuming ----------------------------------------------------------------------------------------

TEST_F(PackageUpdate, CutDownloadResumesWithARangeRequest) {
    // Bytes that do not compress keep the bundle longer than the 100000 bytes after which the
    // server cuts the connection.
    const std::string blob = IncompressibleBytes(300000, 7);
    _content.Publish(ReleaseWithBigBundle(blob));
    _server.AddFault(LoopbackContentServer::Fault::DropAfter(_content.UrlPath("zpak_big"), 100000));
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    const auto requests = _server.RequestsFor(_content.UrlPath("zpak_big"));
    // The first request asks for the whole file and gets 100000 bytes, numbered 0 to 99999. The
    // retry therefore continues at byte 100000 instead of starting over.
    EXPECT_EQ(Ranges(requests), (std::vector<std::string>{"", "bytes=100000-"}));
    ASSERT_EQ(requests.size(), 2U);
    // 206 is HTTP's answer for partial content: the server sent just the rest. A 200 would mean
    // that it had sent the whole file again.
    EXPECT_EQ(requests[1].Status, 206);
    EXPECT_EQ(LoadText(package, "Assets/zPak/Big/blob.bytes"), blob);
}

struct PartialCase {
    const char* name;
    // Whether the partial file really is the start of the bundle or 5000 unrelated bytes.
    bool intactPrefix;
    /// The server answers the range request with 200 and the whole file.
    bool serverIgnoresRange;
    // The ranges expected at the server, one per request and in order.
    std::vector<std::string> ranges;
};

class PackagePartialFile : public PackageFixture, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PackagePartialFile, LeftByAnEarlierRunIsHashedAndResumed) {
    const std::string blob = IncompressibleBytes(200000, 3);
    _content.Publish(ReleaseWithBigBundle(blob));
    // The hash of these bytes names the partial file, so it has to be taken after publishing.
    const std::string& bundle = _content.BundleBytes("zpak_big");
    // Both variants are 5000 bytes long, so the first request looks the same for both. The length
    // cannot reveal the damage; only the hash over prefix and remainder can.
    const std::string prefix = GetParam().intactPrefix ? bundle.substr(0, 5000) : std::string(5000, 'x');
    // The partial file carries the hash of the complete bundle, which is how a later run
    // recognises what it belongs to. A file left from different bundle content would have another
    // name and would not be continued.
    const auto part = CacheDirectory() / "download" / (content::Sha256Hex(bundle) + ".part");
    std::filesystem::create_directories(part.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // package looks for them.
    std::ofstream(part, std::ios::binary) << prefix;
    if (GetParam().serverIgnoresRange) {
        LoopbackContentServer::Fault fault;
        fault.PathSuffix = _content.UrlPath("zpak_big");
        fault.IgnoreRange = true;
        _server.AddFault(fault);
    }
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    EXPECT_EQ(Ranges(_server.RequestsFor(_content.UrlPath("zpak_big"))), GetParam().ranges);
    // Once the bundle is installed, nothing of the partial download may stay behind, whichever way
    // the download went.
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_EQ(LoadText(package, "Assets/zPak/Big/blob.bytes"), blob);
}

// Each row begins with a request from byte 5000. With an intact prefix that is enough. With a
// damaged one the assembled file fails its hash, so a second request fetches everything. With a
// server that ignores the range, the answer is the whole file and cannot be appended to the
// prefix, so the download also starts over.
INSTANTIATE_TEST_SUITE_P(Prefixes, PackagePartialFile,
                         ::testing::Values(PartialCase{"IntactPrefix", true, false, {"bytes=5000-"}},
                                           PartialCase{"DamagedPrefixStartsOver", false, false, {"bytes=5000-", ""}},
                                           PartialCase{"ServerIgnoringTheRangeStartsOver", true, true, {"bytes=5000-", ""}}),
                         [](const ::testing::TestParamInfo<PartialCase>& row) { return std::string(row.param.name); });

// --- Files that must never be installed --------------------------------------------------------------

struct BadBundleCase {
    const char* name;
    // Damages the served files or the server's answers after a correct publish, so the manifest
    // still describes the good bundle.
    std::function<void(TestContent&, LoopbackContentServer&)> spoil;
    // How the log line goes on after the bundle's name; the rest of the line is left open.
    const char* lineStart;
};

class PackageBadBundle : public PackageFixture, public ::testing::WithParamInterface<BadBundleCase> {};

// One of the three bundles is bad in each row. The other two are still installed, so a later
// attempt need not fetch them again, but the release as a whole does not become current. The cache
// was empty before, so there is no earlier release to fall back on and loads fail.
TEST_P(PackageBadBundle, IsNeverInstalledAndTheFailureNamesIt) {
    _content.Publish(SmallRelease());
    GetParam().spoil(_content, _server);
    LogCapture log;
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    EXPECT_FALSE(run.Succeeded);
    EXPECT_EQ(run.FailedStep, "download");
    EXPECT_TRUE(HasLineStartingWith(log, std::string("[AssetPackage] bundle zpak_config: ") + GetParam().lineStart))
        << Joined(log.Lines());
    EXPECT_TRUE(log.Contains("[AssetPackage] download failed: 1 of 3 files could not be installed"));
    EXPECT_FALSE(std::filesystem::exists(CachedBundle("zpak_config")));
    EXPECT_TRUE(std::filesystem::exists(CachedBundle("zpak_ui")));
    EXPECT_EQ(package.CurrentVersion(), nullptr) << "a release with a bad file must not become current";
    // Nine characters cover exactly "<failed: ", the marker LoadText puts before an error, so the
    // test does not depend on the error's wording.
    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json").substr(0, 9), "<failed: ");
}

// Rewrites a file in the served folder and leaves the manifest alone; the mismatch between the two
// is what the package has to notice.
void Replace(TestContent& content, const std::string& name, const std::function<std::string(std::string)>& change) {
    content.Write(name, change(content.Read(name)));
}

INSTANTIATE_TEST_SUITE_P(
    Spoils, PackageBadBundle,
    ::testing::Values(
        BadBundleCase{"CorruptedByte",
                      [](TestContent& content, LoopbackContentServer&) {
                          Replace(content, "zpak_config", [](std::string bytes) {
                              // Flips one bit in the middle. The size stays right, so the hash is
                              // the only check that can catch it.
                              bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
                              return bytes;
                          });
                      },
                      "SHA-256 "},
        BadBundleCase{"Truncated",
                      [](TestContent& content, LoopbackContentServer&) {
                          // Ten bytes are missing, so the package receives the whole served file
                          // and still expects more. It asks for the rest from the position where
                          // that file ends, and the server answers 416 because no byte exists
                          // there.
                          Replace(content, "zpak_config", [](std::string bytes) { return bytes.substr(0, bytes.size() - 10); });
                      },
                      "HTTP 416 from "},
        BadBundleCase{"Oversized",
                      [](TestContent& content, LoopbackContentServer&) {
                          // Four bytes too many. The package stops on the size promised by the
                          // manifest and does not wait for the hash.
                          Replace(content, "zpak_config", [](std::string bytes) { return bytes + "tail"; });
                      },
                      "the server sent more than the "},
        BadBundleCase{"Missing",
                      [](TestContent& content, LoopbackContentServer&) {
                          std::filesystem::remove(content.FileOf("zpak_config"));
                      },
                      "HTTP 404 from "},
        BadBundleCase{"ServerKeepsFailing",
                      [](TestContent& content, LoopbackContentServer& server) {
                          // The fault lasts for 1000 requests, far beyond the five attempts after
                          // which the package gives up, so it cannot recover by retrying.
                          server.AddFault(LoopbackContentServer::Fault::Failing(content.UrlPath("zpak_config"), 503, 1000));
                      },
                      "HTTP 503 after 5 attempts without progress"}),
    [](const ::testing::TestParamInfo<BadBundleCase>& row) { return std::string(row.param.name); });

// --- Documents that must be refused -------------------------------------------------------------------

struct BadManifestCase {
    const char* name;
    // Gets its own copy of the correct manifest to alter and returns the complete text to publish,
    // envelope included.
    std::function<std::string(TestContent&, content::Manifest)> text;
    const char* lineStart;
};

class PackageBadManifest : public PackageFixture, public ::testing::WithParamInterface<BadManifestCase> {};

// The version file is published together with the bad text, so the check step passes and the
// refusal has to come from the manifest itself. No bundle may be requested on the strength of a
// refused manifest, and neither a pending nor a current version may remain.
TEST_P(PackageBadManifest, IsRefusedBeforeAnyBundleIsFetched) {
    const TestRelease release = SmallRelease();
    // Writes the bundles without publishing a manifest, so that the row can supply its own text
    // for it.
    const content::Manifest manifest = _content.WriteBundles(release);
    _content.PublishManifestText(GetParam().text(_content, manifest), release);
    LogCapture log;
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    EXPECT_EQ(run.FailedStep, "manifests");
    EXPECT_TRUE(HasLineStartingWith(log, std::string("[AssetPackage] ") + GetParam().lineStart, "; refused"))
        << Joined(log.Lines());
    EXPECT_EQ(package.PendingVersion(), nullptr);
    EXPECT_EQ(package.CurrentVersion(), nullptr);
    for (const std::string& bundle : kAllBundles) {
        EXPECT_TRUE(_server.RequestsFor(_content.UrlPath(bundle)).empty()) << bundle;
    }
}

// Signs with the key the package is set up to accept. The signature check passes and the refusal
// has to come from the content of the body.
std::string Sealed(const TestContent& content, const std::string& body) {
    return content::SealEnvelope(body, content.Key()).Value();
}

// The first two rows fail on the signature. The others are correctly signed and fail on what they
// say: a bundle name that climbs out of the folder, an absolute asset path, and a body that is not
// complete JSON. A valid signature thus does not exempt a manifest from the checks on its content.
INSTANTIATE_TEST_SUITE_P(
    Manifests, PackageBadManifest,
    ::testing::Values(
        BadManifestCase{"SignedWithAnotherKey",
                        [](TestContent& content, content::Manifest manifest) {
                            return content::WriteManifest(manifest, content.OtherKey()).Value();
                        },
                        "manifest_main.json: signature: does not match"},
        BadManifestCase{"NotSigned",
                        [](TestContent&, content::Manifest manifest) {
                            return content::SealUnsignedEnvelope(content::WriteManifestBody(manifest));
                        },
                        "manifest_main.json: not signed"},
        BadManifestCase{"BundleNameLeavingTheFolder",
                        [](TestContent& content, content::Manifest manifest) {
                            // Bundle names are used for files, so a name with "../" could point
                            // outside the folder. The log line gives the exact position,
                            // bundles[0].name.
                            manifest.Bundles[0].Name = "../evil";
                            return Sealed(content, content::WriteManifestBody(manifest));
                        },
                        "manifest_main.json: bundles[0].name: bundle name \"../evil\""},
        BadManifestCase{"AbsoluteAssetPath",
                        [](TestContent& content, content::Manifest manifest) {
                            // Asset paths have to be relative, such as
                            // "Assets/zPak/Config/Items.json"; a leading slash is enough to be
                            // refused.
                            manifest.Bundles[0].Assets[0].Path = "/etc/passwd";
                            return Sealed(content, content::WriteManifestBody(manifest));
                        },
                        "manifest_main.json: bundles[0].assets[0].path: asset path \"/etc/passwd\""},
        BadManifestCase{"SignedGarbage",
                        [](TestContent& content, content::Manifest) { return Sealed(content, "[1, 2"); },
                        "manifest_main.json: "}),
    [](const ::testing::TestParamInfo<BadManifestCase>& row) { return std::string(row.param.name); });

struct BadVersionFileCase {
    const char* name;
    /// Publishes release 5 and installs it before the bad file goes up.
    bool installNewerFirst;
    // Puts up the version file under test, or nothing at all in the row that expects a 404.
    std::function<void(TestContent&)> publish;
    const char* lineStart;
};

class PackageBadVersionFile : public PackageFixture, public ::testing::WithParamInterface<BadVersionFileCase> {};

// The update must stop at the check, before a manifest is fetched. Where release 5 was installed
// first, it has to stay current and keep serving loads, so a refused version file costs the player
// nothing that already worked.
TEST_P(PackageBadVersionFile, IsRefusedWithALineSayingWhy) {
    if (GetParam().installNewerFirst) {
        _content.Publish(SmallRelease(5, "{\"items\": 5}"));
        // Goes out of scope at the end of the block. What it leaves in the cache folder, including
        // the record of release 5, is what the second package starts from.
        BundlePackage earlier;
        ASSERT_TRUE(RunUpdate(earlier).Succeeded);
    }
    GetParam().publish(_content);
    LogCapture log;
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    EXPECT_EQ(run.FailedStep, "check");
    EXPECT_TRUE(HasLineStartingWith(log, std::string("[AssetPackage] ") + GetParam().lineStart)) << Joined(log.Lines());
    if (GetParam().installNewerFirst) {
        // Initialising already made the cached release current, so the pointer is set although the
        // check failed. Fatal, since the next line dereferences it.
        ASSERT_NE(package.CurrentVersion(), nullptr);
        EXPECT_EQ(package.CurrentVersion()->File().Release, 5U);
        EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 5}");
    }
}

INSTANTIATE_TEST_SUITE_P(
    VersionFiles, PackageBadVersionFile,
    ::testing::Values(
        BadVersionFileCase{"OlderRelease", true,
                           [](TestContent& content) { content.Publish(SmallRelease(4, "{\"items\": 4}")); },
                           "version file versions.json: release 4 is older than release 5, which was trusted before; "
                           "refused"},
        BadVersionFileCase{"Expired", false,
                           [](TestContent& content) {
                               TestRelease release = SmallRelease();
                               // kTestNow is 2023-11-14T22:13:20Z, so one second less gives the
                               // 22:13:19 in the expected line.
                               release.ExpiresAt = kTestNow - 1;
                               content.Publish(release);
                           },
                           "version file versions.json: release 1 expired at 2023-11-14T22:13:19Z; refused"},
        BadVersionFileCase{"SignedWithAnotherKey", false,
                           [](TestContent& content) {
                               const TestRelease release = SmallRelease();
                               const auto manifest = content.Publish(release);
                               // Publishes again with a manifest signed by the right key, while
                               // the other key passed as last argument signs the version file.
                               // Only the version file's signature is wrong, so the refusal can be
                               // pinned to it.
                               content.PublishManifestText(content::WriteManifest(manifest, content.Key()).Value(),
                                                           release, &content.OtherKey());
                           },
                           "versions.json: signature: does not match"},
        BadVersionFileCase{"NotSigned", false,
                           [](TestContent& content) {
                               const TestRelease release = SmallRelease();
                               const auto manifest = content.Publish(release);
                               const std::string text = content::WriteManifest(manifest, content.Key()).Value();
                               // The body is valid and describes a correctly signed manifest; the
                               // missing signature on the envelope is the sole fault.
                               content.PublishVersionFileText(
                                   content::SealUnsignedEnvelope(content.VersionFileBody(text, release)));
                           },
                           "versions.json: not signed"},
        BadVersionFileCase{"NotJson", false,
                           [](TestContent& content) { content.PublishVersionFileText("<html>busy</html>"); },
                           "versions.json: "},
        BadVersionFileCase{"Missing", false, [](TestContent&) {}, "version file versions.json: HTTP 404 from http://"}),
    [](const ::testing::TestParamInfo<BadVersionFileCase>& row) { return std::string(row.param.name); });

// --- Consistency across a killed update -------------------------------------------------------------

TEST_F(PackageUpdate, KilledUpdateLeavesThePreviousReleaseIntact) {
    // Release 1 is installed completely first; it is the state that has to survive both the broken
    // update and the restart.
    _content.Publish(SmallRelease(1, "{\"items\": 1}"));
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    TestRelease second = SmallRelease(2, "{\"items\": 2}");
    // Assets[2] is the Login template in zpak_ui. Changing it gives that bundle a new hash as
    // well, so release 2 needs two bundles, one that arrives and one that does not.
    second.Assets[2].Bytes = R"({"format": 1, "objects": [{"name": "Login2"}]})";
    _content.Publish(second);
    // The new template's bundle cannot be had; the new configuration arrives.
    _server.AddFault(LoopbackContentServer::Fault::Failing(_content.UrlPath("zpak_ui"), 503, 100000));
    {
        BundlePackage updating;
        // Goes through the steps of RunUpdate by hand, because RunUpdate would wait for the
        // download to finish and the test has to stop in the middle of it.
        ASSERT_TRUE(Finish(updating.InitializeAsync()));
        const auto check = updating.CheckUpdateAsync();
        ASSERT_TRUE(Finish(check));
        ASSERT_TRUE(Finish(check->DownloadAsync()));
        const auto size = updating.GetDownloadSizeAsync({std::string(TestContent::kManifestName)});
        ASSERT_TRUE(Finish(size));
        const auto download = updating.DownloadAsync(size->Files(), {});
        // Release 2 was published last, so this is the path of its new configuration bundle and
        // not of the one installed by release 1.
        ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(CachedBundle("zpak_config")); }));
        // Half-way: the new configuration is in the cache, the release is not switched to.
        EXPECT_FALSE(download->IsDone());
        EXPECT_EQ(updating.CurrentVersion()->File().Release, 1U);
        // The new text is already on disk under its own hash, but loads go by the current
        // release's manifest and so still give the old one. Leaving the block then destroys the
        // package with the download unfinished, which stands for the kill.
        EXPECT_EQ(LoadText(updating, "Assets/zPak/Config/Items.json"), "{\"items\": 1}");
    }
    // Ends the fixture's runtime before a second one is created on the same data directory, as a
    // restarted process would be.
    ShutDown();

    engine::RuntimeOptions options;
    options.clock = std::make_shared<engine::VirtualClock>();
    options.dataDirectory = Data().Path();
    engine::Runtime restarted(std::move(options));
    // Declared after the runtime, so it is destroyed first and never outlives the runtime it works
    // on.
    BundlePackage package;
    // RunUntil's loop for the second runtime: bounded by wall time, since virtual frames take none.
    const auto pump = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            restarted.RunFrames(1);
            std::this_thread::yield();
        }
        return done();
    };
    // Initialising is all that happens here. Without a check the package cannot learn of release
    // 2, so what it serves comes from the cache alone.
    const auto initialised = package.InitializeAsync();
    ASSERT_TRUE(pump([&] { return initialised->IsDone(); }));
    ASSERT_EQ(initialised->Status(), OperationStatus::Success);
    ASSERT_NE(package.CurrentVersion(), nullptr);
    // Must be 1: the half-finished update did not record release 2 as the current one.
    EXPECT_EQ(package.CurrentVersion()->File().Release, 1U);
    for (const auto& [path, expected] : std::vector<std::pair<std::string, std::string>>{
             {"Assets/zPak/Config/Items.json", "{\"items\": 1}"}, {"Assets/zPak/Config/Heroes.json", "[\"hero\"]"}}) {
        const auto handle = package.LoadAssetAsync(path, AssetKind::TextAsset);
        ASSERT_TRUE(pump([&] { return handle->IsDone(); }));
        ASSERT_FALSE(handle->Failed()) << handle->Error();
        EXPECT_EQ(std::get<std::shared_ptr<const TextAsset>>(handle->Object())->Text(), expected);
        handle->Release();
    }
    const auto login = package.LoadAssetAsync("Assets/zPak/UI/Login.prefab", AssetKind::Template);
    ASSERT_TRUE(pump([&] { return login->IsDone(); }));
    ASSERT_FALSE(login->Failed()) << login->Error();
    // "Login2" here would mean that files of the unfinished release had been mixed in.
    EXPECT_EQ(std::get<std::shared_ptr<const engine::Template>>(login->Object())->RootName(), "Login");
}

// --- Start-up check, free space, progress, unsigned content, on-demand bundles -------------------------

struct DamagedCacheCase {
    const char* name;
    // How thoroughly the package checks its cache when it starts; each row uses the mode that can
    // detect its damage.
    VerifyMode mode;
    std::function<void(const std::filesystem::path&)> damage;
};

class PackageDamagedCache : public PackageFixture, public ::testing::WithParamInterface<DamagedCacheCase> {};

// The damage happens between two runs, while no package exists. The second one has to notice it
// while initialising, remove the file and list just this bundle for download, although the release
// itself has not changed.
TEST_P(PackageDamagedCache, BundleIsFoundAtStartAndFetchedAgain) {
    _content.Publish(SmallRelease());
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    // Nothing new was published since the first run, so the path is that of the installed bundle.
    GetParam().damage(CachedBundle("zpak_ui"));
    // Set before the second package starts, as the cache check is part of its initialisation.
    AssetPackage::Settings().Verify = GetParam().mode;
    LogCapture log;
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    EXPECT_TRUE(log.Contains("[AssetPackage] bundle zpak_ui failed the cache check at start and was removed; it will be "
                             "downloaded again"));
    EXPECT_EQ(Names(run.Files), std::vector<std::string>{"zpak_ui"});
    const auto handle = LoadNow(package, "Assets/zPak/UI/Login.prefab", AssetKind::Template);
    EXPECT_FALSE(handle->Failed()) << handle->Error();
}

INSTANTIATE_TEST_SUITE_P(
    Damages, PackageDamagedCache,
    ::testing::Values(DamagedCacheCase{"TornFileBySize", VerifyMode::Size,
                                       [](const std::filesystem::path& file) {
                                           // Half the length, as after an interrupted write;
                                           // comparing sizes is enough to find it.
                                           std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
                                       }},
                      DamagedCacheCase{"SameSizeCorruptionByHash", VerifyMode::SizeAndHash,
                                       [](const std::filesystem::path& file) {
                                           // Opening for reading and writing keeps the existing
                                           // content; opening for writing alone would empty the
                                           // file and change its size.
                                           std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
                                           // Overwrites the single byte at offset 20, so the
                                           // length stays the same and only the hash differs. This
                                           // needs the byte there to be something other than 0x5a
                                           // beforehand.
                                           stream.seekp(20);
                                           stream.put('\x5a');
                                       }}),
    [](const ::testing::TestParamInfo<DamagedCacheCase>& row) { return std::string(row.param.name); });

struct LeftoverCase {
    const char* name;
    // Whether the file left behind holds the right bytes or zeros of the same length.
    bool intact;
    std::vector<std::string> fetched;
};

class PackageLeftoverFile : public PackageFixture, public ::testing::WithParamInterface<LeftoverCase> {};

// A file of the next release that an earlier run installed but never switched to (it may have been
// cut by a power loss after its rename) counts as present only once its hash is checked.
TEST_P(PackageLeftoverFile, OfAnUnfinishedUpdateCountsOnlyWhenItVerifies) {
    _content.Publish(SmallRelease(1, "{\"items\": 1}"));
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    // Publishing first makes CachedBundle point at the place where release 2's configuration
    // bundle will be looked for.
    _content.Publish(SmallRelease(2, "{\"items\": 2}"));
    const std::string& bytes = _content.BundleBytes("zpak_config");
    // Puts a file under the final name by hand, without the package knowing of it. The zeroed
    // variant has the exact length of the bundle, so a size comparison would accept it and only
    // hashing can refuse it.
    std::ofstream(CachedBundle("zpak_config"), std::ios::binary) << (GetParam().intact ? bytes : std::string(bytes.size(), '\0'));
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    ASSERT_TRUE(run.Succeeded) << run.FailedStep;
    // With intact bytes the list is empty and nothing is downloaded; with zeros the bundle is
    // fetched although a file of that name and size exists.
    EXPECT_EQ(Names(run.Files), GetParam().fetched);
    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 2}");
}

INSTANTIATE_TEST_SUITE_P(Leftovers, PackageLeftoverFile,
                         ::testing::Values(LeftoverCase{"IntactFileIsUsed", true, {}},
                                           LeftoverCase{"ZeroedFileIsFetched", false, {"zpak_config"}}),
                         [](const ::testing::TestParamInfo<LeftoverCase>& row) { return std::string(row.param.name); });

TEST_F(PackageUpdate, DownloadThatCannotFitFailsAtOnceSayingHowMuchIsMissing) {
    _content.Publish(SmallRelease());
    // Replaces the free space query with a fixed answer of 100 bytes, so the result does not
    // depend on the disk the test runs on.
    AssetPackage::Settings().FreeSpace = [](const std::filesystem::path&) { return std::int64_t{100}; };
    LogCapture log;
    BundlePackage package;

    const UpdateRun run = RunUpdate(package);

    EXPECT_EQ(run.FailedStep, "download");
    // Adds up the same three bundles the package wants to fetch, so the expected line follows the
    // real sizes. If they came to 900 bytes, it would ask for 900 and report 800 as missing.
    std::int64_t needed = 0;
    for (const std::string& bundle : kAllBundles) {
        needed += static_cast<std::int64_t>(_content.BundleBytes(bundle).size());
    }
    EXPECT_TRUE(log.Contains("[AssetPackage] not enough free space for the download: it needs " +
                             AssetPackage::FormatBytes(needed) + ", the cache's disk has 100 B free, " +
                             AssetPackage::FormatBytes(needed - 100) + " are missing"))
        << Joined(log.Lines());
    // The space is compared before the first request, so a download that cannot fit costs no
    // traffic.
    for (const std::string& bundle : kAllBundles) {
        EXPECT_TRUE(_server.RequestsFor(_content.UrlPath(bundle)).empty()) << bundle;
    }
}

TEST_F(PackageUpdate, DownloadReportsProgressAndCountsEveryByte) {
    // A large incompressible bundle makes the download long enough to be reported in more than one
    // piece.
    _content.Publish(ReleaseWithBigBundle(IncompressibleBytes(150000, 11)));
    AssetPackage::Settings().Concurrency = 2;
    BundlePackage package;
    // The steps are called one by one because RunUpdate passes an empty progress callback, while
    // this test needs its own.
    ASSERT_TRUE(Finish(package.InitializeAsync()));
    const auto check = package.CheckUpdateAsync();
    ASSERT_TRUE(Finish(check));
    ASSERT_TRUE(Finish(check->DownloadAsync()));
    const auto size = package.GetDownloadSizeAsync({std::string(TestContent::kManifestName)});
    ASSERT_TRUE(Finish(size));
    std::int64_t expected = 0;
    for (const DownloadFile& file : size->Files()) {
        expected += file.Size;
    }
    int calls = 0;
    int mostActive = 0;
    std::int64_t lastDownloaded = 0;
    bool neverBackwards = true;

    // The callback writes to locals through references. They stay in scope until Finish has seen
    // the download end.
    const auto download = package.DownloadAsync(size->Files(), [&] {
        ++calls;
        mostActive = std::max(mostActive, package.ActiveDownloads());
        // Once false, the flag stays false, so a single step back is still visible after later
        // calls have moved forward.
        neverBackwards = neverBackwards && package.DownloadedBytes() >= lastDownloaded;
        lastDownloaded = package.DownloadedBytes();
    });

    ASSERT_TRUE(Finish(download));
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(neverBackwards);
    EXPECT_LE(mostActive, static_cast<int>(size->Files().size()));
    EXPECT_EQ(package.TotalBytesToDownload(), expected);
    // The sum over the listed files, the announced total and the bytes counted have to agree to
    // the byte.
    EXPECT_EQ(package.DownloadedBytes(), expected);
    EXPECT_EQ(package.ActiveDownloads(), 0);
    EXPECT_EQ(download->Progress(), 1.0F);
}

TEST_F(PackageUpdate, UnsignedContentIsAcceptedOnlyWhenAllowedAndWarnsAtEveryStart) {
    const TestRelease release = SmallRelease();
    // Publish would sign the documents, so the manifest and the version file are put together by
    // hand in unsigned envelopes. The manifest text comes first because the version file's body is
    // built from it.
    const content::Manifest manifest = _content.WriteBundles(release);
    const std::string manifestText = content::SealUnsignedEnvelope(content::WriteManifestBody(manifest));
    _content.Write(TestContent::kManifestName, manifestText);
    _content.PublishVersionFileText(content::SealUnsignedEnvelope(_content.VersionFileBody(manifestText, release)));
    AssetPackage::Settings().AllowUnsigned = true;
    // With no key set, nothing in this run can pass by its signature; acceptance rests on
    // AllowUnsigned alone.
    AssetPackage::Settings().PublicKey.clear();
    const std::string warning = "[AssetPackage] unsigned content is allowed: version files and manifests without a "
                                "signature are accepted; never ship a build with this setting";
    LogCapture log;
    BundlePackage package;

    ASSERT_TRUE(RunUpdate(package).Succeeded);
    // Starts the same package a second time, for the count below.
    ASSERT_TRUE(Finish(package.InitializeAsync()));

    const auto warnings = log.Lines(engine::LogLevel::Warning);
    // One warning comes from the initialisation inside RunUpdate and one from the second call. A
    // warning given once per process would count 1 and fail here.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), warning), 2);
    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 1}");
}

TEST_F(PackageUpdate, BundleMissingFromTheCacheIsFetchedWhenALoadNeedsIt) {
    _content.Publish(SmallRelease());
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    // Removes an installed bundle while no package exists; the record of the release is left as it
    // is.
    std::filesystem::remove(CachedBundle("zpak_atlas"));
    _server.ClearRequests();
    BundlePackage package;
    // Only initialises, so no version file is requested and the load is the sole reason for
    // contacting the server.
    ASSERT_TRUE(Finish(package.InitializeAsync()));

    const auto handle = LoadNow(package, "Assets/zPak/Atlas/CommonAtlas.spriteatlas", AssetKind::SpriteAtlas);

    ASSERT_FALSE(handle->Failed()) << handle->Error();
    // Exactly one request: the missing bundle. The manifest needed to find it is read from the
    // cache.
    EXPECT_EQ(Paths(_server.Requests()), std::vector<std::string>{_content.UrlPath("zpak_atlas")});
    EXPECT_TRUE(std::filesystem::exists(CachedBundle("zpak_atlas")));
}

TEST_F(PackageUpdate, BundleMissingFromTheCacheFailsTheLoadWhenBundlesAreNotUpdatedOnDemand) {
    _content.Publish(SmallRelease());
    {
        BundlePackage first;
        ASSERT_TRUE(RunUpdate(first).Succeeded);
    }
    std::filesystem::remove(CachedBundle("zpak_atlas"));
    // The counterpart of the previous test: the same bundle is missing, but a load may not fetch
    // it. The load has to fail with the reason in the log and without one request to the server.
    AssetPackage::Settings().AutoUpdateBundles = false;
    _server.ClearRequests();
    LogCapture log;
    BundlePackage package;
    ASSERT_TRUE(Finish(package.InitializeAsync()));

    const auto handle = LoadNow(package, "Assets/zPak/Atlas/CommonAtlas.spriteatlas", AssetKind::SpriteAtlas);

    EXPECT_TRUE(handle->Failed());
    EXPECT_TRUE(log.Contains("[AssetPackage] load of Assets/zPak/Atlas/CommonAtlas.spriteatlas failed: bundle zpak_atlas "
                             "is not in the cache, and bundles are not updated on demand"))
        << Joined(log.Lines());
    EXPECT_TRUE(_server.Requests().empty());
}

} // namespace
} // namespace platform::assets::test

namespace platform::assets::test {
namespace {

// --- The content tool's development server and its injected faults -----------------------------------

TEST_F(PackageUpdate, RecoversFromTheContentToolsInjectedFaults) {
    // The tool is a separate program that may not have been built, in which case the test is
    // skipped and does not fail.
    const std::filesystem::path tool = ContentToolServer::FindTool();
    if (tool.empty()) {
        GTEST_SKIP() << "gameshell-content is not built next to this test (set GS_CONTENT_TOOL)";
    }
    // 120000 bytes that do not compress keep the bundle longer than the 50000 at which the server
    // cuts it.
    const std::string blob = IncompressibleBytes(120000, 5);
    _content.Publish(ReleaseWithBigBundle(blob));
    // Each fault has a count of 1, so it spoils one answer and the next request for that file is
    // served normally. The three faults hit different bundles, which lets one run show a retry, a
    // resume and a refusal side by side.
    ContentToolServer server(tool, _content.Root(), R"([
        {"path": "*/zpak/ui.empty", "count": 1, "drop": true},
        {"path": "*/zpak/big.empty", "count": 1, "truncate": 50000},
        {"path": "*/zpak/config.empty", "count": 1, "corrupt": true}
    ])");
    ASSERT_TRUE(server.IsRunning()) << "gameshell-content serve did not start";
    // Replaces the loopback server, so the requests of this test appear in the tool's access log
    // and not in _server.
    UseServer(server.Address());
    LogCapture log;
    BundlePackage package;

    // The dropped and the cut answer are retried and resumed; the corrupted one fails the download.
    const UpdateRun first = RunUpdate(package);
    // A corrupted bundle is not fetched again within the same download; it counts as a failed
    // file, and the release does not become current.
    EXPECT_EQ(first.FailedStep, "download");
    EXPECT_TRUE(HasLineStartingWith(log, "[AssetPackage] bundle zpak_config: SHA-256 ")) << Joined(log.Lines());
    EXPECT_EQ(package.CurrentVersion(), nullptr);

    // As the launcher does after its message box: ask the size again and download what it lists.
    const auto size = package.GetDownloadSizeAsync({std::string(TestContent::kManifestName)});
    ASSERT_TRUE(Finish(size));
    // The bundles that did arrive stay in the cache, so only the refused one is left to fetch.
    EXPECT_EQ(Names(size->Files()), std::vector<std::string>{"zpak_config"});
    // Continues with the release found by the first run, without a new check. The corruption was
    // used up by the first answer, so this one arrives intact, and completing the last file makes
    // the release current.
    ASSERT_TRUE(Finish(package.DownloadAsync(size->Files(), {}))) << server.AccessLog();

    ASSERT_NE(package.CurrentVersion(), nullptr);
    // The blob was put together from a cut answer and its continuation, so comparing it in full
    // shows that the two parts were joined at the right byte.
    EXPECT_EQ(LoadText(package, "Assets/zPak/Big/blob.bytes"), blob);
    EXPECT_EQ(LoadText(package, "Assets/zPak/Config/Items.json"), "{\"items\": 1}");
    EXPECT_FALSE(LoadNow(package, "Assets/zPak/UI/Login.prefab", AssetKind::Template)->Failed());
}

} // namespace
} // namespace platform::assets::test
