// The window kit's drawing on a cell grid, and code page 437 as UTF-8.
#include "platform/tui/cell_screen.h"

#include <algorithm>

namespace platform::tui {

namespace {

// Code page 437 in UTF-8, 0x00 shown as a blank.
constexpr const char* kCp437[256] = {
    "\x20",
    "\xE2\x98\xBA",
    "\xE2\x98\xBB",
    "\xE2\x99\xA5",
    "\xE2\x99\xA6",
    "\xE2\x99\xA3",
    "\xE2\x99\xA0",
    "\xE2\x80\xA2",  // 00
    "\xE2\x97\x98",
    "\xE2\x97\x8B",
    "\xE2\x97\x99",
    "\xE2\x99\x82",
    "\xE2\x99\x80",
    "\xE2\x99\xAA",
    "\xE2\x99\xAB",
    "\xE2\x98\xBC",  // 08
    "\xE2\x96\xBA",
    "\xE2\x97\x84",
    "\xE2\x86\x95",
    "\xE2\x80\xBC",
    "\xC2\xB6",
    "\xC2\xA7",
    "\xE2\x96\xAC",
    "\xE2\x86\xA8",  // 10
    "\xE2\x86\x91",
    "\xE2\x86\x93",
    "\xE2\x86\x92",
    "\xE2\x86\x90",
    "\xE2\x88\x9F",
    "\xE2\x86\x94",
    "\xE2\x96\xB2",
    "\xE2\x96\xBC",  // 18
    " ",
    "!",
    "\"",
    "#",
    "$",
    "%",
    "&",
    "'",  // 20
    "(",
    ")",
    "*",
    "+",
    ",",
    "-",
    ".",
    "/",  // 28
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",  // 30
    "8",
    "9",
    ":",
    ";",
    "<",
    "=",
    ">",
    "?",  // 38
    "@",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",  // 40
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",  // 48
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",  // 50
    "X",
    "Y",
    "Z",
    "[",
    "\\",
    "]",
    "^",
    "_",  // 58
    "`",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",  // 60
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",  // 68
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",  // 70
    "x",
    "y",
    "z",
    "{",
    "|",
    "}",
    "~",
    "\xE2\x8C\x82",  // 78
    "\xC3\x87",
    "\xC3\xBC",
    "\xC3\xA9",
    "\xC3\xA2",
    "\xC3\xA4",
    "\xC3\xA0",
    "\xC3\xA5",
    "\xC3\xA7",  // 80
    "\xC3\xAA",
    "\xC3\xAB",
    "\xC3\xA8",
    "\xC3\xAF",
    "\xC3\xAE",
    "\xC3\xAC",
    "\xC3\x84",
    "\xC3\x85",  // 88
    "\xC3\x89",
    "\xC3\xA6",
    "\xC3\x86",
    "\xC3\xB4",
    "\xC3\xB6",
    "\xC3\xB2",
    "\xC3\xBB",
    "\xC3\xB9",  // 90
    "\xC3\xBF",
    "\xC3\x96",
    "\xC3\x9C",
    "\xC2\xA2",
    "\xC2\xA3",
    "\xC2\xA5",
    "\xE2\x82\xA7",
    "\xC6\x92",  // 98
    "\xC3\xA1",
    "\xC3\xAD",
    "\xC3\xB3",
    "\xC3\xBA",
    "\xC3\xB1",
    "\xC3\x91",
    "\xC2\xAA",
    "\xC2\xBA",  // A0
    "\xC2\xBF",
    "\xE2\x8C\x90",
    "\xC2\xAC",
    "\xC2\xBD",
    "\xC2\xBC",
    "\xC2\xA1",
    "\xC2\xAB",
    "\xC2\xBB",  // A8
    "\xE2\x96\x91",
    "\xE2\x96\x92",
    "\xE2\x96\x93",
    "\xE2\x94\x82",
    "\xE2\x94\xA4",
    "\xE2\x95\xA1",
    "\xE2\x95\xA2",
    "\xE2\x95\x96",  // B0
    "\xE2\x95\x95",
    "\xE2\x95\xA3",
    "\xE2\x95\x91",
    "\xE2\x95\x97",
    "\xE2\x95\x9D",
    "\xE2\x95\x9C",
    "\xE2\x95\x9B",
    "\xE2\x94\x90",  // B8
    "\xE2\x94\x94",
    "\xE2\x94\xB4",
    "\xE2\x94\xAC",
    "\xE2\x94\x9C",
    "\xE2\x94\x80",
    "\xE2\x94\xBC",
    "\xE2\x95\x9E",
    "\xE2\x95\x9F",  // C0
    "\xE2\x95\x9A",
    "\xE2\x95\x94",
    "\xE2\x95\xA9",
    "\xE2\x95\xA6",
    "\xE2\x95\xA0",
    "\xE2\x95\x90",
    "\xE2\x95\xAC",
    "\xE2\x95\xA7",  // C8
    "\xE2\x95\xA8",
    "\xE2\x95\xA4",
    "\xE2\x95\xA5",
    "\xE2\x95\x99",
    "\xE2\x95\x98",
    "\xE2\x95\x92",
    "\xE2\x95\x93",
    "\xE2\x95\xAB",  // D0
    "\xE2\x95\xAA",
    "\xE2\x94\x98",
    "\xE2\x94\x8C",
    "\xE2\x96\x88",
    "\xE2\x96\x84",
    "\xE2\x96\x8C",
    "\xE2\x96\x90",
    "\xE2\x96\x80",  // D8
    "\xCE\xB1",
    "\xC3\x9F",
    "\xCE\x93",
    "\xCF\x80",
    "\xCE\xA3",
    "\xCF\x83",
    "\xC2\xB5",
    "\xCF\x84",  // E0
    "\xCE\xA6",
    "\xCE\x98",
    "\xCE\xA9",
    "\xCE\xB4",
    "\xE2\x88\x9E",
    "\xCF\x86",
    "\xCE\xB5",
    "\xE2\x88\xA9",  // E8
    "\xE2\x89\xA1",
    "\xC2\xB1",
    "\xE2\x89\xA5",
    "\xE2\x89\xA4",
    "\xE2\x8C\xA0",
    "\xE2\x8C\xA1",
    "\xC3\xB7",
    "\xE2\x89\x88",  // F0
    "\xC2\xB0",
    "\xE2\x88\x99",
    "\xC2\xB7",
    "\xE2\x88\x9A",
    "\xE2\x81\xBF",
    "\xC2\xB2",
    "\xE2\x96\xA0",
    "\xC2\xA0",  // F8
};

// Corners of a rectangle already cut to the screen, counted from 1. Both ends are inclusive, so
// loops over it run with <= and its height is r1 - r0 + 1.
struct Clip {
  int r0, c0, r1, c1;  // inclusive; empty when r0 > r1 or c0 > c1
  bool empty() const { return r0 > r1 || c0 > c1; }
};

// Cuts each side on its own: the near corner is raised to 1, the far one lowered to the screen's
// edge. Row 24 with 5 rows gives r0 = 24 and r1 = min(28, 25) = 25; row -1 with 3 rows keeps only
// row 1. A rectangle wholly outside, or with zero rows or columns, comes out with its corners
// crossed, which makes it empty.
Clip ClipRect(int row, int col, int rows, int cols) {
  return Clip{std::max(row, 1), std::max(col, 1), std::min(row + rows - 1, kRows),
              std::min(col + cols - 1, kCols)};
}

// Code page 437 bytes of a border, where v is the left side and vr the right. CharsOf fills them
// by position, so the order of the fields must match its lists.
struct FrameChars {
  std::uint8_t tl, h, tr, v, bl, br, vr;
};

FrameChars CharsOf(Frame frame) {
  switch (frame) {
    case Frame::kSingle:
      return {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xB3};
    case Frame::kDouble:
      return {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xBA};
    case Frame::kDoubleTop:
      return {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE, 0xB3};
    case Frame::kNone:
      break;
  }
  // Reached for kNone and for a number that is no named Frame value. OpenWindow returns before
  // asking for kNone.
  return {' ', ' ', ' ', ' ', ' ', ' ', ' '};
}

}  // namespace

// A byte can't index outside the 256 entries, and the view points into static storage, so it stays
// valid. Byte 0 gives one blank, not an empty text.
std::string_view Cp437ToUtf8(std::uint8_t ch) { return kCp437[ch]; }

void CellScreen::Fill(int row, int col, int rows, int cols, std::uint8_t ch, std::uint8_t attr) {
  // No test for an empty clip is needed: crossed corners keep the loops from running.
  Clip c = ClipRect(row, col, rows, cols);
  for (int r = c.r0; r <= c.r1; ++r) {
    for (int k = c.c0; k <= c.c1; ++k) CellAt(r, k) = Cell{ch, attr};
  }
}

void CellScreen::Write(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int k = col + static_cast<int>(i);
    // Characters left of the screen are skipped but still use up their columns, so the rest stays
    // in place: "ABCD" written at column -1 shows C in column 1 and D in column 2.
    if (k < 1) continue;
    // Text past the right edge is dropped, not wrapped onto the next row.
    if (k > kCols) break;
    CellAt(row, k) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

void CellScreen::SetAttribute(int row, int col, int rows, int cols, std::uint8_t attr) {
  Clip c = ClipRect(row, col, rows, cols);
  for (int r = c.r0; r <= c.r1; ++r) {
    for (int k = c.c0; k <= c.c1; ++k) CellAt(r, k).attr = attr;
  }
}

void CellScreen::OpenWindow(int row, int col, int rows, int cols, std::uint8_t attr,
                            std::uint8_t border_attr, Frame frame) {
  // With kMaxWindows open the call does nothing at all: no cell is saved or changed.
  if (static_cast<int>(windows_.size()) >= kMaxWindows) return;
  // The save must come before the Fill below, or CloseWindow would bring back the blanks. A window
  // wholly off the screen still pushes an (empty) entry, so each opened window has its own to pop.
  windows_.push_back(Save(row, col, rows, cols));
  Fill(row, col, rows, cols, ' ', attr);
  // A border needs two rows and two columns; a smaller window stays cleared but unframed.
  if (frame == Frame::kNone || rows < 2 || cols < 2) return;
  FrameChars f = CharsOf(frame);
  // Taken from the uncut size, so a side beyond the screen is clipped away instead of being drawn
  // at the screen's edge. A 5 x 40 window at (10, 20) ends at row 14, column 59, and its top and
  // bottom lines fill the 38 columns 21 to 58 between the corners.
  int last_row = row + rows - 1;
  int last_col = col + cols - 1;
  Fill(row, col + 1, 1, cols - 2, f.h, border_attr);
  Fill(last_row, col + 1, 1, cols - 2, f.h, border_attr);
  Fill(row + 1, col, rows - 2, 1, f.v, border_attr);
  Fill(row + 1, last_col, rows - 2, 1, f.vr, border_attr);
  Fill(row, col, 1, 1, f.tl, border_attr);
  Fill(row, last_col, 1, 1, f.tr, border_attr);
  Fill(last_row, col, 1, 1, f.bl, border_attr);
  Fill(last_row, last_col, 1, 1, f.br, border_attr);
}

void CellScreen::CloseWindow() {
  if (windows_.empty()) return;
  // Restore reads the top entry by reference, so it is popped only afterwards. Whatever was drawn
  // inside the rectangle since it opened is overwritten.
  Restore(windows_.back());
  windows_.pop_back();
}

SavedRect CellScreen::Save(int row, int col, int rows, int cols) const {
  Clip c = ClipRect(row, col, rows, cols);
  SavedRect s;
  // The default SavedRect has zero rows and columns and no cells; Restore accepts it and changes
  // nothing.
  if (c.empty()) return s;
  // The cut rectangle is recorded, not the one asked for: Save(24, 79, 5, 10) yields a 2 x 2
  // rectangle at (24, 79) with 4 cells.
  s.row = c.r0;
  s.col = c.c0;
  s.rows = c.r1 - c.r0 + 1;
  s.cols = c.c1 - c.c0 + 1;
  s.cells.reserve(static_cast<std::size_t>(s.rows * s.cols));
  for (int r = c.r0; r <= c.r1; ++r) {
    for (int k = c.c0; k <= c.c1; ++k) s.cells.push_back(At(r, k));
  }
  return s;
}

void CellScreen::Restore(const SavedRect& rect) {
  // The loops below index cells by rows * cols, so a rectangle whose cell count disagrees is
  // refused before it can be read past its end.
  if (rect.cells.size() != static_cast<std::size_t>(rect.rows * rect.cols)) return;
  std::size_t i = 0;
  for (int r = rect.row; r < rect.row + rect.rows; ++r) {
    for (int k = rect.col; k < rect.col + rect.cols; ++k) {
      // The index advances for off-screen cells too, which keeps the later cells lined up with
      // their places.
      const Cell& cell = rect.cells[i++];
      if (r >= 1 && r <= kRows && k >= 1 && k <= kCols) CellAt(r, k) = cell;
    }
  }
}

std::string CellScreen::Text(int row, int col, int width) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  // The end is counted from the uncut col: Text(1, -1, 4) returns columns 1 and 2 only. The result
  // can thus be shorter than width, and holds raw code page 437 bytes, not UTF-8.
  for (int k = std::max(col, 1); k < col + width && k <= kCols; ++k) {
    out += static_cast<char>(At(row, k).ch);
  }
  return out;
}

}  // namespace platform::tui
