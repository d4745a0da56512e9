/*
 * A full-screen memo editor. Session::Run loads the text, then reads one key at a time, moves the
 * cursor or changes the text, and brings the window and screen up to date before the next key.
 * Rows are not stored in the text: Relayout works them out from the byte offset of the top row
 * into tables that the cursor and drawing code read, so it must run after a change of text, top
 * row or window size. Ctrl-W puts the text in the line's hold file; EndReadMemos later writes held
 * texts to their memo files and sets the fields, unless the read was escaped.
 */
#include "runtime/screen/editor.h"

#include <algorithm>
#include <array>

namespace runtime::screen {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kSoftEnd = 0x8D;
// Stands for "no row" in the tables, and as a next row means that the text ends in this one.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Rows of the text window; taller terminals use the first ones.
constexpr int kMaxWindowRows = 128;
constexpr int kMaxWidth = 255;
// The full panel is 76 columns wide, cells of 18, 18, 14 and 21 and five borders, and the short
// one 55; each limit is one more.
constexpr int kFullPanelWidth = 77;  // narrower terminals get no full panel
constexpr int kShortPanelWidth = 56;

// Key codes (READ's table) the editor knows.
enum Key : int {
  kCtrlA = 1,
  kCtrlB = 2,
  kCtrlC = 3,
  kCtrlD = 4,
  kCtrlE = 5,
  kCtrlF = 6,
  kCtrlG = 7,
  kBackspace = 8,
  kTab = 9,
  kCtrlK = 11,
  kEnter = 13,
  kCtrlN = 14,
  kCtrlR = 18,
  kCtrlS = 19,
  kCtrlU = 21,
  kCtrlV = 22,
  kCtrlX = 24,
  kCtrlY = 25,
  kCtrlZ = 26,
  kF1 = 28,
  kSpace = 32,
  kDel = 127,
};

// The help panels: box characters and arrows of code page 437.
constexpr char kTopLeft = '\xC9', kHorizontal = '\xCD', kTopTee = '\xCB', kTopRight = '\xBB';
constexpr char kVertical = '\xBA', kBottomLeft = '\xC8', kBottomTee = '\xCA', kBottomRight = '\xBC';

// Each cell must keep the width given for its column in DrawPanel, or the borders no longer line
// up.
constexpr std::string_view kFullCells[5][4] = {
    {" CURSOR:  <-- --> ", "         UP  DOWN ", "    DELETE    ", " Insert Mode:   ^V   "},
    {" Char:     \xAE- -\xAF  ", " Line:   /\\  \\/   ", " Char:    ^G  ", " Insert Line:   ^N   "},
    {" Line:     ^Z ^B  ", " Page:   ^R  ^C   ", " Line:    ^Y  ", " Save: ^W  Abort:Esc "},
    {" Reformat: ^KB    ", "                  ", "              ", "                     "},
    {"      Tab: ^I     ", "                  ", "              ", "                     "},
};
constexpr std::string_view kShortCells[3][3] = {
    {" CURSOR:  <-- --> ", "         UP  DOWN ", " Reformat: ^KB "},
    {" Char:     \xAE- -\xAF  ", " Line:   /\\  \\/   ", "      Tab: ^I  "},
    {" Line:     ^Z ^B  ", " Page:   ^R  ^C   ", "     Exit: Esc "},
};
constexpr std::string_view kReadFile = "Read file:     ^KR";
constexpr std::string_view kWriteFile = "Write file:    ^KW";
// The fourth cell starts at column 54 (three cells and four borders), so an 18-character hint
// fills columns 56 to 73 and stays inside its borders.
constexpr int kFileHintColumn = 56;

constexpr std::string_view kAbortQuestion = "Abort editing? (Y/N) ";
constexpr std::string_view kNamePrompt = "Enter file name: ";
constexpr std::string_view kNotAllowed = "\"d:\\ ...\" not allowed here.";
constexpr std::string_view kPressSpace = " (press SPACE) ";
constexpr std::string_view kOverwrite = "File already exists, overwrite it?(Y/N) ";
constexpr std::string_view kProceeding = " Proceeding ... ";

// Any other key counts as no, so nothing is dropped or overwritten without a clear yes.
bool IsYes(int key) { return key == 'Y' || key == 'y'; }

// The state of one edit. Positions are byte offsets into the text, and rows count from 0 at the
// top of the window, so window row r is screen row first_row_ + r. It holds references to the
// line, context and request, which must outlive it.
class Session {
 public:
  Session(EditorLine& line, const EditorContext& c, const EditRequest& r)
      : line_(line), c_(c), r_(r), out_(*c.out), text_(line.text) {}

  format::Result<EditOutcome> Run();

 private:
  bool readonly() const { return (r_.options & kEditReadOnly) != 0; }
  // Bytes that take no column and that the cursor does not rest on: line feeds and the soft line
  // end in force.
  bool Invisible(std::uint8_t ch) const { return ch == kLf || ch == soft_; }
  // Control characters and 0x7F are shown as a caret and a letter or sign, hence two columns.
  static int Width(std::uint8_t ch) { return ch < 0x20 || ch == 0x7F ? 2 : 1; }
  // Two columns stay free on the right: the first takes the "<" of a hard line end, the second
  // stays empty. A width of 80 leaves 78 for text.
  int text_width() const { return std::min(width_, kMaxWidth) - 2; }

  format::Status Load();
  void SetUpScreen();
  std::uint32_t RowNext(std::uint32_t start, bool& hard);
  void Relayout();
  std::uint32_t PrevRowStart(std::uint32_t p);
  int RowOf(std::uint32_t pos) const;
  int ColOf(int r, std::uint32_t pos);
  std::uint32_t RowEndPos(int r);
  std::uint32_t PosAtCol(int r, int col);
  std::uint32_t Normalize(std::uint32_t p);
  bool EndShown() const;
  void ScrollDown();  // the text moves up one row

  format::Status FullRedraw();
  format::Status DrawPanel();
  format::Status DrawStatus();
  format::Status DrawRows(int from);
  format::Status DrawRow(int r);
  // After one edit: only the rows whose bytes changed.
  format::Status DrawChanged();
  bool RowSame(int r) const;
  format::Status PlaceCursor();
  format::Status Prompt(std::string_view text);
  format::Result<int> Ask(std::string_view text);
  format::Status WaitSpace(std::string_view message);
  format::Result<bool> ReadName(PathText& name, std::uint16_t no_path_bit);
  format::Status ShowError(format::ErrorCode code);

  format::Status Edit(std::uint32_t at, std::uint32_t erase, std::span<const std::uint8_t> insert);
  format::Status ReadFile();
  format::Status WriteFile();
  format::Status Keep();

  EditorLine& line_;
  const EditorContext& c_;
  const EditRequest& r_;
  TerminalOutput& out_;
  TextStore& text_;

  int width_ = 80, height_ = 24;
  std::uint8_t soft_ = kSoftEnd;
  bool panel_ = false;
  bool narrow_ = false;  // the panel-off bit of this edit
  // Screen row 0 is the status line, so the text starts at row 1, or below the panel.
  int first_row_ = 1;
  int rows_ = 1;
  // Offset of the first byte shown; it must be the start of a row for the layout to match the one
  // seen from above.
  std::uint32_t top_ = 0;
  std::array<std::uint32_t, kMaxWindowRows> start_{};
  // The start of the row after this one, or kNone when the text ends here. hard_ tells whether the
  // row ends in a carriage return instead of a wrap.
  std::array<std::uint32_t, kMaxWindowRows> next_{};
  std::array<bool, kMaxWindowRows> hard_{};
  std::uint32_t cur_ = 0;
  bool insert_ = false;
  bool changed_ = false;
  int redraw_from_ = -1;  // first window row to draw again, -1 none
  // The edit of the current command and the window rows before it, so
  // that only rows whose bytes changed are sent again.
  int edits_ = 0;
  std::uint32_t edit_at_ = 0, edit_end_ = 0;  // the erased span, before the edit
  std::int64_t delta_ = 0;                    // bytes added (negative: removed)
  std::array<std::uint32_t, kMaxWindowRows> old_start_{};
  std::array<std::uint32_t, kMaxWindowRows> old_next_{};
  std::array<bool, kMaxWindowRows> old_hard_{};
};

// Text held for this field comes before the memo file, so a second edit of it sees what the first
// one saved. Without either, block 0, the text starts empty.
format::Status Session::Load() {
  text_.Bind(c_.dos, c_.dos_code, c_.work_path);
  line_.hold.Bind(c_.dos, c_.dos_code, c_.hold_path);
  const int pending = line_.hold.Find(r_.area, r_.field);
  if (pending >= 0) {
    return text_.Load(line_.hold.handle(), HoldFile::OffsetOf(line_.hold.entry(pending)));
  }
  if (r_.block == 0) {
    text_.Clear();
    return format::Status();
  }
  // Tested by division before the block number is multiplied, so that the file offset cannot
  // overflow and stays below 2^31.
  if (r_.block > 0x7FFFFFFFu / kMemoBlock) return kMemoPastEnd;
  auto h = c_.dos->Open(r_.memo_path, platform::Access::kRead, platform::Share::kDenyNone);
  if (!h.ok()) {
    if (h.error() == platform::DosError::kFileNotFound ||
        h.error() == platform::DosError::kPathNotFound) {
      return kMemoFileNotFound;
    }
    return c_.dos_code(h.error());
  }
  format::Status s = text_.Load(*h, r_.block * std::uint32_t{kMemoBlock});
  (void)c_.dos->Close(*h);
  return s;
}

// Picks the panel and the rows left for text. The panel needs room for itself, the status line and
// one text row, so the full one needs 9 rows. On 24 rows the text gets 16 with the full panel and
// 23 without a panel.
void Session::SetUpScreen() {
  const int panel_width = readonly() ? kShortPanelWidth : kFullPanelWidth;
  const int panel_rows = readonly() ? 5 : 7;
  narrow_ = width_ < panel_width || height_ < 2 + panel_rows;
  panel_ = !narrow_ && !line_.panel_off && (r_.options & kEditNoMenu) == 0;
  first_row_ = panel_ ? 1 + panel_rows : 1;
  rows_ = std::clamp(height_ - first_row_, 1, kMaxWindowRows);
}

// Lays out one row from `start` and returns where the next begins, or kNone when the text ends
// first. Rows break after the last blank that fits: with a limit of 10, "hello world" overflows at
// the "d" and the next row starts at offset 6, the "w". A carriage return ends the row at once and
// sets `hard`.
std::uint32_t Session::RowNext(std::uint32_t start, bool& hard) {
  hard = false;
  const int limit = text_width();
  int cols = 0;
  std::uint32_t p = start;
  std::uint32_t after_blank = kNone;
  for (;;) {
    const std::uint8_t ch = text_.At(p);
    if (ch == kTextEnd) return kNone;
    if (ch == kCr) {
      ++p;
      while (Invisible(text_.At(p))) ++p;
      hard = true;
      return p;
    }
    if (Invisible(ch)) {
      ++p;
      continue;
    }
    const int w = Width(ch);
    if (cols + w > limit) {
      if (ch == ' ') return p + 1;  // the blank ends the row, unseen
      if (after_blank != kNone) return after_blank;
      // A word longer than the row is cut where it overflows. If not even the first character
      // fits, one byte is still taken, so that the layout moves on.
      return p == start ? p + 1 : p;
    }
    if (ch == ' ') after_blank = p + 1;
    cols += w;
    ++p;
  }
}

// Fills the tables from top_ downwards, each row starting where the last one ended. Once the text
// has ended, the remaining rows get kNone.
void Session::Relayout() {
  std::uint32_t p = top_;
  for (int r = 0; r < rows_; ++r) {
    const auto i = static_cast<std::size_t>(r);
    start_[i] = p;
    if (p == kNone) {
      next_[i] = kNone;
      hard_[i] = false;
      continue;
    }
    bool hard = false;
    p = RowNext(p, hard);
    next_[i] = p;
    hard_[i] = hard;
  }
}

// Layout only runs forwards, so this goes back to the start of the paragraph and lays it out again
// up to p. In "ab\r\ncd\r\nef" with p at 8, it steps over the line end at 6 and 7, finds the one
// at 2, starts at 4 and returns 4.
std::uint32_t Session::PrevRowStart(std::uint32_t p) {
  if (p == 0) return 0;
  // The paragraph the row before `p` belongs to starts after the hard line
  // end before it; lay it out from there.
  std::int64_t i = static_cast<std::int64_t>(p) - 1;
  while (i >= 0 && Invisible(text_.At(static_cast<std::uint32_t>(i)))) --i;
  // Steps over the line end directly before p; without this the search below would stop there and
  // miss the row in between.
  if (i >= 0 && text_.At(static_cast<std::uint32_t>(i)) == kCr) --i;
  while (i >= 0 && text_.At(static_cast<std::uint32_t>(i)) != kCr) --i;
  std::uint32_t q = static_cast<std::uint32_t>(i + 1);
  if (i >= 0) {
    while (q < p && Invisible(text_.At(q))) ++q;
  }
  std::uint32_t prev = q;
  while (q < p) {
    prev = q;
    bool hard = false;
    q = RowNext(q, hard);
    if (q == kNone) break;
  }
  return prev;
}

// Needs tables that match the text. Gives -1 for a position above or below the window, which the
// main loop takes as the sign to scroll. The row in which the text ends also holds the end mark.
int Session::RowOf(std::uint32_t pos) const {
  if (pos < top_) return -1;
  for (int r = 0; r < rows_; ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (start_[i] == kNone) return -1;
    if (next_[i] == kNone || pos < next_[i]) return r;
  }
  return -1;
}

// Adds up the widths of the visible characters before `pos`. On the unseen blank after a full row
// the result is text_width(), just past the drawn text.
int Session::ColOf(int r, std::uint32_t pos) {
  int col = 0;
  for (std::uint32_t p = start_[static_cast<std::size_t>(r)]; p < pos; ++p) {
    const std::uint8_t ch = text_.At(p);
    if (ch == kCr || ch == kTextEnd) break;
    if (!Invisible(ch)) col += Width(ch);
  }
  return col;
}

// Where the cursor goes at the end of a row: on the carriage return, on the end mark in the last
// row, or on the last visible byte of a wrapped row. next_ would not do for the last case, as it
// already belongs to the row below.
std::uint32_t Session::RowEndPos(int r) {
  const auto i = static_cast<std::size_t>(r);
  const std::uint32_t end = next_[i] == kNone ? text_.size() - 1 : next_[i];
  for (std::uint32_t p = start_[i]; p < end; ++p) {
    if (text_.At(p) == kCr) return p;
  }
  if (next_[i] == kNone) return end;
  std::uint32_t p = end - 1;
  while (p > start_[i] && Invisible(text_.At(p))) --p;
  return p;
}

// Finds the place nearest to a column without passing it, for moves between rows. A shorter row
// gives its end, and a column inside a two-column character gives the place before that character.
std::uint32_t Session::PosAtCol(int r, int col) {
  const std::uint32_t end = RowEndPos(r);
  std::uint32_t p = start_[static_cast<std::size_t>(r)];
  int c = 0;
  while (p < end) {
    const std::uint8_t ch = text_.At(p);
    if (Invisible(ch)) {
      ++p;
      continue;
    }
    const int w = Width(ch);
    if (c + w > col) break;
    c += w;
    ++p;
  }
  return Normalize(p);
}

// Moves forward past invisible bytes, so that the cursor rests on something visible, a carriage
// return or the end mark. The size check stops it at the end mark.
std::uint32_t Session::Normalize(std::uint32_t p) {
  while (p + 1 < text_.size() && Invisible(text_.At(p))) ++p;
  return p;
}

bool Session::EndShown() const {
  for (int r = 0; r < rows_; ++r) {
    if (start_[static_cast<std::size_t>(r)] != kNone &&
        next_[static_cast<std::size_t>(r)] == kNone) {
      return true;
    }
  }
  return false;
}

// Does nothing when there is no further row, so a caller that loops must check whether top_
// changed. With one row in the window there is no second start to take, hence next_[0].
void Session::ScrollDown() {
  const std::uint32_t n = rows_ > 1 ? start_[1] : next_[0];
  if (n == kNone) return;
  top_ = n;
  Relayout();
  redraw_from_ = 0;
}

format::Status Session::DrawPanel() {
  FixedText<80> row;
  auto border = [&](char left, char tee, char right, const int* widths, int n) {
    row.clear();
    row.Append(left);
    for (int k = 0; k < n; ++k) {
      row.AppendRepeated(kHorizontal, static_cast<std::size_t>(widths[k]));
      row.Append(k + 1 < n ? tee : right);
    }
  };
  int screen_row = 1;
  auto put = [&]() -> format::Status {
    format::Status s = out_.MoveTo(screen_row++, 0);
    if (!s.ok()) return s;
    return out_.Send(row.view());
  };
  if (readonly()) {
    constexpr int kWidths[3] = {18, 18, 15};
    border(kTopLeft, kTopTee, kTopRight, kWidths, 3);
    format::Status s = put();
    for (const auto& cells : kShortCells) {
      if (!s.ok()) return s;
      row.clear();
      row.Append(kVertical);
      for (std::string_view cell : cells) {
        row.Append(cell);
        row.Append(kVertical);
      }
      s = put();
    }
    if (!s.ok()) return s;
    border(kBottomLeft, kBottomTee, kBottomRight, kWidths, 3);
    return put();
  }
  constexpr int kWidths[4] = {18, 18, 14, 21};
  border(kTopLeft, kTopTee, kTopRight, kWidths, 4);
  format::Status s = put();
  for (int k = 0; k < 5; ++k) {
    if (!s.ok()) return s;
    row.clear();
    row.Append(kVertical);
    for (std::string_view cell : kFullCells[k]) {
      row.Append(cell);
      row.Append(kVertical);
    }
    // A hint shows only if its command is allowed. It is written over the blanks of the finished
    // row, so it leaves the row's length as it was.
    const bool hint = (k == 3 && (r_.options & kEditNoRFile) == 0) ||
                      (k == 4 && (r_.options & kEditNoWFile) == 0);
    if (hint) {
      const std::string_view t = k == 3 ? kReadFile : kWriteFile;
      for (std::size_t j = 0; j < t.size(); ++j)
        row[static_cast<std::size_t>(kFileHintColumn) + j] = t[j];
    }
    s = put();
  }
  if (!s.ok()) return s;
  border(kBottomLeft, kBottomTee, kBottomRight, kWidths, 4);
  return put();
}

// Replaces the top screen row, for questions as well as for the status line. The enhanced colour
// stays on afterwards, and DrawStatus goes back to the standard one. Text is cut to width - 5,
// which keeps it clear of the "INS" at width - 4.
format::Status Session::Prompt(std::string_view text) {
  format::Status s = out_.MoveTo(0, 0);
  const bool enhanced = (r_.options & kEditNoIStat) == 0;
  if (s.ok() && enhanced) s = out_.UseEnhancedColour();
  if (s.ok()) s = out_.Send("\x1b[K");
  const auto room = static_cast<std::size_t>(std::max(0, width_ - 5));
  if (s.ok()) s = out_.Send(text.substr(0, std::min(text.size(), room)));
  return s;
}

format::Status Session::DrawStatus() {
  FixedText<300> status;
  status.Append("Edit: ");
  status.Append(r_.field_name.substr(0, std::min<std::size_t>(r_.field_name.size(), 32)));
  format::Status s = Prompt(status.view());
  if (s.ok() && insert_) {
    s = out_.MoveTo(0, width_ - 4);
    if (s.ok()) s = out_.Send("INS");
  }
  if (s.ok() && (r_.options & kEditNoIStat) == 0) s = out_.UseStandardColour();
  return s;
}

// Draws one window row in place. A row past the end of the text sends no characters, so the erase
// that follows leaves it blank.
format::Status Session::DrawRow(int r) {
  std::array<char, 2 * kMaxWidth> buf{};
  const auto i = static_cast<std::size_t>(r);
  format::Status s = out_.MoveTo(first_row_ + r, 0);
  if (!s.ok()) return s;
  std::size_t n = 0;
  if (start_[i] != kNone) {
    const std::uint32_t end = next_[i] == kNone ? text_.size() - 1 : next_[i];
    int cols = 0;
    for (std::uint32_t p = start_[i]; p < end; ++p) {
      const std::uint8_t ch = text_.At(p);
      if (ch == kCr || ch == kTextEnd) break;
      if (Invisible(ch)) continue;
      if (cols + Width(ch) > text_width()) break;  // the unseen blank that ends a full row
      if (Width(ch) == 2) {
        buf[n++] = '^';
        // Flipping bit 0x40 gives the character after the caret: 0x01 becomes "A" and 0x7F becomes
        // "?".
        buf[n++] = static_cast<char>(ch ^ 0x40);
      } else {
        buf[n++] = static_cast<char>(ch);
      }
      cols += Width(ch);
    }
  }
  s = out_.Send(std::string_view(buf.data(), n));
  // Clears what a longer old row left behind. The "<" must come after this, or it would be erased
  // again.
  if (s.ok()) s = out_.Send("\x1b[K");
  if (s.ok() && start_[i] != kNone && hard_[i]) {
    s = out_.MoveTo(first_row_ + r, width_ - 2);
    if (s.ok()) s = out_.Send("<");
  }
  return s;
}

format::Status Session::DrawRows(int from) {
  for (int r = std::max(from, 0); r < rows_; ++r) {
    format::Status s = DrawRow(r);
    if (!s.ok()) return s;
  }
  // Reading a byte returns no error of its own, so a failure while drawing is picked up here.
  return text_.status();
}

// Tells whether the screen already shows row r correctly after one edit. It compares offsets, not
// bytes, and only holds if the window's top did not move and the saved tables are from just before
// that edit.
bool Session::RowSame(int r) const {
  const auto i = static_cast<std::size_t>(r);
  const std::uint32_t os = old_start_[i], on = old_next_[i], ns = start_[i], nn = next_[i];
  if (ns == kNone || os == kNone) return ns == os;
  if (hard_[i] != old_hard_[i]) return false;
  // Wholly before the edit: the same bytes at the same place.
  if (on != kNone && on <= edit_at_) return ns == os && nn == on;
  // Wholly after it: the same bytes, moved by the edit.
  if (os >= edit_end_) {
    // Inserting one byte at offset 10 makes delta_ 1. A row that went from 78 to 156 and now goes
    // from 79 to 157 holds the same bytes and need not be sent.
    const auto moved = [&](std::uint32_t p) { return static_cast<std::int64_t>(p) + delta_; };
    if (static_cast<std::int64_t>(ns) != moved(os)) return false;
    return nn == kNone ? on == kNone : on != kNone && static_cast<std::int64_t>(nn) == moved(on);
  }
  return false;
}

format::Status Session::DrawChanged() {
  for (int r = 0; r < rows_; ++r) {
    if (RowSame(r)) continue;
    format::Status s = DrawRow(r);
    if (!s.ok()) return s;
  }
  return text_.status();
}

format::Status Session::PlaceCursor() {
  const int r = RowOf(cur_);
  // A position outside the window leaves the screen cursor where it is.
  if (r < 0) return format::Status();
  return out_.MoveTo(first_row_ + r, ColOf(r, cur_));
}

// The order counts: SetUpScreen sets the number of rows that Relayout fills, and both must be done
// before drawing. Clearing redraw_from_ keeps the main loop from drawing the same rows again.
format::Status Session::FullRedraw() {
  SetUpScreen();
  Relayout();
  format::Status s = out_.Send("\x1b[H\x1b[J");
  if (s.ok() && panel_) s = DrawPanel();
  if (s.ok()) s = DrawStatus();
  if (s.ok()) s = DrawRows(0);
  redraw_from_ = -1;
  return s;
}

format::Result<int> Session::Ask(std::string_view text) {
  format::Status s = Prompt(text);
  if (!s.ok()) return s;
  return c_.host->ReadKey();
}

format::Status Session::WaitSpace(std::string_view message) {
  MessageText m;
  m.Append(message.substr(0, std::min<std::size_t>(message.size(), 100)));
  m.Append(kPressSpace);
  format::Status s = Prompt(m.view());
  while (s.ok()) {
    auto k = c_.host->ReadKey();
    if (!k.ok()) return k.status();
    if (*k == kSpace) break;
  }
  // The message goes; the status line comes back.
  if (s.ok()) s = DrawStatus();
  return s;
}

// Shows a failure and waits, then returns the status of the display itself. A file error in ^KR or
// ^KW thus does not end the edit.
format::Status Session::ShowError(format::ErrorCode code) {
  MessageText m;
  c_.host->MessageFor(code, m);
  return WaitSpace(m.view());
}

// "Enter file name: " and a line as ACCEPT edits it. False when cancelled
// (empty name, Esc, or a path refused by NORPATH/NOWPATH).
format::Result<bool> Session::ReadName(PathText& name, std::uint16_t no_path_bit) {
  format::Status s = Prompt(kNamePrompt);
  if (!s.ok()) return s;
  FixedText<80> typed;
  // With 80 columns and a 17-character prompt there is room for 58 characters. The cap of 79 keeps
  // the name within `typed`.
  const std::size_t room = static_cast<std::size_t>(
      std::clamp(width_ - 5 - static_cast<int>(kNamePrompt.size()), 1, 79));
  for (;;) {
    auto k = c_.host->ReadKey();
    if (!k.ok()) return k.status();
    const int key = *k;
    if (key == kEnter) break;
    if (key == kKeyEsc) return false;
    if (key == kBackspace || key == kDel || key == kCtrlS || key == kCtrlG) {
      if (!typed.empty()) {
        typed.Truncate(typed.size() - 1);
        // Back, overwrite with a blank, and back again, which removes the character from the
        // screen.
        s = out_.Send("\b \b");
      }
    } else if (key == kCtrlU) {
      for (std::size_t n = typed.size(); n > 0 && s.ok(); --n) s = out_.Send("\b \b");
      typed.clear();
    } else if (key == kCtrlD || (key >= 0x20 && key <= 0xFF)) {
      if (typed.size() < room) {
        const char ch = key == kCtrlD ? ' ' : static_cast<char>(key);
        typed.Append(ch);
        s = out_.Send(std::string_view(&ch, 1));
      }
    }
    if (!s.ok()) return s;
  }
  std::string_view v = typed.view();
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  if (v.empty()) return false;
  // Refuses a leading dot, a drive or a directory: "a.txt" passes, while ".\a.txt" and "c:a.txt"
  // do not.
  if ((r_.options & no_path_bit) != 0 &&
      (v.front() == '.' || v.find(':') != std::string_view::npos ||
       v.find('\\') != std::string_view::npos)) {
    s = WaitSpace(kNotAllowed);
    if (!s.ok()) return s;
    return false;
  }
  name.clear();
  name.Append(v);
  return true;
}

// Erases, then inserts at the same offset, which together make a replacement. It does not lay out
// again: the tables show the old text until the main loop calls Relayout, so callers must not look
// up rows right after it.
format::Status Session::Edit(std::uint32_t at, std::uint32_t erase,
                             std::span<const std::uint8_t> insert) {
  const int row = RowOf(at);
  if (edits_++ == 0) {
    // The tables are saved before the text changes, as RowSame needs the rows that are on the
    // screen now. Only the first edit of a command is recorded; edits_ tells the main loop if
    // there were more.
    old_start_ = start_;
    old_next_ = next_;
    old_hard_ = hard_;
    edit_at_ = at;
    // Cut off at the end mark. With a size of 11, erasing 5 bytes at offset 8 ends at 10, not 13.
    edit_end_ = at + std::min(erase, text_.size() - 1 - std::min(at, text_.size() - 1));
    // The old size is taken off here and the new one added after the edit, so delta_ is the real
    // change.
    delta_ = -static_cast<std::int64_t>(text_.size());
  }
  format::Status s;
  if (erase > 0) s = text_.Erase(at, erase);
  if (s.ok() && !insert.empty()) s = text_.Insert(at, insert);
  if (!s.ok()) return s;
  if (edits_ == 1) delta_ += static_cast<std::int64_t>(text_.size());
  changed_ = true;
  // Starts one row higher, because an edit can shorten the first word of a row so that it now fits
  // on the row above.
  const int from = row <= 0 ? 0 : row - 1;
  redraw_from_ = redraw_from_ < 0 ? from : std::min(redraw_from_, from);
  return format::Status();
}

// Inserts a file at the cursor, which stays in front of the new text. Open and read errors are
// shown and editing goes on, but a failed insert ends the edit.
format::Status Session::ReadFile() {
  PathText typed;
  auto go = ReadName(typed, kEditNoRPath);
  if (!go.ok()) return go.status();
  if (!*go) return DrawStatus();
  PathText full;
  format::Status s = c_.host->ResolveTypedName(typed.view(), full);
  if (!s.ok()) return ShowError(s.code());
  auto h = c_.dos->Open(full.view(), platform::Access::kRead, platform::Share::kDenyWrite);
  if (!h.ok()) return ShowError(c_.dos_code(h.error()));
  std::array<std::uint8_t, 512> buf{};
  std::uint32_t at = cur_;
  for (;;) {
    auto got = c_.dos->Read(*h, buf);
    if (!got.ok()) {
      (void)c_.dos->Close(*h);
      return ShowError(c_.dos_code(got.error()));
    }
    if (*got == 0) break;
    // A 0x1A ends a text file; inside the text it would end the memo.
    const auto* end = std::find(buf.begin(), buf.begin() + static_cast<long>(*got), kTextEnd);
    const auto n = static_cast<std::size_t>(end - buf.begin());
    s = text_.Insert(at, std::span<const std::uint8_t>(buf.data(), n));
    if (!s.ok()) {
      (void)c_.dos->Close(*h);
      return s;
    }
    if (n > 0) changed_ = true;
    at += static_cast<std::uint32_t>(n);
    // Fewer bytes inserted than read means that the end mark was found, so the rest of the file is
    // left out.
    if (n < *got) break;
  }
  (void)c_.dos->Close(*h);
  return FullRedraw();
}

// Copies the whole text to a file. An existing one needs a yes and is deleted before the new one
// is created.
format::Status Session::WriteFile() {
  PathText typed;
  auto go = ReadName(typed, kEditNoWPath);
  if (!go.ok()) return go.status();
  if (!*go) return DrawStatus();
  PathText full;
  format::Status s = c_.host->ResolveTypedName(typed.view(), full);
  if (!s.ok()) return ShowError(s.code());
  if (c_.dos->GetAttributes(full.view()).ok()) {
    auto k = Ask(kOverwrite);
    if (!k.ok()) return k.status();
    if (!IsYes(*k)) return DrawStatus();
    // A file somebody has open (a table in use, on this line or another)
    // is not deleted under its users: only a file that can be had for
    // this line alone is replaced.
    auto alone = c_.dos->Open(full.view(), platform::Access::kReadWrite, platform::Share::kDenyAll);
    if (!alone.ok()) return ShowError(c_.dos_code(alone.error()));
    (void)c_.dos->Close(*alone);
    const platform::DosError d = c_.dos->Delete(full.view());
    if (d != platform::DosError::kOk) return ShowError(c_.dos_code(d));
    s = Prompt(kProceeding);
    if (!s.ok()) return s;
  }
  auto h = c_.dos->Create(full.view());
  if (!h.ok()) return ShowError(c_.dos_code(h.error()));
  std::array<std::uint8_t, 512> buf{};
  const std::uint32_t size = text_.size();  // up to and with the 0x1A
  for (std::uint32_t at = 0; at < size;) {
    const std::uint32_t n =
        std::min<std::uint32_t>(size - at, static_cast<std::uint32_t>(buf.size()));
    for (std::uint32_t k = 0; k < n; ++k) buf[k] = text_.At(at + k);
    if (!text_.status().ok()) {
      (void)c_.dos->Close(*h);
      return text_.status();
    }
    auto w = c_.dos->Write(*h, std::span<const std::uint8_t>(buf.data(), n));
    // A write that takes fewer bytes than asked without an error is reported as a full disk.
    if (!w.ok() || *w != n) {
      (void)c_.dos->Close(*h);
      return ShowError(c_.dos_code(w.ok() ? platform::DosError::kDiskFull : w.error()));
    }
    at += n;
  }
  const platform::DosError d = c_.dos->Close(*h);
  if (d != platform::DosError::kOk) return ShowError(c_.dos_code(d));
  // changed_ is left as it was: a copy in a file does not save the memo, so Esc still asks.
  return DrawStatus();
}

// The main loop. Each key moves cur_ or edits the text; the code after the switch then lays out,
// scrolls until the cursor is in the window, and draws. Leaving with ^W or Esc returns from inside
// the switch, while errors leave the loop and end the edit below it.
format::Result<EditOutcome> Session::Run() {
  width_ = out_.model().width();
  height_ = out_.model().height();
  // With this option the soft end byte 0x8D is an ordinary character, shown and open to typing;
  // only line feeds stay invisible.
  soft_ = (r_.options & kEditIGrave) != 0 ? kLf : kSoftEnd;
  format::Status s = Load();
  if (!s.ok()) {
    (void)text_.EndEdit();
    return s;
  }
  top_ = 0;
  cur_ = Normalize(0);
  s = FullRedraw();
  if (s.ok()) s = PlaceCursor();
  EditOutcome outcome;
  while (s.ok()) {
    auto k = c_.host->ReadKey();
    if (!k.ok()) {
      s = k.status();
      break;
    }
    const int key = *k;
    const std::uint32_t top_before = top_;
    edits_ = 0;
    const int r = std::max(RowOf(cur_), 0);
    const std::uint8_t here = text_.At(cur_);
    switch (key) {
      case kCtrlD:
        if (here != kTextEnd) cur_ = Normalize(cur_ + 1);
        break;
      case kCtrlS: {
        if (cur_ == 0) break;
        std::uint32_t p = cur_ - 1;
        while (p > 0 && Invisible(text_.At(p))) --p;
        // If nothing but invisible bytes lie before the cursor, it stays where it is.
        if (!Invisible(text_.At(p))) cur_ = p;
        break;
      }
      case kCtrlE: {
        // Taken before the window moves, as ColOf reads the tables of the present layout.
        const int col = ColOf(r, cur_);
        int to = r - 1;
        if (r == 0) {
          if (top_ == 0) break;
          top_ = PrevRowStart(top_);
          Relayout();
          redraw_from_ = 0;
          to = 0;
        }
        cur_ = PosAtCol(to, col);
        break;
      }
      case kCtrlX: {
        if (next_[static_cast<std::size_t>(r)] == kNone) break;
        const int col = ColOf(r, cur_);
        int to = r + 1;
        if (r == rows_ - 1) {
          ScrollDown();
          // After scrolling by one row, the wanted row stands where the cursor row was.
          to = r;
        }
        cur_ = PosAtCol(to, col);
        break;
      }
      case kCtrlR:
        if (top_ == 0) break;
        // Goes back one row less than the window holds, so the old top row stays in view as the
        // last one. With 16 rows that is 15 steps.
        for (int n = std::max(rows_ - 1, 1); n > 0 && top_ > 0; --n) top_ = PrevRowStart(top_);
        Relayout();
        redraw_from_ = 0;
        cur_ = Normalize(top_);
        break;
      case kCtrlC:
        if (EndShown()) break;
        // The bottom row becomes the top one, again keeping one row in view.
        top_ = rows_ > 1 ? start_[static_cast<std::size_t>(rows_ - 1)] : next_[0];
        Relayout();
        redraw_from_ = 0;
        cur_ = Normalize(top_);
        break;
      case kCtrlA:
      case kCtrlZ:
        cur_ = Normalize(start_[static_cast<std::size_t>(r)]);
        break;
      case kCtrlF:
      case kCtrlB:
        cur_ = RowEndPos(r);
        break;
      case kTab: {
        const int col = ColOf(r, cur_);
        // The next multiple of 8: from column 3 to 8, and from 8 to 16. At most 8 blanks are
        // needed, the size of the array below. Without insert mode the cursor only moves, and no
        // further than the row's end.
        const int to = (col / 8 + 1) * 8;
        if (insert_ && !readonly()) {
          std::array<std::uint8_t, 8> blanks{};
          blanks.fill(' ');
          const auto n = static_cast<std::size_t>(to - col);
          s = Edit(cur_, 0, std::span<const std::uint8_t>(blanks.data(), n));
          cur_ += static_cast<std::uint32_t>(n);
        } else {
          cur_ = PosAtCol(r, to);
        }
        break;
      }
      case kCtrlV:
        if (readonly()) break;
        insert_ = !insert_;
        s = DrawStatus();
        break;
      case kDel:
      case kCtrlG:
        if (readonly() || here == kTextEnd) break;
        // A carriage return and its line feed go together, so no half of a line end stays behind.
        s = Edit(cur_, here == kCr && text_.At(cur_ + 1) == kLf ? 2 : 1, {});
        cur_ = Normalize(cur_);
        break;
      case kBackspace: {
        if (cur_ == 0) break;
        if (readonly()) {
          std::uint32_t p = cur_ - 1;
          while (p > 0 && Invisible(text_.At(p))) --p;
          if (!Invisible(text_.At(p))) cur_ = p;
          break;
        }
        std::uint32_t p = cur_ - 1;
        std::uint32_t n = 1;
        if (text_.At(p) == kLf && p > 0 && text_.At(p - 1) == kCr) {
          --p;
          n = 2;
        }
        s = Edit(p, n, {});
        cur_ = Normalize(p);
        break;
      }
      case kCtrlY: {
        if (readonly()) break;
        const auto i = static_cast<std::size_t>(r);
        const std::uint32_t from = start_[i];
        // Takes the screen row with its line end, not the whole paragraph. In the last row the end
        // mark is left standing.
        const std::uint32_t to = next_[i] == kNone ? text_.size() - 1 : next_[i];
        s = Edit(from, to - from, {});
        cur_ = Normalize(from);
        break;
      }
      case kCtrlN:
      case kEnter: {
        static constexpr std::uint8_t kLineEnd[2] = {kCr, kLf};
        if (key == kCtrlN || insert_) {
          if (readonly()) break;
          s = Edit(cur_, 0, kLineEnd);
          // Enter moves past the new line end; ^N leaves the cursor in front of it, which opens a
          // line below.
          if (key == kEnter) cur_ = Normalize(cur_ + 2);
          break;
        }
        // Otherwise to the start of the next screen row.
        if (next_[static_cast<std::size_t>(r)] == kNone) break;
        cur_ = Normalize(next_[static_cast<std::size_t>(r)]);
        break;
      }
      case kCtrlK: {
        auto k2 = c_.host->ReadKey();
        if (!k2.ok()) {
          s = k2.status();
          break;
        }
        const int letter = *k2 >= 'a' && *k2 <= 'z' ? *k2 - 32 : *k2;
        if (letter == 'B') {
          // Wrapping is worked out from the text each time, so a new layout and a full redraw are
          // enough; no byte of the text changes.
          s = FullRedraw();
        } else if (letter == 'R' && !readonly() && (r_.options & kEditNoRFile) == 0) {
          s = ReadFile();
        } else if (letter == 'W' && !readonly() && (r_.options & kEditNoWFile) == 0) {
          s = WriteFile();
        }
        break;
      }
      case kF1:
        if ((r_.options & kEditNoMenu) != 0) break;
        // Kept in the EditorLine, not the session, so the choice lasts beyond this edit.
        line_.panel_off = !line_.panel_off;
        s = FullRedraw();
        break;
      case kKeyCtrlW:
        if (readonly()) break;
        s = text_.Flush();
        // The memo file itself is not touched here. The text waits under its area and field until
        // EndReadMemos writes it.
        if (s.ok()) s = line_.hold.Keep(r_.area, r_.field, text_);
        if (s.ok()) {
          outcome.exit_key = kKeyCtrlW;
          outcome.changed = changed_;
          s = text_.EndEdit();
          if (!s.ok()) return s;
          return outcome;
        }
        break;
      case kKeyEsc:
        // Without changes there is nothing to lose, so Esc leaves without asking.
        if (changed_) {
          auto yes = Ask(kAbortQuestion);
          if (!yes.ok()) {
            s = yes.status();
            break;
          }
          if (!IsYes(*yes)) {
            s = DrawStatus();
            break;
          }
        }
        outcome.exit_key = kKeyEsc;
        outcome.changed = false;
        s = text_.EndEdit();
        if (!s.ok()) return s;
        return outcome;
      default:
        // The soft end byte cannot be typed, as it would vanish from the screen at once.
        if (key < 0x20 || key > 0xFF || key == soft_ || readonly()) break;
        {
          const auto ch = static_cast<std::uint8_t>(key);
          // At a line end or the end mark even overwrite mode inserts; replacing a carriage return
          // would join the line to the next one.
          const bool replace = !insert_ && here != kCr && here != kTextEnd;
          s = Edit(cur_, replace ? 1 : 0, std::span<const std::uint8_t>(&ch, 1));
          cur_ = Normalize(cur_ + 1);
        }
        break;
    }
    if (!s.ok()) break;
    s = text_.status();
    if (!s.ok()) break;
    // Keep the cursor in the window: step the text down or up a row at a
    // time, then draw what changed once.
    if (redraw_from_ >= 0) Relayout();
    // Needed after edits too: a backspace at the top of the window removes text before top_.
    while (cur_ < top_) {
      top_ = PrevRowStart(top_);
      Relayout();
      redraw_from_ = 0;
    }
    while (RowOf(cur_) < 0 && top_ != kNone) {
      const std::uint32_t before = top_;
      ScrollDown();
      // The window can go no further down, so stop instead of looping forever.
      if (top_ == before) break;
    }
    // If the window moved or there were several edits, the saved rows no longer match the screen
    // line by line, and all rows from redraw_from_ down are drawn.
    if (redraw_from_ >= 0) {
      // One edit in a window that kept its place: only the changed rows.
      s = top_ == top_before && edits_ == 1 ? DrawChanged() : DrawRows(redraw_from_);
      redraw_from_ = -1;
    }
    if (s.ok()) s = PlaceCursor();
  }
  (void)text_.EndEdit();
  return s;
}

}  // namespace

std::uint16_t GetEditorOptions(std::uint16_t read_options, bool get_readonly, bool table_readonly,
                               bool get_edit) {
  std::uint16_t o = read_options;
  if (get_readonly || table_readonly) o |= kEditReadOnly;
  // Applied last, so it lifts read-only whether the READ options, the GET or the table asked for
  // it.
  if (get_edit) o = static_cast<std::uint16_t>(o & ~kEditReadOnly);
  return o;
}

format::Result<EditOutcome> EditMemo(EditorLine& line, const EditorContext& context,
                                     const EditRequest& request) {
  Session session(line, context, request);
  return session.Run();
}

// Ends a READ: writes each held text and sets its field to the new block. The first failure stops
// the loop, and later entries are not written. An escaped READ writes nothing.
format::Status EndReadMemos(EditorLine& line, const EditorContext& context, bool escaped,
                            MemoTarget& target) {
  line.hold.Bind(context.dos, context.dos_code, context.hold_path);
  format::Status result;
  if (!escaped) {
    for (int i = 0; i < line.hold.count() && result.ok(); ++i) {
      const PendingEntry e = line.hold.entry(i);
      auto h = target.OpenMemo(e.area);
      if (!h.ok()) {
        result = h.status();
        break;
      }
      auto block = line.hold.WriteToMemo(e, *h);
      // Closed before the result is looked at, so a failed write does not leave the memo open.
      target.CloseMemo(e.area, *h);
      if (!block.ok()) {
        result = block.status();
        break;
      }
      // The field is set only after its text is written, so it never points to a block that
      // failed.
      result = target.SetField(e.area, e.field, *block);
    }
  }
  // Runs in any case, after an escape or an error too; an earlier error is the one returned.
  format::Status s = line.hold.EndRead();
  return result.ok() ? s : result;
}

}  // namespace runtime::screen
