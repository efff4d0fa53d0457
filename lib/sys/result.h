// Result<T>: a value or an error text, for kit functions that never print or exit.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace sys {

// The file operation an error comes from, for callers that treat some apart.
enum class Op { none, open, read, write, sync, link, mkdir, getcwd };

// An error as the user reads it, with the errno it came from (0 when none).
struct Error {
  Error(std::string text, int code = 0, Op op = Op::none)
      : text(std::move(text)), code(code), op(op) {}
  std::string text;
  int code;
  Op op;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success with nothing to return.
struct Ok {};
using Status = Result<Ok>;

}  // namespace sys
