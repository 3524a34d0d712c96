/*
 * Converts the package, server group and server records from JSON and, for most of them, back.
 * Each `FromJson` starts from a default record, passes its fields one by one through a
 * `RecordReader`, and ends with `Finish`, which hands out either the filled record or the first
 * error met. The reader remembers that error and turns the remaining reads into no-ops, so the
 * callers need no check between fields. `RuntimeGameServer` can also be put together from a group
 * and one of its servers. Members that no reader call names are ignored.
 */
#include "launcher/ServerRecords.h"

#include <nlohmann/json.hpp>

#include "core/DeploymentSettings.h"
#include "engine/Log.h"

namespace {

using Json = nlohmann::ordered_json;

/// Reads members of one record; the first member of the wrong type becomes the error.
class RecordReader {
public:
    // The last argument of `parse` turns exceptions off: malformed text gives a discarded value,
    // which becomes an ordinary error here. Valid JSON that is not an object, such as a list, is
    // an error as well, because the reads look members up by name.
    RecordReader(const std::string& text, std::string recordName) : _record(std::move(recordName)) {
        _document = Json::parse(text, nullptr, false);
        if (_document.is_discarded()) {
            _error = _record + ": malformed JSON";
        } else if (!_document.is_object()) {
            _error = _record + ": expected a JSON object";
        }
    }

    // A missing member keeps the field's default, whereas an explicit null empties it. For
    // `ServerListFileUrl` of `GamePackageSetting` this means that leaving the member out keeps the
    // content server from the deployment settings, while null gives an empty address.
    void Text(const char* key, std::string& field) {
        const Json* member = Find(key);
        if (member == nullptr || member->is_null()) {
            if (member != nullptr) {
                field.clear();
            }
            return;
        }
        if (!member->is_string()) {
            Fail(key, "a string");
            return;
        }
        field = member->get<std::string>();
    }
    // Missing and null both keep the default, unlike in `Text`. The value is compared in 64 bits
    // before it is narrowed, so 2147483648 becomes an error instead of wrapping to a negative
    // number. A number written as 3.0 is a floating-point value to the parser and is refused too.
    void Integer(const char* key, std::int32_t& field) {
        const Json* member = Find(key);
        if (member == nullptr || member->is_null()) {
            return;
        }
        if (!member->is_number_integer() || member->get<std::int64_t>() < INT32_MIN || member->get<std::int64_t>() > INT32_MAX) {
            Fail(key, "a 32-bit integer");
            return;
        }
        field = member->get<std::int32_t>();
    }
    // Strict about the type: 0, 1 or "true" in place of a JSON boolean is an error. Missing and
    // null keep the default.
    void Boolean(const char* key, bool& field) {
        const Json* member = Find(key);
        if (member == nullptr || member->is_null()) {
            return;
        }
        if (!member->is_boolean()) {
            Fail(key, "a boolean");
            return;
        }
        field = member->get<bool>();
    }
    // Replaces the whole list or leaves it alone; missing and null keep the default.
    void TextList(const char* key, std::vector<std::string>& field) {
        const Json* member = Find(key);
        if (member == nullptr || member->is_null()) {
            return;
        }
        if (!member->is_array()) {
            Fail(key, "a list of strings");
            return;
        }
        // Collected aside so that a wrong item further down leaves the field as it was.
        std::vector<std::string> values;
        for (const auto& item : *member) {
            if (item.is_null()) {
                // A null item becomes an empty string instead of being skipped, so the later items
                // keep their positions: ["a", null, "b"] gives three entries.
                values.emplace_back();
            } else if (item.is_string()) {
                values.push_back(item.get<std::string>());
            } else {
                Fail(key, "a list of strings");
                return;
            }
        }
        field = std::move(values);
    }
    // Follows the rules of `TextList` for an object: the new map replaces the old one without
    // merging, a null value becomes an empty string, and one value of another type rejects the
    // whole member.
    void TextMap(const char* key, std::map<std::string, std::string>& field) {
        const Json* member = Find(key);
        if (member == nullptr || member->is_null()) {
            return;
        }
        if (!member->is_object()) {
            Fail(key, "an object of strings");
            return;
        }
        std::map<std::string, std::string> values;
        for (const auto& [name, item] : member->items()) {
            if (!item.is_string() && !item.is_null()) {
                Fail(key, "an object of strings");
                return;
            }
            values[name] = item.is_null() ? std::string{} : item.get<std::string>();
        }
        field = std::move(values);
    }

    // Has to come after the last read, since any read can set the error. On an error the partly
    // filled record is dropped and only the message is returned.
    template <class Record>
    engine::Result<Record> Finish(Record record) const {
        if (!_error.empty()) {
            return engine::Result<Record>::Fail(_error);
        }
        return engine::Result<Record>::Ok(std::move(record));
    }

private:
    // Null stands both for a missing member and for a reader that already has an error. The read
    // methods treat the two alike, which is how everything after the first error is skipped. The
    // pointer leads into `_document` and is valid only as long as the reader.
    const Json* Find(const char* key) const {
        if (!_error.empty()) {
            return nullptr;
        }
        const auto found = _document.find(key);
        return found == _document.end() ? nullptr : &*found;
    }
    // Builds messages such as "GameServerSetting: Index: expected a 32-bit integer". An error
    // already recorded is kept.
    void Fail(const char* key, const char* expected) {
        if (_error.empty()) {
            _error = _record + ": " + key + ": expected " + expected;
        }
    }

    Json _document;
    std::string _record;
    std::string _error;
};

// Starting from an explicit object makes an empty map come out as {}; a default-constructed Json
// would be written as null. The members follow the map's sorted key order.
Json MapJson(const std::map<std::string, std::string>& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

// Indented output uses four spaces per level; otherwise everything is on one line. The library's
// `dump` throws when a string is not valid UTF-8.
std::string Dump(const Json& json, bool indented) { return indented ? json.dump(4) : json.dump(); }

} // namespace

// Every new record takes its list address from the current deployment settings, including the one
// `FromJson` starts from, so the settings must be in place before a record is made.
GamePackageSetting::GamePackageSetting() : ServerListFileUrl(DeploymentSettings::Current().ContentServer) {}

engine::Result<GamePackageSetting> GamePackageSetting::FromJson(const std::string& json) {
    RecordReader reader(json, "GamePackageSetting");
    GamePackageSetting record;
    reader.Text("Area", record.Area);
    reader.Text("ChannelId", record.ChannelId);
    reader.Text("Platform", record.Platform);
    reader.Text("ResourcesKey", record.ResourcesKey);
    reader.Text("ServerListFileUrl", record.ServerListFileUrl);
    reader.Text("ServerListFileName", record.ServerListFileName);
    reader.Text("CustomVersionsFilename", record.CustomVersionsFilename);
    reader.Text("ConfigTool", record.ConfigTool);
    return reader.Finish(std::move(record));
}

std::string GamePackageSetting::ToJson(bool indented) const {
    // The ordered Json type writes the members in the order listed here, not alphabetically. The
    // names must match those in `FromJson`; a name changed on one side only would be read back as
    // missing and silently leave the default.
    Json json{{"Area", Area},
              {"ChannelId", ChannelId},
              {"Platform", Platform},
              {"ResourcesKey", ResourcesKey},
              {"ServerListFileUrl", ServerListFileUrl},
              {"ServerListFileName", ServerListFileName},
              {"CustomVersionsFilename", CustomVersionsFilename},
              {"ConfigTool", ConfigTool}};
    return Dump(json, indented);
}

// `Others` is reached through a dereference, so a default record must already hold a map for
// `TextMap` to fill.
engine::Result<GameServerGroup> GameServerGroup::FromJson(const std::string& json) {
    RecordReader reader(json, "GameServerGroup");
    GameServerGroup record;
    reader.Text("Area", record.Area);
    reader.Text("Platform", record.Platform);
    reader.Text("NewPackageUrl", record.NewPackageUrl);
    reader.Text("ResourcesUrl", record.ResourcesUrl);
    reader.Text("ResourcesKey", record.ResourcesKey);
    reader.Text("BuildKey", record.BuildKey);
    reader.Text("GameVersionFiles", record.GameVersionFiles);
    reader.Text("GateUrl", record.GateUrl);
    reader.TextMap("Others", *record.Others);
    reader.TextList("GameServers", record.GameServers);
    reader.Text("ServerList", record.ServerList);
    reader.TextList("OtherServerList", record.OtherServerList);
    reader.Text("PackageVersion", record.PackageVersion);
    reader.TextList("OtherVersion", record.OtherVersion);
    reader.Text("ChatServer", record.ChatServer);
    return reader.Finish(std::move(record));
}

// Writes the same fifteen members that `FromJson` reads, always on one line.
std::string GameServerGroup::ToJson() const {
    Json json{{"Area", Area},
              {"Platform", Platform},
              {"NewPackageUrl", NewPackageUrl},
              {"ResourcesUrl", ResourcesUrl},
              {"ResourcesKey", ResourcesKey},
              {"BuildKey", BuildKey},
              {"GameVersionFiles", GameVersionFiles},
              {"GateUrl", GateUrl},
              {"Others", MapJson(*Others)},
              {"GameServers", GameServers},
              {"ServerList", ServerList},
              {"OtherServerList", OtherServerList},
              {"PackageVersion", PackageVersion},
              {"OtherVersion", OtherVersion},
              {"ChatServer", ChatServer}};
    return json.dump();
}

// The members here are "ID" and "Index"; `RuntimeGameServer` writes the same values as "ServerID"
// and "ServerIndex", so the JSON of one record does not fill those fields of the other.
engine::Result<GameServerSetting> GameServerSetting::FromJson(const std::string& json) {
    RecordReader reader(json, "GameServerSetting");
    GameServerSetting record;
    reader.Text("ID", record.ID);
    reader.Integer("Index", record.Index);
    reader.Text("Name", record.Name);
    reader.Text("ApiUrl", record.ApiUrl);
    reader.Text("Params", record.Params);
    reader.Boolean("SkipGuide", record.SkipGuide);
    reader.Boolean("SkipUiLock", record.SkipUiLock);
    reader.Text("OpenTimeInUtc", record.OpenTimeInUtc);
    return reader.Finish(std::move(record));
}

// Joins what the servers of a group have in common with the details of one server. Group fields
// such as `Area`, `BuildKey` and the server lists are not taken over.
RuntimeGameServer::RuntimeGameServer(const GameServerGroup& group, const GameServerSetting* server)
    : Platform(group.Platform), NewPackageUrl(group.NewPackageUrl), ResourcesUrl(group.ResourcesUrl),
      ResourcesKey(group.ResourcesKey), GameVersionFiles(group.GameVersionFiles), GateUrl(group.GateUrl),
      Others(group.Others), ChatServer(group.ChatServer) {
    // A null server is allowed: the group's values are already set by the initialiser list, and
    // the server's own fields keep their defaults.
    if (server == nullptr) {
        engine::Log::Warning("Server = null");
        return;
    }
    ServerID = server->ID;
    ServerIndex = server->Index;
    Name = server->Name;
    ApiUrl = server->ApiUrl;
    Params = server->Params;
    SkipGuide = server->SkipGuide;
    SkipUiLock = server->SkipUiLock;
    OpenTimeInUtc = server->OpenTimeInUtc;
}

// Reads the sixteen members that `ToJson` writes, so a record can be stored and restored. A
// server's identity is not checked: JSON without "ServerID" still succeeds and leaves that field
// at its default.
engine::Result<RuntimeGameServer> RuntimeGameServer::FromJson(const std::string& json) {
    RecordReader reader(json, "RuntimeGameServer");
    RuntimeGameServer record;
    reader.Text("ServerID", record.ServerID);
    reader.Integer("ServerIndex", record.ServerIndex);
    reader.Text("Platform", record.Platform);
    reader.Text("NewPackageUrl", record.NewPackageUrl);
    reader.Text("ResourcesUrl", record.ResourcesUrl);
    reader.Text("ResourcesKey", record.ResourcesKey);
    reader.Text("GameVersionFiles", record.GameVersionFiles);
    reader.Text("Name", record.Name);
    reader.Text("ApiUrl", record.ApiUrl);
    reader.Text("Params", record.Params);
    reader.Boolean("SkipGuide", record.SkipGuide);
    reader.Boolean("SkipUiLock", record.SkipUiLock);
    reader.Text("GateUrl", record.GateUrl);
    reader.Text("OpenTimeInUtc", record.OpenTimeInUtc);
    reader.TextMap("Others", *record.Others);
    reader.Text("ChatServer", record.ChatServer);
    return reader.Finish(std::move(record));
}

// `indented` changes only the layout; `FromJson` accepts either form.
std::string RuntimeGameServer::ToJson(bool indented) const {
    Json json{{"ServerID", ServerID},       {"ServerIndex", ServerIndex},   {"Platform", Platform},
              {"NewPackageUrl", NewPackageUrl}, {"ResourcesUrl", ResourcesUrl}, {"ResourcesKey", ResourcesKey},
              {"GameVersionFiles", GameVersionFiles}, {"Name", Name},   {"ApiUrl", ApiUrl},
              {"Params", Params},           {"SkipGuide", SkipGuide},       {"SkipUiLock", SkipUiLock},
              {"GateUrl", GateUrl},         {"OpenTimeInUtc", OpenTimeInUtc}, {"Others", MapJson(*Others)},
              {"ChatServer", ChatServer}};
    return Dump(json, indented);
}
