/*
 * Pins down the numbers and layouts that the format library shares with files on disk: byte order,
 * error, verb and function codes, entry sizes and element references. Each test calls the library
 * directly with literal values and keeps no state between tests. The expected numbers are part of
 * the format, so a failure here means that existing data would be read differently.
 */
#include <set>

#include <gtest/gtest.h>

#include "format/bytes.h"
#include "format/element_types.h"
#include "format/error_codes.h"
#include "format/function_codes.h"
#include "format/operators.h"
#include "format/status.h"
#include "format/verb_codes.h"

namespace format {
namespace {

TEST(Bytes, LittleEndianRoundTrip) {
  std::uint8_t b[8] = {};
  StoreU16At(b, 0, 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  StoreU32At(b, 2, 0xA1B2C3D4u);
  EXPECT_EQ(b[2], 0xD4);
  EXPECT_EQ(b[5], 0xA1);
  EXPECT_EQ(LoadU32At(b, 2), 0xA1B2C3D4u);
  StoreF64At(b, 0, 1.0E+100);
  // Exact comparison is right here, since the store and load copy the bits of the double without
  // rounding.
  EXPECT_EQ(LoadF64At(b, 0), 1.0E+100);
  StoreF64At(b, 0, 1.0);
  EXPECT_EQ(b[7], 0x3F);  // IEEE 754 double, sign/exponent byte last
  EXPECT_EQ(b[6], 0xF0);
}

TEST(ErrorCodes, TableHasNinetyNineUniqueRowsWithMessages) {
  auto table = CompilerMessageTable();
  ASSERT_EQ(table.size(), 99u);
  std::set<int> numbers;
  for (const MessageRow& row : table) {
    EXPECT_FALSE(row.text.empty()) << static_cast<int>(row.code);
    // insert() reports false for a number already seen. Numbers are compared without their high
    // bits, as in the lookup, where a second row with the same number could never be reached.
    EXPECT_TRUE(numbers.insert(ErrorNumber(row.code)).second) << static_cast<int>(row.code);
  }
  EXPECT_EQ(ErrorNumber(table.front().code), 1001);
  EXPECT_EQ(ErrorNumber(table.back().code), 1145);
}

TEST(ErrorCodes, LookupUsesLowTwelveBits) {
  EXPECT_EQ(CompilerMessage(ErrorCode::kMissingQuote), "Missing quote");
  EXPECT_EQ(CompilerMessage(Trappable(ErrorCode::kMissingQuote)), "Missing quote");
  EXPECT_EQ(CompilerMessage(ErrorCodeFromNumber(1000)), std::nullopt);
  EXPECT_EQ(CompilerMessage(ErrorCode::kMissingOpenParen), "Missing '(' ");
  // Bit 15 of 0x8037 is the trap bit; the low 12 bits are 0x037, which is 55.
  const ErrorCode c = ErrorCodeFromNumber(0x8037);
  EXPECT_TRUE(IsTrappable(c));
  EXPECT_EQ(ErrorNumber(c), 55);
  EXPECT_EQ(Status(c).number(), 55);
}

TEST(VerbCodes, TableIsSortedUniqueAndNamed) {
  auto table = VerbTable();
  ASSERT_EQ(table.size(), 156u);
  for (std::size_t i = 1; i < table.size(); ++i) {
    // Strictly less checks order and uniqueness at once, as equal neighbours fail too.
    EXPECT_LT(static_cast<int>(table[i - 1].code), static_cast<int>(table[i].code));
  }
  EXPECT_EQ(VerbName(223), "assignment");
  EXPECT_EQ(VerbName(276), "FLFIND");
  EXPECT_EQ(VerbName(2), std::nullopt);
  EXPECT_EQ(VerbName(256), std::nullopt);
}

TEST(FunctionCodes, SharedCodesAndNames) {
  // Two names share one code here, so a lookup by code can return just one of them.
  EXPECT_EQ(FunctionCode::kLastrec, FunctionCode::kReccount);
  EXPECT_EQ(static_cast<int>(FunctionCode::kLen), 0x0024);
  EXPECT_EQ(FunctionName(0x0034), "RECCOUNT");
  EXPECT_EQ(FunctionName(0x014F), "FINDFIRST");
  EXPECT_EQ(FunctionName(0x01FF), "[]");
  EXPECT_EQ(FunctionName(0x0152), std::nullopt);
  EXPECT_EQ(FunctionPage(FunctionCode::kSoundex), 1);
  EXPECT_EQ(FunctionIndex(FunctionCode::kSoundex), 0x51);
}

TEST(ElementTypes, EntrySizes) {
  // Covers each element type, with short entries expected to give 0. The last case is an empty
  // span, which has no type byte to read.
  const struct {
    std::vector<std::uint8_t> bytes;
    std::size_t want;
  } kCases[] = {
      {{'A', 0, 0, 0, 0}, 5},
      {{'B', 3, 'a', 'b', 'c'}, 5},
      {{'B', 3, 'a', 'b'}, 0},  // count runs past the end
      {{'C', 'a', 'b', 0}, 4},
      {{'C', 0}, 2},
      {{'C', 'a', 'b'}, 0},  // no zero byte
      {{'D', 0, 0, 0, 0, 0, 0, 0, 0}, 9},
      {{'E', '&', 'x', 0}, 4},
      {{'I', 0xFF, 0xFF}, 3},
      {{'L', 1}, 2},
      {{'N', 0, 0, 0, 0, 0, 0, 0, 0}, 9},
      {{'N', 0, 0}, 0},
      {{'V', 0, 0xFF, 0xFF, 0, 0, 'X', 0}, 8},
      {{'V', 0, 0xFF, 0xFF, 0}, 0},
      {{'Y', 'P', 0}, 3},
      {{'Z', 0}, 0},
      {{}, 0},
  };
  for (const auto& c : kCases) {
    // Adds the entry's bytes to a failure message, as all cases fail on the same line.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(EntrySize(c.bytes), c.want);
  }
}

TEST(Operators, ReferencesAndNames) {
  EXPECT_EQ(LocalRef(0), 0x0100);
  EXPECT_EQ(GlobalRef(0), 0x8100);
  EXPECT_EQ(KindOf(0x41), RefKind::kOperator);
  EXPECT_EQ(KindOf(0x0105), RefKind::kLocal);
  EXPECT_EQ(KindOf(0x8105), RefKind::kGlobal);
  // 0x8105 is the global bit, the base 0x0100 and offset 5. Without the base, 0x8005 is no valid
  // reference and gives -1, which DescribeElement turns into "bad-ref".
  EXPECT_EQ(RefOffset(0x8105), 5);
  EXPECT_EQ(RefOffset(0x8005), -1);
  // The class is the high four bits of the operator code.
  EXPECT_EQ(PrecedenceClass(0xA1), 0xA);
  EXPECT_TRUE(IsRecordOperator(0xC1));
  EXPECT_FALSE(IsRecordOperator(0x10));
  EXPECT_EQ(OperatorName(0x63), "<>");
}

}  // namespace
}  // namespace format
