// Errors as values: a Status carries one 16-bit code of the shared numbering
// (see error_codes.h); Result<T> carries a T or a failing Status. No
// exceptions anywhere in the system.
#ifndef FORMAT_STATUS_H_
#define FORMAT_STATUS_H_

#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>

#include "format/error_codes.h"

namespace format {

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;                // success
  constexpr Status(ErrorCode c) : code_(c) {}  // so `return ErrorCode::kX;` works
  static constexpr Status FromRaw(std::uint16_t raw) { return Status(static_cast<ErrorCode>(raw)); }

  constexpr bool ok() const { return code_ == ErrorCode::kOk; }
  constexpr ErrorCode code() const { return code_; }
  constexpr std::uint16_t raw() const { return static_cast<std::uint16_t>(code_); }
  // The number users see: the low 12 bits.
  constexpr int number() const { return ErrorNumber(code_); }
  constexpr bool trappable() const { return IsTrappable(code_); }

  friend constexpr bool operator==(Status a, Status b) { return a.code_ == b.code_; }

 private:
  ErrorCode code_ = ErrorCode::kOk;
};

// A value or a failure. REQUIRES for value(): ok().
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}           // NOLINT: implicit on purpose
  Result(Status status) : status_(status) { assert(!status.ok()); }  // NOLINT
  Result(ErrorCode code) : Result(Status(code)) {}        // NOLINT

  bool ok() const { return status_.ok(); }
  Status status() const { return status_; }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T& value() & {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace format

#endif  // FORMAT_STATUS_H_
