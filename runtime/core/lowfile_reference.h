// Test helper: the line reader's and the search's results worked out on a
// whole file held in memory, without windows, to compare the windowed
// reader with (unit tests and the fuzz target).
#ifndef RUNTIME_CORE_LOWFILE_REFERENCE_H_
#define RUNTIME_CORE_LOWFILE_REFERENCE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime::reference {

inline bool IsEnd(char c) { return c == '\r' || c == '\n'; }
inline char Up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The end of the text from `pos`: the first 0x1A at or after it, or the size.
inline std::size_t TextEnd(std::string_view s, std::size_t pos) {
  const std::size_t e = s.find('\x1A', std::min(pos, s.size()));
  return e == std::string_view::npos ? s.size() : e;
}

// The next line piece at `pos` (empty at the end); `pos` moves past it.
inline std::string NextLine(std::string_view s, std::size_t& pos) {
  const std::size_t end = TextEnd(s, pos);
  if (pos >= end) return {};
  std::size_t c = 0;
  while (c < 254 && pos + c < end && !IsEnd(s[pos + c])) ++c;
  std::size_t n = c;
  if (c < 254 && pos + c < end && IsEnd(s[pos + c])) {
    n = c + 1;
    if (pos + n < end && IsEnd(s[pos + n]) && s[pos + n] != s[pos + c]) ++n;
  }
  std::string line(s.substr(pos, n));
  pos += n;
  return line;
}

// The search from `pos`: the column of the match in its line (0 when there
// is none) and the new position.
struct Found {
  int column = 0;
  std::size_t position = 0;
};
inline Found Find(std::string_view s, std::size_t pos, std::string_view text, bool fold) {
  const std::size_t end = TextEnd(s, pos);
  for (std::size_t m = pos; m + text.size() <= end; ++m) {
    std::size_t k = 0;
    while (k < text.size() && (fold ? Up(s[m + k]) == Up(text[k]) : s[m + k] == text[k])) ++k;
    if (k < text.size()) continue;
    const std::size_t distance = text.size() >= 254 ? 0 : 254 - text.size();
    const std::size_t from = m > distance ? m - distance : 0;
    std::size_t start = from;
    for (std::size_t i = m; i > from; --i) {
      if (IsEnd(s[i - 1])) {
        start = i;
        break;
      }
    }
    return {static_cast<int>(m - start + 1), start};
  }
  return {0, std::max(end, pos)};
}

}  // namespace runtime::reference

#endif  // RUNTIME_CORE_LOWFILE_REFERENCE_H_
