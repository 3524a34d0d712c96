/*
 * Turns the text of a test server's access log into request records and counts them by exact path.
 */
#include "tests/tools/RequestLog.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace tools::test {

std::vector<ServedRequest> ParseRequests(std::string_view accessLog) {
    static const std::regex kRequestLine(R"(^([A-Z]+) (/\S*) -> (\d{3})( .*)?$)");
    std::vector<ServedRequest> requests;
    std::istringstream lines{std::string(accessLog)};
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        // The whole line must match: "GET /a -> 206 (fault: x)" yields GET, /a and 206, and the
        // remark is dropped. Exactly three digits keep std::stoi within range.
        if (std::regex_match(line, match, kRequestLine)) {
            requests.push_back({match[1].str(), match[2].str(), std::stoi(match[3].str())});
        }
    }
    return requests;
}

int CountOf(const std::vector<ServedRequest>& requests, std::string_view path) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [&](const ServedRequest& request) { return request.Path == path; }));
}

} // namespace tools::test
