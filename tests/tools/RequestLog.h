#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools::test {

/// One request a test server answered, from its access log.
struct ServedRequest {
    std::string Method;
    std::string Path;
    int Status = 0;
};

/// The request lines of an access log in the form both test servers write (`gameshell-content serve`
/// and the tests' nginx), "GET /path -> 206" with an optional remark after the status (the content
/// tool's "(fault: ...)"); other lines (the content tool's gate check lines) are skipped.
std::vector<ServedRequest> ParseRequests(std::string_view accessLog);

/// How many of `requests` asked for `path`.
int CountOf(const std::vector<ServedRequest>& requests, std::string_view path);

} // namespace tools::test
