/*
 * Checks how one field value gets from a giving record into a receiving one, with numbers, text,
 * dates and logicals. Records are byte vectors built by hand: byte 0 is the flag byte, so field
 * offsets start at 1 and results compare as plain strings, padding included. PutNumberField is
 * tried alone first, then MapFieldsByName feeds MoveFieldValue, then come cut text, malformed
 * dates and the TextFormat delimiters. No table is opened and the tests share no state.
 */
#include "runtime/data/transfer_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/data/dbf_table.h"

namespace runtime::data {
namespace {

std::string NumberField(double v, std::uint8_t len, std::uint8_t dec) {
  FieldInfo f{"N", 'N', len, dec, 1};
  std::vector<std::uint8_t> rec(1u + len, ' ');
  PutNumberField(rec, f, v);
  return std::string(rec.begin() + 1, rec.end());
}

// Rounding works on 15 decimal digits: 2.675 gives 2, 6, 7, 5, and the 5 after two places lifts it
// to 2.68. With 999.5 the carry runs through all three nines to 1000, four characters for a field
// of three, hence asterisks.
TEST(PutNumberField, RoundsHalfUpRightAlignsAndOverflows) {
  const struct {
    double v;
    std::uint8_t len, dec;
    std::string_view want;
  } kCases[] = {
      {42, 3, 0, " 42"},
      {2.5, 3, 0, "  3"},
      {-2.5, 3, 0, " -3"},
      {2.675, 6, 2, "  2.68"},
      {1.005, 6, 2, "  1.01"},
      {0.004, 5, 2, " 0.00"},
      {-0.004, 5, 2, " 0.00"},  // rounds to zero: no sign
      {99.96, 5, 1, "100.0"},
      {999.5, 3, 0, "***"},
      {1234, 3, 0, "***"},
      {std::numeric_limits<double>::max(), 10, 2, "**********"},
      {std::numeric_limits<double>::infinity(), 4, 0, "****"},
      {0, 8, 3, "   0.000"},
      {1e15, 20, 2, " 1000000000000000.00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(NumberField(c.v, c.len, c.dec), c.want);
  }
}

TEST(MoveFieldValue, SameTypeMovesOtherTypeStaysBlank) {
  // Giving: NAME C 8, AMOUNT C 5, QTY N 6 2, BORN D, OK L.
  const std::vector<FieldInfo> giving = {{"NAME", 'C', 8, 0, 1},
                                         {"AMOUNT", 'C', 5, 0, 9},
                                         {"QTY", 'N', 6, 2, 14},
                                         {"BORN", 'D', 8, 0, 20},
                                         {"OK", 'L', 1, 0, 28}};
  // Receiving: OK, QTY N 4 0, NAME C 4, AMOUNT N 5, BORN D, EXTRA C 3.
  const std::vector<FieldInfo> receiving = {{"OK", 'L', 1, 0, 1},    {"QTY", 'N', 4, 0, 2},
                                            {"NAME", 'C', 12, 0, 6}, {"AMOUNT", 'N', 5, 0, 18},
                                            {"BORN", 'D', 8, 0, 23}, {"EXTRA", 'C', 3, 0, 31}};
  const std::string g = " Johnson 12.5   3.50196001017";
  const std::vector<std::uint8_t> grec(g.begin(), g.end());
  // Names alone decide the map, so AMOUNT is paired here despite its two types; MoveFieldValue
  // then leaves it blank.
  const FieldMap map = MapFieldsByName(receiving, giving);
  ASSERT_EQ(map.count, 6);
  EXPECT_EQ(map.giving[0], 4);
  EXPECT_EQ(map.giving[5], -1);
  std::vector<std::uint8_t> rrec(34, ' ');
  for (int i = 0; i < map.count; ++i) {
    // EXTRA has no partner, and its -1 must not be used as an index.
    if (map.giving[static_cast<std::size_t>(i)] < 0) continue;
    MoveFieldValue(grec, giving[static_cast<std::size_t>(map.giving[static_cast<std::size_t>(i)])],
                   rrec, receiving[static_cast<std::size_t>(i)]);
  }
  // "7" is no logical letter: false. 3.50 in N 4 0 is "   4". AMOUNT is
  // character there and numeric here: blank.
  EXPECT_EQ(std::string(rrec.begin(), rrec.end()), " F   4Johnson          19600101   ");
}

TEST(MoveFieldValue, TextIsCutDatesMustBeDates) {
  const FieldInfo from{"T", 'C', 10, 0, 1};
  const FieldInfo to{"T", 'C', 4, 0, 1};
  const std::string g = " abcdefghij";
  std::vector<std::uint8_t> rrec(5, ' ');
  MoveFieldValue(std::vector<std::uint8_t>(g.begin(), g.end()), from, rrec, to);
  EXPECT_EQ(std::string(rrec.begin(), rrec.end()), " abcd");
  const FieldInfo date{"D", 'D', 8, 0, 1};
  for (std::string_view text : {" 1960010", " 19x00101", "         "}) {
    std::vector<std::uint8_t> in(text.begin(), text.end());
    // The seven-digit text gets a trailing blank here, which fails the digits-only test.
    in.resize(9, ' ');
    // Filled with z, so the blanks expected below can only come from the move.
    std::vector<std::uint8_t> out(9, 'z');
    MoveFieldValue(in, date, out, date);
    EXPECT_EQ(std::string(out.begin() + 1, out.end()), "        ") << text;
  }
  EXPECT_EQ(TextFormat::DelimitedWith("").delimiter, kNoDelimiter);
  EXPECT_TRUE(TextFormat::DelimitedWith(" ").blank_separated());
  EXPECT_FALSE(TextFormat::Sdf().blank_separated());
}

}  // namespace
}  // namespace runtime::data
