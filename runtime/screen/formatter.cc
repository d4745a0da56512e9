// The formatting engine.
#include "runtime/screen/formatter.h"

#include <array>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// --- character and logical templates ------------------------------------

bool IsCharacterSymbol(char t) {
  // These symbols each show one character of the value, and none of them filters it: '9' shows a
  // letter just as 'X' does. Whatever is not listed is a literal.
  switch (t) {
    case 'X':
    case 'A':
    case '!':
    case '9':
    case '#':
    case 'N':
    case 'L':
    case 'Y':
      return true;
    default:
      return false;
  }
}

// Only a to z change, whatever the C locale; bytes above 0x7F pass through as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// With a template the result is as long as the template: a short value is padded with blanks and a
// long one is cut. Without one the whole value is shown at its own length.
FormattedText FormatCharacter(std::string_view value, const Picture& picture, FormatMode mode) {
  const PictureFunctions& fn = picture.functions();
  FormattedText out;
  if (!picture.has_template()) {
    for (char c : value) out.Append(fn.upper ? Upper(c) : c);
  } else {
    std::size_t next = 0;
    for (char t : picture.template_text()) {
      if (IsCharacterSymbol(t)) {
        char c = next < value.size() ? value[next] : ' ';
        ++next;
        out.Append(t == '!' || fn.upper ? Upper(c) : c);
      } else {
        // A literal is inserted; without R it also takes the place of one
        // character of the value.
        out.Append(t);
        // With "999-9999" and the value "5551234", the dash replaces the "1" and gives "555-234 ";
        // with R nothing is skipped and the result is "555-1234".
        if (!fn.raw_literals) ++next;
      }
    }
  }
  // The window narrows only what a GET shows; a window of 0 means no limit.
  if (mode == FormatMode::kGetDisplay && fn.window > 0 &&
      out.size() > static_cast<std::size_t>(fn.window)) {
    out.Truncate(static_cast<std::size_t>(fn.window));
  }
  return out;
}

FormattedText FormatLogical(bool value, const Picture& picture, FormatMode mode) {
  FormattedText out;
  if (!picture.has_template()) {
    // A GET edits one position, as the template "L" would.
    if (mode == FormatMode::kGetDisplay) {
      out.Append(value ? 'T' : 'F');
    } else {
      out.Append(value ? ".T." : ".F.");
    }
    return out;
  }
  // Each L or Y repeats the same value, and other symbols are copied as literals.
  for (char t : picture.template_text()) {
    if (t == 'L') {
      out.Append(value ? 'T' : 'F');
    } else if (t == 'Y') {
      out.Append(value ? 'Y' : 'N');
    } else {
      out.Append(t);
    }
  }
  return out;
}

// --- dates ---------------------------------------------------------------

FormattedText FormatDate(double day_number, const Picture& picture, const FormatSettings& s) {
  // A copy, so that the American override below does not reach the caller's settings.
  DateSettings ds = s.date;
  const PictureFunctions& fn = picture.functions();
  bool with_picture = picture.has_template() || fn.american || fn.european;
  if (with_picture && fn.american) ds.format = DateFormat::kAmerican;
  DateMark mark = format::ErrorCode::kOk;
  DateText text = DateToText(day_number, ds, mark);
  FormattedText out;
  out.Append(text.view());
  // E swaps the day and month fields of a month-first form; the day-first
  // forms are in the European order already.
  if (with_picture && fn.european &&
      (ds.format == DateFormat::kAmerican || ds.format == DateFormat::kAnsi)) {
    // Offsets of the two-digit fields: month 0 and day 3 in the American form, month 3 and day 6
    // in the ANSI form, or 5 and 8 with a century. The swap indexes out directly, so the text must
    // reach the end of the day field, also for a blank date.
    std::size_t month_at = ds.format == DateFormat::kAmerican ? 0 : (ds.century ? 5 : 3);
    std::size_t day_at = month_at + 3;
    for (std::size_t i = 0; i < 2; ++i) {
      char c = out[month_at + i];
      out[month_at + i] = out[day_at + i];
      out[day_at + i] = c;
    }
  }
  return out;
}

// --- numbers -------------------------------------------------------------

bool IsDigitPosition(char t) { return t == '9' || t == '#' || t == '*' || t == '$'; }

// The role of each template position. kLiteral comes first, so value-initialized entries are
// literals.
enum class Cell : std::uint8_t { kLiteral, kDigit, kPoint, kComma };

void FillAsterisks(FormattedText& out, std::size_t n) {
  out.clear();
  out.AppendRepeated('*', n);
}

// Looks at the converted digits, not the value, so 0.004 shown with two decimals counts as zero.
bool HasSignificantDigit(std::string_view s) {
  for (char c : s) {
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// Classifies the template positions, converts the value to that many decimals, lays the digits out
// and then adds the sign and suffixes. A number that does not fit comes back as asterisks over the
// template's width, not as an error.
format::Result<FormattedText> FormatNumberTemplate(double value, std::string_view tmpl,
                                                   PictureFunctions fn, FormatMode mode) {
  // Codes that a mode leaves out.
  if (mode == FormatMode::kGetDisplay || mode == FormatMode::kNumericField) {
    // With these four cleared, a negative number in either mode can only be marked by '-' in front
    // of it.
    fn.paren_left = fn.paren_digit = fn.credit = fn.debit = false;
  }
  if (mode == FormatMode::kGetDisplay) fn.left_justify = fn.zero_blank = false;
  // B puts the number at the left edge, so "(" stands just before it.
  if (fn.left_justify && fn.paren_left) {
    fn.paren_left = false;
    fn.paren_digit = true;
  }

  const std::size_t n = tmpl.size();
  // Indexed by template position, so tmpl must not be longer than kMaxFormattedText.
  std::array<Cell, kMaxFormattedText> cells{};
  int int_positions = 0;
  int dec_positions = 0;
  bool seen_point = false;
  char fill = ' ';
  for (std::size_t i = 0; i < n; ++i) {
    char t = tmpl[i];
    if (IsDigitPosition(t)) {
      cells[i] = Cell::kDigit;
      ++(seen_point ? dec_positions : int_positions);
    } else if (t == '.' && !seen_point) {
      // Only the first point splits the number; a later one is a literal, and digit positions
      // after it still count as decimals.
      cells[i] = Cell::kPoint;
      seen_point = true;
    } else if (t == ',') {
      cells[i] = Cell::kComma;
    } else {
      cells[i] = Cell::kLiteral;
    }
    // '*' wins over '$' in either order: both "$*99" and "*$99" fill with asterisks.
    if (t == '*') fill = '*';
    if (t == '$' && fill == ' ') fill = '$';
  }
  if (int_positions + dec_positions == 0) return kNumberDoesNotFit;

  FormattedText out;
  FixedDigits d;
  if (!ToFixed(value, dec_positions, d)) {
    FillAsterisks(out, n);
    return out;
  }
  std::string_view digits = d.integer.view();
  // Without integer positions the lone zero is dropped, so 0.5 in ".99" shows as ".50" instead of
  // overflowing.
  if (digits == "0" && int_positions == 0) digits = {};
  // 1234 in "999" gives "***". Room for the sign is checked only later, when it is placed.
  if (digits.size() > static_cast<std::size_t>(int_positions)) {
    FillAsterisks(out, n);
    return out;
  }

  // Lay the template out: integer digits from the right, fraction digits
  // from the left, literals as they stand.
  out.AppendRepeated(' ', n);
  // Stays n when there is no point, so the integer digits then start from the template's right
  // end.
  std::size_t point_at = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (cells[i] == Cell::kPoint) point_at = i;
  }
  std::size_t first_digit_at = n;  // the cell of the leading integer digit
  std::size_t next = digits.size();
  // For 12.5 in "9,999.99" the "2" goes to cell 4 and the "1" to cell 3, which becomes
  // first_digit_at; the comma in cell 1 then turns into fill.
  for (std::size_t i = point_at; i-- > 0;) {
    if (cells[i] == Cell::kDigit && next > 0) {
      out[i] = digits[--next];
      first_digit_at = i;
    }
  }
  std::size_t frac = 0;
  for (std::size_t i = 0; i < n; ++i) {
    switch (cells[i]) {
      case Cell::kLiteral:
        out[i] = tmpl[i];
        break;
      case Cell::kPoint:
        out[i] = '.';
        break;
      case Cell::kComma:
        // Shown only with a digit to its left; after the point there always is.
        out[i] = (first_digit_at < i) ? ',' : fill;
        break;
      case Cell::kDigit:
        // A cell that got an integer digit above matches neither branch and keeps it. Unused
        // leading cells take the fill: 12 gives "**12" in "*999" and "$$12" in "$999".
        if (i > point_at)
          out[i] = d.fraction[frac++];
        else if (i < first_digit_at || first_digit_at == n)
          out[i] = fill;
        break;
    }
  }

  // The sign, or the opening parenthesis, in the nearest digit or comma
  // cell left of the number.
  const bool negative = d.negative;
  const bool paren = fn.paren_left || fn.paren_digit;
  // For -12.5 in "9,999.99" the search starts left of cell 3 and puts '-' in cell 2: "  -12.50".
  // For -1234.5 no cell is left, so it returns false and the result becomes asterisks.
  auto place_before_number = [&](char mark) {
    std::size_t from = first_digit_at != n ? first_digit_at : point_at;
    for (std::size_t i = from; i-- > 0;) {
      if (cells[i] == Cell::kDigit || cells[i] == Cell::kComma) {
        out[i] = mark;
        return true;
      }
    }
    return false;
  };
  if (negative && !fn.debit) {
    bool placed;
    // The two parenthesis forms differ in place: -12 in "99999" gives "(  12)" here and "  (12)"
    // when the mark goes next to the digits.
    if (fn.paren_left) {
      // The left edge of the number's positions, when the number leaves it
      // free (a literal or the point in front stays).
      std::size_t limit = first_digit_at != n ? first_digit_at : point_at;
      std::size_t edge = 0;
      while (edge < limit && cells[edge] != Cell::kDigit && cells[edge] != Cell::kComma) ++edge;
      placed = edge < limit;
      if (placed) out[edge] = '(';
    } else {
      placed = place_before_number(fn.paren_digit ? '(' : '-');
    }
    if (!placed) {
      FillAsterisks(out, n);
      return out;
    }
  }
  // A number that is not negative gets a blank instead, so both kinds have equal width and their
  // digits line up in a column.
  if (paren) out.Append(negative ? ')' : ' ');
  if (fn.debit && negative) out.Append(" DB");
  if (fn.credit && !negative && !d.is_zero()) out.Append(paren && !fn.left_justify ? "CR" : " CR");

  // Blanks the whole result, literals and suffixes included, but keeps its length so that what
  // follows does not shift.
  if (fn.zero_blank && !HasSignificantDigit(d.integer.view()) &&
      !HasSignificantDigit(d.fraction.view())) {
    std::size_t len = out.size();
    out.clear();
    out.AppendRepeated(' ', len);
    return out;
  }
  // Leading blanks move to the end and the length stays: "  (12)" becomes "(12)  ". Asterisk or
  // dollar fill is not a blank and stays in front.
  if (fn.left_justify) {
    std::size_t lead = 0;
    while (lead < out.size() && out[lead] == ' ') ++lead;
    FormattedText moved;
    moved.Append(out.view().substr(lead));
    moved.AppendRepeated(' ', lead);
    out = moved;
  }
  return out;
}

// A picture without a template formats a number as ? shows it: integer
// positions for at least 10 characters and the decimals of the default form.
format::Result<FormattedText> FormatNumber(double value, const Picture& picture, FormatMode mode,
                                           const FormatSettings& s) {
  if (picture.has_template()) {
    return FormatNumberTemplate(value, picture.template_text(), picture.functions(), mode);
  }
  int decimals = DisplayDecimals(value, s.number);
  FixedDigits d;
  std::size_t int_width = 10;
  // The sign needs a position of its own: -12345678901 has 11 digits and gets 12 positions. When
  // the conversion fails the width stays 10, and the template call fails the same way and returns
  // asterisks.
  if (ToFixed(value, decimals, d)) {
    std::size_t needed = d.integer.size() + (d.negative ? 1 : 0);
    if (needed > int_width) int_width = needed;
  }
  FixedText<kMaxFormattedText> tmpl;
  tmpl.AppendRepeated('9', int_width);
  if (decimals > 0) {
    tmpl.Append('.');
    tmpl.AppendRepeated('9', static_cast<std::size_t>(decimals));
  }
  return FormatNumberTemplate(value, tmpl.view(), picture.functions(), mode);
}

// Cuts the text to kMaxValueText without an error; the result is a view into the same characters.
std::string_view Clip(std::string_view s) { return s.substr(0, kMaxValueText); }

}  // namespace

format::Result<FormattedText> FormatValue(const Datum& value, FormatMode mode,
                                          const Picture& picture, const FormatSettings& s) {
  const bool known = value.type == 'N' || value.type == 'D' || value.type == 'L' ||
                     value.is_text() || value.type == 'M';
  // The type is checked before the mode, so an unknown type gives kInvalidType in every mode and
  // the default branches below see only text.
  if (!known) return kInvalidType;
  if (mode == FormatMode::kNumericField) {
    if (value.type != 'N') return kModeNotAvailable;
    return FormatNumber(value.number, picture, mode, s);
  }
  FormattedText out;
  // This mode ignores the picture altogether.
  if (mode == FormatMode::kDisplay) {
    switch (value.type) {
      case 'N':
        out.Append(DisplayNumber(value.number, s.number).view());
        return out;
      case 'D': {
        DateMark mark = format::ErrorCode::kOk;
        out.Append(DateToText(value.number, s.date, mark).view());
        return out;
      }
      case 'L':
        out.Append(value.logical ? ".T." : ".F.");
        return out;
      case 'M':
        return kModeNotAvailable;  // the caller shows the memo text itself
      default:
        out.Append(Clip(value.text));
        return out;
    }
  }
  // SAY, GET display and TRANSFORM.
  switch (value.type) {
    case 'N':
      // A plain number keeps its default form unless a function needs a layout. A GET is excluded
      // because it goes through a template even without a picture.
      if (!picture.has_template() && mode != FormatMode::kGetDisplay &&
          !picture.functions().paren_left && !picture.functions().paren_digit &&
          !picture.functions().credit && !picture.functions().debit &&
          !picture.functions().left_justify && !picture.functions().zero_blank) {
        out.Append(DisplayNumber(value.number, s.number).view());
        return out;
      }
      return FormatNumber(value.number, picture, mode, s);
    case 'D':
      return FormatDate(value.number, picture, s);
    case 'L':
      return FormatLogical(value.logical, picture, mode);
    case 'M':
      // The mark stands for the memo whatever the picture says.
      out.Append(kMemoMark);
      return out;
    default:
      return FormatCharacter(Clip(value.text), picture, mode);
  }
}

// A null pointer means the clause was not given. It is passed on as an empty optional, which stays
// distinct from a clause with empty text.
format::Result<Picture> PictureFromClauses(const Datum* picture, const Datum* function) {
  if ((picture && !picture->is_text()) || (function && !function->is_text())) {
    return kBadClauseType;
  }
  std::optional<std::string_view> pic;
  std::optional<std::string_view> fn;
  if (picture) pic = Clip(picture->text);
  if (function) fn = Clip(function->text);
  return Picture::FromClauses(pic, fn);
}

format::Result<FormattedText> Transform(const Datum& value, const Datum& picture,
                                        const FormatSettings& s) {
  // Checked first, so a bad picture type is reported even when the value's type is invalid too.
  if (!picture.is_text()) return kNotCharacter;
  return FormatValue(value, FormatMode::kTransform, Picture::Parse(Clip(picture.text)), s);
}

}  // namespace runtime::screen
