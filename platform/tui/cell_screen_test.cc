// The window kit's drawing: clipping, attributes, windows that restore what
// they cover, saved rectangles and scripted keys.
#include "platform/tui/cell_screen.h"

#include <gtest/gtest.h>

#include "platform/tui/memory_screen.h"

namespace platform::tui {
namespace {

TEST(CellScreen, FillWriteAndAttributeAreClipped) {
  MemoryScreen s;
  s.Fill(24, 79, 5, 5, 'x', 0x1F);  // only rows 24-25, columns 79-80
  // Column 78 must stay blank, as the rectangle starts at 79.
  EXPECT_EQ(s.Text(24, 78, 3), " xx");
  EXPECT_EQ(s.Text(25, 79, 2), "xx");
  EXPECT_EQ(s.At(23, 79).ch, ' ');
  s.Write(1, 78, "abcdef", 0x20);
  EXPECT_EQ(s.Text(1, 78, 3), "abc");
  // The text keeps its position when cut on the left: 'a' falls on column -1, 'b' on 0, and 'c'
  // lands on column 1.
  s.Write(2, -1, "abcd", 0x20);  // starts left of the screen
  EXPECT_EQ(s.Text(2, 1, 2), "cd");
  s.Write(26, 1, "gone", 0x20);
  s.Write(0, 1, "gone", 0x20);
  // Ten columns from 79 leave only 79 and 80, so column 78 keeps the 0x20 that Write gave it.
  s.SetAttribute(1, 79, 1, 10, 0x4E);
  EXPECT_EQ(s.At(1, 78).attr, 0x20);
  EXPECT_EQ(s.At(1, 79).attr, 0x4E);
  EXPECT_EQ(s.At(1, 79).ch, 'b');  // the character stays
  // A row off the screen reads as empty text, not as blanks.
  EXPECT_EQ(s.Text(26), "");
}

TEST(CellScreen, WindowsNestAndRestore) {
  MemoryScreen s;
  // Neighbouring rows get different letters (row 4 'E', row 6 'G'), so a window restored to the
  // wrong row would show.
  for (int r = 1; r <= kRows; ++r)
    s.Write(r, 1, std::string(80, static_cast<char>('A' + r % 26)), 7);
  // A full copy of the screen, compared cell by cell at the end.
  MemoryScreen before = s;
  s.OpenWindow(3, 3, 5, 10, 0x30, 0x3F, Frame::kDouble);
  EXPECT_EQ(s.Text(3, 3, 10), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(s.Text(4, 3, 10), "\xBA        \xBA");
  EXPECT_EQ(s.Text(7, 3, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(s.At(3, 3).attr, 0x3F);
  EXPECT_EQ(s.At(4, 4).attr, 0x30);
  EXPECT_EQ(s.At(4, 2).ch, 'E');  // outside untouched
  s.Write(4, 4, "inside", 0x30);
  // Overlaps the lower right of the first window, so closing it must bring back parts of that
  // window as well as the background.
  s.OpenWindow(6, 6, 3, 30, 0x40, 0x40, Frame::kSingle);
  EXPECT_EQ(s.Text(6, 6, 3), "\xDA\xC4\xC4");
  s.OpenWindow(1, 1, 3, 4, 0x50, 0x50, Frame::kDoubleTop);
  EXPECT_EQ(s.Text(1, 1, 4), "\xD5\xCD\xCD\xB8");
  EXPECT_EQ(s.Text(2, 1, 4), "\xB3  \xB3");
  EXPECT_EQ(s.open_windows(), 3);
  s.CloseWindow();
  s.CloseWindow();
  EXPECT_EQ(s.Text(4, 4, 6), "inside");
  // Row 6, columns 10 to 14: two blanks from inside the first window, its right border in column
  // 12, then the background's 'G'.
  EXPECT_EQ(s.Text(6, 10, 5), "  \xBAGG");  // what the second window covered
  s.CloseWindow();
  s.CloseWindow();  // none left: no effect
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) ASSERT_EQ(s.At(r, c), before.At(r, c)) << r << "," << c;
  }
}

TEST(CellScreen, SaveAndRestoreRectangles) {
  MemoryScreen s;
  s.Write(10, 10, "saved", 0x1E);
  SavedRect rect = s.Save(10, 10, 1, 5);
  SavedRect clipped = s.Save(25, 78, 3, 10);  // only 1 x 3 is on the screen
  EXPECT_EQ(clipped.rows, 1);
  // Columns 78 to 80 remain of the ten asked for, and the saved sizes are the clipped ones.
  EXPECT_EQ(clipped.cols, 3);
  s.Fill(1, 1, 25, 80, '.', 7);
  s.Restore(rect);
  EXPECT_EQ(s.Text(10, 9, 7), ".saved.");
  EXPECT_EQ(s.At(10, 10).attr, 0x1E);
  s.Restore(clipped);
  // Column 77 was not saved and keeps the fill; the three blanks to its right come from the
  // rectangle.
  EXPECT_EQ(s.Text(25, 77, 4), ".   ");
  SavedRect bad = rect;
  // The sizes still say 1 x 5 but only four cells are left. The dashes show that not even those
  // four are written back.
  bad.cells.pop_back();  // inconsistent: ignored
  s.Fill(10, 10, 1, 5, '-', 7);
  s.Restore(bad);
  EXPECT_EQ(s.Text(10, 10, 5), "-----");
}

TEST(MemoryScreen, KeysCursorAndProbes) {
  MemoryScreen s;
  s.Key('a');
  // Queued behind one key, so it runs at the start of the second ReadKey, when one key has been
  // read; the probe counts below check that moment.
  s.Probe([](const MemoryScreen& m) { EXPECT_EQ(m.keys_read(), 1); });
  s.Extended(key::kF1);
  EXPECT_TRUE(s.cursor_visible());
  s.HideCursor();
  EXPECT_FALSE(s.cursor_visible());
  s.RestoreCursor();
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.ReadKey(), 'a');
  EXPECT_EQ(s.probes_run(), 0u);
  EXPECT_EQ(s.ReadKey(), key::kExtended);
  EXPECT_EQ(s.probes_run(), 1u);
  EXPECT_EQ(s.ReadKey(), key::kF1);
  EXPECT_EQ(s.ReadKey(), key::kNone);
  // The end of the script is lasting: asking again gives the same answer.
  EXPECT_EQ(s.ReadKey(), key::kNone);
}

TEST(Cp437, Utf8Forms) {
  const struct {
    std::uint8_t ch;
    std::string_view utf8;
  } kCases[] = {
      {'A', "A"},       {0x00, " "},      {0x10, "\u25BA"}, {0x18, "\u2191"}, {0x19, "\u2193"},
      {0x7F, "\u2302"}, {0xB3, "\u2502"}, {0xBA, "\u2551"}, {0xC4, "\u2500"}, {0xCD, "\u2550"},
      {0xDA, "\u250C"}, {0xD9, "\u2518"}, {0x82, "\u00E9"}, {0xE1, "\u00DF"}, {0xFF, "\u00A0"},
      {'"', "\""},      {'\\', "\\"},
  };
  for (const auto& c : kCases) {
    // Names the byte in a failure message, since all cases share one expectation.
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(Cp437ToUtf8(c.ch), c.utf8);
  }
}

}  // namespace
}  // namespace platform::tui
