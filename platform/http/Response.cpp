/*
 * Builds the no-answer form of a response and gives read-only views into a stored one, which must
 * not be used after the response is destroyed or changed.
 */
#include "platform/http/Response.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace platform::http {

Response Response::NoResponse(std::string error, int attempts) {
    Response response;
    response.error = std::move(error);
    response.attempts = attempts;
    return response;
}

std::span<const std::uint8_t> Response::Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}

std::optional<std::string_view> Response::FindHeader(std::string_view name) const {
    const auto found = std::find_if(headers.begin(), headers.end(), [&](const Header& header) {
        // The sizes must match first, because std::equal walks name and reads as many characters
        // of the header's name. The casts keep bytes above 0x7F from reaching std::tolower as
        // negative values, which is undefined.
        return header.name.size() == name.size() &&
               std::equal(name.begin(), name.end(), header.name.begin(), [](char left, char right) {
                   return std::tolower(static_cast<unsigned char>(left)) ==
                          std::tolower(static_cast<unsigned char>(right));
               });
    });
    if (found == headers.end()) {
        return std::nullopt;
    }
    return std::string_view(found->value);
}

} // namespace platform::http
