// A fixed-capacity byte string for the working data area: no heap, trivially
// copyable, cleared by zeroing. Appends past the capacity are cut off and
// reported, never written outside the buffer.
#ifndef RUNTIME_CORE_FIXED_TEXT_H_
#define RUNTIME_CORE_FIXED_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime {

template <std::size_t N>
class FixedText {
 public:
  std::string_view view() const { return {data_.data(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  static constexpr std::size_t capacity() { return N; }
  void clear() { size_ = 0; }
  // Returns false when something had to be cut off.
  bool append(std::string_view s) {
    const std::size_t room = N - size_;
    const std::size_t n = s.size() < room ? s.size() : room;
    for (std::size_t i = 0; i < n; ++i) data_[size_ + i] = s[i];
    size_ += n;
    return n == s.size();
  }
  bool push_back(char c) { return append(std::string_view(&c, 1)); }
  bool assign(std::string_view s) {
    clear();
    return append(s);
  }
  char operator[](std::size_t i) const { return data_[i]; }

 private:
  std::array<char, N> data_{};
  std::size_t size_ = 0;
};

}  // namespace runtime

#endif  // RUNTIME_CORE_FIXED_TEXT_H_
