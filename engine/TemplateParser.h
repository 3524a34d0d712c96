#pragma once

#include "engine/Result.h"
#include "engine/TemplateNode.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace engine {

/// Turns the text of an object-tree document into validated nodes (see docs/object-tree-format.md).
/// Stops at the first problem and reports it as "SOURCE: PATH: what is wrong". Any input is safe: it
/// never throws, and nesting is bounded so hostile documents cannot exhaust the stack.
class TemplateParser {
public:
    /// Objects nested deeper than this are rejected.
    static constexpr int kMaxDepth = 128;

    explicit TemplateParser(std::string sourceName) : _sourceName(std::move(sourceName)) {}

    Result<std::vector<std::unique_ptr<Template::Node>>> Parse(std::string_view text);

private:
    struct PendingReference {
        std::string path;
        std::string id;
    };

    bool Document(const nlohmann::json& document, std::vector<std::unique_ptr<Template::Node>>& roots);
    bool ObjectList(const nlohmann::json& list, const std::string& path, int depth,
                    std::vector<std::unique_ptr<Template::Node>>& into);
    bool Object(const nlohmann::json& value, const std::string& path, int depth, Template::Node& node);
    bool ComponentEntry(const nlohmann::json& value, const std::string& path, Template::Node::ComponentEntry& entry);
    bool FieldValue(const nlohmann::json& value, const std::string& path);
    bool ReferenceValue(const nlohmann::json& value, const std::string& path);
    bool Id(const nlohmann::json& value, const std::string& path, std::string& id);
    bool Floats(const nlohmann::json& value, const std::string& path, std::span<float> out);
    bool Rotation(const nlohmann::json& value, const std::string& path, Quaternion& rotation);
    bool Fail(const std::string& path, const std::string& message);

    std::string _sourceName;
    std::string _error;
    std::unordered_set<std::string> _ids;
    std::vector<PendingReference> _references;
};

} // namespace engine
