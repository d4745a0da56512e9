// COPY FILE, RENAME, ERASE, TYPE and DIR end to end: compiled programs run
// against an in-memory disk, output checked byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/eval/eval_harness.h"

namespace transfer_test {
namespace {

using eval_test::Harness;
using eval_test::Outcome;

TEST(FileCommands, CopyRenameErase) {
  Harness h;
  auto& dos = h.host().dos;
  dos.PutHostFile('C', "A.TXT", "alpha");
  Outcome o = h.Run("COPY FILE a.txt TO b.txt\nERASE a.txt\nRENAME b.txt TO c.txt\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_FALSE(dos.HostFile('C', "A.TXT").has_value());
  EXPECT_FALSE(dos.HostFile('C', "B.TXT").has_value());
  EXPECT_EQ(dos.HostFile('C', "C.TXT"), "alpha");

  // RENAME onto an existing name: 7, which ON ERROR can take.
  dos.PutHostFile('C', "D.TXT", "delta");
  o = h.Run("RENAME c.txt TO d.txt\n");
  EXPECT_EQ(o.code, 7);
  o = h.Run("ON ERROR ? ERROR()\nRENAME c.txt TO d.txt\n? 'on'\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         7\ron");
  EXPECT_EQ(dos.HostFile('C', "D.TXT"), "delta");

  // A missing source: 1. ERASE of a missing file: nothing.
  EXPECT_EQ(h.Run("COPY FILE none.txt TO e.txt\n").code, 1);
  EXPECT_EQ(h.Run("ERASE none.txt\nDELETE FILE none.txt\n").code, 0);
}

// The structure table S (one memo field NOTE) with its index SX, and M, a
// table of that structure with its memo file M.DBT.
constexpr const char* kMakeTables =
    "CREATE s\nUSE s EXCLUSIVE\nAPPEND BLANK\nREPLACE field_name WITH 'NOTE', field_type WITH "
    "'M', field_len WITH 10\nCREATE m FROM s\nUSE s EXCLUSIVE\nINDEX ON field_name TO sx\n";

// The tables of kMakeTables and a text file A.TXT on the test's disk.
class OpenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dos.PutHostFile('C', "A.TXT", "alpha");
    const Outcome o = h.Run(kMakeTables);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    ASSERT_EQ(o.code, 0);
  }
  Harness h;
  platform::MemoryDos& dos = h.host().dos;
};

// COPY FILE over a file a work area holds open (the table, its memo file,
// an index) is refused with 108 and leaves the file as it was: the area
// would go on writing its header and records into the copied bytes. Once
// the area is closed the copy goes ahead.
TEST_F(OpenFiles, CopyFileOverAnOpenFileIsRefused) {
  Outcome o;
  const std::string s = dos.HostFile('C', "S.DBF").value_or("-");
  const std::string sx = dos.HostFile('C', "SX.NDX").value_or("-");
  const std::string m = dos.HostFile('C', "M.DBT").value_or("-");
  for (const char* program : {"USE s INDEX sx\nCOPY FILE a.txt TO s.dbf\n",
                              "USE s INDEX sx\nCOPY FILE a.txt TO C:SX.NDX\n",
                              "SELECT 3\nUSE m\nSELECT 1\nCOPY FILE a.txt TO m.dbt\n"}) {
    o = h.Run(program);
    EXPECT_EQ(o.code, 108) << program;
  }
  EXPECT_EQ(dos.HostFile('C', "S.DBF"), s);
  EXPECT_EQ(dos.HostFile('C', "SX.NDX"), sx);
  EXPECT_EQ(dos.HostFile('C', "M.DBT"), m);
  o = h.Run(
      "ON ERROR ?? ERROR()\nUSE s\nCOPY FILE a.txt TO s.dbf\nUSE\nCOPY FILE a.txt TO s.dbf\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "       108");
  EXPECT_EQ(dos.HostFile('C', "S.DBF"), "alpha");
  // Copying from an open table is a backup like any other.
  o = h.Run("USE m\nCOPY FILE m.dbt TO b.dbt\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(dos.HostFile('C', "B.DBT"), m);
}

// RENAME of a file a work area holds open (the table, its memo file, an
// index) is refused with 108: under its new name the area's file would no
// longer be seen as open, and COPY FILE (or COPY TO, INDEX ON, SAVE TO)
// onto that name would write over the table in use. Closed, it is renamed.
TEST_F(OpenFiles, RenameOfAnOpenFileIsRefused) {
  Outcome o;
  const std::string s = dos.HostFile('C', "S.DBF").value_or("-");
  for (const char* program : {"USE s INDEX sx\nRENAME s.dbf TO q.dbf\nCOPY FILE a.txt TO q.dbf\n",
                              "USE s INDEX sx\nRENAME sx.ndx TO qx.ndx\n",
                              "USE m\nRENAME m.dbt TO q.dbt\n"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(h.Run(program).code, 108);
  }
  EXPECT_EQ(dos.HostFile('C', "S.DBF"), s);
  EXPECT_TRUE(dos.HostFile('C', "SX.NDX").has_value());
  EXPECT_TRUE(dos.HostFile('C', "M.DBT").has_value());
  EXPECT_FALSE(dos.HostFile('C', "Q.DBF").has_value());
  o = h.Run("ON ERROR ?? ERROR()\nUSE s\nRENAME s.dbf TO q.dbf\nUSE\nRENAME s.dbf TO q.dbf\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "       108");
  EXPECT_EQ(dos.HostFile('C', "Q.DBF"), s);
  EXPECT_FALSE(dos.HostFile('C', "S.DBF").has_value());
}

TEST(FileCommands, TypeShowsTabsAndControls) {
  Harness h;
  h.host().dos.PutHostFile('C', "T.TXT",
                           "a\tb\r\n\x01"
                           "x\tc\r\nlast\x1A"
                           "after");
  const Outcome o = h.Run("TYPE t.txt\n? 'end'\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "\ra       b\r\x01"
            "x       c\rlast\r\rend");
  EXPECT_EQ(h.Run("TYPE none.txt\n").code, 1);
  EXPECT_EQ(h.Run("TYPE t.txt TO\n").code, 10);
  // TO PRINTER: nothing on the screen.
  const Outcome p = h.Run("TYPE t.txt TO PRINTER\n? 'end'\n");
  EXPECT_EQ(p.out.find("last"), std::string::npos) << p.out;
}

TEST(FileCommands, DirListings) {
  Harness h;
  auto& dos = h.host().dos;
  // No table: "None" and no summary.
  Outcome o = h.Run("DIR\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.out, "\r\rNone\r\r");
  std::string head(40, '\0');
  head[0] = 3;
  head[1] = 126;  // 2026
  head[2] = 12;
  head[3] = 22;
  head[4] = 7;
  dos.PutHostFile('C', "PEOPLE.DBF", head);
  o = h.Run("DIR\n");
  const std::string listing = o.out;
  EXPECT_NE(listing.find("\rDatabase Files    # Records    Last Update     Size\r"
                         "PEOPLE.DBF               7     12/22/26          40\r"
                         "\r     40 bytes in     1 files.\r"),
            std::string::npos)
      << listing;
  o = h.Run("SET CENTURY ON\nDIR\n");
  EXPECT_NE(o.out.find("PEOPLE.DBF               7     12/22/2026          40\r"),
            std::string::npos)
      << o.out;
  o = h.Run("DIR *.DBF\n");
  const std::string plain =
      "\rPEOPLE.DBF" + std::string(9, ' ') + "\r\r     40 bytes in     1 files.\r";
  EXPECT_EQ(o.out.substr(0, plain.size()), plain);
  EXPECT_NE(o.out.find(" bytes remaining on drive.\r"), std::string::npos);
}

TEST(FileCommands, DirPagesAndEscape) {
  Harness h;
  std::string head(40, '\0');
  head[0] = 3;
  head[1] = 126;
  head[2] = 1;
  head[3] = 2;
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "T%02d.DBF", i);
    h.host().dos.PutHostFile('C', name, head);
  }
  const std::string prompt = "Press any key to continue ... ";
  // A key other than ESC at the prompt: a line end, and the listing goes on.
  h.host().keys = "x";
  h.host().key_at = 0;
  Outcome o = h.Run("DIR\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  const std::size_t at = o.out.find(prompt);
  ASSERT_NE(at, std::string::npos) << o.out;
  EXPECT_EQ(o.out.find(prompt, at + 1), std::string::npos);
  // The heading and 22 tables before the prompt; T22 after its line end.
  EXPECT_EQ(o.out.substr(at - 52, 52), "T21.DBF                  0     01/02/26          40\r");
  EXPECT_EQ(o.out.substr(at + prompt.size(), 8), "\rT22.DBF");
  EXPECT_NE(o.out.find("   1200 bytes in    30 files.\r"), std::string::npos);
  // ESC at the prompt ends the listing there. (The key shows as waiting
  // only later, so that no check between instructions takes it first.)
  h.host().keys = "\x1b";
  h.host().key_at = 0;
  h.host().keys_from_poll = 1 << 30;
  o = h.Run("DIR\n? 'after'\n");
  EXPECT_EQ(o.out.find("T22.DBF"), std::string::npos);
  EXPECT_NE(o.out.find(prompt + "\rafter"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace transfer_test
