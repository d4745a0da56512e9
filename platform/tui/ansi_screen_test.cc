// The terminal side of the window kit: a fake terminal turns the rendered
// ANSI stream back into a cell grid, which must equal the virtual screen;
// key sequences decode to the PC's key bytes.
#include "platform/tui/ansi_screen.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/tui/memory_screen.h"

namespace platform::tui {
namespace {

// Understands what RenderChanges writes: cursor positioning, the SGR form
// of AttributeSequence, the reset, and UTF-8 text.
class FakeTerminal {
 public:
  FakeTerminal() {
    // The inverse of Cp437ToUtf8, to store the grid in code page 437.
    for (int b = 0; b < 256; ++b)
      reverse_[std::string(Cp437ToUtf8(static_cast<std::uint8_t>(b)))] = b;
    reverse_[" "] = ' ';
  }
  void Feed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      if (s[i] == '\x1b') {
        std::size_t end = s.find_first_of("Hm", i);
        ASSERT_NE(end, std::string_view::npos);
        std::string params(s.substr(i + 2, end - i - 2));
        if (s[end] == 'H') {
          std::size_t semi = params.find(';');
          row_ = std::stoi(params.substr(0, semi));
          col_ = std::stoi(params.substr(semi + 1));
        } else if (params != "0") {
          // "0;FG;BG"
          std::size_t a = params.find(';');
          std::size_t b = params.find(';', a + 1);
          int fg = std::stoi(params.substr(a + 1, b - a - 1));
          int bg = std::stoi(params.substr(b + 1));
          static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
          int f = fg >= 90 ? 8 + kPc[fg - 90] : kPc[fg - 30];
          attr_ = static_cast<std::uint8_t>(kPc[bg - 40] << 4 | f);
        }
        i = end + 1;
        continue;
      }
      std::size_t len = 1;
      auto lead = static_cast<unsigned char>(s[i]);
      if (lead >= 0xF0) {
        len = 4;
      } else if (lead >= 0xE0) {
        len = 3;
      } else if (lead >= 0xC0) {
        len = 2;
      }
      std::string glyph(s.substr(i, len));
      ASSERT_TRUE(reverse_.count(glyph)) << glyph;
      ASSERT_TRUE(row_ >= 1 && row_ <= kRows && col_ >= 1 && col_ <= kCols) << row_ << "," << col_;
      grid_[static_cast<std::size_t>((row_ - 1) * kCols + col_ - 1)] =
          Cell{static_cast<std::uint8_t>(reverse_[glyph]), attr_};
      ++col_;
      i += len;
    }
  }
  const Cell& At(int r, int c) const {
    return grid_[static_cast<std::size_t>((r - 1) * kCols + c - 1)];
  }

 private:
  std::map<std::string, int> reverse_;
  std::array<Cell, kRows * kCols> grid_{};
  int row_ = 1, col_ = 1;
  std::uint8_t attr_ = 7;
};

void ExpectSame(const FakeTerminal& t, const CellScreen& s) {
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      ASSERT_EQ(t.At(r, c), s.At(r, c)) << r << "," << c;
    }
  }
}

TEST(Render, StreamRebuildsTheScreen) {
  MemoryScreen s;
  s.Fill(1, 1, 25, 80, ' ', 0x1F);
  s.Write(1, 1, " UPDATE 1.3 ", 0x4F);
  s.Fill(2, 80, 23, 1, 0xBA, 0x1F);
  s.OpenWindow(10, 20, 5, 40, 0x4F, 0x4F, Frame::kDouble);
  s.Write(25, 70, "\x18\x19=Nav\x10\xE1", 0x3F);
  std::array<Cell, kRows * kCols> shown{};
  FakeTerminal term;
  std::string full = RenderChanges(s, shown, true);
  term.Feed(full);
  ExpectSame(term, s);
  EXPECT_NE(full.find("\x1b[0;97;41m"), std::string::npos);  // 0x4F: bright white on red

  // Only the changes go out the second time, and they land right.
  s.CloseWindow();
  s.SetAttribute(5, 9, 1, 12, 0x70);
  std::string diff = RenderChanges(s, shown, false);
  EXPECT_LT(diff.size(), full.size() / 4);
  term.Feed(diff);
  ExpectSame(term, s);
  EXPECT_EQ(RenderChanges(s, shown, false), "");
}

TEST(Render, AttributeSequences) {
  EXPECT_EQ(AttributeSequence(7), "\x1b[0;37;40m");
  EXPECT_EQ(AttributeSequence(31), "\x1b[0;97;44m");    // bright white on blue
  EXPECT_EQ(AttributeSequence(48), "\x1b[0;30;46m");    // black on cyan
  EXPECT_EQ(AttributeSequence(112), "\x1b[0;30;47m");   // black on light grey
  EXPECT_EQ(AttributeSequence(0x9C), "\x1b[0;91;44m");  // blink bit not shown
}

TEST(Keys, Decoding) {
  using K = std::vector<int>;
  const struct {
    std::string_view bytes;
    K keys;
  } kCases[] = {
      {"a", {'a'}},
      {"\r", {key::kEnter}},
      {"\n", {key::kEnter}},
      {"\x7f", {key::kBackspace}},
      {"\x1b", {key::kEsc}},
      {"\x1b[A\x1b[B", {0, key::kUp, 0, key::kDown}},
      {"\x1b[C\x1b[D", {0, key::kRight, 0, key::kLeft}},
      {"\x1bOP\x1bOQ", {0, key::kF1, 0, key::kF2}},
      {"\x1b[15~\x1b[21~", {0, key::kF5, 0, key::kF10}},
      {"\x1b[5~\x1b[6~", {0, key::kPgUp, 0, key::kPgDn}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {0, key::kHome, 0, key::kEnd, 0, key::kHome, 0, key::kEnd}},
      {"\x1b[[A", {0, key::kF1}},
      {"\x1b[99~x", {'x'}},  // unknown sequence dropped
      {"\x1b[1;5A", {}},     // modified cursor key: unknown
      {"\x1bx", {key::kEsc, 'x'}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(DecodeKeys(c.bytes), c.keys);
  }
}

TEST(Terminal, Monochrome) {
  EXPECT_TRUE(MonochromeTerminal("xterm-256color", "1"));
  EXPECT_FALSE(MonochromeTerminal("xterm-256color", ""));
  EXPECT_FALSE(MonochromeTerminal("screen", nullptr));
  EXPECT_TRUE(MonochromeTerminal("vt100", nullptr));
  EXPECT_TRUE(MonochromeTerminal("dumb", nullptr));
  EXPECT_FALSE(MonochromeTerminal(nullptr, nullptr));
}

}  // namespace
}  // namespace platform::tui
