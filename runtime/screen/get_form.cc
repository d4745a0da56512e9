/*
 * Runs form entry on a terminal: AddGet checks a field, stores it in the pool and draws it, and
 * RunRead then moves between the fields and edits them key by key until a key ends the form. An
 * entry holds its edit text beside a mask of the same width, in which a zero byte marks a literal
 * that the cursor skips. Prepare builds both from the original value, Convert turns the text back
 * into a value when the cursor leaves, and Reformat shows that value in its proper layout. With a
 * FieldWatch, RunRead also picks up changes others made to table fields, comparing them with the
 * value last seen. NoteStored renews that seen value, and ReleaseGets empties the pool.
 */
#include "runtime/screen/get_form.h"

#include <cstdlib>

#include "runtime/screen/date.h"
#include "runtime/screen/keyboard_layer.h"
#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// A control key's code is its letter's place in the alphabet, so Ctrl-G is 7. In RunRead it
// deletes like Del, Ctrl-T deletes a word and Ctrl-Y blanks the field from the cursor on.
constexpr int kCtrlG = 7;
constexpr int kCtrlT = 20;
constexpr int kCtrlY = 25;

// ASCII letters only, whatever the locale: a byte above 127 is no letter, so positions A and N
// refuse it.
bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
char Upper(int c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }
// A typed key upper-cased, as a key: characters above 127 stay positive.
int UpperKey(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Expects an upper-cased symbol. The set has to match the cases in Fit: a symbol accepted here
// without a case there would be a position that refuses every key.
bool IsCharacterSymbol(char c) {
  switch (c) {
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
// Comma and point are missing on purpose of the mask: they become literals, which the cursor
// passes over.
bool IsNumericSymbol(char c) { return c == '9' || c == '#' || c == '*' || c == '$'; }

// The mask's width, not the text's. For a memo it is 0 although "memo" is shown, which leaves the
// cursor no position to type at.
int Width(const GetEntry& e) { return static_cast<int>(e.mask.size()); }
// There is no bounds check, so i must lie between 0 and Width(e) - 1; callers test against Width
// first.
bool Editable(const GetEntry& e, int i) { return e.mask[static_cast<std::size_t>(i)] != 0; }
// The left delimiter takes the entry's own column and moves the text one to the right. The
// condition must agree with the one in Draw, or the cursor would stand beside the text.
int FieldCol(const GetEntry& e, const FormSettings& s) {
  const bool framed = s.delimiters && (e.flags & kGetNoenhance) == 0;
  return e.col + (framed ? 1 : 0);
}

// The picture without its S function: the edit text holds the whole
// value, and the window is the drawing's business.
Picture WithoutWindow(std::string_view text) {
  FixedText<kMaxPictureText> out;
  std::size_t i = 0;
  if (!text.empty() && text[0] == '@') {
    for (; i < text.size() && text[i] != ' '; ++i) {
      // Drops S and the digits after it, so "@S12K! XX" becomes "@K! XX". Other codes are copied
      // as they stand.
      if (text[i] == 'S' || text[i] == 's') {
        while (i + 1 < text.size() && IsDigit(text[i + 1])) ++i;
        continue;
      }
      out.Append(text[i]);
    }
  }
  // Copies the rest from the blank on, or the whole picture when it has no codes, as i is then
  // still 0.
  out.Append(text.substr(i));
  return Picture::Parse(out.view());
}

// The picture an entry edits with: its own, or for a number without a
// template its functions and the number template.
FixedText<kMaxPictureText> EditPictureText(const GetEntry& e) {
  FixedText<kMaxPictureText> out;
  const std::string_view own = e.picture.view();
  // With picture "@Z" and number template "999.99" the result is "@Z 999.99". Without a number
  // template the entry's picture is used unchanged.
  if (e.number_template.empty()) {
    out.Append(own);
    return out;
  }
  if (!own.empty() && own[0] == '@') {
    // When there is no blank, find returns npos and substr then takes the whole text, which is
    // what a picture of codes alone needs.
    const std::size_t blank = own.find(' ');
    out.Append(own.substr(0, blank));
    out.Append(' ');
  }
  out.Append(e.number_template.view().substr(0, out.capacity() - out.size()));
  return out;
}

// The template a number edits in when its picture has none: each position
// of the form the value shows in is a digit, its point the point. Empty
// when that form is no plain number (an exponent form).
void TakeNumberTemplate(GetEntry& e, const FormSettings& s) {
  e.number_template.clear();
  if (e.type != 'N' || Picture::Parse(e.picture.view()).has_template()) return;
  auto shown =
      FormatValue(e.original, FormatMode::kGetDisplay, WithoutWindow(e.picture.view()), s.format);
  if (!shown.ok()) return;
  // Blanks and the minus count as digit positions too, so a larger number can be typed than the
  // one shown: 42 shows ten characters wide and gives ten 9s.
  for (char c : shown->view()) {
    // Positions may already have been collected when the odd character turns up, as the "1" of
    // "1E+20" is before the "E", so the template is cleared again before leaving.
    if (c != '.' && c != ' ' && c != '-' && !IsDigit(c)) {
      e.number_template.clear();
      return;
    }
    if (e.number_template.size() < e.number_template.capacity())
      e.number_template.Append(c == '.' ? '.' : '9');
  }
}

// The template mask and the edit text of an entry.
void Prepare(GetEntry& e, const FormSettings& s) {
  // The window comes from the entry's own picture, because the one formatted with below has lost
  // its S. With S left in, the text would be cut to the window and its tail lost to editing.
  // Everything here is rebuilt from e.original, so a change of that value needs another call.
  e.window = Picture::Parse(e.picture.view()).functions().window;
  e.scroll = 0;
  const Picture picture = WithoutWindow(EditPictureText(e).view());
  auto shown = FormatValue(e.original, FormatMode::kGetDisplay, picture, s.format);
  e.text.clear();
  e.mask.clear();
  // A value that cannot be formatted leaves the text empty; the padding further down then fills it
  // with blanks to the mask's width.
  std::string_view text = shown.ok() ? shown->view() : std::string_view();
  if (text.size() > e.text.capacity()) text = text.substr(0, e.text.capacity());
  e.text.Append(text);
  const std::string_view tpl = picture.template_text();
  switch (e.type) {
    case 'D': {
      // The digits of the date template can be typed and its separators are literals, so typing
      // runs over the separators by itself.
      for (char c : DateTemplate(s.format.date)) e.mask.Append(c == '9' ? '9' : '\0');
      break;
    }
    case 'L':
      // A logical is one position. Y takes Y and N only; anything else becomes L, which takes T,
      // F, Y and N.
      e.mask.Append(!tpl.empty() && tpl[0] == 'Y' ? 'Y' : 'L');
      break;
    case 'N':
      if (!tpl.empty()) {
        // "9,999.99" gives the mask 9, literal, 9, 9, 9, literal, 9, 9. The fill symbols "*" and
        // "$" turn into 9, since what is typed there is a digit like elsewhere.
        for (char c : tpl.substr(0, e.mask.capacity()))
          e.mask.Append(c == '#' ? '#' : IsNumericSymbol(c) ? '9' : '\0');  // # takes a point too
      } else {
        for (char c : text) e.mask.Append(c == '.' ? '\0' : '9');
      }
      break;
    case 'M':
      break;  // "memo": nothing to type into
    default:
      if (!tpl.empty()) {
        for (char c : tpl.substr(0, e.mask.capacity())) {
          const char u = Upper(c);
          e.mask.Append(IsCharacterSymbol(u) ? u : '\0');
        }
      } else {
        for (std::size_t i = 0; i < text.size(); ++i) e.mask.Append('X');
        // An empty text still gets one position; without it the cursor would have nowhere to stand
        // and nothing could be entered.
        if (text.empty()) e.mask.Append('X');
      }
      break;
  }
  // Invariant 1: the edit text is as wide as the template.
  while (e.text.size() < e.mask.size()) e.text.Append(' ');
  if (e.text.size() > e.mask.size()) e.text.Truncate(e.mask.size());
  // A number's decimal point: the template's first "." that is a literal
  // with a digit position after it.
  e.point = -1;
  if (e.type == 'N') {
    for (std::size_t i = 0; i < tpl.size() && i < e.mask.size(); ++i) {
      // The positions in tpl and in the mask correspond, as the mask was made from tpl. In "9.9.9"
      // the point is position 1 and the second "." stays a literal; in "999." no digit follows, so
      // e.point stays -1.
      if (tpl[i] != '.' || e.mask[i] != '\0') continue;
      for (std::size_t j = i + 1; j < e.mask.size(); ++j)
        if (e.mask[j] != '\0') e.point = static_cast<int>(i);
      break;
    }
  }
  // Comes after the width has been adjusted, which would have cut the word to the empty mask. A
  // memo is thus the one type whose text is wider than its mask.
  if (e.type == 'M') {
    e.text.clear();
    e.text.Append(kMemoMark);
  }
}

// The delimiters are sent outside the enhanced colour, so the colour covers the field alone. Once
// a step fails, the later ones are skipped and that first status is returned.
format::Status Draw(const GetEntry& e, TerminalOutput& out, const FormSettings& s) {
  const bool enhance = (e.flags & kGetNoenhance) == 0;
  format::Status st = out.MoveTo(e.row, e.col);
  if (st.ok() && enhance && s.delimiters) st = out.Send(std::string_view(&s.left, 1));
  if (st.ok() && enhance) st = out.UseEnhancedColour();
  std::string_view shown = e.text.view();
  // With a window narrower than the text, only the part from e.scroll on is sent. Prepare sets the
  // scroll to 0 and RunRead keeps the window inside the text.
  if (e.window > 0 && e.window < static_cast<int>(shown.size()))
    shown = shown.substr(static_cast<std::size_t>(e.scroll), static_cast<std::size_t>(e.window));
  if (st.ok()) st = out.Send(shown);
  if (st.ok() && enhance) st = out.UseStandardColour();
  if (st.ok() && enhance && s.delimiters) st = out.Send(std::string_view(&s.right, 1));
  return st;
}

// The character a key puts at a template position, or -1 when it does not fit.
int Fit(int key, char symbol, char type, const PictureFunctions& fn) {
  // Control characters, DEL and codes beyond one byte fit nowhere. Function A is tested before the
  // symbol, so together with a 9 position it leaves no key that fits.
  if (key < 0x20 || key > 0xFF || key == 0x7F) return -1;
  if (fn.letters_only && !IsLetter(key)) return -1;
  int c = key;
  switch (symbol) {
    case 'X':
      break;
    case 'A':
      if (!IsLetter(c)) return -1;
      break;
    case '!':
      c = UpperKey(c);
      break;
    case '9':
      // A number takes a minus or a blank at a digit position, because its sign has no position of
      // its own; in a character or date field 9 means digits alone.
      if (!IsDigit(c) && !(type == 'N' && (c == '-' || c == ' '))) return -1;
      break;
    case '#':
      if (!IsDigit(c) && c != ' ' && c != '-' && c != '+' && c != '.') return -1;
      break;
    case 'N':
      if (!IsLetter(c) && !IsDigit(c)) return -1;
      break;
    case 'L':
      c = UpperKey(c);
      if (c != 'T' && c != 'F' && c != 'Y' && c != 'N') return -1;
      break;
    case 'Y':
      c = UpperKey(c);
      if (c != 'Y' && c != 'N') return -1;
      break;
    // Reached for a literal, whose mask byte is zero.
    default:
      return -1;
  }
  if (fn.upper) c = UpperKey(c);
  return c;
}

// Literals are left out, so a date showing "  /  /  " counts as blank.
bool Blank(const GetEntry& e) {
  for (int i = 0; i < Width(e); ++i)
    if (Editable(e, i) && e.text[static_cast<std::size_t>(i)] != ' ') return false;
  return true;
}

// The edit text back to a value; false when it is refused (RANGE, a date
// that is no date).
bool Convert(GetEntry& e, const FormSettings& s) {
  // Text, logical, memo and blank date return from within the switch; a number or a real date goes
  // on to the RANGE test at the end. When false is returned the caller must keep the cursor in
  // this GET.
  const Picture picture = Picture::Parse(e.picture.view());
  const PictureFunctions& fn = picture.functions();
  e.value_text.clear();
  switch (e.type) {
    case 'B': {
      for (int i = 0; i < Width(e); ++i) {
        // With R the literals were added for display and are taken out again: "(123) 456-7890"
        // gives "1234567890". Without R they belong to the value.
        if (fn.raw_literals && !Editable(e, i)) continue;
        if (e.value_text.size() < e.value_text.capacity())
          e.value_text.Append(e.text[static_cast<std::size_t>(i)]);
      }
      // A template may show less than the whole value, and the part not shown must survive:
      // "abcdef" edited under "XXX" to "xyz" becomes "xyzdef".
      const std::string_view rest = e.original_text.view();
      for (std::size_t i = e.value_text.size(); i < rest.size(); ++i) e.value_text.Append(rest[i]);
      // The value borrows its text from the entry, so it holds good only until value_text is
      // filled again.
      e.value = Datum::Text(e.value_text.view());
      return true;
    }
    case 'L': {
      const char c = e.text.empty() ? ' ' : e.text[0];
      // A blank answer keeps the original value; otherwise T and Y mean true and the rest false.
      e.value = Datum::Logical(c == ' ' ? e.original.logical : (c == 'T' || c == 'Y'));
      return true;
    }
    case 'N': {
      char buf[kMaxPictureText + 1];
      std::size_t n = 0;
      // The template's literals are no part of the number (a "-" of
      // "99-99" is no sign): only what stands at its symbol positions and
      // its decimal point (or, without a template point, a point shown).
      for (int i = 0; i < Width(e); ++i) {
        const char c = e.text[static_cast<std::size_t>(i)];
        const bool taken = Editable(e, i) || i == e.point || (e.point < 0 && c == '.');
        // Blanks and commas drop out and the digits close up: "1,234.50" is read as "1234.50".
        if (taken && (IsDigit(c) || c == '-' || c == '.' || c == '+')) buf[n++] = c;
      }
      buf[n] = '\0';
      char* end = nullptr;
      // Nothing typed counts as 0. strtod stops at the first character it cannot use, so "12-3"
      // gives 12.
      const double v = n == 0 ? 0.0 : std::strtod(buf, &end);
      e.value = Datum::Number(v);
      break;
    }
    case 'D': {
      // An emptied date is accepted before the RANGE test, so limits do not force a date to be
      // entered.
      if (Blank(e)) {
        e.value = Datum::Date(kEmptyDate);
        return true;
      }
      // Read in the order the date shows in: D the American one; E the
      // day before the month, which under ANSI stands after the year.
      DateSettings ds = s.format.date;
      FixedText<kMaxPictureText> text = e.text;
      if (fn.american) {
        ds.format = DateFormat::kAmerican;
      } else if (fn.european && ds.format == DateFormat::kAnsi) {
        // Puts the month back in front of the day, which is the order ANSI reading expects. In
        // "04.09.02" the day is at 3 and the month at 6, and swapping gives "04.02.09"; with the
        // century the places are 5 and 8. It works on a copy, so the displayed text stays.
        const std::size_t day_at = ds.century ? 5 : 3;
        for (std::size_t i = 0; i < 2 && day_at + 3 + i < text.size(); ++i) {
          const char c = text[day_at + i];
          text[day_at + i] = text[day_at + 3 + i];
          text[day_at + 3 + i] = c;
        }
      } else if (fn.european) {
        ds.format = DateFormat::kBritish;
      }
      DateMark mark{};
      const double d = TextToDate(text.view(), ds, mark);
      if (mark != format::ErrorCode::kOk) return false;
      e.value = Datum::Date(d);
      break;
    }
    default:
      e.value = e.original;
      return true;
  }
  // Both limits belong to the range, and a limit that was not given is not tested.
  if ((e.flags & kGetRangeLow) != 0 && e.value.number < e.low) return false;
  if ((e.flags & kGetRangeHigh) != 0 && e.value.number > e.high) return false;
  return true;
}

// A number or date shown again in its own form after leaving the GET.
void Reformat(GetEntry& e, const FormSettings& s) {
  if (e.type != 'N' && e.type != 'D') return;
  const Picture picture = WithoutWindow(EditPictureText(e).view());
  auto shown = FormatValue(e.value, FormatMode::kGetDisplay, picture, s.format);
  // The mask is not rebuilt here, so a form of another width would break its match with the text;
  // the typed text then stays as it is.
  if (!shown.ok() || shown->size() != e.text.size()) return;
  e.text.clear();
  e.text.Append(shown->view());
}

// Only what a key changed counts: a display form (function "!") alone is
// no change.
bool Differs(const GetEntry& e) {
  if (!e.touched) return false;
  switch (e.type) {
    case 'B':
      // The comparison is with the original, so a key that types the same character again does not
      // make the GET changed.
      return e.value.text != e.original.text;
    case 'L':
      return e.value.logical != e.original.logical;
    case 'N':
    case 'D':
      return e.value.number != e.original.number;
    default:
      return false;
  }
}

// The search includes from itself. Width(e) as the result means that no position is left, and
// callers use it as the place behind the last one.
int NextEditable(const GetEntry& e, int from) {
  for (int i = from; i < Width(e); ++i)
    if (Editable(e, i)) return i;
  return Width(e);
}
// Also includes from, which may be -1; the result is then -1, meaning nothing to the left.
int PrevEditable(const GetEntry& e, int from) {
  for (int i = from; i >= 0; --i)
    if (Editable(e, i)) return i;
  return -1;
}

// A NOEDIT entry is passed over. A read-only one is not: the cursor enters it, and RunRead refuses
// the changes.
bool Movable(const GetEntry& e) { return (e.flags & kGetNoedit) == 0; }

// The symbol positions of an entry in order, for deleting and inserting.
void DeleteAt(GetEntry& e, int pos) {
  // Moves characters from symbol position to symbol position, over the literals: deleting at 0 in
  // "12/34" gives "23/4 ". pos has to be a symbol position, or the literal there would be
  // overwritten.
  int i = pos;
  for (int j = NextEditable(e, i + 1); j < Width(e); i = j, j = NextEditable(e, j + 1))
    e.text[static_cast<std::size_t>(i)] = e.text[static_cast<std::size_t>(j)];
  if (i < Width(e)) e.text[static_cast<std::size_t>(i)] = ' ';
}
void InsertAt(GetEntry& e, int pos, char c) {
  // Works from the right end so that no character is overwritten before it has moved; the last one
  // falls out. Inserting 9 at 0 in "12/3 " gives "91/23". pos must be a symbol position, which
  // also keeps prev from dropping below it.
  int last = PrevEditable(e, Width(e) - 1);
  while (last > pos) {
    const int prev = PrevEditable(e, last - 1);
    e.text[static_cast<std::size_t>(last)] = e.text[static_cast<std::size_t>(prev)];
    last = prev;
  }
  e.text[static_cast<std::size_t>(pos)] = c;
}

void ClearEditable(GetEntry& e) {
  for (int p = 0; p < Width(e); ++p)
    if (Editable(e, p)) e.text[static_cast<std::size_t>(p)] = ' ';
}

// A decimal point typed in a number's integer part: what was typed there
// moves right, up to the point, as the number's whole part.
void TakePoint(GetEntry& e) {
  char whole[kMaxPictureText];
  int n = 0;
  // Under "9999.99" the text "12  .  " becomes "  12.  ". The caller has made sure that e.point is
  // not -1.
  for (int p = 0; p < e.point; ++p) {
    const char c = e.text[static_cast<std::size_t>(p)];
    if (Editable(e, p) && c != ' ') whole[n++] = c;
  }
  for (int p = e.point - 1; p >= 0; --p) {
    if (!Editable(e, p)) continue;
    // Fills from the point leftward, taking the last character first, and blanks the positions
    // left over.
    e.text[static_cast<std::size_t>(p)] = n > 0 ? whole[--n] : ' ';
  }
}

// Literals count as part of a word, so "12/34" is one word for the word keys.
bool IsWordChar(char c) { return c != ' '; }

// `to` takes `from`, its text copied into `text`.
void CopyDatum(Datum& to, FixedText<kMaxValueText>& text, const Datum& from) {
  // The plain copy still borrows from's text, so the view is then turned to the copy in the
  // caller's buffer. from must not borrow from that same buffer, because it is cleared before the
  // text is read.
  to = from;
  if (from.is_text()) {
    text.clear();
    text.Append(from.text.substr(0, text.capacity()));
    to.text = text.view();
  }
}

bool SameDatum(const Datum& a, const Datum& b) {
  // B and C are both text and compare by content; other types must agree exactly before their
  // values are compared.
  if (a.is_text() != b.is_text()) return false;
  if (a.is_text()) return a.text == b.text;
  if (a.type != b.type) return false;
  return a.type == 'L' ? a.logical == b.logical : a.number == b.number;
}

struct Refreshed {
  bool any = false;      // a GET was shown again
  bool current = false;  // the current GET among them
};

// The field GETs whose field another line changed take the new value and
// are shown again (all but the current one, which the editing loop draws);
// an edit not stored yet is dropped. The bell as SET UPDATE BELL says.
format::Result<Refreshed> RefreshFields(GetPool& pool, int cur, TerminalOutput& out,
                                        const FormSettings& s, FieldWatch& watch) {
  Refreshed r;
  bool dropped_edit = false;
  for (int i = 0; i < pool.count; ++i) {
    GetEntry& e = pool.entries[static_cast<std::size_t>(i)];
    // GETs without a field and memos are left out, and the watch is asked about the area first, so
    // the field is read only where a change is possible.
    if (e.field < 0 || e.type == 'M' || !watch.MayHaveChanged(e.area)) continue;
    Datum now;
    FixedText<kMaxValueText> now_text;
    format::Status st = watch.FieldValue(e.area, e.field, now, now_text);
    if (!st.ok()) return st;
    // Compared with what was last seen, not with the edit, so that the user's typing does not look
    // like a change from outside.
    if (SameDatum(now, e.seen)) continue;
    CopyDatum(e.seen, e.seen_text, now);
    // Has to be noted before the lines below clear the touched mark and the changed flag.
    if (e.touched || (e.flags & kGetChanged) != 0) dropped_edit = true;
    CopyDatum(e.original, e.original_text, now);
    e.value = e.original;
    e.touched = false;
    e.flags &= static_cast<std::uint16_t>(~kGetChanged);
    Prepare(e, s);
    r.any = true;
    if (i == cur) {
      r.current = true;
    } else {
      st = Draw(e, out, s);
      if (!st.ok()) return st;
    }
  }
  // With kOn a refreshed GET is enough for the bell; with kRollback an edit must have been lost.
  const bool bell = s.update_bell == UpdateBell::kOn
                        ? r.any
                        : s.update_bell == UpdateBell::kRollback && dropped_edit;
  if (bell) {
    format::Status st = out.Send("\x07");
    if (!st.ok()) return st;
  }
  return r;
}

bool HasFieldGets(const GetPool& pool) {
  for (int i = 0; i < pool.count; ++i)
    if (pool.entries[static_cast<std::size_t>(i)].field >= 0) return true;
  return false;
}

// How the cursor leaves a GET: kStay goes on reading keys in it, and kEnd ends the whole form.
enum class Move { kStay, kPrevious, kNext, kEnd };

// After an edit, the other GETs of the same variable show its new value.
format::Status ShowSameVariable(GetPool& pool, int cur, TerminalOutput& out,
                                const FormSettings& s) {
  const GetEntry& e = pool.entries[static_cast<std::size_t>(cur)];
  for (int i = 0; i < pool.count; ++i) {
    GetEntry& o = pool.entries[static_cast<std::size_t>(i)];
    // A target of 0 matches nothing, and element, field and area must agree as well, so two
    // elements of one array remain separate GETs.
    if (i == cur || o.target != e.target || o.target == 0 || o.type != e.type ||
        o.element != e.element || o.field != e.field || o.area != e.area)
      continue;
    o.original = e.value;
    // The copied value still points into the other entry's buffer, so a text gets its own copy
    // here.
    if (e.value.is_text()) {
      o.original_text.clear();
      o.original_text.Append(e.value.text.substr(0, o.original_text.capacity()));
      o.original.text = o.original_text.view();
    }
    o.value = o.original;
    // The value just entered wins. The other GET's earlier change is dropped, which leaves the
    // changed flag with the GET edited last.
    o.touched = false;
    o.flags &= static_cast<std::uint16_t>(~kGetChanged);
    Prepare(o, s);
    format::Status st = Draw(o, out, s);
    if (!st.ok()) return st;
  }
  return format::Status();
}

}  // namespace

// Keys without a code of their own are reported like Enter. RunRead adds 256 when something
// changed, so Ctrl-End after an edit gives 14 + 256 = 270.
int ReadKeyCode(int key) {
  switch (key) {
    case kKeyBackspace:
    case kKeyLeft:
      return 0;
    case kKeyRight:
      return 1;
    case kKeyHome:
      return 2;
    case kKeyEnd:
      return 3;
    case kKeyUp:
      return 4;
    case kKeyDown:
      return 5;
    case kKeyPgUp:
      return 6;
    case kKeyPgDn:
      return 7;
    case kKeyEscape:
      return 12;
    case kKeyCtrlEnd:
      return 14;
    case kKeyEnter:
      return 15;
    case kKeyCtrlHome:
      return 33;
    case kKeyF1:
      return 36;
    default:
      return 15;
  }
}

format::Status AddGet(GetPool& pool, int pool_size, TerminalOutput& out, const FormSettings& s,
                      int row, int col, std::uint16_t target, const Datum& value,
                      const Picture& picture, std::string_view picture_text, const Datum* range_low,
                      const Datum* range_high, std::uint16_t flags,
                      std::string_view number_template) {
  // The checks come before the pool is touched, so a refused GET leaves it as it was. RANGE needs
  // a limit of type N or D that matches the value's type.
  const bool range = range_low != nullptr || range_high != nullptr;
  if (range) {
    if (value.is_text() || value.type == 'L') return kBadOperand;
    for (const Datum* d : {range_low, range_high}) {
      if (d == nullptr) continue;
      if (d->type != 'N' && d->type != 'D') return kBadOperand;
      if (d->type != value.type) return kBadClauseType;
    }
  }
  // The sizes are a count kept against pool_size, not the memory the entry takes. The full picture
  // length is charged, even if a shorter copy is stored.
  const int bytes =
      kGetEntryBytes + static_cast<int>(picture_text.size()) + (range ? kGetRangeBytes : 0);
  if (pool.count >= kMaxGets || pool.bytes + bytes > pool_size) return kGetPoolFull;
  GetEntry& e = pool.entries[static_cast<std::size_t>(pool.count)];
  e = GetEntry{};
  e.row = row;
  e.col = col;
  e.target = target;
  e.flags = flags;
  // Both text types become B here, because the switches on the type further up know text by that
  // letter alone.
  e.type = value.is_text() ? 'B' : value.type;
  e.picture.Append(picture_text.substr(0, e.picture.capacity()));
  (void)picture;
  CopyDatum(e.original, e.original_text, value);
  CopyDatum(e.seen, e.seen_text, value);
  if (range_low != nullptr) {
    e.flags |= kGetRangeLow;
    e.low = range_low->number;
  }
  if (range_high != nullptr) {
    e.flags |= kGetRangeHigh;
    e.high = range_high->number;
  }
  // A template in the picture takes precedence over the one passed in for the number.
  if (e.type == 'N' && !picture_text.empty() && Picture::Parse(picture_text).has_template())
    number_template = {};
  if (e.type == 'N' && !number_template.empty()) {
    e.number_template.Append(number_template.substr(0, e.number_template.capacity()));
  } else {
    // Must come before Prepare, which edits in this template.
    TakeNumberTemplate(e, s);
  }
  Prepare(e, s);
  // Counted before drawing, so the entry stays in the pool even if the terminal fails in Draw.
  ++pool.count;
  pool.bytes += bytes;
  return Draw(e, out, s);
}

FixedText<kMaxPictureText> FieldNumberTemplate(int length, int decimals) {
  FixedText<kMaxPictureText> out;
  if (length <= 0) return out;
  // The length includes the point: 8 with 2 decimals gives 5 whole digits, "99999.99". A length of
  // 3 with 2 decimals leaves none, and the result is ".99".
  const int whole = decimals > 0 ? length - decimals - 1 : length;
  for (int i = 0; i < whole && out.size() < out.capacity(); ++i) out.Append('9');
  if (decimals > 0 && out.size() < out.capacity()) out.Append('.');
  for (int i = 0; i < decimals && out.size() < out.capacity(); ++i) out.Append('9');
  return out;
}

void NoteStored(GetPool& pool, int g, const Datum& now) {
  const GetEntry& e = pool.entries[static_cast<std::size_t>(g)];
  for (int i = 0; i < pool.count; ++i) {
    GetEntry& o = pool.entries[static_cast<std::size_t>(i)];
    // Other GETs on the same field take the new seen value too; otherwise RefreshFields would
    // mistake the form's own store for a change from outside.
    if (i != g && (o.field != e.field || o.area != e.area)) continue;
    CopyDatum(o.seen, o.seen_text, now);
  }
}

void ReleaseGets(GetPool& pool) {
  // The entries keep their old contents; AddGet resets a slot before using it again.
  pool.count = 0;
  pool.bytes = 0;
}

format::Result<ReadOutcome> RunRead(GetPool& pool, TerminalOutput& out, KeyReader& keys,
                                    const FormSettings& s, std::uint16_t flags, int start,
                                    FieldWatch* watch) {
  ReadOutcome outcome;
  // Without a field GET there is nothing to watch, and the loop can then wait in Next instead of
  // NextWithin.
  if (watch != nullptr && !HasFieldGets(pool)) watch = nullptr;
  int cur = -1;
  for (int i = 0; i < pool.count; ++i) {
    GetEntry& e = pool.entries[static_cast<std::size_t>(i)];
    // The caller's flags are added to what the entry has, while the changed flag and the touched
    // mark of an earlier run are cleared.
    e.flags |= flags;
    e.flags &= static_cast<std::uint16_t>(~kGetChanged);
    e.value = e.original;
    e.touched = false;
    if (e.type == 'B') e.value.text = e.original_text.view();
    if (cur < 0 && Movable(e)) cur = i;
  }
  // A start that is out of range or cannot be entered is ignored, and the first movable GET is
  // used.
  if (start >= 0 && start < pool.count && Movable(pool.entries[static_cast<std::size_t>(start)]))
    cur = start;
  // With no GET to enter, no key is read and the result is as if Enter had been pressed.
  if (cur < 0) {
    outcome.exit_key = kKeyEnter;
    outcome.read_key = ReadKeyCode(kKeyEnter);
    return outcome;
  }
  // Insert mode starts off and carries over from one GET to the next.
  bool insert = false;
  auto bell = [&]() -> format::Status { return s.bell ? out.Send("\x07") : format::Status(); };
  auto step = [&](int from, int dir) {
    for (int i = from + dir; i >= 0 && i < pool.count; i += dir)
      if (Movable(pool.entries[static_cast<std::size_t>(i)])) return i;
    return -1;
  };
  int exit_key = 0;
  while (exit_key == 0) {
    GetEntry& e = pool.entries[static_cast<std::size_t>(cur)];
    const PictureFunctions fn = Picture::Parse(e.picture.view()).functions();
    const bool locked = (e.flags & kGetReadonly) != 0 || e.type == 'M';
    // Equals Width(e) when there is no position to type at, as with a memo.
    int pos = NextEditable(e, 0);
    bool first_key = true;
    Move move = Move::kStay;
    int key = 0;
    // The field is drawn again only when its text or window changed: the
    // caller's line is slow, each key sends as little as it can.
    FixedText<kMaxPictureText> drawn;
    // No scroll is negative, so the first redraw on entering a GET is sure to draw.
    int drawn_scroll = -1;
    auto redraw = [&]() -> format::Status {
      if (drawn_scroll == e.scroll && drawn.view() == e.text.view()) return format::Status();
      drawn = e.text;
      drawn_scroll = e.scroll;
      return Draw(e, out, s);
    };
    while (move == Move::kStay) {
      // Function S: the window scrolls so that the cursor stays in it.
      if (e.window > 0 && e.window < Width(e)) {
        // With a window of 3 and the scroll at 0, moving to position 3 scrolls to 1. The last test
        // matters when the cursor stands behind the final position: the window then stops at the
        // end of the text.
        if (pos < e.scroll) e.scroll = pos;
        if (pos >= e.scroll + e.window) e.scroll = pos - e.window + 1;
        if (e.scroll > Width(e) - e.window) e.scroll = Width(e) - e.window;
      }
      format::Status st = redraw();
      if (st.ok()) st = out.MoveTo(e.row, FieldCol(e, s) + pos - e.scroll);
      if (!st.ok()) return st;
      if (watch != nullptr) {
        auto r = RefreshFields(pool, cur, out, s, *watch);
        if (!r.ok()) return r.status();
        if (r->current) {
          // The edit is gone: the GET starts over, as on entering it.
          pos = NextEditable(e, 0);
          first_key = true;
        }
        // Goes round again to draw the current GET and put the cursor back, since drawing other
        // GETs has moved it.
        if (r->any) continue;  // the current GET drawn, the cursor back
      }
      auto k = watch != nullptr ? keys.NextWithin() : keys.Next();
      if (!k.ok()) return k.status();
      key = *k;
      // No key has arrived, so the loop checks the watched fields again. first_key is left alone,
      // as nothing was pressed.
      if (key == 0 || key == kNoKeyYet) continue;
      switch (key) {
        case kKeyUp:
          move = Move::kPrevious;
          break;
        case kKeyDown:
        case kKeyEnter:
          move = Move::kNext;
          break;
        case kKeyLeft: {
          const int p = PrevEditable(e, pos - 1);
          if (p < 0) {
            move = Move::kPrevious;
          } else {
            pos = p;
          }
          break;
        }
        case kKeyRight: {
          const int p = NextEditable(e, pos + 1);
          if (pos >= Width(e) || p >= Width(e)) {
            move = Move::kNext;
          } else {
            pos = p;
          }
          break;
        }
        case kKeyHome: {  // the start of the word before
          // In "ab cd" the cursor goes from the "d" to the "c", and from there to the "a".
          int p = pos - 1;
          while (p > 0 && !IsWordChar(e.text[static_cast<std::size_t>(p)])) --p;
          while (p > 0 && IsWordChar(e.text[static_cast<std::size_t>(p - 1)])) --p;
          pos = NextEditable(e, p < 0 ? 0 : p);
          break;
        }
        case kKeyEnd: {  // the start of the next word
          int p = pos;
          while (p < Width(e) && IsWordChar(e.text[static_cast<std::size_t>(p)])) ++p;
          while (p < Width(e) && !IsWordChar(e.text[static_cast<std::size_t>(p)])) ++p;
          // In the last word there is no next one, so the cursor goes to the last symbol position.
          pos = p >= Width(e) ? PrevEditable(e, Width(e) - 1) : NextEditable(e, p);
          if (pos < 0) pos = 0;
          break;
        }
        case kKeyIns:
          insert = !insert;
          break;
        case kKeyBackspace: {
          const int p = PrevEditable(e, pos - 1);
          if (p >= 0 && !locked) {
            pos = p;
            DeleteAt(e, pos);
            e.touched = true;
          }
          break;
        }
        case kKeyDel:
        case kCtrlG:
          if (pos < Width(e) && !locked) {
            DeleteAt(e, pos);
            e.touched = true;
          }
          break;
        case kCtrlT:  // the word to the right
          if (!locked) {
            // The word under the cursor and the blanks after it.
            int p = pos;
            while (p < Width(e) && IsWordChar(e.text[static_cast<std::size_t>(p)])) ++p;
            while (p < Width(e) && e.text[static_cast<std::size_t>(p)] == ' ') ++p;
            // Counted before deleting, because the rest of the text moves left under the cursor
            // each time: in "ab cd" from 0 the count is 3 and "cd" remains.
            const int n = p - pos;
            for (int i = 0; i < n && pos < Width(e); ++i) DeleteAt(e, pos);
            e.touched = true;
          }
          break;
        case kCtrlY:
          if (!locked) {
            for (int p = pos; p < Width(e); ++p)
              if (Editable(e, p)) e.text[static_cast<std::size_t>(p)] = ' ';
            e.touched = true;
          }
          break;
        case kKeyPgDn:
        case kKeyPgUp:
        case kKeyCtrlEnd:
        case kKeyCtrlHome:
        case kKeyF1:
        case kKeyEscape:
          move = Move::kEnd;
          break;
        default:
          if (key < 0) {
            // Keys from -1 to -9 end the form when the setting allows it; other negative codes are
            // ignored without a bell.
            if (s.fkey && key >= -9) move = Move::kEnd;
            break;
          }
          if (locked || pos >= Width(e)) {
            st = bell();
            if (!st.ok()) return st;
            break;
          }
          // Jumps to the decimals only where the position would refuse a point; a # position takes
          // it as an ordinary character.
          if (key == '.' && e.point >= 0 && pos < e.point &&
              Fit(key, e.mask[static_cast<std::size_t>(pos)], e.type, fn) < 0) {
            if (first_key) ClearEditable(e);
            TakePoint(e);
            e.touched = true;
            pos = NextEditable(e, e.point + 1);
            break;
          }
          {
            // The key is tested before the field is cleared, so a key that does not fit cannot
            // wipe out the old value.
            const int c = Fit(key, e.mask[static_cast<std::size_t>(pos)], e.type, fn);
            if (c < 0) {
              st = bell();
              if (!st.ok()) return st;
              break;
            }
            // Function K, and every numeric GET, starts over when the
            // first key is a character.
            if (first_key && (fn.clear_on_key || e.type == 'N')) ClearEditable(e);
            if (insert) {
              InsertAt(e, pos, static_cast<char>(c));
            } else {
              e.text[static_cast<std::size_t>(pos)] = static_cast<char>(c);
            }
            e.touched = true;
            pos = NextEditable(e, pos + 1);
            // The last position is filled. With confirm set the cursor waits behind it and further
            // characters ring the bell; otherwise the GET is left as if by Down, which is also the
            // exit key reported if this was the last GET.
            if (pos >= Width(e)) {
              st = bell();
              if (!st.ok()) return st;
              if (!s.confirm) {
                move = Move::kNext;
                key = kKeyDown;
              }
            }
          }
          break;
      }
      // A cursor key counts as well: after moving first, a number can be corrected in place
      // instead of being cleared.
      first_key = false;
      // Escape skips the conversion, so what was typed in this GET does not reach its value;
      // changes accepted in other GETs keep their flag.
      if (move != Move::kStay && key != kKeyEscape) {
        // Leaving the GET: its text back to a value, or refused.
        if (!Convert(e, s)) {
          st = bell();
          if (!st.ok()) return st;
          // Back at the start, as on entering the GET: a number typed now
          // replaces the refused one instead of overwriting its digits.
          pos = NextEditable(e, 0);
          first_key = true;
          move = Move::kStay;
          continue;
        }
        if (Differs(e)) {
          e.flags |= kGetChanged;
          st = ShowSameVariable(pool, cur, out, s);
          if (!st.ok()) return st;
        }
        Reformat(e, s);
      }
    }
    // Sends the layout made by Reformat, if it differs from what is on the screen.
    if (format::Status st = redraw(); !st.ok()) return st;
    if (move == Move::kEnd) {
      exit_key = key;
    } else {
      // Going back from the first movable GET finds nothing and enters the same one again; going
      // on from the last one ends the form.
      const int next = step(cur, move == Move::kPrevious ? -1 : 1);
      if (next >= 0) {
        cur = next;
      } else if (move == Move::kNext) {
        exit_key = key;
      }
    }
  }
  // The flag in an entry tells the caller which GET changed; the outcome only says whether one
  // did.
  for (int i = 0; i < pool.count; ++i)
    if ((pool.entries[static_cast<std::size_t>(i)].flags & kGetChanged) != 0)
      outcome.changed = true;
  outcome.exit_key = exit_key;
  outcome.current = cur;
  outcome.read_key = ReadKeyCode(exit_key) + (outcome.changed ? 256 : 0);
  return outcome;
}

}  // namespace runtime::screen
