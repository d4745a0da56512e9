// The engine's quick digits for numeric fields against the numeric
// formatter they stand in for: every value the quick path answers must give
// the formatter's text exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "runtime/data/field_number.h"
#include "runtime/screen/number_text.h"

namespace runtime {
namespace {

std::string Formatter(double v, int width, int decimals) {
  auto t = screen::FormatNumericField(v, width, decimals);
  if (!t.ok()) return "error";
  std::string s(t->view());
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

TEST(FieldNumberAgreement, QuickDigitsAreTheFormattersDigits) {
  std::mt19937_64 rng(20261222);
  long answered = 0, total = 0;
  auto check = [&](double v, int width, int decimals) {
    std::array<char, data::kQuickNumberText> out{};
    const std::size_t n = data::QuickFieldNumber(v, width, decimals, out);
    ++total;
    if (n == 0) return;
    ++answered;
    ASSERT_EQ(std::string(out.data(), n), Formatter(v, width, decimals))
        << v << " " << width << "," << decimals;
  };
  std::uniform_int_distribution<int> decs(0, 9), mags(-12, 13);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 50000; ++i) {
    const int d = decs(rng);
    const double v = unit(rng) * std::pow(10.0, mags(rng));
    check(v, 20, d);
    // Values a program computes: cents, thirds, sums of decimals.
    const double cents = static_cast<double>(static_cast<std::int64_t>(rng() % 100000000)) / 100;
    check(cents, 12, 2);
    check(cents / 3, 12, d);
    check(cents * 1.1, 12, 2);
  }
  // Ties and near-ties at every decimal: x.5 units and its neighbours.
  for (int d = 0; d <= 9; ++d) {
    for (int k = 0; k < 2000; ++k) {
      const double t = (k + 0.5) / std::pow(10.0, d);
      check(t, 20, d);
      check(std::nextafter(t, 0.0), 20, d);
      check(std::nextafter(t, 1e300), 20, d);
      check(-t, 20, d);
    }
  }
  // Field widths around the length of the text.
  for (int w = 1; w <= 12; ++w) {
    check(99.996, w, 2);
    check(-5.5, w, 0);
    check(123456.78, w, 2);
  }
  // The quick path takes most values (it would be no help otherwise).
  EXPECT_GT(answered, total / 2);
}

}  // namespace
}  // namespace runtime
