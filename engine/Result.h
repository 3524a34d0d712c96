#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace engine {

/// The outcome of an operation that can fail for reasons outside the program (bad data, a missing
/// file, a peer's error): a value, or a message that names what failed.
template <class T>
class Result {
public:
    static Result Ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result Fail(std::string message) { return Result(std::in_place_index<1>, std::move(message)); }

    bool IsOk() const { return _content.index() == 0; }
    explicit operator bool() const { return IsOk(); }
    const T& Value() const& {
        assert(IsOk());
        return std::get<0>(_content);
    }
    T&& Value() && {
        assert(IsOk());
        return std::get<0>(std::move(_content));
    }
    const T* operator->() const { return &Value(); }
    /// Empty for a success.
    const std::string& Error() const {
        static const std::string kNone;
        return IsOk() ? kNone : std::get<1>(_content);
    }

private:
    template <std::size_t I, class U>
    Result(std::in_place_index_t<I> index, U&& content) : _content(index, std::forward<U>(content)) {}
    std::variant<T, std::string> _content;
};

/// A success without a value.
struct Done {};
using Status = Result<Done>;
inline Status Succeeded() { return Status::Ok(Done{}); }

} // namespace engine
