/*
 * Turns a JSON list of fault rules into compiled path matchers and hands out, request by request,
 * the action to apply. Parsing is strict and all-or-nothing: the first problem ends it with a
 * message that names the file and the entry, so a caller gets either a complete plan or an error.
 * Once parsed, a plan changes only in its remaining counts, which `Take` lowers under a mutex.
 * Actions are merely selected and described here; carrying them out is left to the caller.
 */
#include "tools/gameshell-content/FaultPlan.h"

#include <nlohmann/json.hpp>

namespace tools::content {

using nlohmann::json;

// Joins the parts in a fixed order, whatever order the JSON had. `Parse` relies on the result too:
// empty text means the rule has no action, so a new action member must also be described here or a
// rule that uses it alone is rejected.
std::string FaultAction::Describe() const {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (DelayMs) {
        add("delay " + std::to_string(*DelayMs) + " ms");
    }
    if (Status) {
        add("status " + std::to_string(*Status));
    }
    if (Drop) {
        add("drop");
    }
    if (Truncate) {
        add("truncate " + std::to_string(*Truncate));
    }
    if (Corrupt) {
        add("corrupt");
    }
    if (StallAfter) {
        add("stall after " + std::to_string(*StallAfter) + " bytes");
    }
    return text;
}

std::string GlobToRegex(std::string_view glob) {
    std::string pattern;
    for (const char c : glob) {
        switch (c) {
        case '*':
            pattern += ".*";
            break;
        case '?':
            pattern += '.';
            break;
        case '.':
        case '+':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case '^':
        case '$':
        case '|':
        case '\\':
            pattern += '\\';
            pattern += c;
            break;
        default:
            pattern += c;
        }
    }
    return pattern;
}

std::unique_ptr<FaultPlan> FaultPlan::Empty() { return std::unique_ptr<FaultPlan>(new FaultPlan()); }

engine::Result<std::unique_ptr<FaultPlan>> FaultPlan::Parse(std::string_view text, std::string_view fileName) {
    using R = engine::Result<std::unique_ptr<FaultPlan>>;
    const std::string file(fileName);
    // The last argument turns exceptions off, so malformed text gives a discarded value that can
    // be tested instead of a throw.
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return R::Fail(file + ": not valid JSON");
    }
    if (!document.is_array()) {
        return R::Fail(file + ": expected a JSON array of fault rules");
    }
    auto plan = Empty();
    for (std::size_t i = 0; i < document.size(); ++i) {
        const json& entry = document[i];
        const std::string at = file + ": [" + std::to_string(i) + "]";
        if (!entry.is_object()) {
            return R::Fail(at + ": expected an object");
        }
        // A misspelt member such as `delay` for `delay_ms` would otherwise be ignored silently and
        // the rule would do less than it says.
        for (const auto& [key, value] : entry.items()) {
            if (key != "path" && key != "count" && key != "status" && key != "delay_ms" && key != "drop" &&
                key != "truncate" && key != "corrupt" && key != "stall_after") {
                return R::Fail(at + ": unknown member \"" + key + "\"");
            }
        }
        Rule rule;
        if (!entry.contains("path") || !entry["path"].is_string() || entry["path"].get<std::string>().empty()) {
            return R::Fail(at + ".path: expected a non-empty string");
        }
        rule.Pattern = entry["path"].get<std::string>();
        // The regex constructor throws on a malformed pattern; catching it here turns that into an
        // ordinary error for this entry.
        try {
            rule.Matcher = std::regex(rule.Pattern.starts_with("^") ? rule.Pattern : GlobToRegex(rule.Pattern),
                                      std::regex::ECMAScript);
        } catch (const std::regex_error& error) {
            return R::Fail(at + ".path: not a valid regular expression: " + error.what());
        }
        // Keeps three outcomes apart: an absent member gives an empty optional, a whole number
        // inside the inclusive range gives its value, and anything else fails. `2.0` fails as
        // well, because it parses as a floating-point number.
        const auto integer = [&](const char* key, long long low, long long high) -> engine::Result<std::optional<long long>> {
            using I = engine::Result<std::optional<long long>>;
            if (!entry.contains(key)) {
                return I::Ok(std::nullopt);
            }
            const json& value = entry[key];
            if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
                return I::Fail(at + "." + key + ": expected a whole number from " + std::to_string(low) + " to " +
                               std::to_string(high));
            }
            return I::Ok(value.get<long long>());
        };
        const auto flag = [&](const char* key) -> engine::Result<bool> {
            if (!entry.contains(key)) {
                return engine::Result<bool>::Ok(false);
            }
            if (!entry[key].is_boolean()) {
                return engine::Result<bool>::Fail(at + "." + key + ": expected true or false");
            }
            return engine::Result<bool>::Ok(entry[key].get<bool>());
        };
        auto count = integer("count", 1, 1'000'000'000);
        auto status = integer("status", 100, 599);
        auto delay = integer("delay_ms", 0, 600'000);
        auto truncate = integer("truncate", 0, 1LL << 40);
        auto stallAfter = integer("stall_after", 0, 1LL << 40);
        auto drop = flag("drop");
        auto corrupt = flag("corrupt");
        // The values are read only after this loop has found each error text empty. With several
        // bad members, the first in this list is reported.
        for (const std::string* error : {&count.Error(), &status.Error(), &delay.Error(), &truncate.Error(),
                                         &stallAfter.Error(), &drop.Error(), &corrupt.Error()}) {
            if (!error->empty()) {
                return R::Fail(*error);
            }
        }
        // Stays empty without "count", which `Take` reads as unlimited use.
        rule.Remaining = count.Value();
        if (status.Value()) {
            rule.Action.Status = static_cast<int>(*status.Value());
        }
        if (delay.Value()) {
            rule.Action.DelayMs = static_cast<int>(*delay.Value());
        }
        if (truncate.Value()) {
            rule.Action.Truncate = static_cast<std::size_t>(*truncate.Value());
        }
        if (stallAfter.Value()) {
            rule.Action.StallAfter = static_cast<std::size_t>(*stallAfter.Value());
        }
        rule.Action.Drop = drop.Value();
        rule.Action.Corrupt = corrupt.Value();
        // Presence counts, not effect: `"delay_ms": 0` is described as "delay 0 ms" and passes.
        if (rule.Action.Describe().empty()) {
            return R::Fail(at + ": no action (give status, delay_ms, drop, truncate, corrupt or stall_after)");
        }
        if (rule.Action.Drop && rule.Action.StallAfter) {
            return R::Fail(at + ": drop and stall_after exclude each other (one closes, the other holds)");
        }
        plan->_rules.push_back(std::move(rule));
    }
    return R::Ok(std::move(plan));
}

std::optional<FaultAction> FaultPlan::Take(std::string_view path) {
    const std::scoped_lock lock(_mutex);
    for (Rule& rule : _rules) {
        // A used-up rule is passed over, so a later one can take its place: with count 2 on the
        // first of two matching rules, the third request gets the second rule.
        if (rule.Remaining && *rule.Remaining <= 0) {
            continue;
        }
        if (!std::regex_match(path.begin(), path.end(), rule.Matcher)) {
            continue;
        }
        if (rule.Remaining) {
            --*rule.Remaining;
        }
        return rule.Action;
    }
    return std::nullopt;
}

} // namespace tools::content
