#pragma once

// Internal to the content format library: typed member access that turns every mismatch into an
// error naming the document and the member path.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Result.h"

namespace platform::content::detail {

/// Largest version file or manifest text accepted, in bytes.
inline constexpr std::size_t kMaxDocumentSize = 64u * 1024 * 1024;

/// Where a value sits in a document, for messages: "versions.json: manifests[2].sha256".
class JsonPath {
public:
    JsonPath(std::string_view fileName, std::string path = {}) : _fileName(fileName), _path(std::move(path)) {}
    JsonPath Member(std::string_view key) const;
    JsonPath Index(std::size_t index) const;
    /// "file: path: problem", or "file: problem" at the root.
    std::string Error(std::string_view problem) const;

private:
    std::string _fileName;
    std::string _path;
};

/// Parses JSON text; the error names the file and the parser's position.
engine::Result<nlohmann::json> ParseJson(std::string_view text, const JsonPath& at);
engine::Status ExpectObject(const nlohmann::json& value, const JsonPath& at);
/// Parses a signed body: a JSON object whose "format" is `expectedFormat`; `what` names the document
/// kind in the error ("manifest").
engine::Result<nlohmann::json> ParseFormattedObject(std::string_view text, const JsonPath& at,
                                                    std::uint64_t expectedFormat, std::string_view what);

engine::Result<std::string> StringMember(const nlohmann::json& object, std::string_view key, const JsonPath& at);
engine::Result<std::uint64_t> UnsignedMember(const nlohmann::json& object, std::string_view key, const JsonPath& at);
engine::Result<std::int64_t> SignedMember(const nlohmann::json& object, std::string_view key, const JsonPath& at);
/// The array member; the pointer stays valid as long as `object`.
engine::Result<const nlohmann::json*> ArrayMember(const nlohmann::json& object, std::string_view key, const JsonPath& at);

} // namespace platform::content::detail
