// The formatting engine: a value and a picture to display text, in one of
// five modes. The same rules serve ? (plain display), @ SAY, the display of
// a GET field, the numeric text written into table fields and TRANSFORM().
//
// The input is a small value of its own (Datum): the runtime converts its
// values to it. Settings come in explicitly; nothing here reads run state.
#ifndef RUNTIME_SCREEN_FORMATTER_H_
#define RUNTIME_SCREEN_FORMATTER_H_

#include <cstdint>
#include <string_view>

#include "format/status.h"
#include "runtime/screen/date.h"
#include "runtime/screen/fixed_text.h"
#include "runtime/screen/limits.h"
#include "runtime/screen/number_text.h"
#include "runtime/screen/picture.h"

namespace runtime::screen {

enum class FormatMode : std::uint8_t {
  kDisplay,       // ? and ??: the default form, no picture
  kSay,           // @ SAY with an optional picture
  kGetDisplay,    // a GET field as drawn: (, ), B, C, X and Z do not apply
  kNumericField,  // table write-back: numbers only; (, ), C and X do not apply
  kTransform,     // TRANSFORM(): exactly as @ SAY
};

// A value as the formatter sees it: the value's type byte and its data. The
// text is borrowed; the runtime's value outlives the call.
struct Datum {
  char type = 'N';    // 'N', 'D', 'L', 'B' or 'C' (character), 'M' (memo)
  double number = 0;  // 'N', 'D' (day number), 'M' (first memo block)
  bool logical = false;
  std::string_view text;  // 'B' and 'C'

  static Datum Number(double v) { return {'N', v, false, {}}; }
  static Datum Date(double day_number) { return {'D', day_number, false, {}}; }
  static Datum Logical(bool v) { return {'L', 0, v, {}}; }
  static Datum Text(std::string_view s) { return {'B', 0, false, s}; }
  static Datum Memo(double block) { return {'M', block, false, {}}; }
  bool is_text() const { return type == 'B' || type == 'C'; }
};

struct FormatSettings {
  DateSettings date;
  NumberSettings number;
};

using FormattedText = FixedText<kMaxFormattedText>;

// The text of "memo" that a SAY or GET of a memo field shows.
inline constexpr std::string_view kMemoMark = "memo";

// Formats value with picture (an empty Picture for none) in the given mode.
// Codes: 1062 for a type byte that is no value; 1998 for a mode the type has
// not (a memo in plain display, whose text the caller shows; a non-number as
// a numeric field); 39 for a number and a template without digit positions.
// A number that does not fit its template is not an error: it shows as "*"
// in every position.
format::Result<FormattedText> FormatValue(const Datum& value, FormatMode mode,
                                          const Picture& picture, const FormatSettings& s);

// The PICTURE and FUNCTION clauses of @ SAY and GET, either absent (null);
// a clause that is not character is code 9.
format::Result<Picture> PictureFromClauses(const Datum* picture, const Datum* function);

// TRANSFORM(value, picture): a picture that is not character is code 1074.
format::Result<FormattedText> Transform(const Datum& value, const Datum& picture,
                                        const FormatSettings& s);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_FORMATTER_H_
