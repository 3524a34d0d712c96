/*
 * Joins a record's folder, name and extension, reserving the length first.
 */
#include "resources/AssetInfo.h"

std::string AssetInfo::FullPath() const {
    std::string path;
    path.reserve(Dir.size() + 1 + Name.size() + Ex.size());
    path.append(Dir).append("/").append(Name).append(Ex);
    return path;
}
