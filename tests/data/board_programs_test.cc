// Table work as board programs do it, end to end in process: chains of
// relations, the scopes that CONTINUE resumes, and the one record of a mail
// file. Each case once went wrong in a program written the ordinary way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/data/dbf_table.h"
#include "runtime/data/key_of_record.h"
#include "runtime/data/ndx_check.h"
#include "tests/eval/eval_harness.h"

namespace {

using eval_test::Harness;
using runtime::data::FieldSpec;

void MakeTable(Harness& h, const std::string& name, const std::vector<FieldSpec>& fields) {
  platform::MemoryDos& dos = h.host().dos;
  (void)dos.Delete("C:\\" + name);
  auto fh = dos.Create("C:\\" + name);
  ASSERT_TRUE(fh.ok());
  ASSERT_TRUE(runtime::data::DbfTable::Create(dos, *fh, fields, {2026, 1, 2}).ok());
  (void)dos.Close(*fh);
}

std::string FileOf(Harness& h, const std::string& name) {
  auto f = h.host().dos.HostFile('C', name);
  return f ? *f : std::string();
}

// Orders -> customers -> regions, both keyed: the customers' relation is
// read with the customers current when the orders move them. ORDERS has a
// REGION field of its own (another meaning) so that reading the key in the
// wrong area shows as a wrong region, not only as a missing field.
TEST(BoardPrograms, ATwoLevelRelationChainReadsEachKeyInItsParent) {
  Harness h;
  MakeTable(h, "ORDERS.DBF", {{"ONO", 'N', 3, 0}, {"CUST", 'C', 4, 0}, {"REGION", 'C', 2, 0}});
  MakeTable(h, "CUSTS.DBF", {{"CUST", 'C', 4, 0}, {"CNAME", 'C', 6, 0}, {"REGION", 'C', 2, 0}});
  MakeTable(h, "REGIONS.DBF", {{"REGION", 'C', 2, 0}, {"RNAME", 'C', 6, 0}});
  MakeTable(h, "ITEMS.DBF", {{"INAME", 'C', 6, 0}});
  const std::string setup =
      "SELECT 3\nUSE REGIONS EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE REGION WITH \"R1\", RNAME WITH \"North\"\n"
      "APPEND BLANK\nREPLACE REGION WITH \"R2\", RNAME WITH \"South\"\n"
      "INDEX ON REGION TO RREG\n"
      "SELECT 2\nUSE CUSTS EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE CUST WITH \"C1\", CNAME WITH \"Alpha\", REGION WITH \"R2\"\n"
      "APPEND BLANK\nREPLACE CUST WITH \"C2\", CNAME WITH \"Beta\", REGION WITH \"R1\"\n"
      "APPEND BLANK\nREPLACE CUST WITH \"C3\", CNAME WITH \"Gamma\", REGION WITH \"R9\"\n"
      "INDEX ON UPPER(CUST) TO CCUST\n"
      "SET RELATION TO REGION INTO REGIONS\n"
      "SELECT 4\nUSE ITEMS\n"
      "APPEND BLANK\nREPLACE INAME WITH \"one\"\n"
      "APPEND BLANK\nREPLACE INAME WITH \"two\"\n"
      "SELECT 1\nUSE ORDERS\n"
      "APPEND BLANK\nREPLACE ONO WITH 1, CUST WITH \"C2\", REGION WITH \"R2\"\n"
      "APPEND BLANK\nREPLACE ONO WITH 2, CUST WITH \"c1\", REGION WITH \"R1\"\n"
      "APPEND BLANK\nREPLACE ONO WITH 3, CUST WITH \"C3\", REGION WITH \"R1\"\n"
      "SET RELATION TO UPPER(CUST) INTO CUSTS\n"
      "SET RELATION TO RECNO() INTO ITEMS ADDITIVE\n";
  auto o = h.Run(setup +
                 "GO TOP\n"
                 "DO WHILE .NOT. EOF()\n"
                 "  ? ONO, CUSTS->CNAME, REGIONS->RNAME, ITEMS->INAME\n"
                 "  SKIP\n"
                 "ENDDO\n"
                 "LOCATE FOR REGIONS->RNAME = \"South\"\n"
                 "? FOUND(), RECNO()\n"
                 "COUNT FOR CUSTS->REGION = \"R1\" TO n\n"
                 "? n\n"
                 // The middle of the chain moved on its own moves its child.
                 "SELECT 2\nGO TOP\n? CNAME, REGIONS->RNAME\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r         1 Beta   North  one   "
            "\r         2 Alpha  South  two   "
            "\r         3 Gamma " +
                std::string(14, ' ') +  // no region R9, no item 3
                "\r.T.          2"
                "\r         1"
                "\rAlpha  South ");
}

// A filter on the fields of a related area is read with the children on
// the record tested: every movement, in record and index order, sees each
// record's own child.
TEST(BoardPrograms, AFilterOnARelatedAreaReadsEachRecordsChild) {
  Harness h;
  MakeTable(h, "ORDERS.DBF", {{"ONO", 'N', 3, 0}, {"CUST", 'C', 4, 0}});
  MakeTable(h, "CUSTS.DBF", {{"CUST", 'C', 4, 0}, {"REGION", 'C', 2, 0}});
  auto o = h.Run(
      "SELECT 2\nUSE CUSTS EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE CUST WITH \"C1\", REGION WITH \"R2\"\n"
      "APPEND BLANK\nREPLACE CUST WITH \"C2\", REGION WITH \"R1\"\n"
      "INDEX ON CUST TO CCUST\n"
      "SELECT 1\nUSE ORDERS EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE ONO WITH 1, CUST WITH \"C2\"\n"
      "APPEND BLANK\nREPLACE ONO WITH 2, CUST WITH \"C1\"\n"
      "APPEND BLANK\nREPLACE ONO WITH 3, CUST WITH \"C9\"\n"
      "APPEND BLANK\nREPLACE ONO WITH 4, CUST WITH \"C2\"\n"
      "APPEND BLANK\nREPLACE ONO WITH 5, CUST WITH \"C1\"\n"
      "INDEX ON -ONO TO ODESC\nSET ORDER TO 0\n"
      "SET RELATION TO CUST INTO CUSTS\n"
      "SET FILTER TO CUSTS->REGION = \"R1\"\n"
      "GO TOP\n? ONO\nSKIP\n? ONO\nSKIP\n? EOF()\n"
      "GO BOTTOM\n? ONO\nSKIP -1\n? ONO\n"
      "COUNT TO n\n? n\n"
      "SET FILTER TO CUSTS->REGION = \"R2\"\n"
      "SET ORDER TO 1\nGO TOP\n? ONO\nSKIP\n? ONO\n"
      "SET SOFTSEEK ON\nSEEK -3\n? FOUND(), ONO\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r         1\r         4\r.T."
            "\r         4\r         1"
            "\r         2"
            // In descending order, and a SEEK that lands on a hidden record.
            "\r         5\r         2\r.F.          2");
}

// INDEX ON makes its file anew: over an index, table or memo file that
// another area has open it fails with 108 and leaves the file alone (the
// other area went on writing into the file that was gone); over an index
// of its own area it rebuilds it.
TEST(BoardPrograms, IndexOnLeavesFilesOtherAreasHaveOpen) {
  Harness h;
  const struct {
    const char* program;
    int code;
    const char* out;
  } kCases[] = {
      {"SELECT 2\nUSE Q EXCLUSIVE\nINDEX ON CUST TO PN\n", 108, ""},
      {"SELECT 2\nUSE Q EXCLUSIVE\nINDEX ON CUST TO P.DBF\n", 108, ""},
      {"SELECT 2\nUSE Q EXCLUSIVE\nON ERROR ? ERROR()\nINDEX ON CUST TO PN\nSELECT 1\n"
       "APPEND BLANK\nREPLACE NAME WITH \"b\"\nGO TOP\n? NAME\n",
       0, "\r       108\ra       "},
      {"USE P EXCLUSIVE INDEX PN\nINDEX ON UPPER(NAME) TO PN\n? INDEXKEY(1)\n", 0, "\rUPPER(NAME)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    MakeTable(h, "P.DBF", {{"NAME", 'C', 8, 0}});
    MakeTable(h, "Q.DBF", {{"CUST", 'C', 4, 0}});
    ASSERT_EQ(h.Run("USE P EXCLUSIVE\nAPPEND BLANK\nREPLACE NAME WITH \"a\"\nINDEX ON NAME TO PN\n"
                    "USE Q\nAPPEND BLANK\n")
                  .code,
              0);
    const std::string table = FileOf(h, "P.DBF");
    auto o = h.Run(std::string("USE P INDEX PN\n") + c.program);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code) << o.out;
    EXPECT_EQ(o.out, c.out);
    if (c.code != 0) {
      EXPECT_EQ(FileOf(h, "P.DBF"), table);
    }
    const std::string index = FileOf(h, "PN.NDX");
    const auto check = runtime::data::CheckIndexFile(
        std::span(reinterpret_cast<const std::uint8_t*>(index.data()), index.size()));
    ASSERT_TRUE(check.status.ok()) << check.problem;
    EXPECT_NE(std::string(check.header.expression).find("NAME"), std::string::npos);
    EXPECT_EQ(check.entries.size(), FileOf(h, "P.DBF")[4] == 2 ? 2u : 1u);
  }
}

// LOCATE NEXT n and RECORD n: CONTINUE looks on only inside the records
// the scope allowed, and finds nothing once they are used up: it stays on
// the scope's last record, as a LOCATE that runs out of its scope does
// (on the match itself when that was the last). Other scopes go on to the
// end.
TEST(BoardPrograms, ContinueKeepsToTheScopeOfItsLocate) {
  Harness h;
  const struct {
    const char* program;
    const char* want;
  } kCases[] = {
      // Records 1..6 hold C2 C1 C3 C2 C1 C2.
      {"GO 2\nLOCATE NEXT 2 FOR CUST = \"C1\"\n? FOUND(), RECNO()\n"
       "CONTINUE\n? FOUND(), RECNO(), EOF()\n",
       "\r.T.          2\r.F.          3 .F."},
      {"GO 1\nLOCATE NEXT 4 FOR CUST = \"C2\"\n? FOUND(), RECNO()\n"
       "CONTINUE\n? FOUND(), RECNO()\nCONTINUE\n? FOUND(), RECNO(), EOF()\n",
       "\r.T.          1\r.T.          4\r.F.          4 .F."},
      {"GO 4\nLOCATE NEXT 3 FOR CUST = \"C1\"\n? FOUND(), RECNO()\n"
       "CONTINUE\n? FOUND(), RECNO(), EOF()\n",
       "\r.T.          5\r.F.          6 .F."},
      {"LOCATE RECORD 4 FOR CUST = \"C2\"\n? FOUND(), RECNO()\n"
       "CONTINUE\n? FOUND(), RECNO()\n",
       "\r.T.          4\r.F.          4"},
      // A limited LOCATE that found nothing leaves CONTINUE nothing.
      {"GO 2\nLOCATE NEXT 1 FOR CUST = \"C3\"\n? FOUND(), RECNO()\n"
       "CONTINUE\n? FOUND(), RECNO()\n",
       "\r.F.          2\r.F.          2"},
      {"GO 2\nLOCATE REST FOR CUST = \"C2\"\n? FOUND(), RECNO()\n"
       "CONTINUE\n? FOUND(), RECNO()\nCONTINUE\n? FOUND(), EOF()\n",
       "\r.T.          4\r.T.          6\r.F. .T."},
      {"LOCATE FOR CUST = \"C1\"\nCONTINUE\n? FOUND(), RECNO()\n"
       "LOCATE NEXT 2 FOR CUST = \"C2\"\nLOCATE FOR CUST = \"C3\"\nCONTINUE\n? FOUND(), EOF()\n",
       "\r.T.          5\r.F. .T."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    MakeTable(h, "O.DBF", {{"CUST", 'C', 4, 0}});
    auto o =
        h.Run(std::string("USE O\n") +
              "APPEND BLANK\nREPLACE CUST WITH \"C2\"\nAPPEND BLANK\nREPLACE CUST WITH \"C1\"\n"
              "APPEND BLANK\nREPLACE CUST WITH \"C3\"\nAPPEND BLANK\nREPLACE CUST WITH \"C2\"\n"
              "APPEND BLANK\nREPLACE CUST WITH \"C1\"\nAPPEND BLANK\nREPLACE CUST WITH \"C2\"\n" +
              c.program);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out, c.want);
  }
}

// A mail file holds exactly one record: APPEND BLANK, APPEND FROM and ZAP
// in MAILBOX mode are refused with 1133 and leave the file as it was, so
// that it still opens as a mail file.
TEST(BoardPrograms, AMailFileKeepsItsOneRecord) {
  Harness h;
  const struct {
    const char* program;
    int code;
  } kCases[] = {
      {"USE M MAILBOX\nAPPEND BLANK\n", 1133},
      {"USE M MAILBOX JOURNAL\nAPPEND BLANK\n", 1133},
      {"USE M MAILBOX EXCLUSIVE\nZAP\n", 1133},
      {"USE M MAILBOX\nAPPEND FROM M2\n", 1133},
      // Writing the one record is what a mail file is for.
      {"USE M MAILBOX\nREPLACE MSG WITH \"hello\"\n", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    MakeTable(h, "M.DBF", {{"MSG", 'C', 8, 0}});
    MakeTable(h, "M2.DBF", {{"MSG", 'C', 8, 0}});
    ASSERT_EQ(h.Run("USE M\nAPPEND BLANK\nREPLACE MSG WITH \"first\"\nUSE M2\nAPPEND BLANK\n").code,
              0);
    const std::string before = FileOf(h, "M.DBF");
    auto o = h.Run(c.program);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code) << o.out;
    const std::string after = FileOf(h, "M.DBF");
    ASSERT_EQ(after.size(), before.size());
    if (c.code != 0) {
      EXPECT_EQ(after, before);
    }
    o = h.Run("USE M MAILBOX\n? RECCOUNT(), TRIM(MSG)\n");
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out, c.code != 0 ? "\r         1 first" : "\r         1 hello");
  }
}

// An index listed twice for one area (by the same name or by two names of
// the file) is still one file: every record has one entry under its key
// after appends, key changes and ZAP, and stepping in the second listing's
// order follows a changed key as the first listing's order does.
TEST(BoardPrograms, AnIndexListedTwiceGetsEachKeyOnce) {
  for (const char* use :
       {"USE P INDEX PN, PU, PN, PU.NDX", "USE P EXCLUSIVE INDEX PN, PU, PN, PU.NDX",
        "USE P\nSET INDEX TO PN, PU, PN, C:PU"}) {
    SCOPED_TRACE(use);
    Harness h;
    MakeTable(h, "P.DBF", {{"NAME", 'C', 8, 0}, {"N", 'N', 3, 0}});
    ASSERT_EQ(h.Run("USE P EXCLUSIVE\nINDEX ON NAME TO PN\nINDEX ON UPPER(NAME) TO PU\n").code, 0);
    auto o =
        h.Run(std::string(use) +
              "\nAPPEND BLANK\nREPLACE NAME WITH \"m\", N WITH 1\n"
              "APPEND BLANK\nREPLACE NAME WITH \"k\", N WITH 2\n"
              "APPEND BLANK\nREPLACE NAME WITH \"p\", N WITH 3\n"
              "SET ORDER TO 4\nSEEK \"P\"\nREPLACE NAME WITH \"a\"\nSKIP -1\n? BOF(), RECNO()\n"
              "SET ORDER TO 3\nGO TOP\nREPLACE NAME WITH \"z\"\nSKIP\n? EOF()\n"
              "GO TOP\n? NAME\n");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out, "\r.T.          3\r.T.\rk       ");
    for (const char* ndx : {"PN.NDX", "PU.NDX"}) {
      SCOPED_TRACE(ndx);
      const std::string table = FileOf(h, "P.DBF"), index = FileOf(h, ndx);
      const auto check = runtime::data::CheckIndexFile(
          std::span(reinterpret_cast<const std::uint8_t*>(index.data()), index.size()));
      ASSERT_TRUE(check.status.ok()) << check.problem;
      std::vector<std::uint32_t> records;
      for (const auto& e : check.entries) records.push_back(e.record);
      EXPECT_EQ(records, (std::vector<std::uint32_t>{2, 1, 3}));
      if (std::string(ndx) == "PN.NDX") {
        auto want = runtime::data::KeysOfTable(
            std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()),
            check.header, "NAME");
        ASSERT_TRUE(want.has_value());
        EXPECT_EQ(runtime::data::CompareWithRecords(check, *want), "");
      }
    }
  }
  // ZAP empties the file once; what is appended after it has one entry.
  Harness h;
  MakeTable(h, "P.DBF", {{"NAME", 'C', 8, 0}});
  auto o = h.Run(
      "USE P EXCLUSIVE\nAPPEND BLANK\nINDEX ON NAME TO PN\nUSE P EXCLUSIVE INDEX PN, PN\nZAP\n"
      "APPEND BLANK\nREPLACE NAME WITH \"x\"\nSET ORDER TO 2\nGO TOP\n? NAME, RECNO()\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\rx" + std::string(17, ' ') + "1");
  const std::string index = FileOf(h, "PN.NDX");
  const auto check = runtime::data::CheckIndexFile(
      std::span(reinterpret_cast<const std::uint8_t*>(index.data()), index.size()));
  ASSERT_TRUE(check.status.ok()) << check.problem;
  EXPECT_EQ(check.entries.size(), 1u);
}

}  // namespace
