// Transfers between scripted lines of the host: a new table is never made
// over a table that another line has open (108, the table unchanged), and
// the receiving table of APPEND FROM is written under the sharing rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lines_run.h"

namespace {

namespace fs = std::filesystem;

using lines_run::EndsWithCode;
using lines_run::OneRecordTable;
using lines_run::ReadFile;
using lines_run::WriteFile;

// Scripted lines in a directory of this suite's own.
class LinesRun : public lines_run::LinesRun {
 public:
  LinesRun() : lines_run::LinesRun("nalo_transfer_lines_") {}
};

TEST(TransferLines, NewTableOverAnotherLinesTable) {
  LinesRun r;
  const std::string before = ReadFile(r.dir() / "T.DBF");
  auto t = r.Run({"USE T\n? \"held\"\nWAIT \"\"\nUSE\n", "WAIT \"\"\nCREATE T\n? \"created\"\n"},
                 {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_TRUE(EndsWithCode(t[1], 108)) << t[1];
  EXPECT_EQ(t[1].find("created"), std::string::npos);
  t = r.Run({"USE T\nWAIT \"\"\nUSE\n", "CREATE S\nUSE S\nWAIT \"\"\nCOPY TO T\n? \"copied\"\n"},
            {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_TRUE(EndsWithCode(t[1], 108)) << t[1];
  EXPECT_EQ(ReadFile(r.dir() / "T.DBF"), before);
}

TEST(TransferLines, AppendFromStopsAtAnotherLinesFileLock) {
  LinesRun r;
  auto t = r.Run({"USE T\n? FLOCK()\nWAIT \"\"\n",
                  "USE T\nCOPY TO U\nWAIT \"\"\nAPPEND FROM U\n? \"appended\"\n"},
                 {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_EQ(t[0], "\r.T.\r");
  EXPECT_TRUE(EndsWithCode(t[1], 108)) << t[1];
  EXPECT_EQ(t[1].find("appended"), std::string::npos);
  EXPECT_EQ(ReadFile(r.dir() / "T.DBF").size(), 32u + 64 + 1 + 16 + 1);
}

// A table of memo texts: N C(3) holding 1, 2, 3 and BODY M naming the
// texts of `texts` (the second runs over two blocks), with its memo file.
void WriteMemoTable(const fs::path& dir, const std::string& name,
                    const std::vector<std::string>& texts) {
  std::string h(32, '\0');
  h[0] = static_cast<char>(0x83);
  h[4] = static_cast<char>(texts.size());
  h[8] = static_cast<char>(32 + 64 + 1);
  h[10] = 1 + 3 + 10;
  auto field = [](const char* n, char type, int len) {
    std::string d(32, '\0');
    for (int i = 0; n[i] != 0; ++i) d[static_cast<std::size_t>(i)] = n[i];
    d[11] = type;
    d[16] = static_cast<char>(len);
    return d;
  };
  h += field("N", 'C', 3) + field("BODY", 'M', 10) + "\r";
  std::string dbt(512, '\0');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t block = dbt.size() / 512;
    std::string t = texts[i] + "\x1A\x1A";
    t.resize((t.size() + 511) / 512 * 512, '\0');
    dbt += t;
    char rec[48];
    std::snprintf(rec, sizeof rec, " %-3zu%10zu", i + 1, block);
    h += rec;
  }
  h += "\x1A";
  dbt[0] = static_cast<char>(dbt.size() / 512);
  WriteFile(dir / (name + ".DBF"), h);
  WriteFile(dir / (name + ".DBT"), dbt);
}

// The memo texts of a table written by WriteMemoTable's layout, by N.
std::vector<std::pair<std::string, std::string>> MemoTexts(const fs::path& dir,
                                                           const std::string& name) {
  const std::string f = ReadFile(dir / (name + ".DBF"));
  const std::string m = ReadFile(dir / (name + ".DBT"));
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(f[i]); };
  const std::size_t count = u(4) | u(5) << 8, header = u(8) | u(9) << 8, length = u(10);
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t r = 0; r < count; ++r) {
    const std::string rec = f.substr(header + r * length, length);
    const std::size_t block = std::stoul(rec.substr(4, 10));
    const std::size_t at = block * 512;
    const std::size_t end = at < m.size() ? m.find('\x1A', at) : std::string::npos;
    out.emplace_back(rec.substr(1, 3), end == std::string::npos ? "?" : m.substr(at, end - at));
  }
  return out;
}

// Two lines append from a table with memo texts into one table at once,
// taking turns between records: each copy goes to the memo file's next
// free block as it stands then, so every record names its own text (they
// used to be copied over each other's blocks).
TEST(TransferLines, MemoTextsOfTwoLinesAppendingAtOnceStayApart) {
  LinesRun r;
  const std::vector<std::string> texts = {"first text", std::string(700, 'b') + " second",
                                          "third text"};
  WriteMemoTable(r.dir(), "SRC", texts);
  r.Run({"USE SRC\nCOPY STRUCTURE TO MB\n"}, {""});
  const std::string append = "USE MB\nAPPEND FROM SRC\nAPPEND FROM SRC\n? RECCOUNT()\n";
  auto t = r.Run({append, append}, {"wait 500\n", "wait 500\n"});
  const auto got = MemoTexts(r.dir(), "MB");
  ASSERT_EQ(got.size(), 12u) << t[0] << t[1];
  for (const auto& [n, text] : got) {
    SCOPED_TRACE(n);
    EXPECT_EQ(text, texts.at(std::stoul(n) - 1));
  }
}

// A table another line holds open is not copied over (108, trappable) nor
// erased (nothing reported, the file stays): either would leave that line
// writing into a file that is no longer its table. Once it has closed the
// table, both go ahead.
TEST(TransferLines, FileCommandsLeaveAnotherLinesTableAlone) {
  LinesRun r;
  WriteFile(r.dir() / "A.TXT", "alpha");
  auto t = r.Run({"USE T\n? \"held\"\nWAIT \"\"\nUSE\nWAIT \"\"\n",
                  "ON ERROR ?? ERROR()\nWAIT \"\"\nCOPY FILE A.TXT TO T.DBF\nERASE T.DBF\n"
                  "? FILE(\"T.DBF\")\nWAIT \"\"\nCOPY FILE A.TXT TO T.DBF\n? \"copied\"\n"},
                 {"wait 50\nkeys x\nwait 50\nkeys x\n", "wait 5\nkeys y\nwait 80\nkeys y\n"});
  EXPECT_EQ(t[0], "\rheld\r\r") << t[0];
  EXPECT_EQ(t[1], "\r       108\r.T.\r\rcopied") << t[1];
  EXPECT_EQ(ReadFile(r.dir() / "T.DBF"), "alpha");
}

// Each line's AVERAGE and COPY TO keep their own state between their
// executions while the lines take turns in the middle of them.
TEST(TransferLines, TotalsAndCopiesOfTwoLinesAtOnceKeepTheirOwnState) {
  LinesRun r;
  r.Run({"USE T EXCLUSIVE\nREPLACE N WITH 1\ni = 2\nDO WHILE i <= 60\n  APPEND BLANK\n"
         "  REPLACE N WITH i\n  i = i + 1\nENDDO\n"},
        {""});
  auto a = [](const std::string& to) {
    return "USE T\nAVERAGE N TO x\nCOPY TO " + to + " FOR N > 40\nUSE " + to +
           "\n? x, RECCOUNT()\n";
  };
  const std::string b =
      "USE T\nAVERAGE N TO y FOR N <= 10\nCOPY TO U2 FOR N <= 5\nUSE U2\n? y, RECCOUNT()\n";
  auto t = r.Run({a("U1"), b, a("U3")}, {"", "", ""});
  // 1 + ... + 60 over 60 records; 1 + ... + 10 over 10.
  EXPECT_NE(t[0].find(" 30.5         20"), std::string::npos) << t[0];
  EXPECT_NE(t[1].find(" 5.5          5"), std::string::npos) << t[1];
  EXPECT_NE(t[2].find(" 30.5         20"), std::string::npos) << t[2];
}

}  // namespace
