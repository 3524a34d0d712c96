#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace app {

/// A data folder that reads like another one with one built-in text replaced: a fresh temporary
/// folder whose entries link to the original's, except along the path of the replaced text, where
/// folders are real and the text's own files (any of .json, .txt, .bytes) give way to the new one.
/// This is how the program hands the engine package settings from a file of the user's choice
/// without touching the data folder. The folder is removed when the overlay goes away.
class DataOverlay {
public:
    /// `resourcePath` names the built-in text as the engine loads it ("Configs/GamePackageSetting");
    /// `text` becomes its content, as a .json file. The error names the folder that could not be made.
    static engine::Result<std::unique_ptr<DataOverlay>> Create(const std::filesystem::path& dataDirectory,
                                                               std::string_view resourcePath, const std::string& text);
    DataOverlay(const DataOverlay&) = delete;
    DataOverlay& operator=(const DataOverlay&) = delete;
    ~DataOverlay();

    const std::filesystem::path& Path() const { return _root; }

private:
    explicit DataOverlay(std::filesystem::path root) : _root(std::move(root)) {}
    std::filesystem::path _root;
};

} // namespace app
