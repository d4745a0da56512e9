// Transfers between scripted lines of the host: a new table is never made
// over a table that another line has open (108, the table unchanged), and
// the receiving table of APPEND FROM is written under the sharing rules.
#include <gtest/gtest.h>

#include <chrono>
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
