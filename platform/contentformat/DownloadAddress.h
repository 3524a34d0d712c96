#pragma once

#include <string>
#include <string_view>

namespace platform::content {

/// The extension of the last path segment of `name`, dot included, or ".empty" when it has none. As on
/// the client: a dot that ends the name gives no extension, a leading dot starts one (".txt" -> ".txt").
std::string GetExtensionOrEmpty(std::string_view name);

/// The address a file of the content is fetched from. Names with an extension are appended to the
/// base address unchanged; for a name without one (`GetExtensionOrEmpty` is ".empty", any case) its last
/// '_'-separated part P moves into a folder: every "_" + P becomes "/" + P + ".empty". The result is
/// `baseAddress` + "/" + the name. Example: ("http://h/k/dir", "zpak_ui") -> "http://h/k/dir/zpak/ui.empty".
/// Pure; the content tool lays out its output with the same function.
std::string DownloadAddress(std::string_view baseAddress, std::string_view fileName);

/// The name part of `DownloadAddress` alone: the path of the file relative to the base address.
std::string DownloadRelativePath(std::string_view fileName);

} // namespace platform::content
