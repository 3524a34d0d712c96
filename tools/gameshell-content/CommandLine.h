#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace tools::content {

/// The arguments of one subcommand: positionals, "--name value" / "--name=value" options and flags.
/// Options not declared are an error, so that a typo never silently falls back to a default.
class CommandLine {
public:
    /// `valueOptions` take a value; `flags` do not. Both are given without the leading "--".
    static engine::Result<CommandLine> Parse(const std::vector<std::string>& arguments,
                                             const std::set<std::string, std::less<>>& valueOptions,
                                             const std::set<std::string, std::less<>>& flags);

    const std::vector<std::string>& Positionals() const { return _positionals; }
    bool HasFlag(std::string_view name) const { return _flags.contains(name); }
    std::optional<std::string> Value(std::string_view name) const;
    /// The value as a whole number; the error names the option.
    engine::Result<std::optional<std::int64_t>> Integer(std::string_view name) const;
    /// Values of an option given several times, in order.
    std::vector<std::string> Values(std::string_view name) const;

private:
    std::vector<std::string> _positionals;
    std::multimap<std::string, std::string, std::less<>> _values;
    std::set<std::string, std::less<>> _flags;
};

} // namespace tools::content
