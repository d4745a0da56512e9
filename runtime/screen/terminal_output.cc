// Output to the caller's screen.
#include "runtime/screen/terminal_output.h"

#include <algorithm>
#include <cstdio>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// Code page 437 box characters.
struct BoxChars {
  // Box() passes these bytes through Send() one at a time or repeated, so the model counts each as
  // one printable column.
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxChars kSingle = {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr BoxChars kDouble = {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

constexpr std::string_view kWrapOff = "\x1b[?7l";
constexpr std::string_view kWrapOn = "\x1b[?7h";

// Blanks and box lines go out in pieces of this size.
constexpr int kChunk = 64;

}  // namespace

TerminalOutput::TerminalOutput(OutputSink& sink, const TerminalInfo& info)
    : sink_(sink), model_(info.width, info.height), ansi_(info.ansi) {
  standard_ = *ColourToSgr(kDefaultStandardColour);
  enhanced_ = *ColourToSgr(kDefaultEnhancedColour);
}

// The model keeps its sizes at 1 or more, so the upper bound is never below 0; on 24 rows, 30
// becomes 23 and -3 becomes 0.
int TerminalOutput::ClampRow(int r) const { return std::clamp(r, 0, model_.height() - 1); }
int TerminalOutput::ClampCol(int c) const { return std::clamp(c, 0, model_.width() - 1); }

format::Status TerminalOutput::Send(std::string_view bytes) {
  // A line end, backspace or tab while the model is unsure where the
  // terminal has its cursor (text ended in the last column) would take
  // each kind of terminal elsewhere: the cursor is placed where the model
  // has it first. The model sees only what was sent.
  while (!bytes.empty()) {
    // Feeding comes before writing because it decides how many bytes may go out; this copy puts
    // the model back if the sink refuses them.
    const TerminalModel sent = model_;
    const std::size_t n = ansi_ ? model_.FeedUpToUnsureMove(bytes) : bytes.size();
    if (!ansi_) model_.Feed(bytes);
    if (n > 0) {
      format::Status s = sink_.Write(bytes.substr(0, n));
      if (!s.ok()) {
        model_ = sent;
        return s;
      }
    }
    bytes.remove_prefix(n);
    if (bytes.empty()) break;
    // With 80 columns and the cursor at row 0, column 79, "x\r" stops after the x with the model
    // at row 1, column 0. ESC[2;1H goes out and makes the model sure, so the next round gets past
    // the \r, which moves to row 2.
    format::Status s = SendPosition(model_.row(), model_.col());
    if (!s.ok()) return s;
  }
  return {};
}

// A count of 0 or less sends nothing, as for the inside of a box two columns wide; 130 goes out as
// 64, 64 and 2.
format::Status TerminalOutput::SendRepeated(char c, int n) {
  char buf[kChunk];
  std::fill(buf, buf + kChunk, c);
  while (n > 0) {
    int piece = std::min(n, kChunk);
    format::Status s = Send(std::string_view(buf, static_cast<std::size_t>(piece)));
    if (!s.ok()) return s;
    n -= piece;
  }
  return {};
}

format::Status TerminalOutput::NewLine() { return Send("\r"); }

format::Status TerminalOutput::MoveTo(int row, int col) {
  if (!ansi_) return kNoAnsi;
  row = ClampRow(row);
  col = ClampCol(col);
  const int dr = row - model_.row();
  const int dc = col - model_.col();
  // Unsure where the terminal has its cursor: only the absolute form.
  if (!model_.sure()) return SendPosition(row, col);
  if (dr == 0 && dc == 0) return {};
  if (dr == 0 && dc == 1) return Send("\x1b[C");
  if (dr == 0 && dc == -1) return Send("\x1b[D");
  if (dr == -1 && dc == 0) return Send("\x1b[A");
  if (dr == 1 && dc == 0) return Send("\x1b[B");
  // The step down a vertical line: a character written at row 5, column 10 leaves the cursor at
  // column 11, and the next belongs at row 6, column 10.
  if (dr == 1 && dc == -1) return Send("\x1b[D\x1b[B");
  return SendPosition(row, col);
}

// Writes to the sink directly, since Send() itself calls this. Rows and columns count from 0 here
// and from 1 in the sequence; the model learns of the move only once the write succeeds.
format::Status TerminalOutput::SendPosition(int row, int col) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  const std::string_view position(buf, static_cast<std::size_t>(n));
  format::Status s = sink_.Write(position);
  if (s.ok()) model_.Feed(position);
  return s;
}

format::Status TerminalOutput::Say(int row, int col, std::string_view text) {
  format::Status s = MoveTo(row, col);
  if (!s.ok()) return s;
  return Send(text);
}

format::Status TerminalOutput::Clear() {
  if (!ansi_) return Send("\x0C");
  // Home comes first because ESC[J clears from the cursor onward; wrap is switched on again as
  // well.
  return Send("\x1b[H\x1b[J\x1b[?7h");
}

format::Status TerminalOutput::ClearRect(int r1, int c1, int r2, int c2) {
  if (!ansi_) return kNoAnsi;
  r1 = ClampRow(r1);
  c1 = ClampCol(c1);
  r2 = ClampRow(r2);
  c2 = ClampCol(c2);
  // Tested after clamping; a reversed rectangle clears nothing but still moves the cursor to its
  // first corner.
  if (r2 < r1 || c2 < c1) return MoveTo(r1, c1);
  const bool to_corner = r2 == model_.height() - 1 && c2 == model_.width() - 1;
  if (to_corner && r1 == 0 && c1 == 0) return Send("\x1b[H\x1b[J");
  // ESC[J blanks the rows below in full, so it fits only a rectangle starting in column 0; others
  // go row by row.
  if (to_corner && c1 == 0) {
    format::Status s = MoveTo(r1, 0);
    if (!s.ok()) return s;
    return Send("\x1b[J");
  }
  const bool to_edge = c2 == model_.width() - 1;
  for (int r = r1; r <= r2; ++r) {
    format::Status s = MoveTo(r, c1);
    if (!s.ok()) return s;
    // ESC[K leaves the cursor in place, so reaching the last column this way never wraps or
    // scrolls.
    s = to_edge ? Send("\x1b[K") : SendRepeated(' ', c2 - c1 + 1);
    if (!s.ok()) return s;
  }
  return MoveTo(r1, c1);
}

// Clears a rectangle: columns left of `col` on the lower rows keep their text.
format::Status TerminalOutput::ClearToEnd(int row, int col) {
  return ClearRect(row, col, model_.height() - 1, model_.width() - 1);
}

format::Status TerminalOutput::ClearToEndOfLine(int row, int col) {
  return ClearRect(row, col, row, model_.width() - 1);
}

format::Status TerminalOutput::Box(int r1, int c1, int r2, int c2, bool double_line) {
  if (!ansi_) return kNoAnsi;
  r1 = ClampRow(r1);
  c1 = ClampCol(c1);
  r2 = ClampRow(r2);
  c2 = ClampCol(c2);
  if (r2 < r1 || c2 < c1) return {};
  const BoxChars& b = double_line ? kDouble : kSingle;
  // Writing the bottom right cell with wrap on would scroll the screen, so wrap goes off while
  // drawing; if it was off already, it is left so.
  const bool last_cell = r2 == model_.height() - 1 && c2 == model_.width() - 1 && model_.wrap();
  format::Status s;
  // A 0 for `left` or `right` leaves that end out, and `inner` counts only the fill: columns 10 to
  // 19 with corners need 8.
  auto line = [&](int row, char left, char fill, char right, int inner) -> format::Status {
    format::Status st = MoveTo(row, c1);
    if (!st.ok()) return st;
    if (left) {
      st = Send(std::string_view(&left, 1));
      if (!st.ok()) return st;
    }
    st = SendRepeated(fill, inner);
    if (!st.ok()) return st;
    return right ? Send(std::string_view(&right, 1)) : format::Status();
  };
  if (last_cell) {
    s = Send(kWrapOff);
    if (!s.ok()) return s;
  }
  // A single row has no corners, and a single cell also comes here and gets one horizontal
  // character.
  if (r1 == r2) {
    s = line(r1, 0, b.horizontal, 0, c2 - c1 + 1);
  } else if (c1 == c2) {
    for (int r = r1; r <= r2 && s.ok(); ++r) {
      s = MoveTo(r, c1);
      if (s.ok()) s = Send(std::string_view(&b.vertical, 1));
    }
  } else {
    s = line(r1, b.top_left, b.horizontal, b.top_right, c2 - c1 - 1);
    for (int r = r1 + 1; r < r2 && s.ok(); ++r) {
      s = MoveTo(r, c1);
      if (s.ok()) s = Send(std::string_view(&b.vertical, 1));
      if (s.ok()) s = MoveTo(r, c2);
      if (s.ok()) s = Send(std::string_view(&b.vertical, 1));
    }
    if (s.ok()) s = line(r2, b.bottom_left, b.horizontal, b.bottom_right, c2 - c1 - 1);
  }
  if (!s.ok()) return s;
  if (last_cell) return Send(kWrapOn);
  return {};
}

format::Status TerminalOutput::SetColours(std::string_view standard,
                                          std::optional<std::string_view> enhanced) {
  // Both texts are converted before either colour is stored, so an invalid one leaves the old pair
  // in force; without `enhanced`, the old enhanced colour stays.
  auto st = ColourToSgr(standard);
  if (!st.ok()) return st.status();
  if (enhanced) {
    auto en = ColourToSgr(*enhanced);
    if (!en.ok()) return en.status();
    enhanced_ = *en;
  }
  standard_ = *st;
  return UseStandardColour();
}

format::Status TerminalOutput::UseStandardColour() {
  // Without ANSI this succeeds and sends nothing, where MoveTo() returns kNoAnsi.
  if (!ansi_) return {};
  return Send(standard_.view());
}

format::Status TerminalOutput::UseEnhancedColour() {
  if (!ansi_ || !intensity_) return {};
  return Send(enhanced_.view());
}

}  // namespace runtime::screen
