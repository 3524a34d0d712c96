/*
 * Maps a content file name to the place it is fetched from. `DownloadAddress` joins the base
 * address to the result of `DownloadRelativePath`, which rewrites only names that
 * `GetExtensionOrEmpty` reports as having no extension.
 */
#include "platform/contentformat/DownloadAddress.h"

#include <algorithm>
#include <cctype>

namespace platform::content {

namespace {

constexpr std::string_view kNoExtension = ".empty";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // `std::tolower` is undefined for negative values, so each char goes through
               // unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Skipping the inserted text keeps a replacement from being matched again. `from` must not
        // be empty; the caller's starts with '_'.
        at += to.size();
    }
    return text;
}

} // namespace

std::string GetExtensionOrEmpty(std::string_view name) {
    const std::size_t segmentStart = name.find_last_of("/\\");
    // Cutting at the last separator first keeps dots in folder names out: "v1.2/readme" yields
    // ".empty".
    const std::string_view fileName = segmentStart == std::string_view::npos ? name : name.substr(segmentStart + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size()) {
        return std::string(kNoExtension);
    }
    return std::string(fileName.substr(dot));
}

std::string DownloadRelativePath(std::string_view fileName) {
    if (!EqualsIgnoringCase(GetExtensionOrEmpty(fileName), kNoExtension)) {
        return std::string(fileName);
    }
    // "a_b_c" has the last part "c" and becomes "a_b/c.empty". Without an underscore the search
    // text does not occur, so the name comes back unchanged.
    const std::size_t lastUnderscore = fileName.rfind('_');
    const std::string_view lastPart = lastUnderscore == std::string_view::npos ? fileName : fileName.substr(lastUnderscore + 1);
    return ReplaceAll(std::string(fileName), "_" + std::string(lastPart), "/" + std::string(lastPart) + ".empty");
}

std::string DownloadAddress(std::string_view baseAddress, std::string_view fileName) {
    return std::string(baseAddress) + "/" + DownloadRelativePath(fileName);
}

} // namespace platform::content
