// READ on scripted lines of the host: while line 1 waits in a READ of a
// table field, line 2 writes the record; line 1's form shows the new value,
// an edit not stored yet is dropped, and SET UPDATE BELL says whether the
// bell sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/screen/fake_terminal.h"
#include "tests/lines_run.h"

namespace {

class LinesRun : public lines_run::LinesRun {
 public:
  LinesRun() : lines_run::LinesRun("nalo_screen_lines_") {}
};

std::string Row(const std::string& bytes, int row) {
  runtime::screen::FakeTerminal t(80, 24);
  t.Feed(bytes);
  return t.RowText(row);
}

TEST(ScreenLines, ReadShowsAFieldAnotherLineChanged) {
  // Line 2 writes NAME at tick 20; line 1 types (or not) at tick 5 and
  // ends the READ at tick 60.
  const std::string kWriter = "USE T\nWAIT \"\"\nREPLACE name WITH \"second\"\n";
  const struct {
    const char* bell;
    const char* keys;
    const char* want;  // NAME and READKEY() after the READ
    int bells;
  } kCases[] = {
      {"ON", "wait 60\nkeys \\r\n", "/second    /15", 1},
      {"OFF", "wait 60\nkeys \\r\n", "/second    /15", 0},
      {"ROLLBACK", "wait 60\nkeys \\r\n", "/second    /15", 0},
      // The edit "ab" is dropped for the other line's value ...
      {"ROLLBACK", "wait 5\nkeys ab\nwait 60\nkeys \\r\n", "/second    /15", 1},
      {"OFF", "wait 5\nkeys ab\nwait 60\nkeys \\r\n", "/second    /15", 0},
      // ... and the GET starts over at its first position.
      {"ON", "wait 5\nkeys ab\nwait 60\nkeys Z\\r\n", "/Zecond    /271", 1},
  };
  LinesRun r;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.bell) + " " + c.keys);
    const std::string reader = std::string("SET UPDATE BELL ") + c.bell +
                               "\nUSE T\n@ 1,1 GET name\nREAD\n"
                               "@ 3,0 SAY \"/\" + name + \"/\" + LTRIM(STR(READKEY()))\n";
    auto t = r.Run({reader, kWriter}, {c.keys, "wait 20\nkeys x\n"});
    EXPECT_EQ(Row(t[0], 3).substr(0, std::string(c.want).size()), c.want) << t[0];
    EXPECT_EQ(std::count(t[0].begin(), t[0].end(), '\x07'), c.bells) << t[0];
    // The file holds what the READ left: the other line's value unless
    // the READ stored its own edit.
    const std::string name = std::string(c.want).substr(1, 10);
    EXPECT_EQ(lines_run::ReadFile(r.dir() / "T.DBF").substr(98, 10), name);
    lines_run::WriteFile(r.dir() / "T.DBF", lines_run::OneRecordTable());
  }
}

// Before the READ ends the form already shows the new value, on a GET
// that is not the current one too: the screen of line 1 while it still
// waits (its caller hangs up in the READ).
TEST(ScreenLines, NewValueShownWhileTheReadWaits) {
  LinesRun r;
  auto t = r.Run({"USE T\nx = \"memory\"\n@ 1,1 GET x\n@ 2,1 GET name\nREAD\n? \"ended\"\n",
                  "USE T\nWAIT \"\"\nREPLACE name WITH \"second\"\n"},
                 {"wait 70\ndrop\n", "wait 20\nkeys x\n"});
  EXPECT_EQ(Row(t[0], 1).substr(1, 6), "memory") << t[0];
  EXPECT_EQ(Row(t[0], 2).substr(1, 10), "second    ") << t[0];
  EXPECT_EQ(t[0].find("ended"), std::string::npos);
  EXPECT_EQ(lines_run::ReadFile(r.dir() / "T.DBF").substr(98, 10), "second    ");
}

}  // namespace
