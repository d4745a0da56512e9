/*
 * Checks the exact bytes that cursor moves, clears, boxes and colour switches send, and that the
 * model's cursor agrees with that of a fake terminal fed the same stream. A Rig joins the two: a
 * test places the cursor, notes the stream length, makes one call and compares what was added
 * since. The tables pass both sides through EscapeBytes so that a mismatch prints as readable
 * text. Because a move is chosen from the current cursor, an expected sequence holds only for the
 * starting position its test sets up. Other tests read the fake's screen text, attributes and
 * scroll count instead.
 */
#include "runtime/screen/terminal_output.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/colour.h"
#include "runtime/screen/fake_terminal.h"
#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

using format::ErrorCode;

// The bytes one call sends, from a cursor placed at (row, col) first.
struct Rig {
  // Both sides get the same size, so that limiting and wrapping happen at the same cells in each.
  explicit Rig(int width = 80, int height = 24, bool ansi = true)
      : fake(width, height), out(fake, {width, height, ansi}) {}
  // `mark` is the stream length taken before the call under test; a mark equal to the present
  // length gives an empty string, which is how "nothing sent" shows.
  std::string Since(std::size_t mark) const { return fake.stream().substr(mark); }
  // Must stay declared before `out`, which holds a reference to it: members are built in this
  // order and destroyed in reverse.
  FakeTerminal fake;
  TerminalOutput out;
};

// Each row starts from its own cursor, since the shortest move depends on it. From (5,5), one cell
// right is ESC "[C", but two cells right already takes the absolute form: (5,7) becomes "[6;8H",
// each number one higher than the 0-based value.
TEST(TerminalOutputTest, ShortCursorMoves) {
  const struct {
    int from_row, from_col, row, col;
    std::string_view want;
  } kCases[] = {
      {5, 5, 5, 5, ""},
      {5, 5, 5, 6, "\x1b[C"},
      {5, 5, 5, 4, "\x1b[D"},
      {5, 5, 4, 5, "\x1b[A"},
      {5, 5, 6, 5, "\x1b[B"},
      {5, 5, 6, 4, "\x1b[D\x1b[B"},
      {5, 5, 6, 6, "\x1b[7;7H"},
      {5, 5, 4, 4, "\x1b[5;5H"},
      {5, 5, 5, 7, "\x1b[6;8H"},
      {5, 5, 0, 0, "\x1b[1;1H"},
      {0, 0, 23, 79, "\x1b[24;80H"},
      {0, 0, 100, 200, "\x1b[24;80H"},  // limited to the screen
      {5, 5, -3, -9, "\x1b[1;1H"},
      {23, 79, 23, 79, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    // A new Rig for each row keeps the cursor and stream of one case out of the next.
    Rig rig;
    ASSERT_TRUE(rig.out.MoveTo(c.from_row, c.from_col).ok());
    // If the model were not at the starting row, the sequence compared below would be for another
    // move.
    ASSERT_EQ(rig.out.row(), c.from_row);
    std::size_t mark = rig.fake.stream().size();
    ASSERT_TRUE(rig.out.MoveTo(c.row, c.col).ok());
    EXPECT_EQ(EscapeBytes(rig.Since(mark)), EscapeBytes(c.want));
    EXPECT_EQ(rig.fake.row(), rig.out.row());
    EXPECT_EQ(rig.fake.col(), rig.out.col());
  }
  // Three-digit rows and columns on a large screen.
  Rig big(132, 120);
  // 109 and 131 are the last row and column of this 120 by 132 screen, so they pass without being
  // limited and are sent as 110 and 132.
  ASSERT_TRUE(big.out.MoveTo(109, 131).ok());
  EXPECT_EQ(EscapeBytes(big.fake.stream()), "\\e[110;132H");
  EXPECT_EQ(big.out.row(), 109);
  EXPECT_EQ(big.out.col(), 131);
}

// Full-width clears use erase sequences and inner ones use spaces. In "inside", columns 1 to 3
// take three spaces on each of two rows. The way back is again the shortest move: "CLEAR from the
// middle" ends one row below its start and returns with a single ESC "[A", while "to the right
// edge" is two rows down and needs the absolute form.
TEST(TerminalOutputTest, ClearingStreams) {
  const struct {
    const char* what;
    int r1, c1, r2, c2;  // r2 < 0: @ r1,c1 CLEAR; r2 = -2: @ r1,c1 alone; r1 < 0: CLEAR
    std::string_view want;
  } kCases[] = {
      {"CLEAR", -1, 0, 0, 0, "\x1b[H\x1b[J\x1b[?7h"},
      {"home to corner", 0, 0, 23, 79, "\x1b[H\x1b[J"},
      {"CLEAR from home", 0, 0, -1, 0, "\x1b[H\x1b[J"},
      {"column 0 to corner", 5, 0, 23, 79, "\x1b[6;1H\x1b[J"},
      {"to the right edge", 2, 70, 4, 79, "\x1b[3;71H\x1b[K\x1b[B\x1b[K\x1b[B\x1b[K\x1b[3;71H"},
      {"CLEAR from the middle", 22, 40, -1, 0, "\x1b[23;41H\x1b[K\x1b[B\x1b[K\x1b[A"},
      {"alone", 3, 10, -2, 0, "\x1b[4;11H\x1b[K"},
      {"inside", 1, 1, 2, 3, "\x1b[2;2H   \x1b[3;2H   \x1b[2;2H"},
      {"one cell", 0, 0, 0, 0, "\x1b[1;1H \x1b[D"},
      {"reversed", 5, 5, 2, 2, "\x1b[6;6H"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    // (10,10) is no target in the table, so a placement is due in every case and cannot drop out
    // because the cursor was already there.
    ASSERT_TRUE(rig.out.MoveTo(10, 10).ok());
    std::size_t mark = rig.fake.stream().size();
    format::Status s;
    // The order matters: a negative r1 is tested first because the CLEAR row carries an r2 of 0,
    // which would otherwise be taken for a rectangle.
    if (c.r1 < 0) {
      s = rig.out.Clear();
    } else if (c.r2 == -1) {
      s = rig.out.ClearToEnd(c.r1, c.c1);
    } else if (c.r2 == -2) {
      s = rig.out.ClearToEndOfLine(c.r1, c.c1);
    } else {
      s = rig.out.ClearRect(c.r1, c.c1, c.r2, c.c2);
    }
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(EscapeBytes(rig.Since(mark)), EscapeBytes(c.want));
    // The CLEAR row has no corner of its own to compare with. The reversed rectangle is checked
    // too: it erases nothing but still moves the cursor to r1,c1.
    if (c.r1 >= 0) {
      EXPECT_EQ(rig.out.row(), c.r1);  // back at the top-left corner
      EXPECT_EQ(rig.out.col(), c.c1);
    }
    EXPECT_EQ(rig.fake.row(), rig.out.row());
    EXPECT_EQ(rig.fake.col(), rig.out.col());
  }
}

// Looks at the cells instead of the bytes. The rectangle takes columns 2 to 4, "cde", out of rows
// 1 and 2 and leaves "ab" and "fghij"; the other two clears reach the right edge from columns 7
// and 8.
TEST(TerminalOutputTest, ClearingAScreen) {
  Rig rig(10, 4);
  for (int r = 0; r < 3; ++r) ASSERT_TRUE(rig.out.Say(r, 0, "abcdefghij").ok());
  // Writing the last cell with wrap on would scroll: the last row stops short.
  ASSERT_TRUE(rig.out.Say(3, 0, "abcdefghi").ok());
  ASSERT_TRUE(rig.out.ClearRect(1, 2, 2, 4).ok());
  ASSERT_TRUE(rig.out.ClearToEndOfLine(0, 7).ok());
  ASSERT_TRUE(rig.out.ClearToEnd(3, 8).ok());
  EXPECT_EQ(rig.fake.ScreenText(),
            "abcdefg   \n"
            "ab   fghij\n"
            "ab   fghij\n"
            "abcdefgh  \n");
  EXPECT_EQ(rig.fake.scrolls(), 0);
}

// All cases start at (2,2) on a 10 by 4 screen. The gap between the sides is crossed by the
// shortest move: in "double" it is one cell, so ESC "[C"; in "single" it is two, so an absolute
// placement. In "one column" the cursor stands right of the cell just written, hence left and
// down.
TEST(TerminalOutputTest, BoxStreams) {
  const struct {
    const char* what;
    int r1, c1, r2, c2;
    bool dbl;
    std::string_view want;
  } kCases[] = {
      {"single", 1, 1, 3, 4, false,
       "\x1b[2;2H\xDA\xC4\xC4\xBF\x1b[3;2H\xB3\x1b[3;5H\xB3\x1b[4;2H\xC0\xC4\xC4\xD9"},
      {"double", 0, 0, 2, 2, true,
       "\x1b[1;1H\xC9\xCD\xBB\x1b[2;1H\xBA\x1b[C\xBA\x1b[3;1H\xC8\xCD\xBC"},
      {"one row", 2, 3, 2, 6, false, "\x1b[C\xC4\xC4\xC4\xC4"},
      {"one column", 1, 5, 3, 5, true, "\x1b[2;6H\xBA\x1b[D\x1b[B\xBA\x1b[D\x1b[B\xBA"},
      {"narrow", 0, 0, 1, 1, false, "\x1b[1;1H\xDA\xBF\x1b[2;1H\xC0\xD9"},
      {"last cell", 2, 6, 3, 9, false,
       "\x1b[?7l\x1b[3;7H\xDA\xC4\xC4\xBF\x1b[4;7H\xC0\xC4\xC4\xD9\x1b[?7h"},
      {"bottom line to the corner", 3, 0, 3, 9, true,
       "\x1b[?7l\x1b[4;1H\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\x1b[?7h"},
      {"reversed", 3, 3, 1, 1, false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Rig rig(10, 4);
    ASSERT_TRUE(rig.out.MoveTo(2, 2).ok());
    std::size_t mark = rig.fake.stream().size();
    ASSERT_TRUE(rig.out.Box(c.r1, c.c1, c.r2, c.c2, c.dbl).ok());
    EXPECT_EQ(EscapeBytes(rig.Since(mark)), EscapeBytes(c.want));
    EXPECT_EQ(rig.fake.row(), rig.out.row());
    EXPECT_EQ(rig.fake.col(), rig.out.col());
    // A scroll would shift the drawing while the byte comparison could still pass, so it is
    // counted separately.
    EXPECT_EQ(rig.fake.scrolls(), 0);
  }
}

TEST(TerminalOutputTest, BoxOnTheLastCellDoesNotScroll) {
  Rig rig(10, 4);
  ASSERT_TRUE(rig.out.Say(0, 0, "top").ok());
  // The frame covers the whole screen, so its lower right corner falls in the last cell and "top"
  // is overwritten by the upper line.
  ASSERT_TRUE(rig.out.Box(0, 0, 3, 9, false).ok());
  EXPECT_EQ(rig.fake.scrolls(), 0);
  EXPECT_EQ(rig.fake.ScreenText(),
            "+--------+\n"
            "|        |\n"
            "|        |\n"
            "+--------+\n");
  // Wrap was on before the box, so it must be on again after it.
  EXPECT_TRUE(rig.out.model().wrap());
  // With wrap already off, no wrap switch is sent.
  Rig off(10, 4);
  // Sent as plain bytes: the model has to pick the wrap state out of the stream for Box to know of
  // it.
  ASSERT_TRUE(off.out.Send("\x1b[?7l").ok());
  std::size_t mark = off.fake.stream().size();
  ASSERT_TRUE(off.out.Box(3, 8, 3, 9, false).ok());
  EXPECT_EQ(EscapeBytes(off.Since(mark)), "\\e[4;9H\\xC4\\xC4");
  EXPECT_EQ(off.fake.scrolls(), 0);
}

TEST(TerminalOutputTest, WithoutAnsi) {
  Rig rig(80, 24, false);
  // The cursor is already at (0,0), yet the answer is the error and not the silent success of a
  // move that needs no bytes.
  EXPECT_EQ(rig.out.MoveTo(0, 0).code(), kNoAnsi);
  EXPECT_EQ(rig.out.MoveTo(3, 3).code(), kNoAnsi);
  EXPECT_EQ(rig.out.Say(1, 1, "x").code(), kNoAnsi);
  EXPECT_EQ(rig.out.ClearRect(0, 0, 23, 79).code(), kNoAnsi);
  EXPECT_EQ(rig.out.ClearToEndOfLine(0, 0).code(), kNoAnsi);
  EXPECT_EQ(rig.out.Box(0, 0, 2, 2, false).code(), kNoAnsi);
  // Colours differ from placement here: the calls succeed and simply send nothing.
  EXPECT_TRUE(rig.out.SetColours("W+/B", "N/W").ok());
  EXPECT_TRUE(rig.out.UseEnhancedColour().ok());
  EXPECT_TRUE(rig.fake.stream().empty());  // nothing sent so far
  ASSERT_TRUE(rig.out.Send("abc").ok());
  ASSERT_TRUE(rig.out.Clear().ok());
  EXPECT_EQ(EscapeBytes(rig.fake.stream()), "abc\\x0C");
  // The form feed must also bring the model home from column 3, where "abc" left it.
  EXPECT_EQ(rig.out.row(), 0);
  EXPECT_EQ(rig.out.col(), 0);
}

// Covers the translation alone, without a terminal. The order of colour letters does not matter
// (GR and RG both give 33), nor do case and blanks. A "+" or "*" puts its 1 or 5 between
// foreground and background: "W+/B" is 37, 1, 44.
TEST(TerminalOutputTest, ColourTexts) {
  const struct {
    std::string_view text;
    std::string_view want;  // empty: code 10
  } kCases[] = {
      {"W/B", "\x1b[0;37;44m"},
      {"N/W", "\x1b[0;30;47m"},
      {"W+/B", "\x1b[0;37;1;44m"},
      {"GR+/N", "\x1b[0;33;1;40m"},
      {"RG/BG", "\x1b[0;33;46m"},
      {"RB*/G", "\x1b[0;35;5;42m"},
      {"BG", "\x1b[0;36m"},
      {"/R", "\x1b[0;41m"},
      {"U", "\x1b[0;4m"},
      {"I", "\x1b[0;7m"},
      {"X", "\x1b[0;8m"},
      {"w / b", "\x1b[0;37;44m"},
      {"", "\x1b[0;m"},
      {"W/B/R", ""},
      {"Q", ""},
      {"W,B", ""},
      {"W-B", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto r = ColourToSgr(c.text);
    // The empty text does not fall in this branch: it is accepted and its result is "\e[0;m".
    if (c.want.empty()) {
      EXPECT_EQ(r.status().code(), kBadOperand);
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(EscapeBytes(r->view()), EscapeBytes(c.want));
    }
  }
  EXPECT_EQ(ColourToSgr(std::string(256, 'W')).status().code(), kBadOperand);
}

TEST(TerminalOutputTest, ColoursAndIntensity) {
  Rig rig(20, 3);
  ASSERT_TRUE(rig.out.SetColours("W+/B", "GR/R").ok());
  EXPECT_EQ(EscapeBytes(rig.fake.stream()), "\\e[0;37;1;44m");
  ASSERT_TRUE(rig.out.Say(0, 0, "std").ok());
  ASSERT_TRUE(rig.out.UseEnhancedColour().ok());
  ASSERT_TRUE(rig.out.Send("enh").ok());
  rig.out.set_intensity(false);
  std::size_t mark = rig.fake.stream().size();
  ASSERT_TRUE(rig.out.UseEnhancedColour().ok());
  EXPECT_EQ(rig.Since(mark), "");  // never sent with SET INTENSITY OFF
  ASSERT_TRUE(rig.out.UseStandardColour().ok());
  ASSERT_TRUE(rig.out.Send("s2").ok());
  EXPECT_EQ(rig.fake.RowText(0).substr(0, 8), "stdenhs2");
  // Each run reads as start column, foreground/background and B for bold. "std" fills columns 0 to
  // 2 in 37;1;44, so 7/4B; "enh" starts at 3 in 33;41, so 3/1; "s2" starts at 6 in the standard
  // colour again, and column 8 on was not written.
  EXPECT_EQ(rig.fake.AttrRuns(0), "0:7/4B 3:3/1 6:7/4B 8:7/0");
  // A bad text changes nothing and sends nothing.
  mark = rig.fake.stream().size();
  // The first text is valid on purpose: it must not be stored or sent before the second has been
  // checked.
  EXPECT_EQ(rig.out.SetColours("W/B", "bad!").code(), kBadOperand);
  EXPECT_EQ(rig.Since(mark), "");
  EXPECT_EQ(EscapeBytes(rig.out.standard_sgr()), "\\e[0;37;1;44m");
  EXPECT_EQ(EscapeBytes(rig.out.enhanced_sgr()), "\\e[0;33;41m");
}

TEST(TerminalOutputTest, HostErrorsPassUp) {
  Rig rig;
  // Writes fail from the start, so the cursor must still be at home after all three calls.
  rig.fake.FailWrites(ErrorCode::kMiscIo);
  EXPECT_EQ(rig.out.Send("x").code(), ErrorCode::kMiscIo);
  EXPECT_EQ(rig.out.Box(0, 0, 5, 5, false).code(), ErrorCode::kMiscIo);
  EXPECT_EQ(rig.out.ClearRect(1, 1, 2, 2).code(), ErrorCode::kMiscIo);
  EXPECT_EQ(rig.out.row(), 0);  // the model saw nothing that was not sent
  EXPECT_EQ(rig.out.col(), 0);
  // Also when the placement sent before a line end after text to the edge
  // fails.
  Rig edge;
  // Five characters from column 75 fill columns 75 to 79, the end of an 80-column row, which is
  // why row 1, column 0 is expected below.
  ASSERT_TRUE(edge.out.Say(0, 75, "abcde").ok());
  edge.fake.FailWrites(ErrorCode::kMiscIo);
  EXPECT_EQ(edge.out.Send("\rxy").code(), ErrorCode::kMiscIo);
  EXPECT_EQ(edge.out.row(), 1);
  EXPECT_EQ(edge.out.col(), 0);
}

}  // namespace
}  // namespace runtime::screen
