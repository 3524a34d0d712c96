/*
 * Holds the configuration state of the process in one object and answers from it, from the
 * engine's settings store and from JSON files. Package settings are parsed on first need and kept;
 * the channel id, the server list name and the full list address are derived from them at each
 * call. The server getters read what other code stored through the returned references, and in the
 * editor fall back to a project file. Debug accounts and last logins live in the settings store,
 * so ResetClassState does not clear them.
 */
#include "core/GameConfig.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/DeploymentSettings.h"
#include "core/GameMgr.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SettingsStore.h"
#include "platform/contentformat/DownloadAddress.h"

namespace {

constexpr const char* kPackageSettingResource = "Configs/GamePackageSetting";
constexpr const char* kPackageSettingProjectFile = "Assets/Resources/Configs/GamePackageSetting.json";
constexpr const char* kEditorServerProjectFile = "Assets/Resources/Configs/EditorGameServer.json";

// Grouped in one struct so that ResetClassState can clear it with a single assignment; a field
// added here is reset without further code.
struct ConfigState {
    // The transparent comparator lets contains take a string_view without building a string first.
    std::set<std::string, std::less<>> loadedKeys;
    std::shared_ptr<GameServerGroup> group;
    std::vector<GameServerSetting> servers;
    std::shared_ptr<RuntimeGameServer> runtimeServer;
    std::shared_ptr<RuntimeGameServer> editorServer;
    std::optional<GamePackageSetting> packageSetting;
};

ConfigState& State() {
    static ConfigState state;
    return state;
}

bool IsEditor() { return engine::Runtime::Current().App().IsEditor(); }

// Empty when the file cannot be opened; an existing file without content gives an empty string
// instead, which the callers then pass to the parser.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::error_code ignored;
    // A failure here is ignored because opening the file below then fails as well, and that is
    // logged.
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        engine::Log::Error("GameConfig: cannot write " + path.string());
    }
}

// Putting the working directory into the key gives each project folder its own stored value, so
// two copies of the project on one machine do not share a debug account.
std::string WorkingDirectoryKey(std::string_view suffix) {
    return std::filesystem::current_path().string() + std::string(suffix);
}

std::string WithoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, since an empty one matches everywhere and the
// loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

std::string GameConfig::AotKey() { return DeploymentSettings::Current().AotKey; }

bool GameConfig::SimulateBadNetwork() {
    return IsEditor() && engine::Runtime::Current().Settings().GetInt("GameConfig.SimulateBadNetwork") == 1;
}

bool GameConfig::SimulateBadNetwork_IsLoaded(std::string_view key) { return State().loadedKeys.contains(key); }

void GameConfig::SimulateBadNetwork_MarkLoaded(std::string_view key) { State().loadedKeys.emplace(key); }

std::string GameConfig::DebugAccount() {
    return engine::Runtime::Current().Settings().GetString(WorkingDirectoryKey(".LastDebugAccount"), "");
}

void GameConfig::SetDebugAccount(std::string_view account) {
    auto& settings = engine::Runtime::Current().Settings();
    settings.SetString(WorkingDirectoryKey(".LastDebugAccount"), account);
    (void)settings.Save();
}

std::string GameConfig::DebugLoginDevKey() {
    return engine::Runtime::Current().Settings().GetString(WorkingDirectoryKey(".LoginDevKey"), "develop");
}

void GameConfig::SetDebugLoginDevKey(std::string_view key) {
    auto& settings = engine::Runtime::Current().Settings();
    settings.SetString(WorkingDirectoryKey(".LoginDevKey"), key);
    (void)settings.Save();
}

// Returns a reference to the stored pointer, so callers set the active group by assigning through
// it.
std::shared_ptr<GameServerGroup>& GameConfig::GameServerGroup() { return State().group; }

std::vector<GameServerSetting>& GameConfig::GameServerSettings() { return State().servers; }

std::shared_ptr<RuntimeGameServer>& GameConfig::RuntimeGameServer() { return State().runtimeServer; }

std::shared_ptr<RuntimeGameServer> GameConfig::GameServer() {
    if (State().runtimeServer) {
        return State().runtimeServer;
    }
    return EditorGameServerSetting();
}

std::string GameConfig::SelectedServerUrl() {
    const auto server = GameServer();
    return server ? server->ApiUrl : std::string{};
}

std::string GameConfig::GateUrl() { return State().group ? State().group->GateUrl : std::string{}; }

// Only a successful parse is cached. A missing or malformed file gives null and is read again at
// the next call, so a file put right while the editor runs is picked up.
std::shared_ptr<RuntimeGameServer> GameConfig::EditorGameServerSetting() {
    if (!IsEditor()) {
        return nullptr;
    }
    if (!State().editorServer) {
        const auto text = ReadFile(kEditorServerProjectFile);
        if (!text) {
            return nullptr;
        }
        // The leading :: is needed because the member function of the same name hides the record
        // type inside this class.
        auto parsed = ::RuntimeGameServer::FromJson(*text);
        if (!parsed) {
            engine::Log::Error(std::string(kEditorServerProjectFile) + ": " + parsed.Error());
            return nullptr;
        }
        State().editorServer = std::make_shared<::RuntimeGameServer>(std::move(parsed).Value());
    }
    return State().editorServer;
}

void GameConfig::SetEditorGameServerSetting(const ::RuntimeGameServer& server) {
    if (IsEditor()) {
        WriteFile(kEditorServerProjectFile, server.ToJson(true));
    }
}

// The cache is assigned only after the text has parsed, so a failed load keeps any earlier
// settings. A successful one replaces them, which lets a load from a given file at start decide
// what the getter returns later.
engine::Status GameConfig::LoadGamePackageSetting(const std::filesystem::path& file) {
    std::string source = kPackageSettingResource;
    std::optional<std::string> text;
    if (file.empty()) {
        auto builtIn = engine::Runtime::Current().GetResources().LoadText(kPackageSettingResource);
        if (!builtIn) {
            return engine::Status::Fail("package settings: " + builtIn.Error());
        }
        text = std::move(builtIn).Value();
    } else {
        source = file.string();
        text = ReadFile(file);
        if (!text) {
            return engine::Status::Fail("package settings: cannot read " + source);
        }
    }
    auto parsed = ::GamePackageSetting::FromJson(*text);
    if (!parsed) {
        return engine::Status::Fail("package settings " + source + ": " + parsed.Error());
    }
    State().packageSetting = std::move(parsed).Value();
    return engine::Succeeded();
}

// Looks in the cache first, then in the project file when in the editor, and otherwise in the
// built-in text.
const GamePackageSetting& GameConfig::GamePackageSetting() {
    auto& cached = State().packageSetting;
    if (cached) {
        return *cached;
    }
    if (IsEditor()) {
        if (const auto text = ReadFile(kPackageSettingProjectFile)) {
            if (auto parsed = ::GamePackageSetting::FromJson(*text)) {
                cached = std::move(parsed).Value();
                return *cached;
            }
        }
        // Defaults are not put in the cache, so the next call tries the file again. The object is
        // static because the function returns a reference, and it is reset each time so that it
        // holds plain defaults.
        static ::GamePackageSetting defaults;
        defaults = ::GamePackageSetting();
        return defaults;
    }
    if (const auto loaded = LoadGamePackageSetting(); !loaded) {
        // The program checks this at start and refuses to run; here the caller gets the defaults.
        engine::Log::Error(loaded.Error());
        static ::GamePackageSetting defaults;
        defaults = ::GamePackageSetting();
        return defaults;
    }
    // The load above filled the same optional that this reference names, so it holds a value here.
    return *cached;
}

void GameConfig::SetGamePackageSetting(const ::GamePackageSetting& setting) {
    if (IsEditor()) {
        WriteFile(kPackageSettingProjectFile, setting.ToJson(true));
    }
}

// With package channel "abc" and SDK channel "7" the result is "abc-7"; without a game manager or
// an SDK channel it is "abc".
std::string GameConfig::GamePackage_ChannelId() {
    const std::string& channel = GamePackageSetting().ChannelId;
    if (GameMgr::Instance && !GameMgr::SDKChannelId().empty()) {
        return channel + "-" + GameMgr::SDKChannelId();
    }
    return channel;
}

std::string GameConfig::GamePackage_ServerListFileUrl() { return GamePackageSetting().ServerListFileUrl; }

std::string GameConfig::GamePackage_ServerListFileName() {
    const ::GamePackageSetting& setting = GamePackageSetting();
    const std::string& sdkChannel = GameMgr::SDKChannelId();
    // A channel id containing "discount" gets a list of its own per SDK channel, except for the
    // two ids named here, which keep the plain name. For example, "servers.json" with SDK channel
    // "55" becomes "servers-55.json".
    if (setting.ChannelId.find("discount") != std::string::npos && sdkChannel != "2032107126" && sdkChannel != "123456") {
        return ReplaceAll(setting.ServerListFileName, ".json", "") + "-" + sdkChannel + ".json";
    }
    return setting.ServerListFileName;
}

std::string GameConfig::GetPackageVersionFile() {
    // Slashes at the end of the base are dropped before joining, so "base//" and "list.json" give
    // "base/list.json".
    const std::string url = WithoutTrailingSlashes(GamePackage_ServerListFileUrl()) + "/" + GamePackage_ServerListFileName();
    return ReplaceAll(url, "\\", "/");
}

// Rebuilds the server record from the stored id and the current group without changing the active
// server. The result is null when no id is stored, no group is set yet, or the group no longer
// lists the id.
std::shared_ptr<RuntimeGameServer> GameConfig::GetLastLoginServer(std::string_view userId) {
    const std::string stored = engine::Runtime::Current().Settings().GetString("LastLoginServer:" + std::string(userId), "");
    const auto& group = State().group;
    if (stored.empty() || !group) {
        return nullptr;
    }
    if (std::find(group->GameServers.begin(), group->GameServers.end(), stored) == group->GameServers.end()) {
        return nullptr;
    }
    const auto& servers = State().servers;
    const auto found = std::find_if(servers.begin(), servers.end(), [&](const GameServerSetting& s) { return s.ID == stored; });
    // The group can list an id whose details are not in the server list yet; the record is then
    // built from the group alone, with a null pointer for the details.
    return std::make_shared<::RuntimeGameServer>(*group, found != servers.end() ? &*found : nullptr);
}

void GameConfig::SetLastLoginServer(std::string_view userId, std::string_view serverId) {
    auto& settings = engine::Runtime::Current().Settings();
    settings.SetString("LastLoginServer:" + std::string(userId), serverId);
    // A failed save is logged and not passed on, so the caller goes on with the login.
    if (const auto saved = settings.Save(); !saved) {
        engine::Log::Error(saved.Error());
    }
}

std::string GameConfig::GetExtensionOrEmpty(std::string_view bundleName) {
    return platform::content::GetExtensionOrEmpty(bundleName);
}

std::string GameConfig::StreamingAssetsPath() {
    return engine::Runtime::Current().GetResources().StreamingAssetsDirectory().string();
}

std::string GameConfig::StreamingAssetPathForWebGet() { return StreamingAssetsPath(); }

// The path is taken by value because the coroutine keeps its own copy while suspended; a view
// could outlive the caller's string.
engine::Task<std::vector<std::uint8_t>> GameConfig::LoadFromStreamingAsset(std::string path) {
    const std::string address = (std::filesystem::path(StreamingAssetsPath()) / path).string();
    const engine::LocalFileResponse response = co_await engine::Runtime::Current().GetResources().GetLocalFile(address);
    if (!response.ok) {
        throw std::runtime_error(response.error);
    }
    co_return response.bytes;
}

// The latency numbers repeat the initialisers in the class and must be changed together with them.
// Clearing the state destroys the cached package settings, so a reference to them must not be kept
// across this call.
void GameConfig::ResetClassState() {
    State() = ConfigState{};
    SimulateBadNetwork_Latency_Min = 2000;
    SimulateBadNetwork_Latency_Max = 3000;
}
