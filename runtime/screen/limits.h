// Fixed sizes of the screen layer. Nothing here grows while an instruction
// runs: formatted text lives in fixed buffers sized by these limits.
#ifndef RUNTIME_SCREEN_LIMITS_H_
#define RUNTIME_SCREEN_LIMITS_H_

namespace runtime::screen {

// A character value holds at most 255 bytes (its length byte); longer input
// text given to the formatter is cut to this length.
inline constexpr int kMaxValueText = 255;

// A picture is a character value, and a FUNCTION clause is joined in front
// of it ("@" + function + " " + picture), so a combined picture is at most
// two values long plus the two joining characters.
inline constexpr int kMaxPictureText = 2 * kMaxValueText + 2;

// Formatted output: one template position per picture character, plus the
// decorations a number can take ("(" ... ")" and " CR" or " DB").
inline constexpr int kMaxFormattedText = 1024;
static_assert(kMaxFormattedText >= kMaxPictureText + 8);

// Digits of the 15-significant-digit form of a double: up to 309 integer
// digits (DBL_MAX) and up to a template's worth of decimals.
inline constexpr int kSignificantDigits = 15;
inline constexpr int kMaxIntegerDigits = 310;
inline constexpr int kMaxDecimals = kMaxPictureText;

// SET DECIMALS takes 0 to 15 here; larger values are the caller's error.
inline constexpr int kMaxSetDecimals = 15;
// SET DECIMALS at run start and after SET DECIMALS TO DEFAULT.
inline constexpr int kDefaultSetDecimals = 2;

// Terminal sizes the model accepts; the host gives the caller's width and
// height from the user record (one byte each).
inline constexpr int kMaxTerminalColumns = 255;
inline constexpr int kMaxTerminalRows = 255;

// The ESC "[" parser keeps two numeric parameters; cursor placement sends
// numbers of up to three digits, so a parameter saturates at 999.
inline constexpr int kMaxEscapeParameter = 999;

// A colour SGR sequence: ESC "[0;" and at most a handful of numbers. Each
// letter of a colour text adds at most one number ("3x;" is 3 bytes); the
// text is a character value.
inline constexpr int kMaxSgrText = 4 + 4 * kMaxValueText + 1;

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_LIMITS_H_
