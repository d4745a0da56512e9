// Values and the 17 operators: the rules a program's user sees for numbers,
// dates, logical and character values (comparison with SET EXACT off and on,
// the rounded numeric comparison, integer forms of numbers, the bitwise
// forms of .AND./.OR./.NOT., concatenation limits, date arithmetic, SET
// DIVIDE). Pure: no run state; the settings come in as arguments.
#ifndef RUNTIME_CORE_VALUE_H_
#define RUNTIME_CORE_VALUE_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/status.h"

namespace runtime {

// Day numbers of valid dates lie in [kFirstDay, kEndDay); the empty date is
// 1.0E+100.
inline constexpr double kFirstDay = 2097152.0;
inline constexpr double kEndDay = 4194304.0;
inline constexpr double kBlankDate = 1.0E+100;
inline constexpr int kMaxText = 255;  // a character value is shorter

// One value as the evaluator holds it while it works: numbers, dates and
// memo references in `num`, logical values in `logical`, character values
// as `len` bytes at `text` (which the owner of the bytes keeps alive).
struct Item {
  std::uint8_t type = '-';  // 'N', 'D', 'L', 'B', 'M', '-'
  bool logical = false;
  std::uint8_t len = 0;
  double num = 0;
  const std::uint8_t* text = nullptr;
  std::uint16_t ref = 0;  // 'Q' array element target: the array's name; 'W': the block

  // Member by member: items are mostly built field by field, and a copy in
  // wide moves would wait on those narrow stores.
  Item() = default;
  Item(const Item& o)
      : type(o.type), logical(o.logical), len(o.len), num(o.num), text(o.text), ref(o.ref) {}
  Item& operator=(const Item& o) {
    type = o.type;
    logical = o.logical;
    len = o.len;
    num = o.num;
    text = o.text;
    ref = o.ref;
    return *this;
  }

  std::string_view view() const { return {reinterpret_cast<const char*>(text), len}; }
  static Item Number(double v) {
    Item i;
    i.type = 'N';
    i.num = v;
    return i;
  }
  static Item Date(double v) {
    Item i;
    i.type = 'D';
    i.num = v;
    return i;
  }
  static Item Logical(bool v) {
    Item i;
    i.type = 'L';
    i.logical = v;
    return i;
  }
  static Item Text(const std::uint8_t* t, int n) {
    Item i;
    i.type = 'B';
    i.text = t;
    i.len = static_cast<std::uint8_t>(n);
    return i;
  }
};

struct ValueSettings {
  bool exact = false;         // SET EXACT
  bool divide_error = false;  // SET DIVIDE BY ZERO TO ERROR
};

// Where text results are built.
using TextScratch = std::array<std::uint8_t, 256>;

// Copies `n` bytes of a text value from `from` to `to`, which may be the
// same bytes or overlap. Most texts the loop moves are a few characters
// long: those byte by byte (from the front when that cannot read a byte it
// already wrote), where a call of the library would cost more.
inline void MoveText(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n <= 16 && (to <= from || to >= from + n)) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  if (n > 0) __builtin_memmove(to, from, n);
}

bool IsValidDay(double d);

// The rounded comparison of numbers and dates: -1, 0 or 1. Each magnitude's
// bit pattern is raised by 640 and its low 10 bits dropped, so values that
// differ only in their last bits compare equal (0.1 + 0.2 = 0.3). Signs
// decide first, except that +0 and -0 are equal.
inline int CompareNumbers(double l, double r) {
  constexpr std::uint64_t kSign = 0x8000000000000000ULL, kLow = 0x3FF;
  const std::uint64_t lb = std::bit_cast<std::uint64_t>(l), rb = std::bit_cast<std::uint64_t>(r);
  const std::uint64_t a = ((lb & ~kSign) + 640) & ~kLow, b = ((rb & ~kSign) + 640) & ~kLow;
  const bool ln = (lb & kSign) != 0, rn = (rb & kSign) != 0;
  // Equal magnitudes of different signs are equal only at zero: a value
  // and its negation never compare equal.
  if (a == b && (ln == rn || a == 0)) return 0;
  if (!ln && rn) return 1;
  if (ln && !rn) return -1;
  const int c = a < b ? -1 : 1;
  return ln ? -c : c;
}

// Character comparison: the common length byte by byte; then, with EXACT
// off, equal when L is at least as long as R, less otherwise; with EXACT on,
// equal when the longer value's rest is all blanks, else the longer is
// greater.
int CompareText(std::string_view l, std::string_view r, bool exact);

// Integer forms of a number: truncated toward zero, except that a fraction
// of at least 31/32 rounds the magnitude up. 1085 beyond each form's range.
// A whole number in range, the usual argument, is taken as it stands
// here; everything else goes to ToSigned16Rest.
format::Result<int> ToSigned16Rest(double v);
inline format::Result<int> ToSigned16(double v) {
  if (v > -32768.0 && v < 32768.0) {
    const int n = static_cast<int>(v);
    if (static_cast<double>(n) == v) return n;
  }
  return ToSigned16Rest(v);
}
format::Result<std::int32_t> ToSigned32(double v);
format::Result<std::uint32_t> ToUnsigned32(double v);

// Applies a binary operator (code 0x41 .. 0xB0). Text results are built in
// `scratch` and point into it.
format::Status ApplyBinary(std::uint8_t op, const Item& l, const Item& r, const ValueSettings& s,
                           TextScratch& scratch, Item& out);
// Applies a unary operator (.NOT., unary + and -).
format::Status ApplyUnary(std::uint8_t op, const Item& v, Item& out);

// True when `op` is one of the 17 record operators; `unary` tells its arity.
inline bool IsOperator(std::uint8_t op, bool& unary) {
  unary = op == 0x50 || op == 0xC0 || op == 0xC1;
  switch (op) {
    case 0x41:
    case 0x42:
    case 0x50:
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x80:
    case 0x81:
    case 0xA0:
    case 0xA1:
    case 0xB0:
    case 0xC0:
    case 0xC1:
      return true;
    default:
      return false;
  }
}

}  // namespace runtime

#endif  // RUNTIME_CORE_VALUE_H_
