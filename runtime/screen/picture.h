// PICTURE and FUNCTION clauses: splitting a picture into its function codes
// and its template. A picture that starts with "@" holds function codes up
// to its first blank, and the rest is the template; a FUNCTION clause joins
// in front ("@" + function + " " + picture). Unknown codes are ignored, so
// any text parses: the parser has no failure path, only the clause types
// checked by the formatter can fail.
#ifndef RUNTIME_SCREEN_PICTURE_H_
#define RUNTIME_SCREEN_PICTURE_H_

#include <optional>
#include <string_view>

#include "runtime/screen/fixed_text.h"
#include "runtime/screen/limits.h"

namespace runtime::screen {

struct PictureFunctions {
  bool paren_left = false;    // "(": negatives in parentheses, "(" at the left edge
  bool paren_digit = false;   // ")": as "(" but "(" just before the first digit
  bool left_justify = false;  // B
  bool credit = false;        // C: " CR" after positive non-zero numbers
  bool debit = false;         // X: " DB" after negatives
  bool zero_blank = false;    // Z: zero as blanks
  bool letters_only = false;  // A: the GET takes letters only
  bool upper = false;         // !: every letter upper case
  bool raw_literals = false;  // R: literals inserted, not part of the value
  int window = 0;             // S<n>: GET window width; 0 for none
  bool american = false;      // D: mm/dd whatever SET DATE says
  bool european = false;      // E: dd/mm
  bool clear_on_key = false;  // K: the GET clears on a first character key
};

// The widest S window; a longer digit run saturates here.
inline constexpr int kMaxGetWindow = kMaxValueText;

class Picture {
 public:
  Picture() = default;
  // The picture text as written in a PICTURE clause or TRANSFORM().
  static Picture Parse(std::string_view text);
  // A PICTURE clause and a FUNCTION clause, either absent.
  static Picture FromClauses(std::optional<std::string_view> picture,
                             std::optional<std::string_view> function);

  const PictureFunctions& functions() const { return functions_; }
  std::string_view template_text() const { return template_.view(); }
  bool has_template() const { return !template_.empty(); }

 private:
  PictureFunctions functions_;
  FixedText<kMaxPictureText> template_;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_PICTURE_H_
