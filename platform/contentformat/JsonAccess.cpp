/*
 * Turns JSON text into typed values, with failures returned as results that carry the file name
 * and member path. `ParseFormattedObject` is the entry for whole documents: it parses, requires an
 * object and checks the format number before handing the document back. The typed member readers
 * share `Find` for lookup and then test the JSON type themselves, so a value is not silently
 * converted from another type.
 */
#include "platform/contentformat/JsonAccess.h"

namespace platform::content::detail {

using nlohmann::json;

// At the root the key stands alone, without a leading dot; below it, "bundles[2]" plus "name"
// gives "bundles[2].name". The path is copied, so a parent can serve many members.
JsonPath JsonPath::Member(std::string_view key) const {
    return JsonPath(_fileName, _path.empty() ? std::string(key) : _path + "." + std::string(key));
}

JsonPath JsonPath::Index(std::size_t index) const {
    return JsonPath(_fileName, _path + "[" + std::to_string(index) + "]");
}

std::string JsonPath::Error(std::string_view problem) const {
    std::string message = _fileName + ": ";
    if (!_path.empty()) {
        message += _path + ": ";
    }
    message += problem;
    return message;
}

engine::Result<json> ParseJson(std::string_view text, const JsonPath& at) {
    using R = engine::Result<json>;
    // Checked before parsing, so an oversized text costs no parse tree.
    if (text.size() > kMaxDocumentSize) {
        return R::Fail(at.Error("larger than " + std::to_string(kMaxDocumentSize) + " bytes"));
    }
    // The library reports bad syntax by throwing; catching its base exception here turns that into
    // a failed result like the others.
    try {
        return R::Ok(json::parse(text));
    } catch (const json::exception& error) {
        return R::Fail(at.Error(std::string("not valid JSON: ") + error.what()));
    }
}

engine::Status ExpectObject(const json& value, const JsonPath& at) {
    if (!value.is_object()) {
        return engine::Status::Fail(at.Error("expected a JSON object"));
    }
    return engine::Succeeded();
}

namespace {

// Treats an explicit null like an absent member, so the typed readers report both as "missing".
// The pointer refers into `object` and is valid only while that value lives unchanged.
engine::Result<const json*> Find(const json& object, std::string_view key, const JsonPath& at) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return engine::Result<const json*>::Fail(at.Member(key).Error("missing"));
    }
    return engine::Result<const json*>::Ok(&*found);
}

} // namespace

engine::Result<std::string> StringMember(const json& object, std::string_view key, const JsonPath& at) {
    using R = engine::Result<std::string>;
    auto value = Find(object, key, at);
    if (!value) {
        return R::Fail(value.Error());
    }
    if (!value.Value()->is_string()) {
        return R::Fail(at.Member(key).Error("expected a string"));
    }
    return R::Ok(value.Value()->get<std::string>());
}

engine::Result<std::uint64_t> UnsignedMember(const json& object, std::string_view key, const JsonPath& at) {
    using R = engine::Result<std::uint64_t>;
    auto value = Find(object, key, at);
    if (!value) {
        return R::Fail(value.Error());
    }
    const json& number = *value.Value();
    // The parser stores a whole number without a minus sign as unsigned, so 0 and 7 pass here. An
    // integer that gets past this test came with a minus sign; 7.0 is stored as floating point and
    // is refused last.
    if (number.is_number_unsigned()) {
        return R::Ok(number.get<std::uint64_t>());
    }
    if (number.is_number_integer()) {
        return R::Fail(at.Member(key).Error("must not be negative"));
    }
    return R::Fail(at.Member(key).Error("expected a whole number"));
}

engine::Result<std::int64_t> SignedMember(const json& object, std::string_view key, const JsonPath& at) {
    using R = engine::Result<std::int64_t>;
    auto value = Find(object, key, at);
    if (!value) {
        return R::Fail(value.Error());
    }
    const json& number = *value.Value();
    if (number.is_number_unsigned()) {
        const auto unsignedValue = number.get<std::uint64_t>();
        // Non-negative numbers arrive as unsigned and may exceed the signed range:
        // 9223372036854775807 is accepted, 9223372036854775808 is refused instead of wrapping to a
        // negative value.
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            return R::Fail(at.Member(key).Error("out of range"));
        }
        return R::Ok(static_cast<std::int64_t>(unsignedValue));
    }
    if (number.is_number_integer()) {
        return R::Ok(number.get<std::int64_t>());
    }
    return R::Fail(at.Member(key).Error("expected a whole number"));
}

engine::Result<const json*> ArrayMember(const json& object, std::string_view key, const JsonPath& at) {
    using R = engine::Result<const json*>;
    auto value = Find(object, key, at);
    if (!value) {
        return value;
    }
    if (!value.Value()->is_array()) {
        return R::Fail(at.Member(key).Error("expected an array"));
    }
    return value;
}

engine::Result<nlohmann::json> ParseFormattedObject(std::string_view text, const JsonPath& at,
                                                    std::uint64_t expectedFormat, std::string_view what) {
    using R = engine::Result<nlohmann::json>;
    auto document = ParseJson(text, at);
    if (!document) {
        return R::Fail(document.Error());
    }
    if (auto isObject = ExpectObject(document.Value(), at); !isObject) {
        return R::Fail(isObject.Error());
    }
    // The format is compared before the caller reads other members, so a document of another
    // format fails with that reason and not with a confusing missing member.
    auto format = UnsignedMember(document.Value(), "format", at);
    if (!format) {
        return R::Fail(format.Error());
    }
    if (format.Value() != expectedFormat) {
        return R::Fail(at.Member("format").Error("unsupported " + std::string(what) + " format " +
                                                  std::to_string(format.Value())));
    }
    return document;
}

} // namespace platform::content::detail
