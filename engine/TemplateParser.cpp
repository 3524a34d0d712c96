/*
 * Reads JSON text into a tree of nodes by strict recursive descent: a member that is not listed is
 * an error, not ignored. Parse hands the document to Document, which goes through ObjectList and
 * Object for each level and down to components, fields and transforms. Each step returns false on
 * the first problem after Fail has stored the message, and Parse turns that into the failed
 * result. Ids and references gather in the parser along the way and are matched once the whole
 * tree is read, so each document needs its own parser.
 */
#include "engine/TemplateParser.h"

#include "engine/JsonValues.h"

#include <array>
#include <cmath>
#include <exception>

namespace engine {

namespace {

using nlohmann::json;

// The error texts in Document and the "format" value in TemplateWriter::Write spell out the number
// 1 themselves, so they have to change together with this constant.
constexpr int kFormatVersion = 1;

std::string Member(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
}

std::string Element(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// Alpha may be left out: {"r", "g", "b"} passes and so does the form with "a", while one foreign
// key rules the object out. An empty object gets through the loop and fails on the missing "r".
bool IsColorObject(const json& value) {
    for (const auto& [key, member] : value.items()) {
        if (key != "r" && key != "g" && key != "b" && key != "a") {
            return false;
        }
    }
    return value.contains("r") && value.contains("g") && value.contains("b");
}

// The size test together with the four names means exactly these members, with none missing and
// none extra.
bool IsRectObject(const json& value) {
    return value.size() == 4 && value.contains("x") && value.contains("y") && value.contains("width") &&
           value.contains("height");
}

} // namespace

// The JSON library reports syntax errors by throwing, and both handlers turn exceptions into a
// failed result. The json handler has to come first because its type derives from std::exception
// and would otherwise be caught by the general one.
Result<std::vector<std::unique_ptr<Template::Node>>> TemplateParser::Parse(std::string_view text) {
    using Parsed = Result<std::vector<std::unique_ptr<Template::Node>>>;
    try {
        const json document = json::parse(text.begin(), text.end());
        std::vector<std::unique_ptr<Template::Node>> roots;
        if (!Document(document, roots)) {
            return Parsed::Fail(_error);
        }
        return Parsed::Ok(std::move(roots));
    } catch (const json::exception& error) {
        return Parsed::Fail(_sourceName + ": " + error.what());
    } catch (const std::exception& error) {
        return Parsed::Fail(_sourceName + ": cannot read the document: " + error.what());
    }
}

// Returns false every time so that callers can write `return Fail(...)`. An empty path stands for
// the document as a whole and leaves out the path part of the message.
bool TemplateParser::Fail(const std::string& path, const std::string& message) {
    _error = _sourceName + ": " + (path.empty() ? message : path + ": " + message);
    return false;
}

bool TemplateParser::Document(const json& document, std::vector<std::unique_ptr<Template::Node>>& roots) {
    if (!document.is_object()) {
        return Fail("", "expected an object with \"format\" and \"objects\"");
    }
    for (const auto& [key, value] : document.items()) {
        if (key != "format" && key != "objects") {
            return Fail(key, "unknown member");
        }
    }
    if (!document.contains("format")) {
        return Fail("format", "missing (this reader understands format 1)");
    }
    // The `contains` check above has to come first: operator[] on a const json must not be given a
    // missing key.
    const json& format = document["format"];
    // Only an integer is accepted, so 1.0 is refused although it equals 1.
    if (!format.is_number_integer() || format.get<std::int64_t>() != kFormatVersion) {
        return Fail("format", "unsupported format " + format.dump() + " (this reader understands format 1)");
    }
    if (!document.contains("objects")) {
        return Fail("objects", "missing");
    }
    if (!ObjectList(document["objects"], "objects", 1, roots)) {
        return false;
    }
    // Done after the whole tree is read, because a reference may name an id that appears further
    // down in the document.
    for (const auto& reference : _references) {
        if (!_ids.contains(reference.id)) {
            return Fail(reference.path, "no object or component has the id \"" + reference.id + "\"");
        }
    }
    return true;
}

// Reads one level of the tree. The roots are depth 1 and Object passes depth + 1 for children, so
// this check bounds the mutual recursion of the two methods.
bool TemplateParser::ObjectList(const json& list, const std::string& path, int depth,
                                std::vector<std::unique_ptr<Template::Node>>& into) {
    if (!list.is_array()) {
        return Fail(path, "expected an array of objects");
    }
    // An empty list adds no level, so an object at depth 128 may still carry an empty "children"
    // array, while one child in it is refused.
    if (!list.empty() && depth > kMaxDepth) {
        return Fail(path, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    into.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto node = std::make_unique<Template::Node>();
        node->path = Element(path, i);
        if (!Object(list[i], node->path, depth, *node)) {
            return false;
        }
        into.push_back(std::move(node));
    }
    return true;
}

bool TemplateParser::Object(const json& value, const std::string& path, int depth, Template::Node& node) {
    if (!value.is_object()) {
        return Fail(path, "expected an object");
    }
    // The library's default object type iterates in key order, not in document order: "children"
    // and "components" are read before "id". If a child repeats its parent's id, the error is
    // therefore reported at the parent.
    for (const auto& [key, member] : value.items()) {
        const std::string at = Member(path, key);
        if (key == "name") {
            if (!member.is_string()) {
                return Fail(at, "expected a string");
            }
            node.name = member.get<std::string>();
        } else if (key == "id") {
            if (!Id(member, at, node.id)) {
                return false;
            }
        } else if (key == "active") {
            if (!member.is_boolean()) {
                return Fail(at, "expected true or false");
            }
            node.active = member.get<bool>();
        } else if (key == "position") {
            // Read into a local array first, so the node keeps its default position unless all
            // three numbers are good.
            std::array<float, 3> parts{};
            if (!Floats(member, at, parts)) {
                return false;
            }
            node.position = {parts[0], parts[1], parts[2]};
        } else if (key == "rotation") {
            if (!Rotation(member, at, node.rotation)) {
                return false;
            }
        } else if (key == "scale") {
            std::array<float, 3> parts{};
            if (!Floats(member, at, parts)) {
                return false;
            }
            node.scale = {parts[0], parts[1], parts[2]};
        } else if (key == "components") {
            if (!member.is_array()) {
                return Fail(at, "expected an array of components");
            }
            // Sized once up front. The loop passes references to the elements and their paths into
            // ComponentEntry, and growing the vector meanwhile would invalidate them.
            node.components.resize(member.size());
            for (std::size_t i = 0; i < member.size(); ++i) {
                node.components[i].path = Element(at, i);
                if (!ComponentEntry(member[i], node.components[i].path, node.components[i])) {
                    return false;
                }
            }
        } else if (key == "children") {
            if (!ObjectList(member, at, depth + 1, node.children)) {
                return false;
            }
        } else {
            return Fail(at, "unknown member");
        }
    }
    return true;
}

bool TemplateParser::ComponentEntry(const json& value, const std::string& path, Template::Node::ComponentEntry& entry) {
    if (!value.is_object()) {
        return Fail(path, "expected an object");
    }
    for (const auto& [key, member] : value.items()) {
        const std::string at = Member(path, key);
        if (key == "type") {
            // Refusing an empty string here lets the check after the loop treat an empty type as a
            // missing one.
            if (!member.is_string() || member.get_ref<const std::string&>().empty()) {
                return Fail(at, "expected a string");
            }
            entry.type = member.get<std::string>();
        } else if (key == "id") {
            if (!Id(member, at, entry.id)) {
                return false;
            }
        } else if (key == "enabled") {
            if (!member.is_boolean()) {
                return Fail(at, "expected true or false");
            }
            entry.enabled = member.get<bool>();
        } else if (key == "fields") {
            if (!member.is_object()) {
                return Fail(at, "expected an object of field values");
            }
            // Only the shape of each value is checked, since the component's own fields are not
            // known here. The values are copied into the entry as JSON once all of them have
            // passed.
            for (const auto& [name, field] : member.items()) {
                if (!FieldValue(field, Member(at, name))) {
                    return false;
                }
            }
            entry.fields = member;
        } else {
            return Fail(at, "unknown member");
        }
    }
    // A member that never appeared cannot be caught inside the loop, so a missing "type" is
    // reported here.
    if (entry.type.empty()) {
        return Fail(Member(path, "type"), "expected a string");
    }
    return true;
}

// Accepts null, booleans, strings, numbers, three kinds of object and flat arrays. An array inside
// an array matches none of the element kinds, so this method needs no recursion and no depth
// limit.
bool TemplateParser::FieldValue(const json& value, const std::string& path) {
    if (value.is_null() || value.is_boolean() || value.is_string()) {
        return true;
    }
    if (value.is_number()) {
        return jsonvalue::ToDouble(value) ? true : Fail(path, "number out of range");
    }
    if (value.is_object()) {
        // Tested before the colour and rectangle shapes, because a reference also has to be
        // recorded for the id check in Document.
        if (jsonvalue::IsReference(value)) {
            return ReferenceValue(value, path);
        }
        if (IsColorObject(value) || IsRectObject(value)) {
            for (const auto& [key, member] : value.items()) {
                if (!jsonvalue::ToFloat(member)) {
                    return Fail(Member(path, key), "expected a number");
                }
            }
            return true;
        }
        return Fail(path, "expected a colour {\"r\", \"g\", \"b\", \"a\"}, a rectangle {\"x\", \"y\", \"width\", "
                          "\"height\"} or a reference {\"ref\": id}");
    }
    // An array: all numbers, all strings, or all references (null entries allowed among references).
    if (value.empty()) {
        return true;
    }
    // The first element decides what the rest must be: [1, "a"] fails at [1]. A leading null
    // counts as a reference list, so [null, {"ref": "x"}] passes and [null, 1] fails at [1].
    const json& first = value.front();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& element = value[i];
        const std::string at = Element(path, i);
        if (first.is_number()) {
            if (!element.is_number()) {
                return Fail(at, "expected a number like the first element");
            }
            if (!jsonvalue::ToDouble(element)) {
                return Fail(at, "number out of range");
            }
        } else if (first.is_string()) {
            if (!element.is_string()) {
                return Fail(at, "expected a string like the first element");
            }
        } else if (first.is_null() || jsonvalue::IsReference(first)) {
            if (element.is_null()) {
                continue;
            }
            if (!jsonvalue::IsReference(element)) {
                return Fail(at, "expected a reference {\"ref\": id} or null like the first element");
            }
            if (!ReferenceValue(element, at)) {
                return false;
            }
        } else {
            // Reached at index 0 when the first element is of no allowed kind, such as true or a
            // nested array.
            return Fail(at, "expected a number, a string, a reference {\"ref\": id} or null");
        }
    }
    return true;
}

bool TemplateParser::ReferenceValue(const json& value, const std::string& path) {
    const json& id = value["ref"];
    if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
        return Fail(Member(path, "ref"), "expected the id of an object or component");
    }
    // Stored with its full path, for example "objects[0].components[1].fields.target.ref", so that
    // an unknown id found later can still be reported at its place.
    _references.push_back({Member(path, "ref"), id.get<std::string>()});
    return true;
}

// Objects and components share one set of ids, so a component may not reuse the id of an object.
// That lets a reference name either kind by the id alone.
bool TemplateParser::Id(const json& value, const std::string& path, std::string& id) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return Fail(path, "expected a non-empty string");
    }
    id = value.get<std::string>();
    if (!_ids.insert(id).second) {
        return Fail(path, "the id \"" + id + "\" is used twice in the document");
    }
    return true;
}

// The size of `out` sets the exact length required: a position with two or four numbers is
// refused. On failure `out` may be partly filled, and the callers then drop it.
bool TemplateParser::Floats(const json& value, const std::string& path, std::span<float> out) {
    if (!value.is_array() || value.size() != out.size()) {
        return Fail(path, "expected an array of " + std::to_string(out.size()) + " numbers");
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::optional<float> number = jsonvalue::ToFloat(value[i]);
        if (!number) {
            return Fail(Element(path, i), "expected a number");
        }
        out[i] = *number;
    }
    return true;
}

// Takes either a quaternion of four numbers, normalised below, or an object whose single member
// "euler" holds three numbers.
bool TemplateParser::Rotation(const json& value, const std::string& path, Quaternion& rotation) {
    if (value.is_object()) {
        if (value.size() != 1 || !value.contains("euler")) {
            return Fail(path, "expected [x, y, z, w] or {\"euler\": [x, y, z]}");
        }
        std::array<float, 3> degrees{};
        if (!Floats(value["euler"], Member(path, "euler"), degrees)) {
            return false;
        }
        rotation = Quaternion::Euler(degrees[0], degrees[1], degrees[2]);
        return true;
    }
    if (!value.is_array()) {
        return Fail(path, "expected [x, y, z, w] or {\"euler\": [x, y, z]}");
    }
    std::array<float, 4> q{};
    if (!Floats(value, path, q)) {
        return false;
    }
    // Squared in double, because a large float such as 1e30 would overflow to infinity if squared
    // as a float.
    const double length = std::sqrt(static_cast<double>(q[0]) * q[0] + static_cast<double>(q[1]) * q[1] +
                                    static_cast<double>(q[2]) * q[2] + static_cast<double>(q[3]) * q[3]);
    // Written as a negated comparison so that a NaN length would be refused too. The limit also
    // keeps the division below away from zero.
    if (!(length > 1e-6)) {
        return Fail(path, "a rotation cannot have zero length");
    }
    // Hand-written quaternions are rarely exactly unit length; the placement maths assumes they are.
    const auto unit = [length](float part) { return static_cast<float>(part / length); };
    // For example [0, 0, 0, 2] has length 2 and becomes [0, 0, 0, 1].
    rotation = {unit(q[0]), unit(q[1]), unit(q[2]), unit(q[3])};
    return true;
}

} // namespace engine
