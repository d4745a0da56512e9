/*
 * Checks the number formatting from the bottom up: first the 15-digit form, then the rounding
 * built on it, then the display, STR and table field texts that use both. Most tests run a table
 * of inputs and exact texts, blanks included. Whole numbers below 1e15 have code paths of their
 * own, so two tests compare them with what printf gives. Each STR case goes through both FormatStr
 * and FormatStrInto, which have to agree.
 */
#include "runtime/screen/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <limits>
#include <string>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

TEST(NumberTextTest, DecimalFormHasFifteenSignificantDigits) {
  // The point is the decimal exponent plus one: 0.00012 is 1.2e-04, so its point is -3, and 1/3 is
  // 3.33e-01, so its point is 0. 1e15 is the first whole number too large for the quick way and
  // gets its 16 from the printf conversion.
  const struct {
    double v;
    std::string_view digits;
    int point;
    bool negative;
  } kCases[] = {
      {1.0 / 3, "333333333333333", 0, false}, {0.1 + 0.2, "300000000000000", 0, false},
      {-123.456, "123456000000000", 3, true}, {0.0, "000000000000000", 1, false},
      {-0.0, "000000000000000", 1, false},    {2.0 / 3, "666666666666667", 0, false},
      {1e15, "100000000000000", 16, false},   {0.00012, "120000000000000", -3, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.v);
    DecimalForm f = ToDecimal(c.v);
    // The digits are a bare array without a closing zero, so the length has to be given.
    EXPECT_EQ(std::string_view(f.digits, 15), c.digits);
    EXPECT_EQ(f.point, c.point);
    EXPECT_EQ(f.negative, c.negative);
  }
}

// Whole numbers take a quick way to their digits; it must give what the
// correctly rounded 15-digit conversion gives, at every length and sign.
TEST(NumberTextTest, WholeNumbersGiveTheSameFormAsTheConversion) {
  std::vector<double> values = {1, -1, 9, 10, 99, 100, 123456789, 999999999999999.0,
                                -999999999999999.0, 1e14, 1e15 - 1, 4503599627370496.0 / 8};
  // The start value is fixed, so every run tests the same numbers and a failure can be repeated.
  std::uint64_t x = 88172645463325252u;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Picks a length of 1 to 15 first, then a value below that power of ten, so short numbers come
    // up as often as long ones. All stay below 1e15, where a double holds whole numbers exactly
    // and ToDecimal takes the quick way.
    const int digits = 1 + static_cast<int>(x % 15);
    double v = static_cast<double>(x % static_cast<std::uint64_t>(std::pow(10.0, digits)));
    if ((x >> 60) & 1) v = -v;
    values.push_back(v);
  }
  for (const double v : values) {
    SCOPED_TRACE(v);
    char buf[40];
    // This is the same conversion ToDecimal uses for numbers that are not whole. The sign is taken
    // off here and compared on its own below.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string want;
    for (const char* p = buf; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') want += *p;
    const DecimalForm f = ToDecimal(v);
    ASSERT_EQ(std::string_view(f.digits, 15), want);
    ASSERT_EQ(f.point, v == 0 ? 1 : std::atoi(std::strchr(buf, 'e') + 1) + 1);
    // A zero that was negated above is not below 0, so no sign is expected for it.
    ASSERT_EQ(f.negative, v < 0);
  }
}

TEST(NumberTextTest, FixedRoundsHalfUpOnTheDecimalForm) {
  // Rounding looks at the decimal digits, not the binary value: 1.005 is stored slightly below
  // 1.005, but its 15 digits are 100500000000000, so the first dropped digit is 5 and the result
  // is 1.01. In 9.995 and 99999.5 the carry runs through all the nines and adds an integer digit.
  // -0.004 rounds to zero and loses its sign. 1e17 has 18 integer digits, the last three filled
  // with zeros.
  const struct {
    double v;
    int decimals;
    std::string_view want;
  } kCases[] = {
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {1.005, 2, "1.01"},  // 1.00500000000000
      {9.995, 2, "10.00"},
      {-9.995, 2, "-10.00"},
      {0.4, 0, "0"},
      {-0.004, 2, "0.00"},
      {0.5, 0, "1"},
      {0.05, 1, "0.1"},
      {123.456, 5, "123.45600"},
      {1e-20, 3, "0.000"},
      {0.0001, 3, "0.000"},
      {0.0005, 3, "0.001"},
      {1e17, 0, "100000000000000000"},
      {99999.5, 0, "100000"},
      {0.0, 2, "0.00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.v << " to " << c.decimals);
    FixedDigits d;
    ASSERT_TRUE(ToFixed(c.v, c.decimals, d));
    std::string got = d.negative ? "-" : "";
    got += d.integer.view();
    if (c.decimals > 0) got += "." + std::string(d.fraction.view());
    EXPECT_EQ(got, c.want);
  }
  FixedDigits d;
  EXPECT_FALSE(ToFixed(std::numeric_limits<double>::quiet_NaN(), 2, d));
  EXPECT_FALSE(ToFixed(-std::numeric_limits<double>::infinity(), 2, d));
}

TEST(NumberTextTest, DefaultDisplay) {
  // SET FIXED is off here, so the 2 decimals of the default settings have no effect on the texts
  // expected for kPlain.
  const NumberSettings kPlain{};
  const NumberSettings kFixed2{2, true, DisplayRules::kNalo};
  const NumberSettings kFixed4Std1{4, true, DisplayRules::kStd1};
  const NumberSettings kFixed2Std2{2, true, DisplayRules::kStd2};
  const double kNaN = std::bit_cast<double>(0x7FF8000000000000ull);
  // The exponent form starts at 16 integer digits: 999999999999999 is still plain, 1e15 is not.
  // Small numbers stay plain, so 1.25e-16 shows 18 decimals, 15 zeros and then 125. Only the part
  // before the point is aligned in 10 positions, so decimals and exponent make the text longer.
  const struct {
    double v;
    NumberSettings s;
    std::string_view want;
  } kCases[] = {
      {1.0 / 3, kPlain, "         0.333333333333333"},  // SET DECIMALS does not cut
      {2.0 / 3, kPlain, "         0.666666666666667"},
      {5, kPlain, "         5"},
      {-5, kPlain, "        -5"},
      {-0.0, kPlain, "         0"},
      {123.45, kPlain, "       123.45"},
      {0.1 + 0.2, kPlain, "         0.3"},
      {-1234567.125, kPlain, "  -1234567.125"},
      {12345678901.0, kPlain, "12345678901"},  // wider than 10, no cut
      {999999999999999.0, kPlain, "999999999999999"},
      {1e15, kPlain, "         1E+15"},
      {-1.5e20, kPlain, "        -1.5E+20"},
      {1.25e-16, kPlain, "         0.000000000000000125"},
      {-2e-30, kPlain, "        -0.000000000000000000000000000002"},
      {1e-15, kPlain, "         0.000000000000001"},
      {1e300, kPlain, "         1E+300"},
      {5, kFixed2, "         5.00"},
      {1.5, kFixed2, "         1.50"},
      {1.0 / 3, kFixed2, "         0.333333333333333"},  // fixed fills, never cuts
      {5, kFixed4Std1, "         5.0000"},
      {5, kFixed2Std2, "         5"},  // STD2: no decimals at all stays so
      {1.5, kFixed2Std2, "         1.50"},
      {kNaN, kPlain, "       NaN"},
      {-std::numeric_limits<double>::infinity(), kPlain, "      -Inf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(DisplayNumber(c.v, c.s).view(), c.want);
  }
  // These have to match the decimals in the texts above: "5.00" has 2, and "5" under STD2 has
  // none.
  EXPECT_EQ(DisplayDecimals(5, kFixed2), 2);
  EXPECT_EQ(DisplayDecimals(5, kFixed2Std2), 0);
  EXPECT_EQ(DisplayDecimals(0.125, kPlain), 3);
  // A setting out of range is held to 0..15.
  EXPECT_EQ(DisplayNumber(1, {99, true, DisplayRules::kNalo}).view(), "         1.000000000000000");
  // Here -4 becomes 0, so there is nothing to fill and no point is written.
  EXPECT_EQ(DisplayNumber(1, {-4, true, DisplayRules::kNalo}).view(), "         1");
}

// FormatStrInto's text, which must be FormatStr's.
std::string StrInto(double v, int len, int dec) {
  // FormatStrInto writes whole numbers straight into the room only when it has at least 19 bytes;
  // a smaller one would go through FormatStr instead and leave that path untested.
  char room[32];
  auto r = FormatStrInto(v, len, dec, room);
  EXPECT_TRUE(r.ok());
  return r.ok() ? std::string(room, *r) : std::string("(failed)");
}

TEST(NumberTextTest, Str) {
  // Decimals are given up one at a time, and the value is rounded afresh each time. 9.99 in 3
  // positions tries "9.99" and "10.0", both 4 long, and ends as " 10". The sign takes a position
  // too. Length 0 is accepted although dec is not below it, and NaN, having no digits, gives
  // asterisks and not an error.
  const struct {
    double v;
    int len, dec;
    std::string_view want;
  } kCases[] = {
      {12345, 3, 0, "***"},
      {12345, 10, 0, "     12345"},
      {3.14159, 8, 2, "    3.14"},
      {-3.14159, 6, 3, "-3.142"},
      {123.456, 5, 2, "123.5"},  // decimals reduced
      {123.456, 4, 2, " 123"},
      {123.456, 3, 2, "123"},
      {9.99, 3, 2, " 10"},
      {-0.4, 2, 0, " 0"},
      {1.5, 10, 0, "         2"},
      {0, 0, 0, ""},
      {std::numeric_limits<double>::quiet_NaN(), 4, 0, "****"},
      {1e18, 19, 0, "1000000000000000000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.v << "," << c.len << "," << c.dec);
    auto r = FormatStr(c.v, c.len, c.dec);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->view(), c.want);
    EXPECT_EQ(StrInto(c.v, c.len, c.dec), c.want);
  }
  // Each pair breaks a limit: length above 19 or below 0, decimals above 15, not below the length,
  // or negative.
  const struct { int len, dec; } kBad[] = {{20, 0}, {-1, 0}, {10, 16}, {5, 5}, {5, -1}};
  for (const auto& b : kBad) {
    SCOPED_TRACE(testing::Message() << b.len << "," << b.dec);
    EXPECT_EQ(FormatStr(1, b.len, b.dec).status().code(), kBadStrArgument);
    char room[32];
    EXPECT_EQ(FormatStrInto(1, b.len, b.dec, room).status().code(), kBadStrArgument);
  }
  // The largest length and the largest number of decimals are accepted together.
  EXPECT_TRUE(FormatStr(1, 19, 15).ok());
}

// Whole numbers (which STR formats without the decimal form) against
// printf's exact fixed form: as many of the decimals as fit, fewer when
// the digits need the room, asterisks when the digits alone do not fit.
TEST(NumberTextTest, StrOfWholeNumbersAsPrintfWritesThem) {
  const double kValues[] = {0, -0.0, 1, -1, 7, -7, 10, 99, -100, 12345, -99999, 1048576,
                            2147483647, -2147483648.0, 123456789012, 999999999999999,
                            -999999999999999, 100000000000000};
  for (double v : kValues) {
    for (int len = 1; len <= 19; ++len) {
      for (int dec = 0; dec < len && dec <= 15; ++dec) {
        SCOPED_TRACE(testing::Message() << v << "," << len << "," << dec);
        // Asterisks stay as the expected text unless some number of decimals fits. For -100 in 5
        // positions with 2 decimals, "-100.00" and "-100.0" are too long, so " -100" is expected.
        std::string want(static_cast<std::size_t>(len), '*');
        for (int places = dec; places >= 0; --places) {
          char buf[64];
          // printf would write "-0" for negative zero, while STR drops that sign.
          std::snprintf(buf, sizeof buf, "%.*f", places, v == 0 ? 0.0 : v);
          if (std::strlen(buf) <= static_cast<std::size_t>(len)) {
            want = std::string(static_cast<std::size_t>(len) - std::strlen(buf), ' ') + buf;
            break;
          }
        }
        auto r = FormatStr(v, len, dec);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->view(), want);
        EXPECT_EQ(StrInto(v, len, dec), want);
      }
    }
  }
}

TEST(NumberTextTest, NumericFieldForm) {
  // Unlike STR, a field never gives up decimals to make room: 9.995 in N(4,2) rounds to "10.00",
  // which is 5 long, so the field is filled with asterisks. The sign counts towards the width, but
  // -0.001 rounds to zero and needs no room for one.
  const struct {
    double v;
    int width, decimals;
    std::string_view want;
  } kCases[] = {
      {3.14159, 8, 2, "    3.14"},
      {9.995, 5, 2, "10.00"},
      {9.995, 4, 2, "****"},
      {-9.995, 6, 2, "-10.00"},
      {-9.995, 5, 2, "*****"},
      {12, 2, 0, "12"},
      {123, 2, 0, "**"},
      {-1, 2, 0, "-1"},
      {-0.001, 4, 2, "0.00"},
      {0, 1, 0, "0"},
      {1e300, 20, 0, "********************"},
      {std::numeric_limits<double>::quiet_NaN(), 5, 1, "*****"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.v << " N(" << c.width << "," << c.decimals << ")");
    auto r = FormatNumericField(c.v, c.width, c.decimals);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->view(), c.want);
  }
  // A value that does not fit still returns ok with asterisks; the error code is for a width or
  // decimals out of range. Width 255 is the last one accepted, and decimals must stay below the
  // width.
  EXPECT_EQ(FormatNumericField(1, 0, 0).status().code(), kNumberDoesNotFit);
  EXPECT_EQ(FormatNumericField(1, 256, 0).status().code(), kNumberDoesNotFit);
  EXPECT_EQ(FormatNumericField(1, 3, 3).status().code(), kNumberDoesNotFit);
  EXPECT_TRUE(FormatNumericField(1, 255, 2).ok());
}

}  // namespace
}  // namespace runtime::screen
