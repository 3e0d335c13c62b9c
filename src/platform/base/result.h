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

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}      // NOLINT: a value is a success
    Result(Error error) : state_(std::move(error)) {}  // NOLINT: as is an error a failure

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& value() const& { return std::get<0>(state_); }
    T& operator*() & { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state_); }

private:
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
