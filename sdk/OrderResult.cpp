/*
 * Converts a payment order result between JSON text and a struct of three strings. Parsing checks
 * the document as a whole, then one member after another, and stops at the first problem, so the
 * caller gets either a complete record or a single message.
 */
#include "sdk/OrderResult.h"

#include <nlohmann/json.hpp>

namespace {

/// Copies one text member into `field`; false with `error` set when the member has another type.
bool ReadText(const nlohmann::json& document, const char* key, std::string& field, std::string& error) {
    const auto member = document.find(key);
    // A missing or null member counts as success and leaves `field` untouched, so a fresh record
    // keeps its empty string.
    if (member == document.end() || member->is_null()) {
        return true;
    }
    if (!member->is_string()) {
        error = std::string("OrderResult: member \"") + key + "\" must be a string";
        return false;
    }
    field = member->get<std::string>();
    return true;
}

} // namespace

engine::Result<OrderResult> OrderResult::FromJson(const std::string& json) {
    // The `false` turns parse exceptions off; bad text gives a discarded value instead, which is
    // tested before anything else.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return engine::Result<OrderResult>::Fail("OrderResult: malformed JSON");
    }
    if (!document.is_object()) {
        return engine::Result<OrderResult>::Fail("OrderResult: expected a JSON object");
    }
    OrderResult record;
    std::string error;
    if (!ReadText(document, "transid", record.transid, error) || !ReadText(document, "code", record.code, error) ||
        !ReadText(document, "errmsg", record.errmsg, error)) {
        return engine::Result<OrderResult>::Fail(std::move(error));
    }
    return engine::Result<OrderResult>::Ok(std::move(record));
}

std::string OrderResult::ToJson() const {
    return nlohmann::json{{"transid", transid}, {"code", code}, {"errmsg", errmsg}}.dump();
}
