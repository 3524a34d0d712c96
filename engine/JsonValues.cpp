#include "engine/JsonValues.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace engine::jsonvalue {

namespace {

/// Integral value of a JSON number within [minimum, maximum]; fractions and non-numbers are refused.
std::optional<std::int64_t> ToInteger(const nlohmann::json& value, std::int64_t minimum, std::int64_t maximum) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // Compared as unsigned, so that a value of 2^63 or more does not turn negative first. The
        // minimum needs no test here, as both callers pass a negative one.
        if (number > static_cast<std::uint64_t>(maximum)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < minimum || number > maximum) {
            return std::nullopt;
        }
        return number;
    }
    // 3.0 is accepted as 3, while 3.5 fails the floor test. For int32 the exclusive upper limit is
    // 2147483648.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bounds are compared as doubles; 2^63 itself is out of range for int64.
        if (!std::isfinite(number) || number != std::floor(number) || number < static_cast<double>(minimum) ||
            number >= static_cast<double>(maximum) + 1.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> ToDouble(const nlohmann::json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<float> ToFloat(const nlohmann::json& value) {
    const std::optional<double> number = ToDouble(value);
    // Checked before narrowing, because casting a double such as 1e39 to float is undefined.
    if (!number || std::fabs(*number) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(*number);
}

std::optional<std::int32_t> ToInt32(const nlohmann::json& value) {
    const auto number =
        ToInteger(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*number);
}

std::optional<std::int64_t> ToInt64(const nlohmann::json& value) {
    return ToInteger(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

nlohmann::ordered_json FromFloat(float value) {
    // JSON has no notation for NaN or infinity, so these become null.
    if (!std::isfinite(value)) {
        return nullptr;
    }
    std::array<char, 64> text{};
    // The float overload writes the fewest digits that identify the float; reading them back as a
    // double keeps those digits when the JSON is written.
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return static_cast<double>(value);
    }
    double widened = 0;
    if (std::from_chars(text.data(), end, widened).ec != std::errc{}) {
        return static_cast<double>(value);
    }
    return widened;
}

bool IsReference(const nlohmann::json& value) {
    return value.is_object() && value.size() == 1 && value.contains("ref");
}

} // namespace engine::jsonvalue
