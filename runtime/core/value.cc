/*
 * Applies operators to values by operator code. ApplyBinary picks the rule from the code and the
 * operand types, and passes comparisons, products, quotients, powers and joined texts to the
 * helpers above it; ApplyUnary does the same for one operand. The bitwise forms first bring their
 * numbers to 32 bits through ToUnsigned32, which shares its rounding with the signed conversions.
 * Failures come back as a status, and nothing is kept between calls: joined texts live in the
 * caller's scratch buffer.
 */
#include "runtime/core/value.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

// The result of a division by zero when SET DIVIDE does not ask for an error.
constexpr std::uint64_t kQuietNan = 0x7FF8000000000000ULL;

// The magnitude as a whole number under the 31/32 rule.
double WholeMagnitude(double v) {
  // For example, 2.97 leaves 0.97, above 31/32 (0.96875), and gives 3, while 2.95 gives 2. The
  // sign is gone afterwards. Infinity stays infinity, which the callers' range checks reject.
  const double mag = std::fabs(v);
  double whole = std::floor(mag);
  if (mag - whole >= 31.0 / 32.0) whole += 1;
  return whole;
}

Status Concatenate(const Item& l, const Item& r, TextScratch& scratch, Item& out) {
  int total = l.len + r.len;
  Status s;
  // A joined text that is too long is cut and still delivered together with the error status:
  // lengths 200 and 100 give 254 bytes, all 200 of the left and the first 54 of the right.
  if (total >= kMaxText) {
    total = kMaxText - 1;
    s = codes::kConcatTooLong;
  }
  const int from_l = l.len < total ? l.len : total;
  // The left text may already lie in scratch as the result of an earlier join, so the move must
  // allow overlap. It goes first, so the right text must not lie in the bytes it covers. The
  // length tests keep the null pointer of an empty item away from memmove.
  if (from_l > 0) std::memmove(scratch.data(), l.text, static_cast<std::size_t>(from_l));
  if (total > from_l)
    std::memmove(scratch.data() + from_l, r.text, static_cast<std::size_t>(total - from_l));
  out = Item::Text(scratch.data(), total);
  return s;
}

bool IsTextType(std::uint8_t t) { return t == 'B'; }

Status Compare(std::uint8_t op, const Item& l, const Item& r, const ValueSettings& s, Item& out) {
  // Types are checked before the operator, so a number against a text is a mismatch whatever the
  // code. Two logical values do have equal types and fail below as a bad operator instead.
  if (l.type != r.type) return codes::kTypeMismatch;
  int c = 0;
  switch (l.type) {
    case 'N':
    case 'D':
      c = CompareNumbers(l.num, r.num);
      break;
    case 'B':
      // Only texts depend on SET EXACT; numbers and dates use the rounded comparison in either
      // setting.
      c = CompareText(l.view(), r.view(), s.exact);
      break;
    default:
      return codes::kBadOperator;
  }
  bool result = false;
  switch (op) {
    case 0x64:
      result = c == 0;
      break;
    case 0x63:
      result = c != 0;
      break;
    case 0x66:
      result = c < 0;
      break;
    case 0x65:
      result = c > 0;
      break;
    case 0x62:
      result = c <= 0;
      break;
    case 0x61:
      result = c >= 0;
      break;
    default:
      return codes::kBadOperator;
  }
  out = Item::Logical(result);
  return Status();
}

Status Arithmetic(std::uint8_t op, const Item& l, const Item& r, const ValueSettings& s,
                  Item& out) {
  if (l.type != r.type) return codes::kTypeMismatch;
  if (l.type != 'N') return codes::kBadOperator;
  const double a = l.num, b = r.num;
  switch (op) {
    case 0xA0:
      out = Item::Number(a * b);
      return Status();
    case 0xA1:
      // This is true for -0 as well, so both zeros take the same path.
      if (b == 0) {
        if (s.divide_error) return ErrorCode::kDivideByZero;
        out = Item::Number(std::bit_cast<double>(kQuietNan));
        return Status();
      }
      out = Item::Number(a / b);
      return Status();
    // ApplyBinary passes only three codes to this function, so what is left here is the power.
    default: {  // 0xB0, power
      if (a < 0) {
        // A negative base has no real power for a fractional exponent, so that is an error. Whole
        // exponents go through: -2 to the 3rd is -8, to the 2nd it is 4.
        if (b != std::trunc(b)) return codes::kNegativePower;
        // The true power: negative only for an odd exponent.
        out = Item::Number(std::pow(a, b));
        return Status();
      }
      out = Item::Number(std::pow(a, b));
      return Status();
    }
  }
}

}  // namespace

// The blank date, 1.0E+100, and NaN both fail this test.
bool IsValidDay(double d) { return d >= kFirstDay && d < kEndDay; }

int CompareText(std::string_view l, std::string_view r, bool exact) {
  const std::size_t common = l.size() < r.size() ? l.size() : r.size();
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned bytes, so characters from 0x80 up sort after the ASCII ones.
    const auto a = static_cast<unsigned char>(l[i]), b = static_cast<unsigned char>(r[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // With EXACT off the order of the operands matters: "abc" = "ab" is true, but "ab" = "abc" is
  // false and "ab" counts as less. An empty right side equals any left side.
  if (!exact) return l.size() >= r.size() ? 0 : -1;
  if (l.size() == r.size()) return 0;
  const std::string_view rest = l.size() > r.size() ? l.substr(common) : r.substr(common);
  // The first non-blank character in the longer rest decides for the longer text, even if its code
  // is below that of a blank.
  for (char ch : rest) {
    if (ch != ' ') return l.size() > r.size() ? 1 : -1;
  }
  return 0;
}

format::Result<int> ToSigned16Rest(double v) {
  if (std::isnan(v)) return ErrorCode::kInputOutOfRange;
  const double whole = WholeMagnitude(v);
  // The test applies to the rounded magnitude, so 32767.97 becomes 32768 and fails. The result
  // lies in -32767 to 32767; -32768 is out of range.
  if (!(whole < 32768.0)) return ErrorCode::kInputOutOfRange;
  const int n = static_cast<int>(whole);
  return v < 0 ? -n : n;
}

format::Result<std::int32_t> ToSigned32(double v) {
  if (std::isnan(v)) return ErrorCode::kInputOutOfRange;
  const double whole = WholeMagnitude(v);
  // As in the 16-bit form, the limit is on the magnitude, so -2147483648 is rejected and negating
  // n cannot overflow.
  if (!(whole < 2147483648.0)) return ErrorCode::kInputOutOfRange;
  const auto n = static_cast<std::int32_t>(whole);
  return v < 0 ? -n : n;
}

format::Result<std::uint32_t> ToUnsigned32(double v) {
  if (std::isnan(v)) return ErrorCode::kInputOutOfRange;
  const double whole = WholeMagnitude(v);
  if (!(whole < 4294967296.0)) return ErrorCode::kInputOutOfRange;
  return static_cast<std::uint32_t>(whole);
}

// Each branch stores its result last, from values already read, so out may be the same item as l
// or r. A failure leaves out unchanged, except for a text that is too long, where it holds the cut
// text.
Status ApplyBinary(std::uint8_t op, const Item& l, const Item& r, const ValueSettings& s,
                   TextScratch& scratch, Item& out) {
  switch (op) {
    case 0x80:  // +
      if (l.type == 'N' && r.type == 'N') {
        out = Item::Number(l.num + r.num);
        return Status();
      }
      if (IsTextType(l.type) && IsTextType(r.type)) return Concatenate(l, r, scratch, out);
      if (l.type == 'D' && r.type == 'N') {
        // The sum is not checked for range. A blank date plus 5 stays 1.0E+100, because 5 is far
        // below the precision of a double that large.
        out = Item::Date(l.num + r.num);
        return Status();
      }
      if (l.type == 'N' && r.type == 'D') {
        out = Item::Date(l.num + r.num);
        return Status();
      }
      return codes::kTypeMismatch;
    case 0x81:  // -
      if (l.type == 'N' && r.type == 'N') {
        out = Item::Number(l.num - r.num);
        return Status();
      }
      if (IsTextType(l.type) && IsTextType(r.type)) return Concatenate(l, r, scratch, out);
      if (l.type == 'D' && r.type == 'N') {
        out = Item::Date(l.num - r.num);
        return Status();
      }
      if (l.type == 'D' && r.type == 'D') {
        // A blank or out-of-range date on either side gives 0 rather than a huge number of days.
        out = Item::Number(IsValidDay(l.num) && IsValidDay(r.num) ? l.num - r.num : 0.0);
        return Status();
      }
      return codes::kTypeMismatch;
    case 0xA0:
    case 0xA1:
    case 0xB0:
      return Arithmetic(op, l, r, s, out);
    case 0x60:  // $
      if (l.type != r.type) return codes::kTypeMismatch;
      if (l.type != 'B') return codes::kBadOperator;
      // An empty left text is contained in nothing; find alone would report it at position 0.
      out = Item::Logical(l.len > 0 && r.view().find(l.view()) != std::string_view::npos);
      return Status();
    case 0x41:
    case 0x42:
      if (l.type != r.type) return codes::kTypeMismatch;
      if (l.type == 'L') {
        out = Item::Logical(op == 0x41 ? (l.logical || r.logical) : (l.logical && r.logical));
        return Status();
      }
      // On numbers the operators work bit by bit: 6 .OR. 3 is 7, and 6 .AND. 3 is 2.
      if (l.type == 'N') {
        auto a = ToUnsigned32(l.num);
        if (!a.ok()) return a.status();
        auto b = ToUnsigned32(r.num);
        if (!b.ok()) return b.status();
        out = Item::Number(static_cast<double>(op == 0x41 ? (*a | *b) : (*a & *b)));
        return Status();
      }
      return codes::kTypeMismatch;
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x66:
      return Compare(op, l, r, s, out);
    default:
      return codes::kBadOperator;
  }
}

Status ApplyUnary(std::uint8_t op, const Item& v, Item& out) {
  switch (op) {
    case 0x50:
      if (v.type == 'L') {
        out = Item::Logical(!v.logical);
        return Status();
      }
      if (v.type == 'N') {
        auto n = ToUnsigned32(v.num);
        if (!n.ok()) return n.status();
        // All 32 bits are inverted, so .NOT. 0 is 4294967295.
        out = Item::Number(static_cast<double>(~*n));
        return Status();
      }
      return codes::kTypeMismatch;
    case 0xC0:
      if (v.type != 'N') return codes::kBadOperator;
      out = v;
      return Status();
    case 0xC1:
      if (v.type != 'N') return codes::kBadOperator;
      // Zero is passed through as it is, so negating 0 does not produce -0.
      out = Item::Number(v.num == 0 ? v.num : -v.num);
      return Status();
    default:
      return codes::kBadOperator;
  }
}

}  // namespace runtime
