#include "runtime/data/field_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace runtime::data {
namespace {

std::string Quick(double v, int width, int decimals) {
  std::array<char, kQuickNumberText> out{};
  const std::size_t n = QuickFieldNumber(v, width, decimals, out);
  return std::string(out.data(), n);
}

TEST(FieldNumberTest, DigitsRoundedHalfUpOrLeftToTheFormatter) {
  // "" = left to the full formatter.
  const struct {
    double v;
    int width, decimals;
    const char* want;
  } kCases[] = {
      {9898.24, 10, 2, "9898.24"},
      {0, 10, 2, "0.00"},
      {-0.0, 10, 2, "0.00"},
      {0.05, 10, 2, "0.05"},
      {7, 5, 0, "7"},
      {123.456, 10, 2, "123.46"},
      {123.454, 10, 2, "123.45"},
      {-123.456, 10, 2, "-123.46"},
      {-0.001, 10, 2, "0.00"},  // rounds to zero: no sign
      {-0.006, 10, 2, "-0.01"},
      {0.999, 10, 2, "1.00"},
      {99.996, 5, 2, ""},  // 100.00 needs 6 places: the formatter's asterisks
      {99.996, 6, 2, "100.00"},
      {1e-300, 10, 3, "0.000"},
      {0.125, 10, 2, ""},  // a tie
      {2.675, 10, 2, ""},  // near one (2.67499999...)
      {0.5, 5, 0, ""},
      {1e13, 20, 0, ""},  // too many digits to be sure
      {9999999999999.0, 20, 0, "9999999999999"},
      {999999999999.0, 20, 0, "999999999999"},
      {1.5e12, 20, 1, ""},
      {std::numeric_limits<double>::infinity(), 10, 2, ""},
      {std::numeric_limits<double>::quiet_NaN(), 10, 2, ""},
      {1.0, 2, 2, ""},    // decimals not below the width: refused by the formatter
      {1.0, 12, 10, ""},  // more decimals than the quick path takes
      {1.25, 12, 9, "1.250000000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.v << " " << c.width << "," << c.decimals);
    EXPECT_EQ(Quick(c.v, c.width, c.decimals), c.want);
  }
}

}  // namespace
}  // namespace runtime::data
