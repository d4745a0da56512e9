/*
 * Builds the memo line by line in a fixed buffer and hands each finished line to the sink. When a
 * word does not fit, the read position is moved back to its start, so the next line reads it again
 * from the text. The separator is written before each line but the first, so nothing follows the
 * last one.
 */
#include "runtime/screen/memo_print.h"

#include <array>

namespace runtime::screen {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;

}  // namespace

format::Status PrintMemo(std::string_view text, int width, int start_col, std::uint8_t soft_end,
                         OutputSink& out) {
  if (width <= 0) return format::Status();
  if (width > kMaxMemoWidth) width = kMaxMemoWidth;
  if (const auto end = text.find('\x1A'); end != std::string_view::npos) text = text.substr(0, end);
  const auto soft = static_cast<char>(soft_end);
  auto skippable = [&](char c) { return c == kLf || c == soft; };

  std::array<char, kMaxMemoWidth> line{};
  std::array<char, kMaxMemoWidth> blanks{};
  blanks.fill(' ');
  std::size_t pos = 0;
  int used = 0;  // characters of the current line, carried ones included
  bool first = true;
  for (;;) {
    bool cut = false;
    while (pos < text.size()) {
      const char c = text[pos];
      if (skippable(c)) {
        ++pos;
        continue;
      }
      if (c == kCr) {
        ++pos;
        break;
      }
      // Tested only when another character is waiting, so a text or paragraph of exactly `width`
      // characters ends without a cut.
      if (used == width) {
        cut = true;
        if (c != ' ') {
          int blank = used - 1;
          while (blank >= 0 && line[static_cast<std::size_t>(blank)] != ' ') --blank;
          if (blank >= 0) {
            // The word after the last blank goes on to the next line.
            for (int back = used - 1 - blank; back > 0; --pos) {
              // Skipped characters were never stored in the line, so stepping back over one does
              // not count. At width 5, "ab cdef" stops at 'e' with back 2, and pos goes from 5 to
              // 3, the 'c'.
              if (!skippable(text[pos - 1])) --back;
            }
            used = blank + 1;
          }
        }
        break;
      }
      line[static_cast<std::size_t>(used++)] = c;
      ++pos;
    }
    if (cut) {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == kCr || skippable(text[pos]))) {
        ++pos;
      }
    }
    if (!first) {
      format::Status s = out.Write(std::string_view("\r", 1));
      if (!s.ok()) return s;
      for (int n = start_col; n > 0; n -= kMaxMemoWidth) {
        s = out.Write(std::string_view(
            blanks.data(), static_cast<std::size_t>(n < kMaxMemoWidth ? n : kMaxMemoWidth)));
        if (!s.ok()) return s;
      }
    }
    first = false;
    // Also wipes the start of a word that was moved to the next line.
    for (int i = used; i < width; ++i) line[static_cast<std::size_t>(i)] = ' ';
    format::Status s = out.Write(std::string_view(line.data(), static_cast<std::size_t>(width)));
    if (!s.ok()) return s;
    used = 0;
    if (pos >= text.size()) return format::Status();
  }
}

}  // namespace runtime::screen
