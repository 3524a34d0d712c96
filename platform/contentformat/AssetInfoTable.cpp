/*
 * Splits asset paths into name table records, derives the keys a record is found under, and
 * converts the table to and from JSON text. Splitting a path with AssetInfoFromPath and joining
 * the parts with FullPath gives the same path back. ParseAssetInfos accepts a table only when
 * CheckAssetInfoKeysUnique passes it, while WriteAssetInfos writes the records as they come, so a
 * caller that needs a table that can be parsed again has to run that check itself.
 */
#include "platform/contentformat/AssetInfoTable.h"

#include <map>

#include "platform/contentformat/JsonAccess.h"

namespace platform::content {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kZPakPrefix = "Assets/zPak/";

std::string FullPath(const AssetInfoRecord& record) { return record.Dir + "/" + record.Name + record.Ex; }

// Searches on from the place of the last removal, so text that only joins up across a removed part
// is not matched again. `part` must not be empty, or the search would never advance.
std::string RemoveAll(std::string text, std::string_view part) {
    std::size_t at = 0;
    while ((at = text.find(part, at)) != std::string::npos) {
        text.erase(at, part.size());
    }
    return text;
}

} // namespace

engine::Result<AssetInfoRecord> AssetInfoFromPath(std::string_view assetPath) {
    using R = engine::Result<AssetInfoRecord>;
    const std::size_t slash = assetPath.rfind('/');
    // Refuses "main.txt" (no folder), "/main.txt" (empty folder) and "ui/" (empty file name).
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == assetPath.size()) {
        return R::Fail("asset path \"" + std::string(assetPath) + "\": needs a folder and a file name");
    }
    AssetInfoRecord record;
    record.Dir = std::string(assetPath.substr(0, slash));
    const std::string_view fileName = assetPath.substr(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    // "main.prefab.txt" splits at its last dot into "main.prefab" and ".txt". A dot at either end,
    // as in ".hidden" or "name.", stays in Name and leaves Ex empty.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size()) {
        record.Name = std::string(fileName);
    } else {
        record.Name = std::string(fileName.substr(0, dot));
        record.Ex = std::string(fileName.substr(dot));
    }
    return R::Ok(std::move(record));
}

std::vector<std::string> AssetInfoKeys(const AssetInfoRecord& record) {
    std::vector<std::string> keys{record.Name, FullPath(record)};
    // Dir "Assets/zPak/ui", Name "main" and Ex ".txt" give "main", "Assets/zPak/ui/main.txt" and
    // "ui/main". A record directly in "Assets/zPak" gets no short path, because the prefix
    // includes the final slash.
    if (record.Dir.starts_with(kZPakPrefix)) {
        keys.push_back(RemoveAll(record.Dir, kZPakPrefix) + "/" + record.Name);
    }
    return keys;
}

// One map holds all kinds of key, so a Name may not equal another record's short path either. As
// the extension is not part of Name, "ui/a.png" and "ui/a.txt" collide on "a".
engine::Status CheckAssetInfoKeysUnique(const std::vector<AssetInfoRecord>& records) {
    std::map<std::string, std::size_t, std::less<>> owners;
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const std::string& key : AssetInfoKeys(records[i])) {
            // On a duplicate, emplace leaves the first owner in place, and `found` then leads to
            // the record named in the error.
            const auto [found, inserted] = owners.emplace(key, i);
            if (!inserted) {
                return engine::Status::Fail("asset name table: key \"" + key + "\" of \"" + FullPath(records[i]) +
                                            "\" is already taken by \"" + FullPath(records[found->second]) +
                                            "\" (names, full paths and short paths must be unique)");
            }
        }
    }
    return engine::Succeeded();
}

std::string WriteAssetInfos(const std::vector<AssetInfoRecord>& records) {
    ordered_json table = ordered_json::array();
    for (const AssetInfoRecord& record : records) {
        ordered_json entry;
        entry["Dir"] = record.Dir;
        entry["Name"] = record.Name;
        entry["Ex"] = record.Ex;
        entry["UIAtlas"] = record.UIAtlas;
        table.push_back(std::move(entry));
    }
    // With the replace handler, bytes that are not valid UTF-8 come out as the replacement
    // character; the default handler would throw.
    return table.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

engine::Result<std::vector<AssetInfoRecord>> ParseAssetInfos(std::string_view text, std::string_view fileName) {
    using R = engine::Result<std::vector<AssetInfoRecord>>;
    const detail::JsonPath root(fileName);
    auto document = detail::ParseJson(text, root);
    if (!document) {
        return R::Fail(document.Error());
    }
    if (!document.Value().is_array()) {
        return R::Fail(root.Error("expected a JSON array"));
    }
    std::vector<AssetInfoRecord> records;
    for (std::size_t i = 0; i < document.Value().size(); ++i) {
        const json& entry = document.Value()[i];
        const detail::JsonPath at = root.Index(i);
        if (auto isObject = detail::ExpectObject(entry, at); !isObject) {
            return R::Fail(isObject.Error());
        }
        AssetInfoRecord record;
        // Pairs each text member with the field it fills, so the three share one check and the
        // first bad one ends the parse.
        for (const auto& [key, field] : {std::pair<std::string_view, std::string*>{"Dir", &record.Dir},
                                         {"Name", &record.Name},
                                         {"Ex", &record.Ex}}) {
            auto value = detail::StringMember(entry, key, at);
            if (!value) {
                return R::Fail(value.Error());
            }
            *field = std::move(value).Value();
        }
        // A boolean is required even when it is false: a missing member and a number such as 0 are
        // both refused. Members other than these four are ignored.
        const auto uiAtlas = entry.find("UIAtlas");
        if (uiAtlas == entry.end() || !uiAtlas->is_boolean()) {
            return R::Fail(at.Member("UIAtlas").Error(uiAtlas == entry.end() ? "missing" : "expected true or false"));
        }
        record.UIAtlas = uiAtlas->get<bool>();
        records.push_back(std::move(record));
    }
    if (auto unique = CheckAssetInfoKeysUnique(records); !unique) {
        return R::Fail(std::string(fileName) + ": " + unique.Error());
    }
    return R::Ok(std::move(records));
}

} // namespace platform::content
