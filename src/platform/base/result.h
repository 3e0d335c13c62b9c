// SPDX-License-Identifier: MIT
// platform/base/result.h: what a fallible platform call returns: its value, or an error number
// with its one-line message (in the spirit of std::expected, which C++20 lacks).
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace platform {

// An errno, or one of the file error numbers, and what the player is told about it.
struct Error {
    int code = 0;
    std::string message;
};

// A value asked of a failure, or an error of a success: the caller's fault, thrown as a
// std::logic_error that names the error. Out of line, so that no user of Result (the window
// module least of all) carries a copy of the standard library's own variant exception.
[[noreturn]] void ResultMisused(const Error* error);

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}      // NOLINT: a value is a success
    Result(Error error) : state_(std::move(error)) {}  // NOLINT: as is an error a failure

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return *Value(); }
    T&& value() && { return std::move(*Value()); }
    const T& value() const& { return *const_cast<Result*>(this)->Value(); }
    T& operator*() & { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const {
        const Error* error = std::get_if<1>(&state_);
        if (error == nullptr) ResultMisused(nullptr);
        return *error;
    }

private:
    T* Value() {
        T* value = std::get_if<0>(&state_);
        if (value == nullptr) ResultMisused(std::get_if<1>(&state_));
        return value;
    }

    std::variant<T, Error> state_;
};

// Nothing to give back but whether it worked.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace platform
