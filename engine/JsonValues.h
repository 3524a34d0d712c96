#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace engine::jsonvalue {

/// Conversions between JSON numbers and field types that refuse what the target cannot hold
/// (out of range, not finite, a fraction for an integer) instead of converting with undefined results.
std::optional<float> ToFloat(const nlohmann::json& value);
std::optional<double> ToDouble(const nlohmann::json& value);
std::optional<std::int32_t> ToInt32(const nlohmann::json& value);
std::optional<std::int64_t> ToInt64(const nlohmann::json& value);

/// A float as the shortest decimal that reads back as the same float ("0.1", not "0.100000001490116").
nlohmann::ordered_json FromFloat(float value);

/// True for a reference value: an object whose only member is "ref".
bool IsReference(const nlohmann::json& value);

} // namespace engine::jsonvalue
