#include "runtime/screen/terminal_model.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/fake_terminal.h"

namespace runtime::screen {
namespace {

TEST(TerminalModelTest, TracksTheCursor) {
  // A 10 x 4 screen.
  const struct {
    std::string_view stream;
    int row, col;
    bool wrap;
  } kCases[] = {
      {"", 0, 0, true},
      {"abc", 0, 3, true},
      {"0123456789", 1, 0, true},  // the last column wraps at once
      {"0123456789x", 1, 1, true},
      {"\x1b[?7l0123456789xyz", 0, 9, false},  // wrap off: stays on the last column
      {"\x1b[?7lab\x1b[?7h", 0, 2, true},
      {"a\rb", 1, 1, true},
      {"a\nb", 1, 1, true},
      {"\r\r\r\r\r\r", 3, 0, true},  // below the last row: stays there (scrolls)
      {"\x1b[4;10Hx", 3, 0, true},   // the last cell wraps in place
      {"abc\x08\x08", 0, 1, true},
      {"\x08\x08", 0, 0, true},
      {"a\t", 0, 8, true},
      {"\t\t", 0, 9, true},  // no tab stop past the last column
      {"abc\x07\x7f", 0, 3, true},
      {"abc\x0C", 0, 0, true},
      {"\x1b[3;5H", 2, 4, true},
      {"\x1b[3;5f", 2, 4, true},
      {"\x1b[H", 0, 0, true},
      {"\x1b[;5H", 0, 4, true},
      {"\x1b[0;0H", 0, 0, true},
      {"\x1b[99;99H", 3, 9, true},
      {"\x1b[120;200H", 3, 9, true},  // three digits still limited
      {"\x1b[99999;2H", 3, 1, true},  // a parameter saturates
      {"\x1b[2;2H\x1b[A", 0, 1, true},
      {"\x1b[A", 0, 0, true},
      {"\x1b[B\x1b[2B", 3, 0, true},
      {"\x1b[9B", 3, 0, true},
      {"\x1b[C\x1b[0C\x1b[3C", 0, 5, true},
      {"\x1b[20C", 0, 9, true},
      {"\x1b[1;9H\x1b[D\x1b[5D", 0, 2, true},
      {"\x1b[2;3H\x1b[s\x1b[4;4H\x1b[u", 1, 2, true},
      {"\x1b[u", 0, 0, true},
      {"\x1b[0;37;44mab", 0, 2, true},  // SGR does not move
      {"ab\x1b[K\x1b[J", 0, 2, true},
      {"\x1b[?25l\x1b[?7", 0, 0, true},  // unfinished: no effect yet
      {"\x1bMa", 0, 1, true},            // an unknown ESC pair is dropped
      {"\x1b[3\rx", 1, 1, true},         // a control byte abandons the sequence
      {"\x1b\ra", 1, 1, true},
      {"\x1b[1;2;3Hx", 0, 2, true},  // a third parameter is ignored
      {"\xC4\xC4\xFF", 0, 3, true},  // bytes above 0x7F are printable
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(EscapeBytes(c.stream));
    TerminalModel m(10, 4);
    m.Feed(c.stream);
    EXPECT_EQ(m.row(), c.row);
    EXPECT_EQ(m.col(), c.col);
    EXPECT_EQ(m.wrap(), c.wrap);
  }
}

TEST(TerminalModelTest, AgreesWithTheFakeTerminalOnRandomStreams) {
  // The model and the fake terminal are written apart; for streams made of
  // the pieces the runtime sends they must agree on the cursor.
  const std::string_view kPieces[] = {
      "x",
      "hello",
      "\r",
      "\n",
      "\x08",
      "\t",
      "\x07",
      "\x1b[C",
      "\x1b[D",
      "\x1b[A",
      "\x1b[B",
      "\x1b[3C",
      "\x1b[2;7H",
      "\x1b[24;80H",
      "\x1b[1;80H",
      "\x1b[24;1H",
      "\x1b[H",
      "\x1b[J",
      "\x1b[K",
      "\x1b[s",
      "\x1b[u",
      "\x1b[?7l",
      "\x1b[?7h",
      "\x1b[0;31;44m",
      "\xDA\xC4\xBF",
      std::string_view("0123456789012345678901234567890123456789"),
      "\x0C",
  };
  unsigned seed = 12345;
  for (int round = 0; round < 300; ++round) {
    TerminalModel model(80, 24);
    FakeTerminal fake(80, 24);
    std::string stream;
    for (int i = 0; i < 40; ++i) {
      seed = seed * 1103515245u + 12345u;
      std::string_view piece = kPieces[(seed >> 16) % std::size(kPieces)];
      stream += piece;
      model.Feed(piece);
      fake.Feed(piece);
      ASSERT_EQ(model.row(), fake.row()) << EscapeBytes(stream);
      ASSERT_EQ(model.col(), fake.col()) << EscapeBytes(stream);
      ASSERT_EQ(model.wrap(), fake.wrap()) << EscapeBytes(stream);
    }
  }
}

TEST(TerminalModelTest, SizesAreClamped) {
  TerminalModel tiny(0, -5);
  EXPECT_EQ(tiny.width(), 1);
  EXPECT_EQ(tiny.height(), 1);
  tiny.Feed("abc\r\x1b[5;5H");
  EXPECT_EQ(tiny.row(), 0);
  EXPECT_EQ(tiny.col(), 0);
  TerminalModel huge(1000, 1000);
  EXPECT_EQ(huge.width(), 255);
  EXPECT_EQ(huge.height(), 255);
}

}  // namespace
}  // namespace runtime::screen
