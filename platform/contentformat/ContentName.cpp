/*
 * Decides whether a name may be used as a content path and words the refusal when it may not. The
 * tests run from emptiness and length through single characters to the segments between slashes,
 * and the first one that fails ends the check, so an error reports one problem.
 */
#include "platform/contentformat/ContentName.h"

#include <string>

namespace platform::content {

namespace {

bool IsAllowedCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '/';
}

std::string Quote(std::string_view name) {
    // Names come from outside; show them with control and non-ASCII bytes escaped.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string quoted = "\"";
    // The cap keeps a huge name from flooding the message. It lies above `kMaxContentNameLength`,
    // so a name refused for its characters is still shown whole.
    for (const char c : name.substr(0, 300)) {
        const auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped too, so the closing quote stays unambiguous; a
        // newline (0x0a) appears as \x0a.
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            quoted += "\\x";
            quoted.push_back(kDigits[byte >> 4]);
            quoted.push_back(kDigits[byte & 0x0f]);
        } else {
            quoted.push_back(c);
        }
    }
    if (name.size() > 300) {
        quoted += "...";
    }
    quoted += "\"";
    return quoted;
}

} // namespace

engine::Status CheckContentName(std::string_view name, std::string_view what) {
    const auto fail = [&](std::string_view problem) {
        return engine::Status::Fail(std::string(what) + " " + Quote(name) + ": " + std::string(problem));
    };
    if (name.empty()) {
        return engine::Status::Fail(std::string(what) + ": empty name");
    }
    if (name.size() > kMaxContentNameLength) {
        return fail("longer than " + std::to_string(kMaxContentNameLength) + " bytes");
    }
    for (const char c : name) {
        // `IsAllowedCharacter` would refuse a backslash as well; testing it first gives the more
        // precise message.
        if (c == '\\') {
            return fail("contains a backslash");
        }
        if (!IsAllowedCharacter(c)) {
            return fail("contains a character other than ASCII letters, digits, '_', '-', '.', '/'");
        }
    }
    if (name.front() == '/') {
        return fail("is an absolute path");
    }
    std::size_t start = 0;
    // `<=` allows one more round after a trailing slash: for "a/" `start` becomes 2, the size, and
    // the empty segment there is refused. After a last segment without a slash, `start` is size +
    // 1 and the loop ends.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        if (segment.empty()) {
            return fail("has an empty path segment");
        }
        if (segment == "..") {
            return fail("contains \"..\"");
        }
        if (segment == ".") {
            return fail("contains a \".\" segment");
        }
        start = end + 1;
    }
    return engine::Succeeded();
}

} // namespace platform::content
