#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Result.h"

/// The JSON records of the package settings and the server list. Each is one JSON object whose keys
/// are the field names; keys may be missing (the field keeps its default) or extra (ignored), and a
/// null string reads as empty. A member of the wrong type is an error naming the record and the key.

/// The package settings shipped inside the client ("Configs/GamePackageSetting").
struct GamePackageSetting {
    std::string Area;
    std::string ChannelId;
    std::string Platform;
    std::string ResourcesKey;
    /// Root URL of the content server; the default is the deployment's content server.
    std::string ServerListFileUrl;
    std::string ServerListFileName = "develop/ServerList.json";
    std::string CustomVersionsFilename;
    std::string ConfigTool;

    GamePackageSetting();
    std::string GetFinalResourcesKey() const { return Platform + "-" + ResourcesKey; }
    static engine::Result<GamePackageSetting> FromJson(const std::string& json);
    std::string ToJson(bool indented = false) const;
};

/// The server list document.
struct GameServerGroup {
    std::string Area;
    std::string Platform;
    std::string NewPackageUrl;
    std::string ResourcesUrl;
    std::string ResourcesKey;
    std::string BuildKey;
    std::string GameVersionFiles;
    std::string GateUrl;
    /// Shared with the runtime servers built from this group (they hold the same map, not a copy).
    std::shared_ptr<std::map<std::string, std::string>> Others = std::make_shared<std::map<std::string, std::string>>();
    std::vector<std::string> GameServers;
    std::string ServerList;
    std::vector<std::string> OtherServerList;
    std::string PackageVersion;
    std::vector<std::string> OtherVersion;
    std::string ChatServer;

    std::string GetFinalResourcesKey() const { return Platform + "-" + ResourcesKey; }
    static engine::Result<GameServerGroup> FromJson(const std::string& json);
    std::string ToJson() const;
};

/// One game server of a group.
struct GameServerSetting {
    std::string ID;
    std::int32_t Index = 0;
    std::string Name;
    std::string ApiUrl;
    std::string Params;
    bool SkipGuide = false;
    bool SkipUiLock = false;
    std::string OpenTimeInUtc;

    static engine::Result<GameServerSetting> FromJson(const std::string& json);
};

/// The server the game uses: the group part and the server part in one record.
struct RuntimeGameServer {
    std::string ServerID;
    std::int32_t ServerIndex = 0;
    std::string Platform;
    std::string NewPackageUrl;
    std::string ResourcesUrl;
    std::string ResourcesKey;
    std::string GameVersionFiles;
    std::string Name;
    std::string ApiUrl;
    std::string Params;
    bool SkipGuide = false;
    bool SkipUiLock = false;
    std::string GateUrl;
    std::string OpenTimeInUtc;
    std::shared_ptr<std::map<std::string, std::string>> Others = std::make_shared<std::map<std::string, std::string>>();
    std::string ChatServer;

    RuntimeGameServer() = default;
    /// Builds from a group and an optional server; without one, logs "Server = null".
    RuntimeGameServer(const GameServerGroup& group, const GameServerSetting* server);
    std::string GetFinalResourcesKey() const { return Platform + "-" + ResourcesKey; }
    static engine::Result<RuntimeGameServer> FromJson(const std::string& json);
    std::string ToJson(bool indented = false) const;
};

struct LoginAnnouncement {
    std::string Title;
    std::string Content;
};

struct GameFileVersion {
    std::string Name;
    std::string Ver;
    std::int64_t Size = 0;
};
