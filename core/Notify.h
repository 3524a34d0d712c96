#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "engine/Object.h"
#include "engine/Ref.h"

/// One value of an event's payload table: text, a number, a boolean or an object. Engine objects are
/// held weakly (they read as empty once destroyed); other objects are shared.
using PayloadValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string,
                                  engine::Ref<engine::Object>, std::shared_ptr<void>>;

/// Hashes text keys so tables can be searched with a string_view, without building a string.
struct TextKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

/// The key-to-value table an event carries.
using Payload = std::unordered_map<std::string, PayloadValue, TextKeyHash, std::equal_to<>>;

/// The value as text: text as it is, numbers in invariant form (shortest round-trip), booleans as
/// "True"/"False", an engine object as its name, anything else (and no value) as the empty string.
std::string PayloadText(const PayloadValue& value);

/// The event record of the event bus.
class Notify {
public:
    explicit Notify(std::string key) : Key(std::move(key)) {}
    Notify(engine::Ref<engine::Object> aSender, std::string key) : Sender(aSender), Key(std::move(key)) {}

    /// Who posted; only set by the two-argument constructor.
    engine::Ref<engine::Object> Sender;
    /// The event name.
    std::string Key;
    /// The payload; shared with the poster, and empty when the event carries none.
    std::shared_ptr<Payload> data;

    /// The entry under `key`, or null when there is no table or no such entry.
    const PayloadValue* Find(std::string_view key) const;
};
