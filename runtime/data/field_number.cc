#include "runtime/data/field_number.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace runtime::data {
namespace {

constexpr std::array<double, 10> kPowersOfTen = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Below this many units of the last decimal the value has at least two
// digits past it within its 15 significant ones: taking it to 15 digits
// moves it by at most 0.005 units, and forming value x 10^decimals in a
// double by about 0.001 more.
constexpr double kMostUnits = 1e13;
// A fraction of a unit this close to one half may round either way.
constexpr double kTieMargin = 0.02;

}  // namespace

std::size_t QuickFieldNumber(double value, int width, int decimals,
                             std::span<char, kQuickNumberText> out) {
  if (decimals < 0 || decimals >= static_cast<int>(kPowersOfTen.size()) || decimals >= width ||
      !std::isfinite(value))
    return 0;
  const double units = std::fabs(value) * kPowersOfTen[static_cast<std::size_t>(decimals)];
  if (!(units < kMostUnits)) return 0;
  const double whole = std::floor(units);
  const double fraction = units - whole;  // exact: units < 2^52
  if (fraction > 0.5 - kTieMargin && fraction < 0.5 + kTieMargin) return 0;
  std::uint64_t n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1u : 0u);
  const bool negative = value < 0 && n != 0;
  // Digits from the last; at least one before the point.
  std::array<char, 24> digits{};
  int count = 0;
  do {
    digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count < decimals + 1) digits[static_cast<std::size_t>(count++)] = '0';
  const std::size_t length =
      (negative ? 1u : 0u) + static_cast<std::size_t>(count) + (decimals > 0 ? 1u : 0u);
  if (length > static_cast<std::size_t>(width)) return 0;  // the formatter writes the asterisks
  std::size_t at = 0;
  if (negative) out[at++] = '-';
  for (int i = count - 1; i >= decimals; --i) out[at++] = digits[static_cast<std::size_t>(i)];
  if (decimals > 0) {
    out[at++] = '.';
    for (int i = decimals - 1; i >= 0; --i) out[at++] = digits[static_cast<std::size_t>(i)];
  }
  return at;
}

}  // namespace runtime::data
