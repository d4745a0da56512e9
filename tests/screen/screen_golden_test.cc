// Golden screen tests. Each scenario drives the screen layer as verb
// handlers will (? lines, @ SAY with pictures, GET display, boxes, clearing,
// colours) and records every step's bytes, the final screen of the fake
// terminal, its colours and the cursor. The record is compared whole with
// golden/<scenario>.txt; GOLDEN_UPDATE=1 rewrites the files (check each
// changed line before committing: a golden freezes whatever made it).
// With SCREEN_STREAM_DIR set, the ANSI scenarios also leave their streams
// for tmux_check.sh, which shows them on a real terminal. The no-ANSI one
// is left out: its form feed clears only a BBS terminal's screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/screen/date.h"
#include "runtime/screen/fake_terminal.h"
#include "runtime/screen/formatter.h"
#include "runtime/screen/screen_codes.h"
#include "runtime/screen/terminal_output.h"

namespace runtime::screen {
namespace {

class Scenario {
 public:
  Scenario(int width, int height, bool ansi = true)
      : fake_(width, height), out_(fake_, {width, height, ansi}) {}

  TerminalOutput& out() { return out_; }
  FormatSettings& settings() { return settings_; }

  // One step: what it stands for, its result code and the bytes it sent.
  void Step(const std::string& what, format::Status s) {
    log_ += what;
    if (!s.ok()) log_ += "  -> " + std::to_string(s.number());
    log_ += "\n  " + EscapeBytes(fake_.stream().substr(mark_)) + "\n";
    mark_ = fake_.stream().size();
  }

  // ? list: a line end, then each value's default form, one blank between.
  void Print(const std::string& what, std::initializer_list<Datum> values) {
    format::Status s = out_.NewLine();
    bool first = true;
    for (const Datum& v : values) {
      if (s.ok() && !first) s = out_.Send(" ");
      first = false;
      auto text = FormatValue(v, FormatMode::kDisplay, Picture(), settings_);
      if (s.ok()) s = text.ok() ? out_.Send(text->view()) : text.status();
    }
    Step("? " + what, s);
  }

  // @ row,col SAY value [PICTURE picture].
  void Say(int row, int col, const Datum& v, std::string_view picture, const std::string& what) {
    auto text = FormatValue(v, FormatMode::kSay, Picture::Parse(picture), settings_);
    format::Status s = text.ok() ? out_.Say(row, col, text->view()) : text.status();
    Step("@ " + std::to_string(row) + "," + std::to_string(col) + " SAY " + what, s);
  }

  // A GET field as READ draws it: enhanced colour, then back.
  void Get(int row, int col, const Datum& v, std::string_view picture, const std::string& what) {
    auto text = FormatValue(v, FormatMode::kGetDisplay, Picture::Parse(picture), settings_);
    format::Status s = out_.MoveTo(row, col);
    if (s.ok()) s = out_.UseEnhancedColour();
    if (s.ok()) s = text.ok() ? out_.Send(text->view()) : text.status();
    if (s.ok()) s = out_.UseStandardColour();
    Step("@ " + std::to_string(row) + "," + std::to_string(col) + " GET " + what, s);
  }

  // For the real-terminal check (tmux_check.sh): the stream as the host
  // passes it on (each line end as CR LF, the box characters as the ASCII
  // that RowText shows them as), the expected screen and its size.
  void WriteForRealTerminal(const std::string& name) const {
    const char* dir = std::getenv("SCREEN_STREAM_DIR");
    if (!dir) return;
    std::string stream;
    for (char ch : fake_.stream()) {
      auto c = static_cast<unsigned char>(ch);
      if (c == 0x0D || c == 0x0A) {
        stream += "\r\n";
      } else if (c > 0x7E) {
        FakeTerminal cell(2, 1);
        cell.Feed(std::string(1, ch));
        stream += cell.RowText(0)[0];
      } else {
        stream += ch;
      }
    }
    const std::string base = std::string(dir) + "/" + name;
    std::ofstream(base + ".ansi", std::ios::binary) << stream;
    std::ofstream(base + ".screen", std::ios::binary) << fake_.ScreenText();
    std::ofstream(base + ".size") << fake_.width() << " " << fake_.height() << "\n";
  }

  std::string Record() const {
    std::string r = "# steps\n" + log_ + "# screen\n";
    for (int row = 0; row < fake_.height(); ++row) r += "|" + fake_.RowText(row) + "|\n";
    r += "# colours\n";
    for (int row = 0; row < fake_.height(); ++row) {
      std::string runs = fake_.AttrRuns(row);
      if (runs != "0:7/0") r += std::to_string(row) + ": " + runs + "\n";
    }
    r += "# cursor\n" + std::to_string(out_.row()) + "," + std::to_string(out_.col()) +
         " (terminal " + std::to_string(fake_.row()) + "," + std::to_string(fake_.col()) +
         "), scrolls " + std::to_string(fake_.scrolls()) + "\n";
    return r;
  }

 private:
  FakeTerminal fake_;
  TerminalOutput out_;
  FormatSettings settings_;
  std::string log_;
  std::size_t mark_ = 0;
};

void CompareWithGolden(const std::string& name, const std::string& got) {
  const std::string path = std::string(SCREEN_GOLDEN_DIR) + "/" + name + ".txt";
  const char* update = std::getenv("GOLDEN_UPDATE");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path << " (GOLDEN_UPDATE=1 writes it)";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << "golden file " << path;
}

double Day(int y, int m, int d) {
  DateMark mark = format::ErrorCode::kOk;
  return DateFromCalendar(y, m, d, mark);
}

TEST(ScreenGoldenTest, EntryForm) {
  Scenario s(40, 12);
  s.Step("SET COLOR TO W+/B, N/W", s.out().SetColours("W+/B", std::string_view("N/W")));
  s.Step("CLEAR", s.out().Clear());
  s.Step("@ 0,0 TO 11,39 DOUBLE", s.out().Box(0, 0, 11, 39, true));
  s.Say(1, 2, Datum::Text("customer entry"), "@!", "\"customer entry\" PICTURE \"@!\"");
  s.Step("@ 2,1 TO 2,38", s.out().Box(2, 1, 2, 38, false));
  s.Say(3, 2, Datum::Text("Name"), "", "\"Name\"");
  s.Get(3, 10, Datum::Text("Smith, Anne"), "@S12", "name PICTURE \"@S12\"");
  s.Say(4, 2, Datum::Text("Phone"), "", "\"Phone\"");
  s.Get(4, 10, Datum::Text("5551234567"), "@R (999) 999-9999",
        "phone PICTURE \"@R (999) 999-9999\"");
  s.Say(5, 2, Datum::Text("Since"), "", "\"Since\"");
  s.Get(5, 10, Datum::Date(Day(2004, 2, 29)), "", "since");
  s.Say(6, 2, Datum::Text("Balance"), "", "\"Balance\"");
  s.Get(6, 10, Datum::Number(-1234.5), "@( 99,999.99", "balance PICTURE \"@( 99,999.99\"");
  s.Say(6, 24, Datum::Number(-1234.5), "@( 99,999.99", "balance PICTURE \"@( 99,999.99\"");
  s.Say(7, 2, Datum::Text("Member"), "", "\"Member\"");
  s.Get(7, 10, Datum::Logical(true), "Y", "member PICTURE \"Y\"");
  s.Step("@ 8,2 TO 10,20", s.out().Box(8, 2, 10, 20, false));
  s.Say(9, 3, Datum::Number(42), "@B 99999", "42 PICTURE \"@B 99999\"");
  s.Say(9, 9, Datum::Number(0), "@Z 999", "0 PICTURE \"@Z 999\"");
  s.Say(9, 13, Datum::Number(1000), "999", "1000 PICTURE \"999\"");
  s.Step("@ 4,30 CLEAR TO 5,37", s.out().ClearRect(4, 30, 5, 37));
  s.Step("@ 10,38", s.out().MoveTo(10, 38));
  s.WriteForRealTerminal("entry_form");
  CompareWithGolden("entry_form", s.Record());
}

TEST(ScreenGoldenTest, PrintedReport) {
  Scenario s(40, 8);
  s.Print("\"Report\"", {Datum::Text("Report")});
  s.Print("1/3, 2/3", {Datum::Number(1.0 / 3), Datum::Number(2.0 / 3)});
  s.settings().number.fixed = true;
  s.Print("5, 1.5 (SET FIXED ON)", {Datum::Number(5), Datum::Number(1.5)});
  s.settings().number.rules = DisplayRules::kStd2;
  s.Print("5, 1.5 (SET DISPLAY RULES TO STD2)", {Datum::Number(5), Datum::Number(1.5)});
  s.Print("date, .T., empty date",
          {Datum::Date(Day(2000, 1, 1)), Datum::Logical(true), Datum::Date(kEmptyDate)});
  s.settings().date = {DateFormat::kGerman, true};
  s.Print("date (GERMAN, CENTURY)", {Datum::Date(Day(2000, 1, 1))});
  s.Print("1E20, -7", {Datum::Number(1e20), Datum::Number(-7)});
  s.Print("a long line", {Datum::Text("0123456789012345678901234567890123456789abc")});
  s.Print("last", {Datum::Text("end")});
  s.WriteForRealTerminal("printed_report");
  CompareWithGolden("printed_report", s.Record());
}

TEST(ScreenGoldenTest, BoxesAtTheEdges) {
  Scenario s(20, 6);
  s.Step("CLEAR", s.out().Clear());
  s.Step("@ 0,0 TO 5,19", s.out().Box(0, 0, 5, 19, false));
  s.Step("@ 1,2 TO 4,2 DOUBLE", s.out().Box(1, 2, 4, 2, true));
  s.Step("@ 1,4 TO 1,17 DOUBLE", s.out().Box(1, 4, 1, 17, true));
  s.Step("@ 2,4 TO 3,5", s.out().Box(2, 4, 3, 5, false));
  s.Step("@ 3,10 TO 4,17", s.out().Box(3, 10, 4, 17, true));
  s.Step("@ 4,19 TO 5,19", s.out().Box(4, 19, 5, 19, true));
  s.Step("@ 5,10 TO 5,19", s.out().Box(5, 10, 5, 19, false));
  s.Step("@ 2,7 SAY text", s.out().Say(2, 7, "SAY"));
  s.WriteForRealTerminal("boxes_at_the_edges");
  CompareWithGolden("boxes_at_the_edges", s.Record());
}

TEST(ScreenGoldenTest, WithoutAnsi) {
  Scenario s(40, 6, false);
  s.Print("\"no ansi\"", {Datum::Text("no ansi")});
  s.Step("SET COLOR TO GR/B", s.out().SetColours("GR/B", std::nullopt));
  s.Say(3, 3, Datum::Text("placed"), "", "\"placed\"");
  s.Step("@ 0,0 TO 2,2", s.out().Box(0, 0, 2, 2, false));
  s.Step("CLEAR", s.out().Clear());
  s.Print("\"after\"", {Datum::Text("after")});
  CompareWithGolden("without_ansi", s.Record());
}

TEST(ScreenGoldenTest, WrapAndSavedCursor) {
  Scenario s(10, 4);
  s.Step("CLEAR", s.out().Clear());
  s.Step("text past the edge", s.out().Send("abcdefghijklm"));
  s.Step("wrap off, text past the edge", s.out().Send("\x1b[?7lnopqrstuvwxyz"));
  s.Step("save, move, restore", s.out().Send("\x1b[s\x1b[4;1H*\x1b[u"));
  s.Step("@ 0,0 SAY after restore", s.out().Say(0, 0, "A"));
  s.Step("wrap on, tab and backspace", s.out().Send("\x1b[?7h\tX\x08Y"));
  s.WriteForRealTerminal("wrap_and_saved_cursor");
  CompareWithGolden("wrap_and_saved_cursor", s.Record());
}

// Text that ends in the last column leaves a terminal that wraps at the
// next character with its cursor still in that column, and one that wraps
// at once on the next row: the next placement must be one both obey.
TEST(ScreenGoldenTest, TextEndingInTheLastColumn) {
  Scenario s(20, 6);
  s.Step("CLEAR", s.out().Clear());
  s.Say(1, 0, Datum::Text("row one text"), "", "\"row one text\"");
  s.Say(0, 15, Datum::Text("abcde"), "", "\"abcde\"");
  s.Step("@ 1,0", s.out().ClearToEndOfLine(1, 0));
  s.Say(2, 15, Datum::Text("fghij"), "", "\"fghij\"");
  s.Say(3, 1, Datum::Text("y"), "", "\"y\"");
  s.Get(3, 15, Datum::Text("klmno"), "", "\"klmno\"");
  s.Say(4, 0, Datum::Text("z"), "", "\"z\"");
  // One more character wraps both kinds alike: short moves again.
  s.Say(4, 16, Datum::Text("pqrst"), "", "\"pqrst\"");
  s.Say(5, 2, Datum::Text("w"), "", "\"w\"");
  // A line end there: the cursor is placed first, so that both kinds go on
  // from the same row.
  s.Say(1, 17, Datum::Text("end"), "", "\"end\"");
  s.Print("\"next\"", {Datum::Text("next")});
  s.WriteForRealTerminal("text_ending_in_the_last_column");
  CompareWithGolden("text_ending_in_the_last_column", s.Record());
}

}  // namespace
}  // namespace runtime::screen
