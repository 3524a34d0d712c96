#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Task.h"
#include "launcher/ServerRecords.h"

/// Class-wide configuration: the built-in package settings, the server choice the launcher made, the
/// composed channel id, the development network-delay simulation and accounts, and well-known names.
/// Records that may be absent are shared pointers (null when absent). Main thread only.
class GameConfig {
public:
    GameConfig() = delete;

    static inline std::int32_t SimulateBadNetwork_Latency_Min = 2000;
    static inline std::int32_t SimulateBadNetwork_Latency_Max = 3000;

    static constexpr std::string_view Notify_Loading = "NC_Loading";
    static constexpr std::string_view Notify_Loading_Key_asset = "asset";
    static constexpr std::string_view Notify_Loading_Key_msg = "msg";
    static constexpr std::string_view Notify_Loading_Key_progress = "progress";
    static constexpr std::string_view Notify_LoadAudioController = "LoadAudioController";
    static constexpr std::string_view Path_Json_GameData = "Assets/zProject/Data/GameData.txt";
    static constexpr std::string_view HotfixAOT_Path = "Assets/StreamingAssets/Data";
    static constexpr std::string_view UploadPath = "Bundles";
    static constexpr std::string_view AOTBackUpPath = "../../Cindral_CDN/AOT";
    static constexpr std::string_view UploadCDNPath = "../../Cindral_CDN/Data";
    /// The key of the ahead-of-time code files; a deployment setting.
    static std::string AotKey();

    /// True only in the development editor with the stored integer "GameConfig.SimulateBadNetwork" 1.
    static bool SimulateBadNetwork();
    static bool SimulateBadNetwork_IsLoaded(std::string_view key);
    static void SimulateBadNetwork_MarkLoaded(std::string_view key);

    /// Development accounts, stored under the working directory's path plus a suffix; each write saves.
    static std::string DebugAccount();
    static void SetDebugAccount(std::string_view account);
    static std::string DebugLoginDevKey();
    static void SetDebugLoginDevKey(std::string_view key);

    /// The active server group (set by the server list download); null until then.
    static std::shared_ptr<::GameServerGroup>& GameServerGroup();
    /// The servers of that group, filled by the downloaded code.
    static std::vector<GameServerSetting>& GameServerSettings();
    /// The active runtime server, as set; see `GameServer` for the read with the editor fallback.
    static std::shared_ptr<::RuntimeGameServer>& RuntimeGameServer();
    /// The active runtime server; inside the development editor, when none is set, the editor file's.
    static std::shared_ptr<::RuntimeGameServer> GameServer();
    static std::string SelectedServerUrl();
    static std::string GateUrl();
    static std::shared_ptr<::RuntimeGameServer> EditorGameServerSetting();
    static void SetEditorGameServerSetting(const ::RuntimeGameServer& server);

    /// The package settings: the built-in text "Configs/GamePackageSetting", parsed once.
    static const ::GamePackageSetting& GamePackageSetting();
    /// Writes the project file; only inside the development editor.
    static void SetGamePackageSetting(const ::GamePackageSetting& setting);
    /// Reads and checks the package settings now: the built-in text, or `file` when one is given
    /// (a deployment's own package settings). The client cannot start without them.
    static engine::Status LoadGamePackageSetting(const std::filesystem::path& file = {});
    /// The package channel id, plus "-" and the SDK channel id when the game manager has one.
    static std::string GamePackage_ChannelId();

    static std::string GamePackage_ServerListFileUrl();
    static std::string GamePackage_ServerListFileName();
    /// The server list URL.
    static std::string GetPackageVersionFile();
    static std::shared_ptr<::RuntimeGameServer> GetLastLoginServer(std::string_view userId);
    static void SetLastLoginServer(std::string_view userId, std::string_view serverId);

    /// The extension of `bundleName` with its dot, or ".empty".
    static std::string GetExtensionOrEmpty(std::string_view bundleName);
    static std::string StreamingAssetsPath();
    static std::string StreamingAssetPathForWebGet();
    /// Reads a file of the read-only data folder through the engine's web request; a failed read ends
    /// the task with an error.
    static engine::Task<std::vector<std::uint8_t>> LoadFromStreamingAsset(std::string path);

    /// Back to the state at class initialisation (tests).
    static void ResetClassState();
};
