// The text of a number for an N (or M) field, the quick way: digits of the
// value rounded half up at the field's decimals, as the numeric formatter
// writes them, for the values where plain double arithmetic is sure to give
// the same digits. The formatter first takes the value to 15 significant
// digits and then rounds half up; the two agree unless the value lies close
// to half a unit of its last decimal, and those values (and the large, the
// not finite and the too wide ones) are left to the formatter.
#ifndef RUNTIME_DATA_FIELD_NUMBER_H_
#define RUNTIME_DATA_FIELD_NUMBER_H_

#include <cstddef>
#include <span>

namespace runtime::data {

// The longest text QuickFieldNumber writes: a sign, 13 digits and a point.
inline constexpr std::size_t kQuickNumberText = 16;

// The unpadded text ("-12.50") in `out` and its length, or 0 when the value
// needs the full formatter. Widths and decimals the formatter refuses
// (decimals outside 0..width-1) are left to it too.
std::size_t QuickFieldNumber(double value, int width, int decimals,
                             std::span<char, kQuickNumberText> out);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_FIELD_NUMBER_H_
