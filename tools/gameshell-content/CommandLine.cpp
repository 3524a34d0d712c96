/*
 * Sorts the arguments of a subcommand into positionals, flags and option values in one pass, then
 * answers queries on the result. Parse stops at the first argument it cannot accept. Value and
 * Integer look at the last occurrence of an option, while Values returns them all.
 */
#include "tools/gameshell-content/CommandLine.h"

#include <charconv>

namespace tools::content {

engine::Result<CommandLine> CommandLine::Parse(const std::vector<std::string>& arguments,
                                               const std::set<std::string, std::less<>>& valueOptions,
                                               const std::set<std::string, std::less<>>& flags) {
    using R = engine::Result<CommandLine>;
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An argument with a single dash, such as "-x", also counts as positional. After a bare
        // "--" even "--name" does.
        if (optionsEnded || !argument.starts_with("--")) {
            line._positionals.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument.substr(2);
        std::optional<std::string> inlineValue;
        // Only the first equals sign splits, so "--key=a=b" gives the name "key" and the value
        // "a=b". "--key=" gives an empty value, which differs from having none.
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        if (flags.contains(name)) {
            if (inlineValue) {
                return R::Fail("option --" + name + " takes no value");
            }
            line._flags.insert(name);
            continue;
        }
        if (!valueOptions.contains(name)) {
            return R::Fail("unknown option --" + name + " (see --help)");
        }
        // The next argument is taken whatever it looks like: in "--key --force", "--force" becomes
        // the value. The increment keeps the loop from reading it again.
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                return R::Fail("option --" + name + " needs a value");
            }
            inlineValue = arguments[++i];
        }
        // A multimap places equal keys in insertion order, which Value and Values rely on.
        line._values.emplace(name, *inlineValue);
    }
    return R::Ok(std::move(line));
}

std::optional<std::string> CommandLine::Value(std::string_view name) const {
    // The last occurrence wins, as with most command-line tools.
    const auto [first, last] = _values.equal_range(name);
    if (first == last) {
        return std::nullopt;
    }
    return std::prev(last)->second;
}

engine::Result<std::optional<std::int64_t>> CommandLine::Integer(std::string_view name) const {
    using R = engine::Result<std::optional<std::int64_t>>;
    const auto text = Value(name);
    if (!text) {
        return R::Ok(std::nullopt);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // std::from_chars stops at the first character that does not fit, so "12x" is caught by the
    // end check. Numbers beyond 64 bits set the error, and a leading plus sign or space is
    // refused.
    if (error != std::errc() || end != text->data() + text->size() || text->empty()) {
        return R::Fail("option --" + std::string(name) + ": \"" + *text + "\" is not a whole number");
    }
    return R::Ok(value);
}

std::vector<std::string> CommandLine::Values(std::string_view name) const {
    std::vector<std::string> values;
    const auto [first, last] = _values.equal_range(name);
    for (auto it = first; it != last; ++it) {
        values.push_back(it->second);
    }
    return values;
}

} // namespace tools::content
