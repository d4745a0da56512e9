// The operator rules directly against the value layer: the rounded numeric
// comparison, character comparison with EXACT off and on, integer forms,
// and one table of operator applications with their results or codes.
#include "runtime/core/value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace runtime {
namespace {

// The length comes from strlen, so a zero byte inside the literal would end the text early.
// Literals live for the whole run, so the bytes outlast the Item.
Item Text(const char* s) {
  return Item::Text(reinterpret_cast<const std::uint8_t*>(s), static_cast<int>(std::strlen(s)));
}

// Comparison gives -1, 0 or 1 after rounding, so results that differ only by arithmetic noise
// count as equal. 0.1 + 0.2 is one step of the last bit above 0.3 and must still give 0.
TEST(Value, NumericComparisonDropsTheLastBits) {
  EXPECT_EQ(CompareNumbers(0.1 + 0.2, 0.3), 0);
  EXPECT_EQ(CompareNumbers(1.0, std::nextafter(1.0, 2.0)), 0);
  // A difference of 1e-7 is about 450 million last-bit steps at 1.0, so the rounding must not
  // swallow it.
  EXPECT_EQ(CompareNumbers(1.0, 1.0000001), -1);
  EXPECT_EQ(CompareNumbers(-1.0, 1.0), -1);
  EXPECT_EQ(CompareNumbers(1.0, -1.0), 1);
  EXPECT_EQ(CompareNumbers(-2.0, -1.0), -1);  // two negatives compare reversed
  EXPECT_EQ(CompareNumbers(0.0, -0.0), 0);    // equal magnitudes of zero, whatever the signs
  EXPECT_EQ(CompareNumbers(-5.0, 5.0), -1);   // a value and its negation are never equal
}

// With exact off the right operand sets the length: "abc" equals "ab" and also "", but "ab" is
// less than "abc", so swapping the operands changes the answer. With exact on the whole texts
// count, except for trailing blanks on either side.
TEST(Value, TextComparison) {
  const struct {
    const char *l, *r;
    bool exact;
    int want;
  } kCases[] = {
      {"abc", "ab", false, 0},  {"ab", "abc", false, -1}, {"abc", "", false, 0},
      {"", "abc", false, -1},   {"b", "abc", false, 1},   {"ab  ", "ab", true, 0},
      {"ab", "ab  ", true, 0},  {"abc", "ab", true, 1},   {"ab", "abc", true, -1},
      {"\xE0", "a", false, 1},  // bytes compare unsigned
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.l) + " / " + c.r);
    EXPECT_EQ(CompareText(c.l, c.r, c.exact), c.want);
  }
}

TEST(Value, IntegerForms) {
  EXPECT_EQ(*ToSigned16(2.97), 3);
  EXPECT_EQ(*ToSigned16(2.9), 2);
  EXPECT_EQ(*ToSigned16(-2.97), -3);
  EXPECT_EQ(*ToSigned16(32767.0), 32767);
  EXPECT_EQ(*ToSigned16(-32767.0), -32767);
  EXPECT_EQ(*ToSigned16(-0.0), 0);
  EXPECT_EQ(*ToSigned16(-0.01), 0);
  // The range is symmetric, so -32768 is refused although 16 bits could hold it.
  EXPECT_EQ(ToSigned16(-32768.0).status().code(), format::ErrorCode::kInputOutOfRange);
  EXPECT_EQ(ToSigned16(-32767.97).status().code(), format::ErrorCode::kInputOutOfRange);
  EXPECT_EQ(ToSigned16(32768.0).status().code(), format::ErrorCode::kInputOutOfRange);
  // The near-whole rule counts before the range: 32767.97 goes up to 32768 and is refused.
  EXPECT_EQ(ToSigned16(32767.97).status().code(), format::ErrorCode::kInputOutOfRange);
  EXPECT_EQ(*ToSigned32(-2147483647.0), -2147483647);
  EXPECT_EQ(ToSigned32(2147483648.0).status().code(), format::ErrorCode::kInputOutOfRange);
  // The unsigned form takes the magnitude, which the bitwise operators below depend on.
  EXPECT_EQ(*ToUnsigned32(-5.0), 5u);
  EXPECT_EQ(*ToUnsigned32(4294967295.0), 4294967295u);
  EXPECT_EQ(ToUnsigned32(4294967296.0).status().code(), format::ErrorCode::kInputOutOfRange);
  // NaN fails every ordered comparison, so a check that only looks for values too large would let
  // it through to an undefined cast.
  EXPECT_EQ(ToUnsigned32(std::nan("")).status().code(), format::ErrorCode::kInputOutOfRange);
}

// Each row applies one operator byte to two items. In "and of numbers" -5 counts as 5, and 5 & 3
// is 1; two's complement would give 3.
TEST(Value, Operators) {
  // A fixed bit pattern, because the loop compares bits. Plain IEEE division of 1 by 0 would give
  // infinity, so the row pins down this NaN instead.
  const double nan = std::bit_cast<double>(0x7FF8000000000000ULL);
  // Dates are day counts, so adding 3 gives 2451548. The blank date is the huge value 1.0E+100,
  // and subtracting it must give 0 rather than a huge difference.
  const Item date = Item::Date(2451545.0), blank = Item::Date(1.0E+100);
  const struct {
    const char* name;
    std::uint8_t op;
    Item l, r;
    // The second setting turns division by zero from a NaN result into code 1082.
    ValueSettings s;
    int code;
    Item want;
  } kCases[] = {
      {"sum", 0x80, Item::Number(1), Item::Number(2), {}, 0, Item::Number(3)},
      {"date plus days", 0x80, date, Item::Number(3), {}, 0, Item::Date(2451548.0)},
      {"days plus date", 0x80, Item::Number(3), date, {}, 0, Item::Date(2451548.0)},
      {"date minus date", 0x81, Item::Date(2451550.0), date, {}, 0, Item::Number(5)},
      {"date minus blank", 0x81, date, blank, {}, 0, Item::Number(0)},
      {"date plus date", 0x80, date, date, {}, 9, {}},
      {"logical plus", 0x80, Item::Logical(true), Item::Logical(true), {}, 9, {}},
      {"text times", 0xA0, Text("a"), Text("b"), {}, 107, {}},
      {"mixed times", 0xA0, Text("a"), Item::Number(2), {}, 9, {}},
      {"divide by zero", 0xA1, Item::Number(1), Item::Number(0), {}, 0, Item::Number(nan)},
      {"divide by zero, ERROR", 0xA1, Item::Number(1), Item::Number(0), {false, true}, 1082, {}},
      {"even power of a negative", 0xB0, Item::Number(-3), Item::Number(2), {}, 0, Item::Number(9)},
      {"odd power of a negative", 0xB0, Item::Number(-3), Item::Number(3), {}, 0, Item::Number(-27)},
      {"fractional power of a negative", 0xB0, Item::Number(-4), Item::Number(0.5), {}, 78, {}},
      {"and of numbers", 0x42, Item::Number(-5), Item::Number(3), {}, 0, Item::Number(1)},
      {"or of numbers", 0x41, Item::Number(4), Item::Number(1), {}, 0, Item::Number(5)},
      {"or of logicals", 0x41, Item::Logical(false), Item::Logical(true), {}, 0, Item::Logical(true)},
      {"and mixed", 0x42, Item::Logical(true), Item::Number(1), {}, 9, {}},
      {"compare logicals", 0x64, Item::Logical(true), Item::Logical(true), {}, 107, {}},
      {"compare mixed", 0x64, Item::Number(1), Text("1"), {}, 9, {}},
      {"contained", 0x60, Text("b"), Text("abc"), {}, 0, Item::Logical(true)},
      {"empty never contained", 0x60, Text(""), Text(""), {}, 0, Item::Logical(false)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TextScratch scratch{};
    Item out;
    const format::Status s = ApplyBinary(c.op, c.l, c.r, c.s, scratch, out);
    EXPECT_EQ(s.number(), c.code);
    // Rows that expect a code leave want empty, so the result is not looked at.
    if (c.code != 0) continue;
    // ASSERT leaves the whole test, skipping later rows, so that no member of the wrong type is
    // read below.
    ASSERT_EQ(out.type, c.want.type);
    if (out.type == 'L') {
      EXPECT_EQ(out.logical, c.want.logical);
    } else {
      // Bits are compared because NaN never equals itself and because == would take -0.0 for 0.0.
      // A row with a text result would need its own branch here.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(out.num), std::bit_cast<std::uint64_t>(c.want.num));
    }
  }
}

TEST(Value, ConcatenationLimit) {
  std::string a(200, 'a'), b(100, 'b'), c(54, 'c');
  TextScratch scratch{};
  Item out;
  const Item ia = Item::Text(reinterpret_cast<const std::uint8_t*>(a.data()), 200);
  const Item ib = Item::Text(reinterpret_cast<const std::uint8_t*>(b.data()), 100);
  const Item ic = Item::Text(reinterpret_cast<const std::uint8_t*>(c.data()), 54);
  EXPECT_EQ(ApplyBinary(0x80, ia, ib, {}, scratch, out).number(), 77);
  EXPECT_EQ(out.len, 254);  // cut to 254 characters
  // 200 + 54 is exactly 254, the longest text that passes without a code.
  EXPECT_TRUE(ApplyBinary(0x80, ia, ic, {}, scratch, out).ok());
  EXPECT_EQ(out.len, 254);
  EXPECT_EQ(out.view(), a + c);
}

TEST(Value, UnaryOperators) {
  Item out;
  EXPECT_TRUE(ApplyUnary(0x50, Item::Number(0), out).ok());
  // The complement works on 32 unsigned bits, so 0 becomes all ones.
  EXPECT_EQ(out.num, 4294967295.0);
  EXPECT_TRUE(ApplyUnary(0xC1, Item::Number(0), out).ok());
  // Tested through signbit because -0.0 == 0.0 would hide a negated zero.
  EXPECT_FALSE(std::signbit(out.num));  // zero keeps its sign
  EXPECT_EQ(ApplyUnary(0xC1, Item::Logical(true), out).number(), 107);
  EXPECT_EQ(ApplyUnary(0x50, Text("a"), out).number(), 9);
}

}  // namespace
}  // namespace runtime
