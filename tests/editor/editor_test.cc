// The memo editor with scripted keys against the fake terminal: whole
// screens, the texts it keeps, its prompts and the files of ^KR and ^KW.
#include "runtime/screen/editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/editor/editor_fixture.h"

namespace {

using editor_test::Bench;

// Keys by name, as the READ delivers them.
constexpr char kRight[] = "\x04", kLeft[] = "\x13", kUp[] = "\x05", kDown[] = "\x18";
// The names stand for single control bytes, one per key. Each array also holds a closing NUL,
// which is not sent: Cat and ScriptHost::Keys take a string_view, and its length stops before the
// NUL.
constexpr char kPgUp[] = "\x12", kPgDn[] = "\x03", kHome[] = "\x01", kEnd[] = "\x06";
constexpr char kTab[] = "\x09", kIns[] = "\x16", kDel[] = "\x7F", kBs[] = "\x08";
constexpr char kCtrlY[] = "\x19", kCtrlN[] = "\x0E", kEnter[] = "\x0D", kCtrlK[] = "\x0B";
constexpr char kF1[] = "\x1C", kSave[] = "\x17", kEsc[] = "\x1B";

// Joins key constants and typed text into one script. A string_view made from a C string ends at
// its first NUL, so a key of value 0 would be lost here; extended keys go in through
// ScriptHost::Key instead.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// What the editor kept for the field after `keys` on `text`.
std::string Kept(std::string_view text, std::string_view keys, std::uint16_t options = 0,
                 int width = 80, int height = 24) {
  // A new bench for every call leaves no pending text from an earlier case, so entry 0 of the hold
  // file can only come from this edit.
  Bench b(width, height);
  b.request.options = options;
  b.PutMemo(text);
  b.host.Keys(keys);
  auto r = b.Edit();
  // A script without a leaving key ends here, because the host answers kOutOfKeys. Failures come
  // back as text in angle brackets, so a table of cases can compare them like any other result and
  // the message shows what happened.
  if (!r.ok()) return "<error " + std::to_string(format::ErrorNumber(r.status().code())) + ">";
  // Only Ctrl-W (23) keeps a text. After another exit key there may be no entry 0 to read, so the
  // key itself is returned, as in "<left with 27>" for Esc.
  if (r->exit_key != 23) return "<left with " + std::to_string(r->exit_key) + ">";
  return b.PendingText(0);
}

// Pins the whole first screen at 80x24: the status line on row 0, seven panel rows, then the text
// from row 8. The text area is 78 columns wide: "Hello world" takes 11, 67 blanks follow, and "<"
// stands in the column after them. "Second line" has no "<" because the text ends there without a
// line end.
TEST(Editor, OpensWithStatusLinePanelAndText) {
  Bench b;
  b.PutMemo("Hello world\r\nSecond line");
  b.host.Keys(kEsc);
  auto r = b.Edit();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_key, 27);
  const std::string want[] = {
      "Edit: NOTES",
      "\xC9" + std::string(18, '\xCD') + "\xCB" + std::string(18, '\xCD') + "\xCB" +
          std::string(14, '\xCD') + "\xCB" + std::string(21, '\xCD') + "\xBB",
      "\xBA CURSOR:  <-- --> \xBA         UP  DOWN \xBA    DELETE    \xBA Insert Mode:   ^V   \xBA",
      "\xBA Char:     \xAE- -\xAF  \xBA Line:   /\\  \\/   \xBA Char:    ^G  \xBA Insert Line:   "
      "^N   \xBA",
      "\xBA Line:     ^Z ^B  \xBA Page:   ^R  ^C   \xBA Line:    ^Y  \xBA Save: ^W  Abort:Esc \xBA",
      "\xBA Reformat: ^KB    \xBA                  \xBA              \xBA  Read file:     ^KR \xBA",
      "\xBA      Tab: ^I     \xBA                  \xBA              \xBA  Write file:    ^KW \xBA",
      "\xC8" + std::string(18, '\xCD') + "\xCA" + std::string(18, '\xCD') + "\xCA" +
          std::string(14, '\xCD') + "\xCA" + std::string(21, '\xCD') + "\xBC",
      "Hello world" + std::string(67, ' ') + "<",
      "Second line",
      "",
  };
  // Row cuts trailing blanks, so the expected strings need no padding and an empty row compares
  // equal to "".
  for (int row = 0; row < 11; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(b.Row(row), want[row]);
  }
  // The frame adds up to 76 columns: five border characters and cells of 18, 18, 14 and 21. The
  // widths in the next test depend on this number.
  EXPECT_EQ(b.Row(1).size(), 76u);
  EXPECT_EQ(b.Row(23), "");
  // The status line is in the enhanced colour, the text in the standard one.
  EXPECT_NE(b.term.at(0, 0).attr, b.term.at(8, 0).attr);
}

// A panel is shown only when the screen is wider than it: the full one (76 columns) at width 77
// but not at 76, the short READONLY one (55 columns) at 60 but not at 55. The text then starts at
// row 8, 6 or 1, which is the status line plus seven, five or no panel rows.
TEST(Editor, PanelsByWidthAndOptions) {
  const struct {
    int width;
    std::uint16_t options;
    int text_row;  // the window's first row
    std::string_view hint_row5, hint_row6;
  } kCases[] = {
      {80, 0, 8, "  Read file:     ^KR ", "  Write file:    ^KW "},
      {77, 0x0004, 8, "                     ", "  Write file:    ^KW "},
      {77, 0x0010, 8, "  Read file:     ^KR ", "                     "},
      {76, 0, 1, "", ""},
      {60, 0x0001, 6, "", ""},  // READONLY: the short panel fits
      {55, 0x0001, 1, "", ""},
      {80, 0x0002, 1, "", ""},  // NOMENU
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.options);
    Bench b(c.width, 24);
    b.request.options = c.options;
    b.PutMemo("text");
    b.host.Keys(kEsc);
    ASSERT_TRUE(b.Edit().ok());
    EXPECT_EQ(b.Row(c.text_row), "text");
    // The edit starts with the cursor on the first text row, so its row also tells where the
    // window begins.
    EXPECT_EQ(b.term.row(), c.text_row);
    // The cases without a full panel leave the hints empty and skip this check; their rows may be
    // shorter than 54 characters, and substr would then throw.
    if (!c.hint_row5.empty()) {
      // Column 54 is where the fourth cell starts: borders at 0, 19, 38 and 53 come before it. A
      // command that is switched off leaves 21 blanks in its cell, so the frame keeps its shape.
      EXPECT_EQ(b.Row(5).substr(54, 21), c.hint_row5);
      EXPECT_EQ(b.Row(6).substr(54, 21), c.hint_row6);
    }
    if (c.options == 0x0001 && c.text_row == 6) {
      EXPECT_EQ(b.Row(2), "\xBA CURSOR:  <-- --> \xBA         UP  DOWN \xBA Reformat: ^KB \xBA");
      EXPECT_EQ(b.Row(4), "\xBA Line:     ^Z ^B  \xBA Page:   ^R  ^C   \xBA     Exit: Esc \xBA");
      EXPECT_EQ(b.Row(5).size(), 55u);
    }
  }
}

// "the quick brown " takes 16 of the 18 columns and "fox" would reach 19, so it moves down. The 26
// letters hold no blank to break after: they start a new row and are cut at the width, 18 and then
// 8.
TEST(Editor, RowsWrapAfterTheLastBlankOrAtTheWidth) {
  Bench b(20, 10);  // rows of 18 characters
  // This text starts empty, as no memo was put. The typing changed it, so Esc asks a question and
  // the "y" answers it; without it the edit would end in an error.
  b.host.Keys(Cat({"the quick brown fox jumps ", "abcdefghijklmnopqrstuvwxyz", kEsc, "y"}));
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.Row(1), "the quick brown");
  EXPECT_EQ(b.Row(2), "fox jumps");
  EXPECT_EQ(b.Row(3), "abcdefghijklmnopqr");
  EXPECT_EQ(b.Row(4), "stuvwxyz");
  // Control characters take two columns; a hard line end shows "<".
  Bench c(20, 10);
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and "b" is one. On the screen the byte becomes "^A", so the first row fills four columns and
  // 14 blanks lead up to the "<".
  c.PutMemo(
      "a\x01"
      "b\r\nc");
  c.host.Keys(kEsc);
  ASSERT_TRUE(c.Edit().ok());
  EXPECT_EQ(c.Row(1), "a^Ab              <");
  EXPECT_EQ(c.Row(2), "c");
}

// Each case gives a text, the keys typed on it and the text kept. Most scripts type a marker
// letter after moving, so the kept text also proves where the cursor stood.
TEST(Editor, KeyCommands) {
  // In the up and down case the cursor starts down from column 4, stops after "xy" at 2, and "1"
  // takes it to 3. On the last line "2" replaces "o" and moves it to 4. Going up, "xy1" holds it
  // at 3, and the wider column is not remembered: "3" replaces "d", not "e".
  const struct {
    std::string_view name;
    std::string_view text;
    std::string keys;
    std::string_view want;
    // Cases that leave this out run with no option set. Where it is given, it goes unchanged into
    // the edit request.
    std::uint16_t options = 0;
  } kCases[] = {
      {"overwrite replaces", "abc", Cat({"XY", kSave}), "XYc"},
      {"overwrite inserts at a line end", "ab\r\ncd", Cat({kRight, kRight, "Z", kSave}),
       "abZ\r\ncd"},
      {"overwrite inserts at the end", "ab", Cat({kEnd, "Z", kSave}), "abZ"},
      {"insert mode", "abc", Cat({kIns, kRight, "XY", kSave}), "aXYbc"},
      {"right over a line end", "ab\r\ncd", Cat({kRight, kRight, kRight, "Z", kSave}), "ab\r\nZd"},
      {"left back onto a line end", "ab\r\ncd", Cat({kDown, kLeft, kIns, "Z", kSave}), "abZ\r\ncd"},
      {"left at the start", "ab", Cat({kLeft, "Z", kSave}), "Zb"},
      {"home and end", "abc def\r\nx", Cat({kEnd, kIns, "!", kHome, "^", kSave}), "^abc def!\r\nx"},
      {"ctrl-z and ctrl-b as home and end", "abc", Cat({"\x02", kIns, "!", "\x1A", "^", kSave}),
       "^abc!"},
      {"up and down keep the column", "abcdef\r\nxy\r\nlmnopq",
       Cat({kRight, kRight, kRight, kRight, kDown, "1", kDown, "2", kUp, kUp, "3", kSave}),
       "abc3ef\r\nxy1\r\nlmn2pq"},  // up from a short row keeps its column
      {"tab moves in overwrite mode", "abcdefghijkl", Cat({kTab, "Z", kSave}), "abcdefghZjkl"},
      {"tab inserts blanks in insert mode", "abc", Cat({kRight, kIns, kTab, "Z", kSave}),
       "a       Zbc"},
      {"del", "abc", Cat({kRight, kDel, kSave}), "ac"},
      {"del takes CR LF together", "ab\r\ncd", Cat({kEnd, kDel, kSave}), "abcd"},
      {"del at the end does nothing", "ab", Cat({kEnd, kDel, kSave}), "ab"},
      {"ctrl-g deletes", "abc", Cat({"\x07", kSave}), "bc"},
      {"backspace", "abc", Cat({kEnd, kBs, kSave}), "ab"},
      {"backspace joins lines", "ab\r\ncd", Cat({kDown, kBs, kSave}), "abcd"},
      {"backspace at the start does nothing", "ab", Cat({kBs, kSave}), "ab"},
      {"ctrl-y deletes the row", "one\r\ntwo\r\nthree", Cat({kDown, kCtrlY, kSave}),
       "one\r\nthree"},
      {"ctrl-n inserts a line end at the cursor", "abcd", Cat({kRight, kRight, kCtrlN, "Z", kSave}),
       "abZ\r\ncd"},
      {"enter in insert mode splits the line", "abcd", Cat({kRight, kIns, kEnter, "Z", kSave}),
       "a\r\nZbcd"},
      {"enter in overwrite mode goes to the next row", "ab\r\ncd", Cat({kEnter, "Z", kSave}),
       "ab\r\nZd"},
      {"soft line ends are hidden and kept", "ab\x8D\ncd", Cat({kRight, kRight, "Z", kSave}),
       "ab\x8D\nZd"},
      {"the soft line end key is ignored", "ab", Cat({"\x8D", kSave}), "ab"},
      {"with IGRAVE 0x8D is a letter", "ab", Cat({"\x8D", kSave}),
       "\x8D"
       "b",
       0x0080},
      {"unknown control keys and extended keys are ignored", "ab", Cat({"\x0F\x10", kSave}), "ab"},
      {"ctrl-k with another letter is cancelled", "ab", Cat({kCtrlK, "Q", "Z", kSave}), "Zb"},
      {"READONLY ignores edits and ctrl-w", "ab", Cat({"XY", kDel, kIns, kSave, kEsc}),
       "<left with 27>", 0x0001},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Kept(c.text, c.keys, c.options), c.want);
  }
}

// "Edit: NOTES" and 65 blanks make 76 columns, so INS fills columns 76 to 78 and the last one
// stays blank.
TEST(Editor, InsertModeShowsInsOnTheStatusLine) {
  Bench b;
  b.host.Keys(Cat({kIns, kEsc}));
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.Row(0), "Edit: NOTES" + std::string(65, ' ') + "INS");
  Bench c;
  c.request.options = 0x0040;  // NOISTAT: the status line in the standard colour
  c.host.Keys(kEsc);
  ASSERT_TRUE(c.Edit().ok());
  EXPECT_EQ(c.term.at(0, 0).attr, c.term.at(8, 0).attr);
}

TEST(Editor, EscAsksOnlyAfterAChange) {
  {
    Bench b;
    b.PutMemo("abc");
    b.host.Keys(Cat({kEsc, "more keys"}));
    auto r = b.Edit();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->exit_key, 27);
    // "more keys" has nine characters. All nine still waiting means that Esc left at once and read
    // no answer.
    EXPECT_EQ(b.host.left(), 9u) << "no question for an unchanged text";
  }
  Bench b;
  b.PutMemo("abc");
  b.host.Keys(Cat({"X", kEsc}));
  // A script that stops short makes Edit fail with kOutOfKeys and leaves the screen as it was at
  // that moment. Many tests below use this to look at the editor in the middle of an edit, so
  // EXPECT_FALSE is the wanted result there.
  EXPECT_FALSE(b.Edit().ok()) << "waits for the answer";
  EXPECT_EQ(b.Row(0), "Abort editing? (Y/N)");

  Bench c;
  c.PutMemo("abc");
  // The "n" is used up by the question, and "Y" is then ordinary text: it lands after the "X" and
  // replaces "b", which gives "XYc".
  c.host.Keys(Cat({"X", kEsc, "n", "Y", kSave}));  // "n" goes back to the text
  auto r = c.Edit();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_key, 23);
  EXPECT_EQ(c.PendingText(0), "XYc");
  EXPECT_EQ(c.Row(0), "Edit: NOTES");

  // "Y" drops the text; the earlier pending text stays.
  c.host.Keys(Cat({"QQ", kEsc, "y"}));
  r = c.Edit();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_key, 27);
  // The dropped edit neither added an entry nor changed the one that was there.
  EXPECT_EQ(c.line.hold.count(), 1);
  EXPECT_EQ(c.PendingText(0), "XYc");
}

// The panel switch is kept in the line's state, not in a single edit, so these steps must share
// one bench and run in this order. BeginRead is what resets it.
TEST(Editor, F1SwitchesThePanelForTheRestOfTheRead) {
  Bench b;
  b.PutMemo("text");
  b.host.Keys(Cat({kF1, kEsc}));
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.Row(1), "text");
  b.host.Keys(kEsc);
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.Row(1), "text") << "still off in the next edit of the READ";
  b.line.BeginRead({});
  b.host.Keys(kEsc);
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.Row(8), "text") << "a new READ shows it again";
  b.request.options = 0x0002;
  b.host.Keys(Cat({kF1, kEsc}));
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.Row(1), "text") << "NOMENU: F1 cannot switch it on";
}

// Builds the lines from `from` up to, but not including, `to`. The last one ends with CR LF too,
// so the editor has an empty row after it.
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

TEST(Editor, PagingAndScrolling) {
  // 80x10 without panel: rows 1 to 9, nine window rows.
  const std::string text = Lines(0, 40);
  Bench b(80, 10);
  b.request.options = 0x0002;
  b.PutMemo(text);
  b.host.Keys(Cat({kPgDn}));
  EXPECT_FALSE(b.Edit().ok());
  EXPECT_EQ(b.Row(1), "line 8" + std::string(72, ' ') + "<") << "the last row becomes the first";
  EXPECT_EQ(b.term.row(), 1);

  Bench c(80, 10);
  c.request.options = 0x0002;
  c.PutMemo(text);
  c.host.Keys(Cat({kPgDn, kPgDn, kPgUp}));
  EXPECT_FALSE(c.Edit().ok());
  EXPECT_EQ(c.Row(1).substr(0, 6), "line 8") << "back by the height less one row";

  std::string downs;
  for (int i = 0; i < 9; ++i) downs += kDown;  // the ninth goes past the bottom row
  Bench d(80, 10);
  d.request.options = 0x0002;
  d.PutMemo(text);
  d.host.Keys(Cat({downs, "X"}));
  EXPECT_FALSE(d.Edit().ok());
  EXPECT_EQ(d.Row(9).substr(0, 6), "Xine 9") << "the text scrolled up one row";
  EXPECT_EQ(d.Row(1).substr(0, 6), "line 1");
  EXPECT_EQ(d.term.row(), 9);

  Bench e(80, 10);
  e.request.options = 0x0002;
  e.PutMemo(text);
  e.host.Keys(
      Cat({downs, "X", downs.substr(0, 0), kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, "Y"}));
  EXPECT_FALSE(e.Edit().ok());
  EXPECT_EQ(e.Row(1).substr(0, 6), "lYne 0") << "up at the top scrolls back, same column";
  EXPECT_EQ(e.Row(9).substr(0, 6), "line 8");

  // PgUp at the start and PgDn with the end shown do nothing.
  EXPECT_EQ(Kept("ab\r\ncd", Cat({kPgUp, kPgDn, "Z", kSave})), "Zb\r\ncd");
}

// Checks the step from memory to the work file: 1023 characters are still edited in memory, and
// one more creates the file. The user must not notice it on the screen or in the kept text.
TEST(Editor, TextOf1023CharactersMovesToTheWorkFileUnseen) {
  // Every tenth character is a blank, so a row of 78 columns breaks after 70 characters. The text
  // fills 14 such rows and puts its last 43 characters in a fifteenth, which 14 Downs reach.
  std::string text(1023, 'x');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = i % 10 == 9 ? ' ' : static_cast<char>('a' + i % 7);
  Bench b(80, 24);
  b.request.options = 0x0002;
  b.PutMemo(text);
  // To the end: 1023 / 78 rows, then one more character.
  std::string keys;
  for (int i = 0; i < 14; ++i) keys += kDown;
  b.host.Keys(Cat({keys, kEnd}));
  EXPECT_FALSE(b.Edit().ok());
  EXPECT_FALSE(b.dos.HostFile('C', "NLC$ME07.$$$").has_value()) << "edited in memory";
  // This screen, taken with the cursor at the end and nothing typed, is what the run through the
  // work file is compared with.
  const std::string before = b.term.ScreenText();

  Bench c(80, 24);
  c.request.options = 0x0002;
  c.PutMemo(text);
  c.host.Keys(Cat({keys, kEnd, kIns, "!", kLeft}));
  EXPECT_FALSE(c.Edit().ok());
  EXPECT_TRUE(c.dos.HostFile('C', "NLC$ME07.$$$").has_value()) << "moved to the work file";
  std::string after = c.term.ScreenText();
  // The only difference is the typed character (and INS on the status line).
  std::size_t diffs = 0;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    diffs += before[i] != after[i];
  // Four cells: the "!" and the three letters of INS. A larger count would mean that text was
  // lost, doubled or wrapped differently on its way into the file.
  EXPECT_EQ(diffs, 4u);
  // The same keys with Ctrl-W show that the text also comes back whole from the work file, not
  // just the part on the screen.
  EXPECT_EQ(Kept(text, Cat({keys, kEnd, kIns, "!", kSave})), text + "!");
}

TEST(Editor, LongTextsThroughTheWorkFile) {
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "row " + std::to_string(i) + " " + std::string(40, static_cast<char>('a' + i % 26)) +
            "\r\n";
  // At nearly three times what is edited in memory, the text runs through the work file, and
  // paging has to reach parts far from each other.
  ASSERT_GT(text.size(), 2900u);
  // The window has 16 rows (24 less the status line and the panel). PgDn
  // twice puts line 30 on top; Down goes to line 31, where 600 letters
  // without a blank go in, so the rows of the window are: line 30, seven
  // full rows of Z, Z and "row 31 ", the rest of line 31, lines 32 to 37.
  // PgDn then puts line 37 on top and Ctrl-Y deletes it.
  const std::string typed(600, 'Z');
  const std::string keys = Cat({kPgDn, kPgDn, kDown, kIns, typed, kPgDn, kCtrlY, kSave});
  // Gives the offset where line n starts, counted from 0, by stepping over n line ends. The text
  // must have at least n of them, since a failed find is not caught.
  auto line_start = [](const std::string& t, int n) {
    std::size_t p = 0;
    for (int i = 0; i < n; ++i) p = t.find("\r\n", p) + 2;
    return p;
  };
  std::string want = text;
  want.erase(line_start(want, 37), line_start(want, 38) - line_start(want, 37));
  want.insert(line_start(want, 31), typed);
  Bench b;
  b.PutMemo(text);
  b.host.Keys(keys);
  auto r = b.Edit();
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->changed);
  EXPECT_EQ(b.PendingText(0), want);
  // The file is still there but has no bytes; comparing with "" would fail if it had been deleted.
  EXPECT_EQ(b.dos.HostFile('C', "NLC$ME07.$$$"), "") << "emptied at the end of the edit";
}

TEST(Editor, ReadFileIntoTheText) {
  Bench b;
  b.request.options = 0x0008;  // NORPATH
  b.dos.PutHostFile('C', "IN.TXT",
                    std::string("from file\r\n\x1A"
                                "junk"));
  b.PutMemo("abc");
  // The name is refused only after Enter, and the message then waits for SPACE. The script ends
  // there, so the message is still on row 0.
  b.host.Keys(Cat({kRight, kCtrlK, "r", "C:\\IN.TXT", kEnter}));
  EXPECT_FALSE(b.Edit().ok());
  EXPECT_EQ(b.Row(0), "\"d:\\ ...\" not allowed here. (press SPACE)");

  Bench c;
  c.request.options = 0x0008;
  c.dos.PutHostFile('C', "IN.TXT",
                    std::string("from file\r\n\x1A"
                                "junk"));
  c.PutMemo("abc");
  // The keys "xx" do not close the message and do not reach the text; only the SPACE goes on. The
  // second name shows that leading blanks are dropped and that lower case finds the file.
  c.host.Keys(Cat(
      {kRight, kCtrlK, "r", "C:\\IN.TXT", kEnter, "xx ", kCtrlK, "R", "  in.txt", kEnter, kSave}));
  ASSERT_TRUE(c.Edit().ok());
  EXPECT_EQ(c.PendingText(0), "afrom file\r\nbc") << "up to the file's 0x1A, at the cursor";

  // A missing file shows the runtime's message and editing goes on.
  Bench d;
  // Here too "x" is swallowed by the message, so "Q" is the first character to reach the empty
  // text.
  d.host.Keys(Cat({kCtrlK, "R", "NONE.TXT", kEnter, "x", " ", "Q", kSave}));
  ASSERT_TRUE(d.Edit().ok());
  EXPECT_EQ(d.PendingText(0), "Q");

  Bench e;
  e.host.Keys(Cat({kCtrlK, "R", "NONE.TXT", kEnter, "x"}));
  EXPECT_FALSE(e.Edit().ok());
  // The number is made by the bench: TestDosCode adds the DOS error, 2, to 4000, and
  // ScriptHost::MessageFor writes it out. The editor adds the request to press SPACE.
  EXPECT_EQ(e.Row(0), "Error 4002 (press SPACE)") << "the runtime's message for the DOS error";

  // After the SPACE, and after a cancelled name, the status line is back.
  const std::string kBackKeys[] = {Cat({kCtrlK, "R", "NONE.TXT", kEnter, " "}),
                                   Cat({kCtrlK, "R", "ab", kEsc}), Cat({kCtrlK, "W", kEnter}),
                                   Cat({kCtrlK, "R", "..\\X", kEnter, " "})};
  // The four scripts end a prompt in different ways: SPACE after a DOS error, Esc within a name,
  // Enter on an empty name, and SPACE after a refused path. NORPATH is set for the last one.
  for (const std::string& keys : kBackKeys) {
    SCOPED_TRACE(runtime::screen::EscapeBytes(keys));
    Bench f;
    f.request.options = 0x0008;
    f.host.Keys(keys);
    EXPECT_FALSE(f.Edit().ok());
    EXPECT_EQ(f.Row(0), "Edit: NOTES");
  }

  // NORFILE: ^KR does nothing, the letters are typed.
  EXPECT_EQ(Kept("", Cat({kCtrlK, "R", "ab", kSave}), 0x0004), "ab");
}

TEST(Editor, WriteFileWithPathRuleAndOverwriteQuestion) {
  Bench b;
  b.request.options = 0x0020;  // NOWPATH
  b.dos.PutHostFile('C', "OUT.TXT", "old");
  b.PutMemo("the text");
  // With NOWPATH a bare drive letter is enough to be refused, and the SPACE closes that message.
  // OUT.TXT exists, so "n" answers the question; NEW.TXT does not, so it is written unasked.
  // Writing a file does not count as a change to the text, and Esc leaves without a question.
  b.host.Keys(Cat({kCtrlK, "w", "C:OUT.TXT", kEnter, " ", kCtrlK, "W", "OUT.TXT", kEnter, "n",
                   kCtrlK, "W", "NEW.TXT", kEnter, kEsc}));
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.dos.HostFile('C', "OUT.TXT"), "old") << "refused, then kept after \"n\"";
  EXPECT_EQ(b.dos.HostFile('C', "NEW.TXT"), "the text\x1A");

  Bench c;
  c.dos.PutHostFile('C', "OUT.TXT", "old");
  c.PutMemo("the text");
  c.host.Keys(Cat({kCtrlK, "W", "C:\\OUT.TXT", kEnter, "Y"}));
  EXPECT_FALSE(c.Edit().ok());
  // The old content is replaced as a whole. A written file ends with one 0x1A, unlike a memo text,
  // which ends with two.
  EXPECT_EQ(c.dos.HostFile('C', "OUT.TXT"), "the text\x1A");
  EXPECT_EQ(c.Row(0), "Edit: NOTES");

  Bench d;
  d.dos.PutHostFile('C', "OUT.TXT", "old");
  d.host.Keys(Cat({kCtrlK, "W", "OUT.TXT", kEnter}));
  EXPECT_FALSE(d.Edit().ok());
  EXPECT_EQ(d.Row(0), "File already exists, overwrite it?(Y/N)");

  // NOWFILE: nothing is asked.
  EXPECT_EQ(Kept("", Cat({kCtrlK, "W", "z", kSave}), 0x0010), "z");
}

TEST(Editor, RedrawingOnlyChangedRowsShowsWhatAFullRedrawShows) {
  // Random edits and moves; the screen after each run must be the one a
  // full redraw (Ctrl-K B) gives for the same text.
  const char* kKeys[] = {kRight, kLeft,  kUp,  kDown, kHome, kEnd, kDel, kBs, kIns,   kEnter,
                         kCtrlN, kCtrlY, kTab, kPgDn, kPgUp, "a",  "b",  " ", "x y ", "\x01"};
  // The fixed start value makes the rounds repeatable, so a failure can be run again. The shift
  // drops the low bits, which repeat after short periods in a generator of this kind.
  std::uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string keys;
    for (int i = 0; i < 60; ++i) {
      const std::size_t k = next() % std::size(kKeys);
      keys += kKeys[k];
      // From index 15 on, the list holds the printable keys and the last "\x01". These are
      // followed by up to 11 copies of one letter from "c" to "v", so rows often grow past the
      // width and wrap.
      if (k >= 15) keys += std::string(next() % 12, static_cast<char>('c' + next() % 20));
    }
    const std::string text =
        "alpha beta gamma delta\r\nsecond line of text here\r\n" + std::string(50, 'w') + " end";
    // At 30 columns a row holds 28 characters and there is no room for a panel, so most edits move
    // text between rows. The small height makes scrolling common.
    Bench a(30, 12), b(30, 12);
    a.PutMemo(text);
    b.PutMemo(text);
    a.host.Keys(keys);
    // Both benches get the same keys, and only this one redraws at the end. None of the random
    // keys leaves the editor or starts a ^K command, so both runs end when the keys run out.
    b.host.Keys(Cat({keys, kCtrlK, "B"}));
    EXPECT_FALSE(a.Edit().ok());
    EXPECT_FALSE(b.Edit().ok());
    ASSERT_EQ(a.term.ScreenText(), b.term.ScreenText()) << runtime::screen::EscapeBytes(keys);
    // The cursor has to match as well: equal screens could hide a wrong position, and the next key
    // would then land elsewhere.
    EXPECT_EQ(a.term.row(), b.term.row());
    EXPECT_EQ(a.term.col(), b.term.col());
  }
}

TEST(Editor, TypingInTheFirstRowSendsOnlyThatRow) {
  Bench b;
  b.PutMemo(Lines(0, 10));
  b.host.Keys(kIns);
  EXPECT_FALSE(b.Edit().ok());
  // The output up to and including Ins is the same in both runs, so its length marks where the
  // answer to "Z" starts in the second stream.
  const std::size_t before = b.term.stream().size();
  Bench c;
  c.PutMemo(Lines(0, 10));
  c.host.Keys(Cat({kIns, "Z"}));
  EXPECT_FALSE(c.Edit().ok());
  const std::string sent = c.term.stream().substr(before);
  // The row is sent from the cursor on and cleared to its end, which also wipes the "<". That is
  // why the mark is sent again at column 79 before the cursor goes to column 2. Terminal rows
  // count from 1, so 9 is the window's first row.
  EXPECT_EQ(runtime::screen::EscapeBytes(sent),
            runtime::screen::EscapeBytes("Zline 0\x1b[K\x1b[9;79H<\x1b[9;2H"))
      << "the cursor stood there already; the rows below are not sent again";
}

// A few edits on three terminals. With EDITOR_STREAM_DIR set, each stream,
// its size and the fake terminal's screen (raw cell bytes) are written there
// for tmux_check.sh, which shows the stream on a real terminal.
TEST(Editor, ScreensForTheRealTerminalCheck) {
  const struct {
    const char* name;
    int width, height;
    std::uint16_t options;
    std::string keys;
    std::string_view status;
  } kScenes[] = {
      {"full_panel", 80, 24, 0,
       Cat({"Dear caller,", kIns, kEnter, kEnter, "the memo editor keeps long lines in rows ",
            "and wraps them after the last blank.", kUp, kEnd, " Fine.", kF1, kF1}),
       "Edit: NOTES"},
      {"readonly_panel", 60, 20, 0x0001, Cat({kDown, kEnd, kLeft}), "Edit: NOTES"},
      {"no_panel", 40, 12, 0x0002,
       Cat({kIns, "x", kTab, "\x01", kDown, kDown, kCtrlY, kBs, "tail"}), "Edit: NOTES"},
  };
  // Without the variable the scenes are still run and checked, and no file is written.
  const char* dir = std::getenv("EDITOR_STREAM_DIR");
  for (const auto& c : kScenes) {
    SCOPED_TRACE(c.name);
    Bench b(c.width, c.height);
    b.request.options = c.options;
    b.PutMemo("First line\r\nSecond line, a little longer than the first\r\nthird");
    b.host.Keys(c.keys);
    // The scripts have no leaving key, so the exact code is checked: another error would mean that
    // the scene stopped early and its screen is not the wanted one.
    EXPECT_EQ(b.Edit().status().code(), editor_test::kOutOfKeys);
    EXPECT_EQ(b.Row(0).substr(0, c.status.size()), c.status);
    std::string screen;
    // Row drops trailing blanks, so each line of the saved screen ends at its last visible
    // character.
    for (int r = 0; r < c.height; ++r) screen += b.Row(r) + "\n";
    if (dir != nullptr) {
      const std::string base = std::string(dir) + "/" + c.name;
      // The three files share the scene's name and differ in the ending. Binary mode keeps the
      // control bytes and line ends as they are. The directory must exist, as it is not created
      // here.
      std::ofstream(base + ".ansi", std::ios::binary) << b.term.stream();
      std::ofstream(base + ".size") << c.width << " " << c.height << "\n";
      std::ofstream(base + ".screen", std::ios::binary) << screen;
    }
  }
}

}  // namespace
