#pragma once

#include <string>
#include <string_view>

/// One record of the asset name table: an asset's name, extension and project folder. Plain data whose
/// texts are views: a record taken from an `AssetInfoMap` points into that map's own text, which stays
/// valid while any copy of the map lives; a record made by hand points wherever its maker says. Copy a
/// text into a string to keep it longer.
struct AssetInfo {
    /// Asset name without folder and extension.
    std::string_view Name;
    /// File extension with its leading dot; may be empty.
    std::string_view Ex;
    /// Project folder, without a trailing "/".
    std::string_view Dir;
    /// A sprite of a UI atlas: once shown it stays loaded for the process.
    bool UIAtlas = false;

    /// `Dir` + "/" + `Name` + `Ex`, the path the asset package loads.
    std::string FullPath() const;
};
