// Numbers as text: the 15-significant-digit decimal form every number
// display starts from, rounding half up to a number of decimals, the default
// display of ? (SET DECIMALS, SET FIXED, the display rules), STR() and the
// fixed-width form that table fields are written in.
//
// Pure: the settings come in as arguments, never from a run.
#ifndef RUNTIME_SCREEN_NUMBER_TEXT_H_
#define RUNTIME_SCREEN_NUMBER_TEXT_H_

#include <cstdint>
#include <span>

#include "format/status.h"
#include "runtime/screen/fixed_text.h"
#include "runtime/screen/limits.h"

namespace runtime::screen {

// SET DISPLAY RULES TO: "NALO" is the start value.
enum class DisplayRules : std::uint8_t { kNalo = 0, kStd1 = 1, kStd2 = 2 };

struct NumberSettings {
  int decimals = 2;    // SET DECIMALS: 0 .. kMaxSetDecimals
  bool fixed = false;  // SET FIXED
  DisplayRules rules = DisplayRules::kNalo;
};

// value = 0.d1 d2 ... d15 x 10^point, digits as characters. Zero has all
// digits '0' and point 1; the sign of zero is dropped.
struct DecimalForm {
  bool finite = true;
  bool negative = false;
  char digits[kSignificantDigits] = {};
  int point = 1;
};
DecimalForm ToDecimal(double value);

// The decimal form rounded half up to `decimals` places: the integer digits
// without leading zeros ("0" when there are none) and exactly `decimals`
// fraction digits. A result that rounds to zero has no sign.
struct FixedDigits {
  bool negative = false;
  FixedText<kMaxIntegerDigits> integer;
  FixedText<kMaxDecimals> fraction;
  bool is_zero() const;
};
// False for NaN and infinities, which have no digits.
// REQUIRES: 0 <= decimals <= kMaxDecimals.
bool ToFixed(double value, int decimals, FixedDigits& out);

using NumberText = FixedText<kMaxFormattedText>;

// The default display: the integer part (sign included) right-aligned in 10
// positions, then "." and the decimals of the 15-digit form with trailing
// zeros dropped; SET FIXED ON fills the decimals with zeros up to SET
// DECIMALS (under STD2 not for a number without decimals). A number of more
// than 15 integer digits is shown in exponent form (the mantissa in the same
// layout, then "E", the sign and two or three digits); a small number keeps
// the plain form with all its zeros after the point.
// NaN and the infinities show as "NaN", "Inf" and "-Inf" in 10 positions.
NumberText DisplayNumber(double value, const NumberSettings& s);

// The number of decimals DisplayNumber shows for this value (0 in exponent
// form); a number formatted with a picture that has no template uses it.
int DisplayDecimals(double value, const NumberSettings& s);

// STR(n, len, dec): len 0 gives an empty text; len of 20 or more, dec of 16
// or more or not below len, or a negative one, is code 63. The number with
// dec decimals, right-aligned in len; fewer decimals when the integer digits
// need the room, len asterisks when they do not fit at all.
format::Result<NumberText> FormatStr(double value, int len, int dec);

// FormatStr into `out` (a STR text is at most 19 characters; `out` holds
// at least that many): its length. A whole number of at most 15 digits is
// written straight into `out`.
format::Result<std::size_t> FormatStrInto(double value, int len, int dec, std::span<char> out);

// The table field form: width characters, the value rounded half up to
// `decimals` and right-aligned; width asterisks when it does not fit. A
// width outside 1..kMaxValueText or decimals outside 0..width-1 is code 39.
format::Result<NumberText> FormatNumericField(double value, int width, int decimals);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_NUMBER_TEXT_H_
