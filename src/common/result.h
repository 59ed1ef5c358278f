#pragma once
// A value or an error text: what our own fallible operations return instead of
// throwing. g++ 12 has no std::expected, so this is the one small stand-in.
#include <string>
#include <utility>
#include <variant>

namespace saklavar {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

} // namespace saklavar

// Propagates the error of a Result-returning expression; yields its value otherwise.
// (A GNU statement expression; __extension__ keeps -Wpedantic quiet about it.)
#define TRY(expr)                                                    \
    __extension__({                                                               \
        auto _try_result = (expr);                                   \
        if (!_try_result.ok())                                       \
            return ::saklavar::make_error(_try_result.error());      \
        std::move(_try_result).value();                              \
    })
#define TRY_VOID(expr)                                               \
    do {                                                             \
        auto _try_result = (expr);                                   \
        if (!_try_result.ok())                                       \
            return ::saklavar::make_error(_try_result.error());      \
    } while (0)
