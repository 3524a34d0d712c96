/*
 * Runs the content tool as a child process and judges it from outside: by exit code, printed text
 * and the files it leaves, which are read back through platform::content. The ContentTool fixture
 * creates a key pair and a small source tree in a fresh folder, and its tests pack that tree
 * before they verify, inspect or alter the result. ContentServe builds on it: StartServer packs,
 * launches the server and reads the port from its first stdout line, after which the tests talk to
 * it over HTTP and compare answers with the packed files on disk.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <regex>

#include "engine/FileContents.h"
#include "platform/contentformat/AssetInfoTable.h"
#include "platform/contentformat/Bundle.h"
#include "platform/contentformat/DownloadAddress.h"
#include "platform/contentformat/Manifest.h"
#include "platform/contentformat/Signing.h"
#include "platform/contentformat/VersionFile.h"
#include "tests/support/TempDirectory.h"
#include "tests/tools/ChildProcess.h"

namespace pc = platform::content;
using nlohmann::json;
using tools::test::RunTool;

namespace {

// Where pack puts its files below the output folder.
const std::filesystem::path kBase = std::filesystem::path("dev") / "bundles-windows";

class ContentTool : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests can rely on the keys
    // being there.
    void SetUp() override {
        auto keygen = Run({"keygen", Path("private.hex"), Path("public.hex")});
        ASSERT_EQ(keygen.ExitCode, 0) << keygen.Err;
        // The tree is small but each file stands for a case that the expected lists below spell
        // out, so adding or renaming one changes bundle names, asset counts and table rows in
        // several tests.
        _dir.Write("src/Assets/zPak/Config/Items.json", R"({"items":[1,2,3]})");
        _dir.Write("src/Assets/zPak/UI/Login.prefab", R"({"name":"Login"})");
        _dir.Write("src/Assets/zPak/UI/UIAtlas/Common/icon_a.png", "PNG-bytes");
        _dir.Write("src/Assets/zPak/UI/UIAtlas/CommonAtlas.asset", "atlas-bytes");
        // The .kind file describes the asset beside it, which the manifest then lists as an atlas.
        // It gets no entry of its own.
        _dir.Write("src/Assets/zPak/UI/UIAtlas/CommonAtlas.asset.kind", "atlas\n");
        // Lies outside zPak and therefore ends up in a separate bundle, assets_hotfix.
        _dir.Write("src/Assets/Hotfix/GameMain.bytes", "code module");
        // Pack has to skip this; the exact lists of bundles and assets would show it otherwise.
        _dir.Write("src/.git/config", "never packed");
    }

    std::string Path(const std::string& relative) const { return (_dir.Path() / relative).string(); }
    // Each run overwrites tool-stderr.txt in the test's folder, but the text has been copied into
    // the returned ToolRun by then.
    tools::test::ToolRun Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
        return RunTool(arguments, _dir.Path(), environment);
    }
    tools::test::ToolRun Pack(const std::string& out, const std::vector<std::string>& environment = {}) {
        return Run({"pack", Path("src"), Path(out), "--key", Path("private.hex")}, environment);
    }
    pc::PublicKey PublicKey() const { return pc::LoadPublicKey(_dir.Path() / "public.hex").Value(); }
    // A failed read marks the test as failed and yields an empty string, so the caller carries on
    // to its own checks.
    std::string Read(const std::filesystem::path& file) const {
        auto bytes = engine::ReadFileContents(file);
        EXPECT_TRUE(bytes) << bytes.Error();
        return bytes ? bytes.Value() : std::string();
    }
    // The version file has to parse under the public key as well, although just the manifest's
    // body is returned. A manifest that does not parse gives an empty one, which makes the
    // caller's comparisons fail without a crash.
    pc::Manifest PackedManifest(const std::string& out) const {
        const auto base = _dir.Path() / out / kBase;
        auto version = pc::ParseVersionFile(Read(base / "versions_dev_windows.json"), "versions", PublicKey());
        EXPECT_TRUE(version) << version.Error();
        auto manifest = pc::ParseManifest(Read(base / "manifest_main.json"), "manifest", PublicKey());
        EXPECT_TRUE(manifest) << manifest.Error();
        return manifest ? manifest.Value().Body : pc::Manifest{};
    }

    engine::test::TempDirectory _dir;
};

} // namespace

TEST_F(ContentTool, PackLaysOutEveryFileWhereTheDownloadAddressRuleLooks) {
    auto pack = Pack("out");
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
    const pc::Manifest manifest = PackedManifest("out");
    std::vector<std::string> bundles;
    for (const pc::ManifestBundle& bundle : manifest.Bundles) {
        bundles.push_back(bundle.Name);
        // Bundle names use an underscore where the file has a folder: zpak_ui lies at
        // zpak/ui.empty.
        EXPECT_TRUE(std::filesystem::is_regular_file(_dir.Path() / "out" / kBase / pc::DownloadRelativePath(bundle.Name)))
            << bundle.Name;
    }
    // No source file belongs to zpak_base; pack adds it to carry the name table. Comparing whole
    // vectors pins the order too.
    EXPECT_EQ(bundles, (std::vector<std::string>{"assets_hotfix", "zpak_base", "zpak_config", "zpak_ui"}));
    // These paths are written out by hand, so a change to DownloadRelativePath that pack simply
    // followed would still be noticed.
    for (const char* file : {"zpak/ui.empty", "zpak/config.empty", "zpak/base.empty", "assets/hotfix.empty",
                             "manifest_main.json", "versions_dev_windows.json"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(_dir.Path() / "out" / kBase / file)) << file;
    }
}

TEST_F(ContentTool, NameTableListsEveryAssetWithSpritesOfUIAtlasFoldersMarked) {
    ASSERT_EQ(Pack("out").ExitCode, 0);
    auto reader = pc::BundleReader::Open(Read(_dir.Path() / "out" / kBase / "zpak/base.empty"), "zpak_base");
    ASSERT_TRUE(reader) << reader.Error();
    auto text = reader.Value().Read(pc::kAssetInfosPath);
    ASSERT_TRUE(text) << text.Error();
    auto records = pc::ParseAssetInfos(text.Value(), "AssetInfos.json");
    ASSERT_TRUE(records) << records.Error();
    // A row holds folder, name, extension and sprite mark. Rows follow the full path, which puts
    // Common/icon_a.png before CommonAtlas.asset because '/' sorts before 'A'. The icon is marked
    // since it lies in a folder under UIAtlas; the atlas lies directly in UIAtlas and is not.
    EXPECT_EQ(records.Value(), (std::vector<pc::AssetInfoRecord>{
                                   {"Assets/Hotfix", "GameMain", ".bytes", false},
                                   {"Assets/zPak/Config", "Items", ".json", false},
                                   {"Assets/zPak/UI", "Login", ".prefab", false},
                                   {"Assets/zPak/UI/UIAtlas/Common", "icon_a", ".png", true},
                                   {"Assets/zPak/UI/UIAtlas", "CommonAtlas", ".asset", false},
                               }));
    const pc::Manifest manifest = PackedManifest("out");
    const pc::ManifestBundle* ui = manifest.FindBundleOf("Assets/zPak/UI/UIAtlas/CommonAtlas.asset");
    ASSERT_NE(ui, nullptr);
    // The kinds differ by asset: the prefab is a template, the image under UIAtlas a sprite, and
    // the file with the .kind note an atlas.
    EXPECT_EQ(ui->Assets, (std::vector<pc::ManifestAsset>{{"Assets/zPak/UI/Login.prefab", pc::AssetKind::Template},
                                                         {"Assets/zPak/UI/UIAtlas/Common/icon_a.png", pc::AssetKind::Sprite},
                                                         {"Assets/zPak/UI/UIAtlas/CommonAtlas.asset", pc::AssetKind::Atlas}}));
}

TEST_F(ContentTool, PackingTheSameInputTwiceGivesTheSameBytes) {
    // SOURCE_DATE_EPOCH is the usual convention for fixing a build's time. Both runs get the same
    // value, so the moment of packing cannot make the outputs differ.
    ASSERT_EQ(Pack("first", {"SOURCE_DATE_EPOCH=1700000000"}).ExitCode, 0);
    ASSERT_EQ(Pack("second", {"SOURCE_DATE_EPOCH=1700000000"}).ExitCode, 0);
    std::size_t compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_dir.Path() / "first")) {
        if (entry.is_regular_file()) {
            // Cutting off "first" gives the path to look for under "second".
            const auto relative = entry.path().lexically_relative(_dir.Path() / "first");
            EXPECT_EQ(Read(entry.path()), Read(_dir.Path() / "second" / relative)) << relative;
            ++compared;
        }
    }
    // Four bundles, the manifest and the version file make six. Without this count the test would
    // also pass on an empty folder.
    EXPECT_EQ(compared, 6u);
}

TEST_F(ContentTool, PerFolderRuleMakesOneBundlePerFolder) {
    auto pack = Run({"pack", Path("src"), Path("out"), "--key", Path("private.hex"), "--bundle-rule", "folder"});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
    std::vector<std::string> bundles;
    for (const pc::ManifestBundle& bundle : PackedManifest("out").Bundles) {
        bundles.push_back(bundle.Name);
    }
    // With this rule the folders below UI get bundles of their own, named in lower case with '-'
    // between the deeper levels; by default their assets go into zpak_ui.
    EXPECT_EQ(bundles, (std::vector<std::string>{"assets_hotfix", "zpak_base", "zpak_config", "zpak_ui",
                                                 "zpak_ui-uiatlas", "zpak_ui-uiatlas-common"}));
}

TEST_F(ContentTool, VerifyAcceptsWhatPackWrote) {
    ASSERT_EQ(Pack("out").ExitCode, 0);
    auto verify = Run({"verify", Path("out"), "--public-key", Path("public.hex")});
    EXPECT_EQ(verify.ExitCode, 0) << verify.Out << verify.Err;
    // The three are Login.prefab, icon_a.png and CommonAtlas.asset; the .kind file is not counted.
    EXPECT_NE(verify.Out.find("ok bundle zpak_ui: 3 asset(s)"), std::string::npos) << verify.Out;
    // The line breaks make this match a whole line, not the word inside some other message.
    EXPECT_NE(verify.Out.find("\nverified\n"), std::string::npos) << verify.Out;
}

TEST_F(ContentTool, VerifyNamesATamperedBundle) {
    ASSERT_EQ(Pack("out").ExitCode, 0);
    const auto bundle = _dir.Path() / "out" / kBase / "zpak/config.empty";
    std::string bytes = Read(bundle);
    // Flipping the lowest bit of the last byte keeps the size unchanged, so the hash has to reveal
    // it.
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
    // Write takes a path below the test's folder, so the prefix is removed again, leaving
    // out/dev/bundles-windows/zpak/config.empty.
    _dir.Write(bundle.lexically_relative(_dir.Path()), bytes);
    auto verify = Run({"verify", Path("out"), "--public-key", Path("public.hex")});
    EXPECT_EQ(verify.ExitCode, 1);
    EXPECT_NE(verify.Out.find("FAILED " + bundle.string() + ": SHA-256"), std::string::npos) << verify.Out;
}

TEST_F(ContentTool, VerifyWithAnotherKeyFailsOnTheSignature) {
    ASSERT_EQ(Pack("out").ExitCode, 0);
    // This pair is well formed; what is wrong with it is that pack signed with the other one.
    ASSERT_EQ(Run({"keygen", Path("other.hex"), Path("other-public.hex")}).ExitCode, 0);
    auto verify = Run({"verify", Path("out"), "--public-key", Path("other-public.hex")});
    EXPECT_EQ(verify.ExitCode, 1);
    EXPECT_NE(verify.Out.find("signature: does not match"), std::string::npos) << verify.Out;
}

TEST_F(ContentTool, PackRefusesAssetsTheNameTableCouldNotTellApart) {
    // Shares its name with Config/Items.json. The table's key is the name without folder or
    // extension, so both would be "Items".
    _dir.Write("src/Assets/zPak/Tables/Items.txt", "second Items");
    auto pack = Pack("out");
    EXPECT_EQ(pack.ExitCode, 1);
    EXPECT_NE(pack.Err.find("key \"Items\""), std::string::npos) << pack.Err;
    EXPECT_NE(pack.Err.find("Assets/zPak/Tables/Items.txt"), std::string::npos) << pack.Err;
    // The refusal has to come before anything is written: not even the output folder may exist.
    EXPECT_FALSE(std::filesystem::exists(_dir.Path() / "out"));
}

TEST_F(ContentTool, PackRefusesSourceNamesClientsWouldRefuse) {
    // The space is what pack has to object to.
    _dir.Write("src/Assets/zPak/UI/bad name.png", "x");
    auto pack = Pack("out");
    EXPECT_EQ(pack.ExitCode, 1);
    EXPECT_NE(pack.Err.find("source file \"Assets/zPak/UI/bad name.png\""), std::string::npos) << pack.Err;
}

TEST_F(ContentTool, InspectListsABundlesEntriesAndAVersionFilesManifests) {
    ASSERT_EQ(Pack("out").ExitCode, 0);
    auto bundle = Run({"inspect", Path("out/dev/bundles-windows/zpak/ui.empty")});
    ASSERT_EQ(bundle.ExitCode, 0) << bundle.Err;
    EXPECT_NE(bundle.Out.find(": 3 entries"), std::string::npos) << bundle.Out;
    // The raw size 9 is the length of "PNG-bytes", the icon's content from SetUp.
    EXPECT_NE(bundle.Out.find("  Assets/zPak/UI/UIAtlas/Common/icon_a.png  sprite  raw 9"), std::string::npos) << bundle.Out;

    auto version = Run({"inspect", Path("out/dev/bundles-windows/versions_dev_windows.json"), "--public-key",
                        Path("public.hex")});
    ASSERT_EQ(version.ExitCode, 0) << version.Err;
    EXPECT_NE(version.Out.find("signature: verified"), std::string::npos) << version.Out;
    // Pack was given no release number, so 1 is what it writes by itself.
    EXPECT_NE(version.Out.find("release: 1"), std::string::npos) << version.Out;
    EXPECT_NE(version.Out.find("    manifest_main.json  "), std::string::npos) << version.Out;
}

class ContentToolHelp : public testing::TestWithParam<std::string> {};

TEST_P(ContentToolHelp, EveryCommandDescribesItself) {
    engine::test::TempDirectory scratch;
    auto help = RunTool({GetParam(), "--help"}, scratch.Path());
    EXPECT_EQ(help.ExitCode, 0);
    // Searching backwards from position 0 can match at the very start or not at all, which makes
    // this a "starts with" check.
    EXPECT_EQ(help.Out.rfind("usage: gameshell-content " + GetParam(), 0), 0u) << help.Out;
}

// The last argument names each test after its command, so a failure shows up as .../pack and not
// .../0.
INSTANTIATE_TEST_SUITE_P(Commands, ContentToolHelp, testing::Values("pack", "keygen", "inspect", "verify", "serve"),
                         [](const testing::TestParamInfo<std::string>& row) { return row.param; });

TEST(ContentToolCommandLine, UnknownOptionIsAnErrorNotADefault) {
    engine::test::TempDirectory scratch;
    // The misspelling is deliberate: it must be reported, not ignored as if no key had been given.
    auto run = RunTool({"verify", "out", "--public-kye", "k"}, scratch.Path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("unknown option --public-kye"), std::string::npos) << run.Err;
}

namespace {

/// `gameshell-content serve` on a packed folder, as scripts run it.
class ContentServe : public ContentTool {
protected:
    // Empty arguments leave their option off the command line. The return type has to be void
    // because the ASSERT macros return from the function without a value.
    void StartServer(const std::string& faults = "", const std::string& gate = "") {
        ASSERT_EQ(Pack("out").ExitCode, 0);
        std::vector<std::string> command{GS_CONTENT_TOOL, "serve", "--root", Path("out"), "--port", "0"};
        if (!faults.empty()) {
            _dir.Write("faults.json", faults);
            command.insert(command.end(), {"--faults", Path("faults.json")});
        }
        if (!gate.empty()) {
            _dir.Write("gate.json", gate);
            command.insert(command.end(), {"--gate-config", Path("gate.json")});
        }
        // Stderr goes to a file of its own, which keeps stdout free for the listening line and the
        // log records that tests read line by line.
        _server = tools::test::ChildProcess::Start(command, {}, _dir.Path() / "serve-stderr.txt");
        const auto line = _server->ReadLine();
        ASSERT_TRUE(line) << "no listening line; stderr: " << Read(_dir.Path() / "serve-stderr.txt");
        std::smatch match;
        // The whole line has to match, and the port is the one captured group. `match` points into
        // `line`, which therefore has to outlive it.
        ASSERT_TRUE(std::regex_match(*line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << *line;
        _port = std::stoi(match[1].str());
        _client = std::make_unique<httplib::Client>("127.0.0.1", _port);
        _client->set_read_timeout(20, 0);
    }

    // BundlePath and OnDisk take the same file name, one giving its address on the server and the
    // other its packed bytes.
    std::string BundlePath(const std::string& file) const { return "/dev/bundles-windows/" + file; }
    std::string OnDisk(const std::string& file) const { return Read(_dir.Path() / "out/dev/bundles-windows" / file); }

    // Destroyed before the base class's folder, so a server still running is killed before its
    // files are removed.
    std::unique_ptr<tools::test::ChildProcess> _server;
    std::unique_ptr<httplib::Client> _client;
    int _port = 0;
};

} // namespace

TEST_F(ContentServe, ServesPackedFilesAndByteRanges) {
    StartServer();
    auto whole = _client->Get(BundlePath("zpak/ui.empty").c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, OnDisk("zpak/ui.empty"));

    // Both ends of an HTTP range are included: 8-15 is eight bytes, hence substr(8, 8).
    auto part = _client->Get(BundlePath("zpak/ui.empty").c_str(), {{"Range", "bytes=8-15"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, OnDisk("zpak/ui.empty").substr(8, 8));

    auto missing = _client->Get(BundlePath("zpak/none.empty").c_str());
    // A result is true once an answer has arrived, whatever its status; a 404 passes this line and
    // is checked on the next.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(ContentServe, GateAnswersNoUpdateByDefaultAndRefusesABadRequest) {
    StartServer();
    auto answer = _client->Post("/api/server/checkresource", R"({"url":"http://h/develop/ServerList.json","md5":"A1B","guid":"g"})",
                                "text/plain;charset=UTF-8");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Comparing parsed values leaves key order and spacing out of it.
    EXPECT_EQ(json::parse(answer->body), json::parse(R"({"HasUpdate":false,"ResourceData":""})"));

    // Lacks "md5" and "guid", which the accepted request above carries.
    auto bad = _client->Post("/api/server/checkresource", R"({"url":"u"})", "text/plain;charset=UTF-8");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(ContentServe, GateAnswersTheConfiguredServerListAsText) {
    StartServer("", R"({"HasUpdate": true, "ResourceData": {"GateUrl": "http://127.0.0.1:1", "GameVersionFiles": "b/v.json"}})");
    auto answer = _client->Post("/api/server/checkresource", R"({"url":"u","md5":"m","guid":"g"})", "text/plain");
    ASSERT_TRUE(answer);
    const json body = json::parse(answer->body);
    EXPECT_TRUE(body["HasUpdate"].get<bool>());
    // The configuration gives ResourceData as an object, but the answer carries it as a string
    // holding JSON, so it needs a second parse.
    ASSERT_TRUE(body["ResourceData"].is_string());
    EXPECT_EQ(json::parse(body["ResourceData"].get<std::string>())["GameVersionFiles"], "b/v.json");
}

TEST_F(ContentServe, LogServicePrintsEachRecordAsOneLineInReceivedOrder) {
    StartServer();
    // The record contains a line break after its first field, which must be gone from the printed
    // line.
    auto sent = _client->Post("/api/LogWrenn", "{\"_id\": 0,\n \"Time\": \"2024-05-01T10:20:30.123+08:00\", \"Command\": \"LogMgr Initial\"}",
                              "application/json");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    // StartServer has already consumed the listening line, so this is the next one. The raw text
    // is compared because parsing would hide a changed key order: sorted by name, "Command" would
    // come first.
    EXPECT_EQ(_server->ReadLine(), R"({"_id":0,"Time":"2024-05-01T10:20:30.123+08:00","Command":"LogMgr Initial"})");
}

TEST_F(ContentServe, FaultedPathFailsItsCountThenRecovers) {
    // The `*` stands for bundles-windows. With a count of 2 the first two requests get a 500 and
    // the third gets the file.
    StartServer(R"([{"path": "/dev/*/zpak/ui.empty", "count": 2, "status": 500}])");
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto failed = _client->Get(BundlePath("zpak/ui.empty").c_str());
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status, 500) << "attempt " << attempt;
    }
    auto other = _client->Get(BundlePath("zpak/config.empty").c_str());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    auto recovered = _client->Get(BundlePath("zpak/ui.empty").c_str());
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->status, 200);
    EXPECT_EQ(recovered->body, OnDisk("zpak/ui.empty"));
}

TEST_F(ContentServe, TruncateCorruptAndDropSpoilTheBodyTheWayTheyAreNamed) {
    // The first path is a regular expression, anchored with ^ and $; the other two use `*` as a
    // wildcard. The raw string passes the double backslash on to JSON, which reduces it to the
    // single one that escapes the dot.
    StartServer(R"([{"path": "^/dev/.*/zpak/ui\\.empty$", "count": 1, "truncate": 10},
                    {"path": "*/zpak/config.empty", "count": 1, "corrupt": true},
                    {"path": "*/manifest_main.json", "count": 1, "drop": true}])");
    const std::string ui = OnDisk("zpak/ui.empty");
    auto truncated = _client->Get(BundlePath("zpak/ui.empty").c_str());
    ASSERT_TRUE(truncated);
    // The client still sees a complete answer, just one with ten bytes in its body.
    EXPECT_EQ(truncated->body, ui.substr(0, 10));

    const std::string config = OnDisk("zpak/config.empty");
    auto corrupted = _client->Get(BundlePath("zpak/config.empty").c_str());
    ASSERT_TRUE(corrupted);
    // Corruption must keep the length, and the index below needs the body to be this long.
    ASSERT_EQ(corrupted->body.size(), config.size());
    EXPECT_NE(corrupted->body, config);
    // The middle byte has its bits inverted, for example 0x41 to 0xBE. The cast is needed because
    // ~ works on int.
    EXPECT_EQ(corrupted->body[config.size() / 2], static_cast<char>(~config[config.size() / 2]));

    auto dropped = _client->Get(BundlePath("manifest_main.json").c_str());
    // A dropped connection gives no answer at all, so there is no status to look at. The rule's
    // count of 1 is then used up, and the next request succeeds.
    EXPECT_FALSE(dropped);
    auto again = _client->Get(BundlePath("manifest_main.json").c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, OnDisk("manifest_main.json"));
}

TEST_F(ContentServe, StallSendsTheFirstBytesOfTheAskedRangeThenNothingMore) {
    // The count of 2 covers the two stalled requests below; the third one must get the whole file.
    StartServer(R"([{"path": "*/zpak/ui.empty", "count": 2, "stall_after": 5}])");
    const std::string ui = OnDisk("zpak/ui.empty");
    // The server never sends more; the short read timeout only bounds how long the test looks.
    _client->set_read_timeout(0, 300'000);
    // Collects the bytes through a receiver because a request that ends in an error returns no
    // response to take a body from. The read gives up after 0.3 seconds of silence.
    const auto stalledBody = [&](const httplib::Headers& headers) {
        std::string received;
        const auto result =
            _client->Get(BundlePath("zpak/ui.empty").c_str(), headers, [&](const char* data, std::size_t size) {
                received.append(data, size);
                return true;
            });
        // The timeout shows up as a read error; an answer that had ended would report success.
        EXPECT_EQ(result.error(), httplib::Error::Read) << "the answer must stay open, not end";
        return received;
    };
    EXPECT_EQ(stalledBody({}), ui.substr(0, 5));
    // The five bytes count from the start of the range, not of the file: offsets 8 to 12.
    EXPECT_EQ(stalledBody({{"Range", "bytes=8-"}}), ui.substr(8, 5));

    auto whole = _client->Get(BundlePath("zpak/ui.empty").c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, ui);
    const std::string access = Read(_dir.Path() / "serve-stderr.txt");
    // The ranged request is the one logged with 206, and its line names the fault after the
    // status.
    EXPECT_NE(access.find("GET /dev/bundles-windows/zpak/ui.empty -> 206 (fault: stall after 5 bytes)"),
              std::string::npos)
        << access;
}

TEST_F(ContentServe, RefusesAStallThatWouldAlsoDrop) {
    ASSERT_EQ(Pack("out").ExitCode, 0);
    _dir.Write("faults.json", R"([{"path": "*", "drop": true, "stall_after": 3}])");
    // Run waits for the tool to end, which suits a serve command that has to give up on its faults
    // file before serving.
    const auto run = Run({"serve", "--root", Path("out"), "--faults", Path("faults.json")});
    EXPECT_EQ(run.ExitCode, 1);
    // The [0] is the position of the offending rule in the array.
    EXPECT_NE(run.Err.find(": [0]: drop and stall_after exclude each other"), std::string::npos) << run.Err;
}

TEST_F(ContentServe, RefusesPathsOutsideItsRoot) {
    StartServer();
    // The served root is "out" in this same folder, so following the ".." would reach this file.
    // Since it exists, the 404 cannot come from a missing file.
    _dir.Write("secret.txt", "outside the root");
    auto escaped = _client->Get("/../secret.txt");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->status, 404);
}

// ContentServe already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ContentServeStop : public ContentServe, public testing::WithParamInterface<int> {};

TEST_P(ContentServeStop, StopsCleanlyOnTheSignal) {
    StartServer();
    _server->Signal(GetParam());
    // A child ended by the signal itself would give 128 plus its number, 143 for SIGTERM, so 0
    // shows that the server handled it and exited on its own.
    EXPECT_EQ(_server->Wait(), 0);
    // Read after Wait, when the server can write nothing more.
    EXPECT_NE(Read(_dir.Path() / "serve-stderr.txt").find("stopped"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, ContentServeStop, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& row) { return row.param == SIGINT ? "SIGINT" : "SIGTERM"; });
