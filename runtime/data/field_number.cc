#include "runtime/data/field_number.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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
  // units is below 2^52 and not negative: the conversion truncates exactly,
  // as floor would, without the library call.
  const std::uint64_t truncated = static_cast<std::uint64_t>(units);
  const double fraction = units - static_cast<double>(truncated);  // exact: units < 2^52
  if (fraction > 0.5 - kTieMargin && fraction < 0.5 + kTieMargin) return 0;
  std::uint64_t n = truncated + (fraction > 0.5 ? 1u : 0u);
  const bool negative = value < 0 && n != 0;
  // The text from its last character: the digits, the point after the
  // decimals' digits, at least one digit before it. Nothing of it needs
  // clearing first.
  std::array<char, 24> text;
  std::size_t at = text.size();
  int placed = 0;
  do {
    text[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
    if (++placed == decimals) text[--at] = '.';
  } while (n != 0 || placed <= decimals);
  if (negative) text[--at] = '-';
  const std::size_t length = text.size() - at;
  // Too wide: the formatter writes the asterisks.
  if (length > static_cast<std::size_t>(width) || length > out.size()) return 0;
  std::memcpy(out.data(), text.data() + at, length);
  return length;
}

}  // namespace runtime::data
