/*
 * Renders payload values as text by visiting the variant, and looks up entries in a record's
 * optional payload table.
 */
#include "core/Notify.h"

#include <charconv>
#include <type_traits>

namespace {

template <class Number>
std::string NumberText(Number number) {
    // Ample for the shortest form of the variant's number types; a double such as
    // -1.7976931348623157e+308 takes 24 characters.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), number);
    return error == std::errc{} ? std::string(buffer, end) : std::string{};
}

} // namespace

std::string PayloadText(const PayloadValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            // The bool test must precede the arithmetic one, because `std::is_arithmetic_v<bool>`
            // is true and `std::to_chars` rejects bool.
            if constexpr (std::is_same_v<T, std::string>) {
                return held;
            } else if constexpr (std::is_same_v<T, bool>) {
                return held ? "True" : "False";
            } else if constexpr (std::is_arithmetic_v<T>) {
                return NumberText(held);
            } else if constexpr (std::is_same_v<T, engine::Ref<engine::Object>>) {
                const engine::Object* object = held.Get();
                return object != nullptr ? object->Name() : std::string{};
            } else {
                return {};
            }
        },
        value);
}

const PayloadValue* Notify::Find(std::string_view key) const {
    if (!data) {
        return nullptr;
    }
    const auto found = data->find(key);
    // The pointer refers into the table, so it dangles once that entry is erased or the table is
    // destroyed.
    return found != data->end() ? &found->second : nullptr;
}
