// A short text in a fixed buffer: what the formatter and the date
// conversions hand back. No heap: the capacity is fixed at compile time and
// an append past it is dropped (callers size their input by limits.h, so a
// dropped byte is a bug caught by the tests, not a user-visible case).
#ifndef RUNTIME_SCREEN_FIXED_TEXT_H_
#define RUNTIME_SCREEN_FIXED_TEXT_H_

#include <array>
#include <cassert>
#include <cstddef>
#include <string_view>

namespace runtime::screen {

template <std::size_t N>
class FixedText {
 public:
  constexpr FixedText() = default;
  explicit constexpr FixedText(std::string_view s) { Append(s); }

  constexpr std::string_view view() const { return std::string_view(data_.data(), size_); }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  static constexpr std::size_t capacity() { return N; }

  constexpr void clear() { size_ = 0; }
  constexpr void Append(char c) {
    assert(size_ < N);
    if (size_ < N) data_[size_++] = c;
  }
  constexpr void Append(std::string_view s) {
    for (char c : s) Append(c);
  }
  constexpr void AppendRepeated(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Append(c);
  }
  // REQUIRES: i < size().
  constexpr char& operator[](std::size_t i) {
    assert(i < size_);
    return data_[i];
  }
  constexpr char operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  // Keeps the first n characters. REQUIRES: n <= size().
  constexpr void Truncate(std::size_t n) {
    assert(n <= size_);
    if (n < size_) size_ = n;
  }

  friend constexpr bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, N> data_{};
  std::size_t size_ = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_FIXED_TEXT_H_
