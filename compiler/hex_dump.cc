/*
 * Formats a byte buffer as text by appending to the caller's string. The loop walks the buffer in
 * rows of 16 and compares each with the last printed row to decide whether it can be left out. An
 * empty buffer gives only the label and the size line.
 */
#include "compiler/hex_dump.h"

#include <cstdio>

#include "compiler/word_match.h"

namespace compiler {
namespace {

constexpr std::size_t kRow = 16;

// Bytes are compared after FoldUpper, so rows that differ only in letter case count as equal.
bool SameRow(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldUpper(static_cast<char>(a[i])) != FoldUpper(static_cast<char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

void AppendHexDump(std::string& out, std::string_view label, unsigned address,
                   std::span<const std::uint8_t> bytes) {
  char buf[96];
  out += '\n';
  out += label;
  std::snprintf(buf, sizeof buf, "\n(adr = %x, size = %zx-%zu)", address, bytes.size(),
                bytes.size());
  out += buf;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::span<const std::uint8_t> printed;
  bool have_printed = false;
  bool skipped = false;
  for (std::size_t at = 0; at < bytes.size(); at += kRow) {
    const std::span<const std::uint8_t> row = bytes.subspan(at, std::min(kRow, bytes.size() - at));
    // With 40 equal bytes, row 0000 is printed, 0010 is skipped, and the 8-byte row 0020 is
    // printed with "*" because it is the last.
    const bool last = at + kRow >= bytes.size();
    if (!last && have_printed && SameRow(row, printed)) {
      skipped = true;
      continue;
    }
    std::snprintf(buf, sizeof buf, "\n%c%04X  ", skipped ? '*' : ' ', static_cast<unsigned>(at));
    out += buf;
    for (std::size_t i = 0; i < kRow; ++i) {
      if (i < row.size()) {
        out += kHex[row[i] >> 4];
        out += kHex[row[i] & 15];
        out += ' ';
      } else {
        // Three blanks stand for a missing byte, which keeps the character column aligned on a
        // short last row.
        out += "   ";
      }
      if (i == 7) out += ' ';
    }
    out += " *";
    for (std::uint8_t b : row) {
      // The high bit is dropped first, so C1 shows as "A".
      const int c = b & 0x7F;
      out += (c < 32 || c == 127) ? '.' : static_cast<char>(c);
    }
    out += '*';
    printed = row;
    have_printed = true;
    skipped = false;
  }
  out += '\n';
}

}  // namespace compiler
