// COPY TO, APPEND FROM, COPY STRUCTURE, STRUCTURE EXTENDED, CREATE and
// CREATE ... FROM end to end: programs compiled and run against an
// in-memory disk, the files they write checked byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/dbt_memo.h"
#include "tests/eval/eval_harness.h"

namespace transfer_test {
namespace {

using eval_test::Harness;
using eval_test::Outcome;

// Makes table `name` with the structure rows "NAME TYPE LEN DEC".
std::string MakeTable(const std::string& name,
                      const std::vector<std::tuple<std::string, char, int, int>>& fields) {
  std::string p = "CREATE s_" + name + "\nUSE s_" + name + "\n";
  for (const auto& [n, t, l, d] : fields) {
    p += "APPEND BLANK\nREPLACE field_name WITH '" + n + "', field_type WITH '" +
         std::string(1, t) + "', field_len WITH " + std::to_string(l) + ", field_dec WITH " +
         std::to_string(d) + "\n";
  }
  p += "CREATE " + name + " FROM s_" + name + "\n";
  return p;
}

// P: NAME C 10, AGE N 3, BORN D, with Smith (42, 1960-01-01), a blank
// record and Jones (7, no date), the blank one deleted.
std::string People() {
  return MakeTable("p", {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}}) +
         "APPEND BLANK\nREPLACE name WITH 'Smith', age WITH 42, born WITH CTOD('01/01/60')\n"
         "APPEND BLANK\nDELETE\n"
         "APPEND BLANK\nREPLACE name WITH 'Jones', age WITH 7\n";
}

class TransferTest : public ::testing::Test {
 protected:
  Outcome Run(const std::string& program) {
    Outcome o = h_.Run(program);
    EXPECT_TRUE(o.compiled) << o.compile_output;
    return o;
  }
  std::string File(const char* name) { return h_.host().dos.HostFile('C', name).value_or("-"); }
  // The records of a table file as text, one string per record.
  std::vector<std::string> Records(const char* name) {
    const std::string f = File(name);
    std::vector<std::string> out;
    if (f.size() < 12) return out;
    const auto u = [&](std::size_t i) { return static_cast<unsigned char>(f[i]); };
    const std::uint32_t count =
        u(4) | u(5) << 8 | u(6) << 16 | static_cast<std::uint32_t>(u(7)) << 24;
    const std::size_t header = u(8) | u(9) << 8, length = u(10) | u(11) << 8;
    for (std::uint32_t r = 0; r < count; ++r) out.push_back(f.substr(header + r * length, length));
    return out;
  }
  Harness h_;
};

TEST_F(TransferTest, CopyToTextLayouts) {
  Outcome o = Run(People() +
                  "COPY TO d DELIMITED\n"
                  "COPY TO b DELIMITED WITH BLANK\n"
                  "COPY TO s SDF\n"
                  "COPY TO q DELIMITED WITH '|'\n"
                  "COPY TO e DELIMITED WITH ''\n"
                  "SET DELETED ON\n"
                  "COPY TO f FIELDS age, name FOR age > 1 DELIMITED\n"
                  "? RECNO(), SELECT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(File("D.TXT"), "\"Smith\",42,19600101\r\n\"\",,\r\n\"Jones\",7,\r\n\x1A");
  EXPECT_EQ(File("B.TXT"), "Smith 42 19600101\r\n  \r\nJones 7 \r\n\x1A");
  EXPECT_EQ(File("S.TXT"), "Smith      4219600101\r\n" + std::string(21, ' ') +
                               "\r\nJones       7        \r\n\x1A");
  EXPECT_EQ(File("Q.TXT"), "|Smith|,42,19600101\r\n||,,\r\n|Jones|,7,\r\n\x1A");
  EXPECT_EQ(File("E.TXT"), "Smith,42,19600101\r\n,,\r\nJones,7,\r\n\x1A");
  EXPECT_EQ(File("F.TXT"), "42,\"Smith\"\r\n7,\"Jones\"\r\n\x1A");
  // The scope ends at EOF in the starting area.
  EXPECT_EQ(o.out, "\r         4          1");
}

TEST_F(TransferTest, CopyToTableAndAppendFromByName) {
  Outcome o = Run(
      People() + "COPY TO c FIELDS born, name\n" +
      MakeTable(
          "r",
          {{"AGE", 'C', 3, 0}, {"NAME", 'C', 4, 0}, {"BORN", 'D', 8, 0}, {"EXTRA", 'N', 5, 1}}) +
      "APPEND FROM p\n"
      "? RECCOUNT(), SELECT()\n"
      "USE c\n"
      "? FIELD(1), FIELD(2), RECCOUNT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         3          1\rBORN NAME          3");
  // C: born then name; the deleted mark is carried over.
  EXPECT_EQ(Records("C.DBF"),
            (std::vector<std::string>{" 19600101Smith     ", "*                  ",
                                      "         Jones     "}));
  // R: AGE is character here and numeric there: blank. NAME is cut to 4.
  EXPECT_EQ(Records("R.DBF"), (std::vector<std::string>{" "
                                                        "   "
                                                        "Smit"
                                                        "19600101"
                                                        "     ",
                                                        "*"
                                                        "   "
                                                        "    "
                                                        "        "
                                                        "     ",
                                                        " "
                                                        "   "
                                                        "Jone"
                                                        "        "
                                                        "     "}));
}

TEST_F(TransferTest, AppendFromText) {
  auto& dos = h_.host().dos;
  dos.PutHostFile('C', "CSV.TXT",
                  "\"Widget, large\",12,19991231\r\n"
                  "Bolt,,20000101\n"
                  "Nut\r\n");
  dos.PutHostFile('C', "EMPTY.TXT", "");
  dos.PutHostFile('C', "EOF.TXT",
                  "\x1A"
                  "Smith,1\r\n");
  dos.PutHostFile('C', "S.TXT", "Ann         519700305\r\nBob        12        ");
  Outcome o = Run(People() + "USE p EXCLUSIVE\nZAP\n" +
                  "APPEND FROM csv DELIMITED\n"
                  "APPEND FROM empty DELIMITED\n"
                  "APPEND FROM eof DELIMITED\n"
                  "APPEND FROM s SDF\n"
                  "APPEND FROM csv NEXT 1 DELIMITED\n"
                  "? RECCOUNT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         6");
  EXPECT_EQ(Records("P.DBF"),
            (std::vector<std::string>{" Widget, la 1219991231", " Bolt        020000101",
                                      " Nut         0        ", " Ann         519700305",
                                      " Bob        12        ", " Widget, la 1219991231"}));
}

TEST_F(TransferTest, CopyOntoItselfIsRefused) {
  const std::string before_program = People();
  Outcome o = Run(before_program + "COPY TO p\n");
  EXPECT_EQ(o.code, 108);
  EXPECT_EQ(Records("P.DBF").size(), 3u);
  o = Run("USE p\nCOPY TO p.dbf DELIMITED\n");
  EXPECT_EQ(o.code, 108);
  EXPECT_EQ(Records("P.DBF").size(), 3u);
  // ERASE of a table a work area has open leaves it in place, reporting
  // nothing; once closed it goes.
  o = Run("USE p\nERASE p.dbf\n? RECCOUNT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         3");
  EXPECT_EQ(Records("P.DBF").size(), 3u);
  EXPECT_EQ(Run("ERASE p.dbf\n").code, 0);
  EXPECT_EQ(File("P.DBF"), "-");
  // APPEND FROM the receiving table itself would read the records it adds
  // and never reach the end: refused the same way, the table untouched,
  // by any spelling, from another area holding it or read as a text (which
  // failed as a full disk).
  Run(before_program);
  const std::string table = File("P.DBF");
  for (const char* program :
       {"USE p\nAPPEND FROM p\n", "USE p\nAPPEND FROM C:P.DBF ALL\n",
        "SELECT 2\nUSE p\nSELECT 1\nUSE p\nAPPEND FROM p\n", "USE p\nAPPEND FROM p.dbf SDF\n"}) {
    o = Run(program);
    EXPECT_EQ(o.code, 108) << program;
    EXPECT_EQ(File("P.DBF"), table) << program;
  }
  // ON ERROR takes it, and the line goes on in the receiving area with no
  // temporary area left open.
  o =
      Run("ON ERROR ?? ERROR()\nUSE p\nAPPEND FROM p\n? SELECT(), RECCOUNT(), DBF()\nSELECT 2\n"
          "? DBF()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "       108\r         1          3 C:\\P.DBF\r");
  // Nor is a new table or a text made over the table's index: the index
  // stays as it was.
  ASSERT_EQ(Run("USE p EXCLUSIVE\nINDEX ON name TO px\n").code, 0);
  const std::string index = File("PX.NDX");
  for (const char* program :
       {"USE p INDEX px\nCOPY TO px.ndx SDF\n", "USE p INDEX px\nCOPY STRUCTURE TO px.ndx\n",
        "SELECT 4\nUSE p INDEX px\nSELECT 1\nUSE p\nCOPY TO px.ndx\n"}) {
    o = Run(program);
    EXPECT_EQ(o.code, 108) << program;
    EXPECT_EQ(File("PX.NDX"), index) << program;
  }
  // Another table open in another area is a source like any other.
  o = Run("USE p\nCOPY TO q\nSELECT 2\nUSE q\nSELECT 1\nAPPEND FROM q\n? RECCOUNT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         6");
  // No table in the current area: 52.
  EXPECT_EQ(Run("COPY TO x\n").code, 52);
  EXPECT_EQ(Run("APPEND FROM x\n").code, 52);
}

TEST_F(TransferTest, RunEndingMidTransferClosesTheText) {
  const std::string program = People() +
                              "n = 0\nDO WHILE n < 50\n  APPEND BLANK\n  n = n + 1\nENDDO\n"
                              "COPY TO d DELIMITED\n";
  Outcome o = Run(program);
  ASSERT_EQ(o.code, 0);
  const std::uint32_t steps = h_.host().run().steps;
  const std::string whole = File("D.TXT");
  // The same run stopped 20 steps before its end: inside COPY TO.
  h_.host().dispatch.step_limit = steps - 20;
  (void)h_.Run(program);
  h_.host().dispatch.step_limit = 0;
  const std::string part = File("D.TXT");
  ASSERT_LT(part.size(), whole.size());
  EXPECT_EQ(part.back(), '\x1A');
  EXPECT_EQ(whole.compare(0, part.size() - 1, part, 0, part.size() - 1), 0);
  // The next run starts afresh.
  o = Run("USE p\nCOPY TO d DELIMITED\n? RECCOUNT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(File("D.TXT"), whole);
}

TEST_F(TransferTest, ClauseErrors) {
  Run(People());
  std::string all_areas;
  for (int i = 1; i <= 10; ++i) all_areas += "SELECT " + std::to_string(i) + "\nUSE p\n";
  const struct {
    std::string program;
    int want;
  } kCases[] = {
      {"USE p\nCOPY TO x DELIMITED SDF\n", 10},
      {"USE p\nCOPY TO x DELIMITED nosuch\n", 1083},
      {"USE p\nCOPY TO x DELIMITED WITH (5)\n", 1084},
      {"USE p\nCOPY TO x FIELDS nosuch\n", 1138},
      {"USE p\nCOPY TO x FIELDS FOR age > 1\n", 1138},
      {"USE p\nCOPY TO x FOR age > 1 FOR age > 2\n", 10},
      {all_areas + "COPY TO x\n", 1136},
      {all_areas + "APPEND FROM q\n", 1136},
      {"USE p\nAPPEND FROM nosuch\n", 1},
      {"USE p\nCOPY TO x DELIMITED WITH BLANK FOR age > 1\n", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(Run(c.program).code, c.want);
  }
}

TEST_F(TransferTest, StructureExtendedAndCopyStructure) {
  Outcome o = Run(People() +
                  "COPY TO x STRUCTURE EXTENDED\n"
                  "COPY STRUCTURE TO e FIELDS born, name\n"
                  "COPY STRUCTURE FIELDS age TO e2\n"
                  "USE e\n? RECCOUNT(), FCOUNT(), FIELD(1)\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         0          2 BORN");
  const std::string x = File("X.DBF");
  ASSERT_EQ(x.size(), 161u + 3 * 18 + 1);
  EXPECT_EQ(x.substr(161), " NAME      C 10  0 AGE       N  3  0 BORN      D  8  0\x1A");
  const std::string e = File("E.DBF");
  ASSERT_EQ(e.size(), 32u * 3 + 2);
  EXPECT_EQ(e.substr(32, 4), std::string("BORN", 4));
  EXPECT_EQ(e[11 + 32], 'D');
  EXPECT_EQ(static_cast<unsigned char>(e[10]), 19);  // record length 1 + 8 + 10
  EXPECT_EQ(e.substr(96), "\x0D\x1A");
  EXPECT_EQ(Run("USE p\nCOPY STRUCTURE\n").code, 1088);
  EXPECT_EQ(Run("USE p\nCOPY STRUCTURE TO e FIELDS nosuch\n").code, 1138);
}

TEST_F(TransferTest, CreateFromErrors) {
  const struct {
    std::vector<std::tuple<std::string, char, int, int>> rows;
    int want;
  } kCases[] = {
      {{{"A", 'C', 0, 0}}, 33},
      {{{"A", 'C', 256, 0}}, 33},
      {{{"A", 'C', 10, 0}, {"B", 'N', 5, 2}}, 0},
  };
  for (const auto& c : kCases) {
    Outcome o = Run(MakeTable("n", c.rows) + "? FCOUNT()\n");
    EXPECT_EQ(o.code, c.want);
    if (c.want == 0) {
      EXPECT_EQ(o.out, "\r         2");
    }
  }
  // Lengths adding up to 4000 (a record length of 4001): 137; 3999 passes.
  for (int last : {175, 174}) {
    std::vector<std::tuple<std::string, char, int, int>> rows;
    for (int i = 0; i < 15; ++i) rows.emplace_back("F" + std::to_string(i), 'C', 255, 0);
    rows.emplace_back("LAST", 'C', last, 0);
    EXPECT_EQ(Run(MakeTable("big", rows)).code, last == 175 ? 137 : 0) << last;
  }
  // Not a structure-extended table.
  EXPECT_EQ(Run(People() + "CREATE y FROM p\n").code, 33);
  // A table made from its own description would be deleted before it is
  // read: refused with 108, the description kept and the current area's
  // table still open.
  Run(MakeTable("s", {{"A", 'C', 10, 0}}));
  const std::string description = File("S_S.DBF");
  for (const char* program :
       {"USE s_s\nCREATE s_s FROM s_s\n", "USE s\nCREATE C:S_S.DBF FROM s_s\n"}) {
    Outcome o = Run(program);
    EXPECT_EQ(o.code, 108) << program;
    EXPECT_EQ(File("S_S.DBF"), description) << program;
  }
  Outcome o = Run("ON ERROR ?? ERROR()\nUSE s\nCREATE s_s FROM s_s\n? DBF()\n");
  EXPECT_EQ(o.out, "       108\rC:\\S.DBF");
}

TEST_F(TransferTest, MemoTextsAreCopied) {
  // A table with a memo field, written by the storage layer: record 1 names
  // block 1, record 2 has no memo.
  auto& dos = h_.host().dos;
  const runtime::data::FieldSpec fields[] = {{"ID", 'N', 3, 0}, {"NOTES", 'M', 10, 0}};
  {
    auto h = dos.Create("C:\\M.DBF", 0);
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(runtime::data::DbfTable::Create(dos, *h, fields, {1990, 6, 15}).ok());
    auto t = runtime::data::DbfTable::Open(dos, *h);
    ASSERT_TRUE(t.ok());
    std::vector<std::uint8_t> rec(14);
    ASSERT_TRUE(t->AppendBlank(rec).ok());
    const std::string r1 = "   1         1";
    ASSERT_TRUE(t->WriteRecord(1, std::vector<std::uint8_t>(r1.begin(), r1.end())).ok());
    ASSERT_TRUE(t->AppendBlank(rec).ok());
    const std::string r2 = "   2          ";
    ASSERT_TRUE(t->WriteRecord(2, std::vector<std::uint8_t>(r2.begin(), r2.end())).ok());
    ASSERT_TRUE(t->FlushHeader({1990, 6, 15}).ok());
    (void)dos.Close(*h);
    auto m = dos.Create("C:\\M.DBT", 0);
    ASSERT_TRUE(m.ok());
    auto memo = runtime::data::MemoFile::Create(dos, *m);
    ASSERT_TRUE(memo.ok());
    auto mf = runtime::data::MemoFile::Open(dos, *m);
    ASSERT_TRUE(mf.ok());
    ASSERT_TRUE(mf->AppendText(std::string(700, 'x') + "end").ok());
    (void)dos.Close(*m);
  }
  Outcome o = Run("USE m\nCOPY TO m2\nUSE m2\nAPPEND FROM m\n? RECCOUNT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         4");
  // M2: records 1 and 3 name copies of the text; records 2 and 4 stay blank.
  EXPECT_EQ(Records("M2.DBF"), (std::vector<std::string>{"   1         1", "   2          ",
                                                         "   1         3", "   2          "}));
  const std::string dbt = File("M2.DBT");
  ASSERT_EQ(dbt.size(), 5u * 512);
  EXPECT_EQ(static_cast<unsigned char>(dbt[0]), 5);  // next free block
  EXPECT_EQ(dbt.substr(512, 700), std::string(700, 'x'));
  EXPECT_EQ(dbt.substr(1212, 5), "end\x1A\x1A");
  EXPECT_EQ(dbt.substr(3 * 512, 10), std::string(10, 'x'));
  // A text or a table made over the memo file of an open table would lose
  // every memo text of it: refused, the memo file as it was.
  const std::string memo = File("M.DBT");
  for (const char* program : {"USE m\nCOPY TO m.dbt DELIMITED\n", "USE m\nCOPY TO m.dbt\n"}) {
    o = Run(program);
    EXPECT_EQ(o.code, 108) << program;
    EXPECT_EQ(File("M.DBT"), memo) << program;
  }

  // A memo text that runs past the end of the giving memo file: 1207, and
  // the records moved before it stay.
  dos.PutHostFile('C', "M.DBT", dbt.substr(0, 512 + 600));  // block 2 cut short
  o = Run("USE m\nCOPY TO m3\n");
  EXPECT_EQ(o.code, 1207);
  o = Run("USE m3\n? RECCOUNT(), SELECT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         1          1");
}

}  // namespace
}  // namespace transfer_test
