#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace tools::content {

/// What the development server does to one request instead of (or on top of) answering it normally.
/// Applied in this order: delay, then status (replaces the answer), else drop, truncate, corrupt,
/// stall.
struct FaultAction {
    /// Wait this long before answering (wakes early when the server stops).
    std::optional<int> DelayMs;
    /// Answer with this status and a short text body instead of the real answer.
    std::optional<int> Status;
    /// Send the headers of the real answer, then close the connection before the first body byte.
    bool Drop = false;
    /// Keep only the first N bytes of the body (a complete, shorter answer).
    std::optional<std::size_t> Truncate;
    /// Flip all bits of the middle byte of the body.
    bool Corrupt = false;
    /// Send the headers and the first N bytes of the body (of the asked range), then nothing more
    /// until the server stops or the client goes away: the client sits in the middle of a download
    /// for as long as a test needs it there. Excludes `Drop`.
    std::optional<std::size_t> StallAfter;

    /// "status 500", "delay 200 ms, truncate 10", ... for the access log.
    std::string Describe() const;
};

/// The faults file: a JSON array of {"path": pattern, "count": N, action members...}. A pattern that
/// starts with '^' is an ECMAScript regular expression, any other is a glob ('*' any characters, '/'
/// included; '?' one character); either must match the whole request path. Without "count" a rule
/// applies to every matching request. The first rule in file order that matches and is not used up
/// applies. Thread-safe: the server's worker threads call `Take` concurrently.
class FaultPlan {
public:
    static engine::Result<std::unique_ptr<FaultPlan>> Parse(std::string_view text, std::string_view fileName);
    /// A plan without rules.
    static std::unique_ptr<FaultPlan> Empty();

    /// The action for a request of `path`, counted against its rule; empty when no rule applies.
    std::optional<FaultAction> Take(std::string_view path);
    std::size_t RuleCount() const { return _rules.size(); }

private:
    struct Rule {
        std::string Pattern;
        std::regex Matcher;
        std::optional<long long> Remaining;
        FaultAction Action;
    };

    FaultPlan() = default;
    std::vector<Rule> _rules;
    std::mutex _mutex;
};

/// The regular expression source of a glob (exposed for tests).
std::string GlobToRegex(std::string_view glob);

} // namespace tools::content
