#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace platform::content {

/// Full project path of the asset name table inside the content.
inline constexpr std::string_view kAssetInfosPath = "Assets/zPak/AssetInfos.json";

/// One record of the name table: full path = Dir + "/" + Name + Ex.
struct AssetInfoRecord {
    std::string Dir;  ///< project folder, no trailing '/'
    std::string Name; ///< file name without extension
    std::string Ex;   ///< extension with its dot, or empty
    bool UIAtlas = false;
    bool operator==(const AssetInfoRecord&) const = default;
};

/// The record of one asset path: the last '.' of the file name (not a leading one) starts `Ex`;
/// `UIAtlas` is set by the caller.
engine::Result<AssetInfoRecord> AssetInfoFromPath(std::string_view assetPath);

/// The keys the client files a record under, in this order: Name, full path, and for folders below
/// "Assets/zPak/" the short path (Dir without every "Assets/zPak/", "/", Name).
std::vector<std::string> AssetInfoKeys(const AssetInfoRecord& record);

/// Fails when two records share a key (the client would refuse the table); the error names both
/// records' full paths and the key.
engine::Status CheckAssetInfoKeysUnique(const std::vector<AssetInfoRecord>& records);

/// The table text: a JSON array of {"Dir","Name","Ex","UIAtlas"} in the given order, two-space
/// indented, final line break.
std::string WriteAssetInfos(const std::vector<AssetInfoRecord>& records);
/// Parses and checks a table (members present and typed, keys unique). Errors name `fileName`.
engine::Result<std::vector<AssetInfoRecord>> ParseAssetInfos(std::string_view text, std::string_view fileName);

} // namespace platform::content
