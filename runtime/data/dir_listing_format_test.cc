/*
 * Runs ListDirectory over an in-memory DOS and compares the screen line by line. Screen stands in
 * for the real output: it gathers text until a line end, answers prompts from a key list and can
 * report a waiting ESC after a chosen number of lines. DirTest holds the file store, TableHead
 * makes the table files, and FreeLine works out the expected last line from the same store.
 */
#include "runtime/data/dir_listing_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/memory_dos.h"

namespace runtime::data {
namespace {

// Records the listing, one string per line; keys from a script.
class Screen : public DirOutput {
 public:
  void Text(std::string_view t) override { line += t; }
  void LineEnd() override {
    // Text without a line end stays in `line`, where the tests look for an unfinished prompt or
    // check that nothing is left over.
    lines.push_back(line);
    line.clear();
  }
  int WaitKey() override {
    ++prompts;
    // The prompt is counted first, hence the - 1 for the first key. The keys repeat when they run
    // out; with none given the answer is 'x', which continues the listing.
    return keys.empty() ? 'x' : keys[static_cast<std::size_t>(prompts - 1) % keys.size()];
  }
  // True just while the line count equals escape_after; 0 turns it off.
  bool EscapePending() override { return escape_after > 0 && lines.size() == escape_after; }
  std::size_t FormatDate(int y, int m, int d, std::span<char> out) override {
    char buf[16];
    // The result is the length without the terminating zero: 8, or 10 with the century.
    const int n = century_ ? std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y)
                           : std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, y % 100);
    std::copy_n(buf, n, out.begin());
    return static_cast<std::size_t>(n);
  }
  bool century() const override { return century_; }

  bool century_ = false;
  std::string line;
  std::vector<std::string> lines;
  std::vector<int> keys;
  int prompts = 0;
  std::size_t escape_after = 0;  // ESC waits once this many lines are out
};

// A table file's first bytes: version, date (year - 1900), count.
std::string TableHead(int year_byte, int month, int day, std::uint32_t count, std::size_t size) {
  // `size` is also the size the listing shows, and must be at least 8 because the count is written
  // up to s[7].
  std::string s(size, '\0');
  s[0] = 0x03;
  s[1] = static_cast<char>(year_byte);
  s[2] = static_cast<char>(month);
  s[3] = static_cast<char>(day);
  // Low byte first, the order in which TableLine puts the count together again.
  for (int i = 0; i < 4; ++i)
    s[4 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
  return s;
}

class DirTest : public ::testing::Test {
 protected:
  // Takes the figure from free_bytes() instead of multiplying cluster values, then drops up to
  // three leading blanks as the listing does. Drive 2 is C.
  std::string FreeLine() {
    auto space = dos_.FreeSpace(2);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10llu", static_cast<unsigned long long>(space->free_bytes()));
    std::string_view f(buf);
    for (int i = 0; i < 3 && f.front() == ' '; ++i) f.remove_prefix(1);
    return std::string(f) + " bytes remaining on drive.";
  }
  platform::MemoryDos dos_;
  Screen screen_;
};

// Checks the columns in both date widths, the name filter and the total: 98 + 700 = 798 bytes.
// Year bytes 89 and 126 become 1989 and 2026.
TEST_F(DirTest, TableListingWithAndWithoutCentury) {
  dos_.PutHostFile('C', "DATA/PEOPLE.DBF", TableHead(126, 12, 22, 1234, 700));
  dos_.PutHostFile('C', "DATA/OLD.DBF", TableHead(89, 3, 1, 5, 98));
  dos_.PutHostFile('C', "DATA/NOTES.TXT", "not listed");
  for (bool century : {false, true}) {
    SCOPED_TRACE(century);
    Screen s;
    s.century_ = century;
    ListDirectory(dos_, "C:\\DATA\\", s);
    const std::vector<std::string> want = {
        "",
        "Database Files    # Records    Last Update     Size",
        century ? "OLD.DBF                  5     03/01/1989          98"
                : "OLD.DBF                  5     03/01/89          98",
        century ? "PEOPLE.DBF            1234     12/22/2026         700"
                : "PEOPLE.DBF            1234     12/22/26         700",
        "",
        "    798 bytes in     2 files.",
        FreeLine(),
    };
    // Compares complete lines, so a column that moves by one position fails here.
    EXPECT_EQ(s.lines, want);
    EXPECT_EQ(s.line, "");
  }
}

TEST_F(DirTest, PlainListingNoneAndShortFiles) {
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
    dos_.PutHostFile('C', n, "12345");
  }
  ListDirectory(dos_, "C:\\*.TXT", screen_);
  // The gap after a name's twelve positions; it is there after the last name of a row too.
  const std::string pad7(7, ' ');
  const std::vector<std::string> want = {
      "",
      "A.TXT       " + pad7 + "B.TXT       " + pad7 + "C.TXT       " + pad7 + "D.TXT       " + pad7,
      "E.TXT       " + pad7,
      "",
      "     25 bytes in     5 files.",
      FreeLine(),
  };
  EXPECT_EQ(screen_.lines, want);

  // No table in the directory, or no name resolved: "None", no summary.
  for (std::optional<std::string_view> name :
       {std::optional<std::string_view>("C:\\EMPTY\\"), std::optional<std::string_view>()}) {
    // The directory exists but is empty, so the search itself finds no match; the second name
    // never gets as far as a search.
    dos_.PutHostDirectory('C', "EMPTY");
    Screen s;
    ListDirectory(dos_, name, s);
    EXPECT_EQ(s.lines, (std::vector<std::string>{"", "", "None", ""}));
  }

  // A table file of 3 bytes shows what its bytes give, without a crash.
  dos_.PutHostFile('C', "T/X.DBF", std::string("\x03\x7E\x01", 3));
  Screen s;
  ListDirectory(dos_, "C:\\T\\", s);
  ASSERT_GE(s.lines.size(), 3u);
  EXPECT_EQ(s.lines[2], "X.DBF                    0     01/00/26           3");
}

// Thirty tables pass one page but not two: after the prompt come 8 tables, a blank line, the
// summary and the free space, 11 lines in all.
TEST_F(DirTest, PagingAfterTwentyThreeLines) {
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "W/T%02d.DBF", i);
    dos_.PutHostFile('C', name, TableHead(126, 1, 2, 0, 40));
  }
  ListDirectory(dos_, "C:\\W\\", screen_);
  // The heading and 22 tables fill the first page; the prompt stays on the
  // line that follows, and a key other than ESC gives a line end.
  EXPECT_EQ(screen_.prompts, 1);
  ASSERT_GT(screen_.lines.size(), 25u);
  // lines[0] is the line end before the heading.
  EXPECT_EQ(screen_.lines[23].substr(0, 9), "T21.DBF  ");
  EXPECT_EQ(screen_.lines[24], "Press any key to continue ... ");
  EXPECT_EQ(screen_.lines[25].substr(0, 9), "T22.DBF  ");

  Screen esc;
  esc.keys = {kEscKey};
  ListDirectory(dos_, "C:\\W\\", esc);
  EXPECT_EQ(esc.prompts, 1);
  // The uncounted first line end, the heading and 22 tables: ESC at the prompt adds no line and no
  // summary.
  EXPECT_EQ(esc.lines.size(), 24u);
  EXPECT_EQ(esc.line, "Press any key to continue ... ");
}

TEST_F(DirTest, EscapeWaitingEndsTheListing) {
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) dos_.PutHostFile('C', n, "1");
  // The blank first line is number one, the row A to D number two, so the pager sees ESC right
  // after that row and E.TXT is never written.
  screen_.escape_after = 2;  // after the first row of names
  ListDirectory(dos_, "C:\\*.TXT", screen_);
  ASSERT_EQ(screen_.lines.size(), 2u);
  EXPECT_EQ(screen_.lines[1].substr(0, 5), "A.TXT");
  EXPECT_EQ(screen_.line, "");
}

}  // namespace
}  // namespace runtime::data
