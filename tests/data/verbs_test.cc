// Tables, work areas and indexes end to end: programs compiled with the
// compiler and run in process with the whole module glue on a memory DOS,
// checking the output and the bytes the files end up with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/faulty_dos.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/key_of_record.h"
#include "runtime/data/ndx_check.h"
#include "runtime/data/ndx_index.h"
#include "runtime/data/ndx_layout.h"
#include "tests/eval/eval_harness.h"

namespace {

using eval_test::Harness;
using runtime::data::FieldSpec;

// Writes an empty table C:\<name> with the fields given.
void MakeTable(Harness& h, const std::string& name, const std::vector<FieldSpec>& fields) {
  platform::MemoryDos& dos = h.host().dos;
  auto fh = dos.Create("C:\\" + name);
  ASSERT_TRUE(fh.ok());
  ASSERT_TRUE(runtime::data::DbfTable::Create(dos, *fh, fields, {2026, 1, 2}).ok());
  (void)dos.Close(*fh);
}

std::vector<FieldSpec> People() {
  return {{"NAME", 'C', 10, 0}, {"AGE", 'N', 5, 1}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
}

std::string FileOf(Harness& h, const std::string& name) {
  auto f = h.host().dos.HostFile('C', name);
  return f ? *f : std::string();
}

std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    static_cast<std::uint8_t>(b[at + 1]) << 8);
}

TEST(DataVerbs, AppendReplaceAndReadBack) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "USE P\n"
      "? RECNO(), RECCOUNT(), BOF(), EOF()\n"
      "APPEND BLANK\n"
      "REPLACE NAME WITH \"Ann\", AGE WITH 12.25, OK WITH .T.\n"
      "REPLACE BORN WITH CTOD(\"03/04/99\")\n"
      "APPEND BLANK\n"
      "REPLACE NAME WITH \"Bob\", AGE WITH 123456\n"
      "GO TOP\n"
      "? NAME, AGE, OK, DTOS(BORN), RECNO()\n"
      "SKIP\n"
      "? NAME, AGE, OK, DTOS(BORN), RECNO(), EOF()\n"
      "SKIP\n"
      "? RECNO(), EOF(), LEN(NAME), AGE\n"
      "? FCOUNT(), RECSIZE(), FIELD(2), ALIAS(), SELECT()\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r         1          0 .T. .T."
            "\rAnn                12.3 .T. 19990304          1"
            // 123456 does not fit N(5,1): stored as asterisks, read as the largest double
            "\rBob                 1.79769313486232E+308 .F.                   2 .F."
            "\r         3 .T.         10          0"
            "\r         4         25 AGE P          1");
  const std::string f = FileOf(h, "P.DBF");
  const std::size_t header = 32 * 5 + 1, record = 25;
  ASSERT_EQ(f.size(), header + 2 * record + 1);
  EXPECT_EQ(f.back(), '\x1A');
  EXPECT_EQ(f.substr(header, record), " Ann        12.319990304T");
  EXPECT_EQ(static_cast<int>(f[4]), 2);  // record count
  EXPECT_EQ(U16(f, 12), 0);              // open marks cleared at the end of the run
  EXPECT_EQ(U16(f, 30), 0);
}

// REPLACE finds a target name's field once per area and table: a table
// opened later in the same area has its own field numbers, names written in
// another case or with an alias are the same fields, and a name the table
// lacks is error 12.
TEST(DataVerbs, ReplaceTargetsFollowTheTableOpenInTheArea) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  MakeTable(h, "Q.DBF", {{"OK", 'L', 1, 0}, {"NAME", 'C', 10, 0}, {"AGE", 'N', 5, 1}});
  auto o = h.Run(
      "USE P\nAPPEND BLANK\nREPLACE NAME WITH \"Ann\", AGE WITH 1\n"
      "USE Q\nAPPEND BLANK\nREPLACE NAME WITH \"Bob\", AGE WITH 2, OK WITH .T.\n"
      "? TRIM(NAME), AGE, OK\n"
      "SELECT 2\nUSE P\nSELECT 1\n"
      "REPLACE P->AGE WITH 3, p->name WITH \"Cy\", name WITH \"Dee\"\n"
      "? TRIM(P->NAME), P->AGE, TRIM(NAME)\n"
      "REPLACE BORN WITH DATE()\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 12) << o.out;
  EXPECT_EQ(o.out, "\rBob          2 .T.\rCy          3 Dee");
  const std::string q = FileOf(h, "Q.DBF");
  const std::size_t header = 32 * 4 + 1;
  EXPECT_EQ(q.substr(header, 17), " TDee         2.0");
  const std::string p = FileOf(h, "P.DBF");
  EXPECT_EQ(p.substr(32 * 5 + 1, 16), " Cy          3.0");
}

// A date REPLACE stores is the formatter's YYYYMMDD over the whole range of
// dates (every 97th day from 1029 to 2999), and the empty date is blanks.
TEST(DataVerbs, DatesStoredAsTheFormatterWritesThem) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "SET CENTURY ON\nSET DATE AMERICAN\nUSE P\nAPPEND BLANK\n"
      "d = CTOD(\"10/01/1029\")\nbad = 0\nn = 0\n"
      "DO WHILE YEAR(d) < 3000\n"
      "  REPLACE BORN WITH d\n"
      "  IF DTOS(BORN) <> DTOS(d)\n    bad = bad + 1\n  ENDIF\n"
      "  d = d + 97\n  n = n + 1\nENDDO\n"
      "? bad, n > 7000\n"
      "REPLACE BORN WITH CTOD(\"12/31/1999\")\n? DTOS(BORN)\n"
      "REPLACE BORN WITH CTOD(\"\")\n? EMPTY(BORN)\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\r         0 .T.\r19991231\r.T.");
  const std::string f = FileOf(h, "P.DBF");
  EXPECT_EQ(f.substr(32 * 5 + 1 + 1 + 10 + 5, 8), "        ");
}

TEST(DataVerbs, PositionRulesAndErrors) {
  Harness h;
  const struct {
    const char* src;
    int code;
    const char* out;
  } kCases[] = {
      {"USE P\n? RECNO(), BOF(), EOF()\n", 0, "\r         1 .T. .T."},
      {"USE P\nGO 0\n", 5, ""},
      {"USE P\nAPPEND BLANK\nGO 2\n", 5, ""},
      {"USE P\nSKIP\n", 4, ""},
      {"USE P\nAPPEND BLANK\nSKIP -1\n? BOF(), RECNO()\nSKIP -1\n", 38, "\r.T.          1"},
      {"USE P\nZAP\n", 108, ""},
      {"SELECT \"0\"\n", 10, ""},
      {"SELECT \"J\"\n? SELECT()\n", 0, "\r        10"},
      {"APPEND BLANK\n", 1111, ""},
      {"USE P\nAPPEND BLANK\nREPLACE AGE WITH \"x\"\n", 1123, ""},
      {"USE P READONLY\nAPPEND BLANK\n", 1133, ""},
      {"USE P\nCONTINUE\n", 42, ""},
      {"SET DELETED ON\nSET EXACT ON\nUSE P\nAPPEND BLANK\nDELETE\n", 0, ""},
      // A run after one that changed the settings starts with their defaults.
      {"i = 1\nDO WHILE i < 30\n  i = i + 1\nENDDO\n"
       "USE P\nAPPEND BLANK\nDELETE\nGO TOP\n? RECNO(), EOF()\n",
       0, "\r         1 .F."},
      {"USE P\nSEEK 1\n", 26, ""},
      {"USE P\nAPPEND BLANK\nAPPEND BLANK\nAPPEND BLANK\nGO 1\nREPLACE AGE WITH 5 RECORD 2\n"
       "? RECNO()\nGO 1\nREPLACE AGE WITH 7 NEXT 2\n? RECNO()\nGO 2\n? AGE\nGO 3\n? AGE\n",
       0, "\r         2\r         2\r         7\r         0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.src);
    (void)h.host().dos.Delete("C:\\P.DBF");
    MakeTable(h, "P.DBF", People());
    auto o = h.Run(c.src);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
  }
}

TEST(DataVerbs, FileNamesHomepathAndProtectedNames) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  ASSERT_EQ(h.host().dos.MakeDirectory("C:\\SUB"), platform::DosError::kOk);
  const struct {
    const char* src;
    const char* tail;
    int code;
    const char* out;
  } kCases[] = {
      {"USE SUB\\P\n", "P /Q /HP", 1236, "\r\rFile [C:\\SUB\\P.DBF] not in HOMEPATH area."},
      {"USE SUB\\P\n", "P /Q", 1, ""},  // allowed without /HP: the file is missing
      {"USE P\n? DBF()\n", "P /Q /HP", 0, "\rC:\\P.DBF"},
      {"USE NALOEMSG.TXT\n", "P /Q", 1235, ""},
      {"USE "
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\\CCCCCCCCCCCCCCCC\\P"
       "\n",
       "P /Q", 1116, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.src);
    auto o = h.Run(c.src, c.tail);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
  }
}

TEST(DataVerbs, IndexErrorsZapAndStructureFunctions) {
  Harness h;
  const struct {
    const char* src;
    int code;
    const char* out;
  } kCases[] = {
      {"USE P\nINDEX ON NAME TO PN\n", 1220, ""},
      {"USE P EXCLUSIVE\nINDEX ON OK TO PN\n", 1148, ""},
      {"USE P EXCLUSIVE\nINDEX ON TRIM(NAME) TO PN\n", 1193, ""},
      {"USE P EXCLUSIVE\nINDEX ON NAME + NAME + NAME + NAME + NAME + NAME + NAME + NAME + NAME + "
       "NAME + NAME TO PN\n",
       23, ""},
      {"USE P EXCLUSIVE\nINDEX ON NAME TO PN\nSET ORDER TO 2\n", 106, ""},
      {"USE P EXCLUSIVE\nINDEX ON NAME TO PN\nSEEK 1\n", 9, ""},
      {"USE P EXCLUSIVE\nINDEX ON NAME TO PN\nSET INDEX TO PN, PN, PN, PN, PN, PN, PN, PN\n", 1998,
       ""},
      {"USE P INDEX PN, PN, PN, PN, PN, PN, PN, PN\n", 28, ""},
      {"USE P\nAPPEND BLANK\nREPLACE NAME WITH 1\n", 1123, ""},
      {"DECLARE n[3], t[5]\nUSE P\n? AFIELDS(n, t), n[1], n[3], t[2], t[4], TYPE(\"t[5]\")\n", 0,
       "\r         3 NAME BORN N L U"},
      {"USE P\n? DTOS(LUPDATE())\n", 0, "\r20260102"},
      {"USE P\nAPPEND BLANK\nREPLACE NAME WITH \"zed\"\nx = \"P->NAME\"\nSTORE 5 TO NAME\n"
       "? &x, P->NAME, M->NAME\n",
       0, "\rzed        zed                 5"},
      // Field names that stand only in texts (a filter, a macro, TYPE(), an
      // index key): the run adds them to its names and reads them as the
      // fields of the current area, and as memory variables where no table
      // has them.
      {"USE P\nAPPEND BLANK\nREPLACE NAME WITH \"a\"\nAPPEND BLANK\nREPLACE NAME WITH \"b\"\n"
       "SET FILTER TO TRIM(NAME) = \"b\" .AND. .NOT. OK\nGO TOP\n? RECNO()\n"
       "x = \"B\" + \"ORN\"\n? TYPE(x), EMPTY(&x)\n"
       "SELECT 2\n? TYPE(\"AGE\")\n",
       0, "\r         2\rD .T.\rU"},
      // A relation into its own area, and a ring of two: the children are
      // moved once, and the moves end.
      {"USE P\nAPPEND BLANK\nREPLACE NAME WITH \"a\"\nAPPEND BLANK\nREPLACE NAME WITH \"b\"\n"
       "SET RELATION TO RECNO() INTO P\nGO 2\n? RECNO()\n"
       "SELECT 2\nUSE P ALIAS Q\nSET RELATION TO RECNO() INTO P\n"
       "SELECT 1\nSET RELATION TO RECNO() INTO Q ADDITIVE\nGO 1\n? RECNO(), Q->NAME\n"
       "SELECT 2\nGO 2\n? RECNO(), P->NAME\n",
       0, "\r         2\r         1 a         \r         2 b         "},
      // Areas named by letter and number (the compiler's alias numbers), as
      // values and as REPLACE targets, beside a name alias.
      {"USE P\nAPPEND BLANK\nREPLACE A->NAME WITH \"bob\"\nSELECT 10\n? A->NAME, 1->NAME\n"
       "USE P ALIAS AGAIN\nGO 1\nREPLACE J->NAME WITH \"cy\"\n? J->NAME, 10->NAME, AGAIN->NAME\n"
       "SELECT 1\n? B->NAME\n",
       1111, "\rbob        bob       \rcy         cy         cy        "},
      {"USE P\nSELECT 3\nUSE P ALIAS AGAIN\nCLOSE ALL\n? SELECT(), ALIAS(1), ALIAS(3), RECNO()\n",
       0, "\r         1            0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.src);
    (void)h.host().dos.Delete("C:\\P.DBF");
    MakeTable(h, "P.DBF", People());
    auto o = h.Run(c.src);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
  }
  // ZAP: the table keeps its header and the end byte, every index is a new
  // empty one of 1024 bytes.
  auto o = h.Run(
      "USE P EXCLUSIVE\nAPPEND BLANK\nAPPEND BLANK\nINDEX ON NAME TO PN\nINDEX ON AGE TO PA\n"
      "SET INDEX TO PN, PA\nZAP\n? RECCOUNT(), EOF(), BOF()\nAPPEND BLANK\nZAP\n");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\r         0 .T. .T.");
  EXPECT_EQ(FileOf(h, "P.DBF").size(), 32u * 5 + 1 + 1);
  EXPECT_EQ(FileOf(h, "P.DBF").back(), '\x1A');
  EXPECT_EQ(FileOf(h, "PN.NDX").size(), 1024u);
  EXPECT_EQ(FileOf(h, "PA.NDX").size(), 1024u);
}

TEST(DataVerbs, BadTablesAndLeftOverMarks) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  std::string good = FileOf(h, "P.DBF");
  const struct {
    const char* what;
    std::size_t at;
    char value;
    int code;
  } kDamage[] = {
      {"header length for 0 fields", 8, 33, 1110},
      {"header length for 129 fields", 9, 0x11, 1110},
      {"record length 1", 10, 1, 1110},
  };
  for (const auto& d : kDamage) {
    SCOPED_TRACE(d.what);
    std::string bad = good;
    bad[d.at] = d.value;
    if (d.at == 9) bad[8] = 0x41;  // 0x1141 = 32 * 137 + 33
    h.host().dos.PutHostFile('C', "B.DBF", bad);
    auto o = h.Run("USE B\n");
    EXPECT_EQ(o.code, d.code);
  }
  // A table cut inside its descriptors.
  h.host().dos.PutHostFile('C', "B.DBF", good.substr(0, 50));
  EXPECT_NE(h.Run("USE B\n").code, 0);
  // Marks left by a run that never closed the table: the open takes new
  // ones and clears them at the end.
  std::string marked = good;
  marked[12] = 9;
  marked[30] = 0x34;
  marked[31] = 0x12;
  h.host().dos.PutHostFile('C', "P.DBF", marked);
  auto o = h.Run("USE P\n? RECCOUNT()\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         0");
  EXPECT_EQ(FileOf(h, "P.DBF"), good);
}

TEST(DataVerbs, SeekSkipsInvisibleRecordsAndFindConvertsNumbers) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "USE P EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE NAME WITH \"ab\", AGE WITH 1\n"
      "APPEND BLANK\nREPLACE NAME WITH \"ab\", AGE WITH 2\n"
      "APPEND BLANK\nREPLACE NAME WITH \"ac\", AGE WITH 3\n"
      "APPEND BLANK\nREPLACE NAME WITH \"ba\", AGE WITH 4\n"
      "INDEX ON NAME TO PN\nINDEX ON AGE TO PA\nSET INDEX TO PN, PA\n"
      "GO 1\nDELETE\nSET DELETED ON\n"
      "SEEK \"ab\"\n? FOUND(), RECNO()\n"
      "GO 2\nDELETE\n"
      "SEEK \"ab\"\n? FOUND(), EOF()\n"
      "SET SOFTSEEK ON\nSEEK \"ab\"\n? FOUND(), RECNO()\nSET SOFTSEEK OFF\n"
      "SET ORDER TO 2\nFIND 4\n? FOUND(), NAME\n"
      "SEEK \"x\"\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 9) << o.out;
  EXPECT_EQ(o.out, "\r.T.          2\r.F. .T.\r.F.          3\r.T. ba        ");
}

TEST(DataVerbs, AnIndexWhoseKeyDoesNotCompileIsReported) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  platform::MemoryDos& dos = h.host().dos;
  auto header = runtime::data::HeaderForKey('C', 10, false, "UPPER(NAME");
  ASSERT_TRUE(header.ok());
  auto fh = dos.Create("C:\\BAD.NDX");
  ASSERT_TRUE(fh.ok());
  ASSERT_TRUE(runtime::data::NdxIndex::Create(dos, *fh, *header).ok());
  (void)dos.Close(*fh);
  auto o = h.Run("USE P INDEX BAD\n? \"not here\"\n");
  EXPECT_NE(o.code, 0);
  EXPECT_EQ(o.out, "\r\r[UPPER(NAME]");
  // The table's marks and the index's are gone with the failed open.
  EXPECT_EQ(U16(FileOf(h, "BAD.NDX"), 508), 0);
}

TEST(DataVerbs, ScopedCommandsDeleteRecallLocate) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "USE P\n"
      "APPEND BLANK\nREPLACE NAME WITH \"a\", AGE WITH 1\n"
      "APPEND BLANK\nREPLACE NAME WITH \"b\", AGE WITH 2\n"
      "APPEND BLANK\nREPLACE NAME WITH \"c\", AGE WITH 3\n"
      "APPEND BLANK\nREPLACE NAME WITH \"d\", AGE WITH 4\n"
      "REPLACE ALL AGE WITH AGE * 10\n"
      "? RECNO(), EOF()\n"
      "DELETE FOR AGE > 15 .AND. AGE < 35\n"
      "GO 2\n? DELETED()\nGO 1\n? DELETED()\n"
      "SET DELETED ON\n"
      "GO TOP\n? NAME\nSKIP\n? NAME\n"
      "SET DELETED OFF\n"
      "GO 2\nRECALL NEXT 1\n? DELETED()\n"
      "LOCATE FOR AGE >= 30\n? FOUND(), RECNO()\n"
      "CONTINUE\n? FOUND(), RECNO()\n"
      "CONTINUE\n? FOUND(), EOF()\n"
      "GO 1\nREPLACE AGE WITH 7 WHILE AGE < 25\n"
      "GO TOP\n? AGE\nSKIP\n? AGE\nSKIP\n? AGE\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r         5 .T."
            "\r.T.\r.F."
            "\ra         \rd         "
            "\r.F."
            "\r.T.          3"
            "\r.T.          4"
            "\r.F. .T."
            "\r         7\r         7\r        30");
}

TEST(DataVerbs, IndexOnSeekAndOrder) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "USE P EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE NAME WITH \"pear\", AGE WITH 3\n"
      "APPEND BLANK\nREPLACE NAME WITH \"apple\", AGE WITH 1\n"
      "APPEND BLANK\nREPLACE NAME WITH \"fig\", AGE WITH 2\n"
      "INDEX ON NAME TO PN\n"
      "? RECNO(), INDEXORD(), INDEXKEY(1)\n"
      "SKIP\n? NAME\nSKIP\n? NAME\nSKIP\n? EOF()\n"
      "SEEK \"fi\"\n? FOUND(), RECNO()\n"
      "SET EXACT ON\nSEEK \"fi\"\n? FOUND(), EOF()\nSET EXACT OFF\n"
      "SET SOFTSEEK ON\nSEEK \"b\"\n? FOUND(), NAME\nSET SOFTSEEK OFF\n"
      "APPEND BLANK\nREPLACE NAME WITH \"banana\"\n"
      "GO TOP\nSKIP\n? NAME\n"
      "GO 1\nREPLACE NAME WITH \"aaa\"\nGO TOP\n? NAME\n"
      "SET ORDER TO 0\nGO TOP\n? NAME\n"
      "INDEX ON AGE TO PA\nGO BOTTOM\n? NAME, AGE\n"
      "SEEK 2\n? FOUND(), NAME\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r         2          1 NAME"
            "\rfig       \rpear      \r.T."
            "\r.T.          3"
            "\r.F. .T."
            "\r.F. fig       "
            "\rbanana    "
            "\raaa       "
            "\raaa       "
            "\raaa                 3"
            "\r.T. fig       ");
  // Both indexes agree with the table.
  const std::string table = FileOf(h, "P.DBF");
  for (const char* name : {"PN.NDX", "PA.NDX"}) {
    SCOPED_TRACE(name);
    const std::string ndx = FileOf(h, name);
    ASSERT_FALSE(ndx.empty());
    EXPECT_EQ(U16(ndx, 508), 0);  // marks cleared when the run ends
    EXPECT_EQ(U16(ndx, 510), 0);
  }
  const std::string pn = FileOf(h, "PN.NDX");
  const auto check = runtime::data::CheckIndexFile(
      std::span(reinterpret_cast<const std::uint8_t*>(pn.data()), pn.size()));
  ASSERT_TRUE(check.status.ok()) << check.problem;
  auto want = runtime::data::KeysOfTable(
      std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()), check.header,
      "NAME");
  ASSERT_TRUE(want.has_value());
  EXPECT_EQ(runtime::data::CompareWithRecords(check, *want), "");
}

// Checks an index file of the harness against the table for a field key.
void ExpectIndexMatches(Harness& h, const std::string& ndx_name, const char* field) {
  const std::string table = FileOf(h, "P.DBF");
  const std::string ndx = FileOf(h, ndx_name);
  const auto check = runtime::data::CheckIndexFile(
      std::span(reinterpret_cast<const std::uint8_t*>(ndx.data()), ndx.size()));
  ASSERT_TRUE(check.status.ok()) << check.problem;
  auto want = runtime::data::KeysOfTable(
      std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()), check.header,
      field);
  ASSERT_TRUE(want.has_value());
  if (check.header.unique) {
    // A UNIQUE index keeps one record per key, and a key whose record
    // changed may be gone: every entry is its record's current key, keys
    // strictly ascending.
    for (std::size_t i = 0; i < check.entries.size(); ++i) {
      const auto& e = check.entries[i];
      ASSERT_GE(e.record, 1u);
      ASSERT_LE(e.record, want->size());
      EXPECT_EQ(e.key, (*want)[e.record - 1].key) << "record " << e.record;
      if (i > 0) {
        EXPECT_NE(e.key, check.entries[i - 1].key) << "entry " << i;
      }
    }
    return;
  }
  EXPECT_EQ(runtime::data::CompareWithRecords(check, *want), "");
}

TEST(DataVerbs, SkipAfterTheControllingKeyChanged) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  // The changed record moves in the order; SKIP goes on from its new place,
  // in both directions.
  auto o = h.Run(
      "USE P EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE NAME WITH \"b\"\n"
      "APPEND BLANK\nREPLACE NAME WITH \"d\"\n"
      "APPEND BLANK\nREPLACE NAME WITH \"f\"\n"
      "INDEX ON NAME TO PN\n"
      "GO TOP\nREPLACE NAME WITH \"e\"\nSKIP\n? NAME\n"
      "SKIP -1\n? NAME\nSKIP -1\n? NAME\n"
      "SET ORDER TO 0\nGO 3\nSET ORDER TO 1\nSKIP -1\n? NAME\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\rf         \re         \rd         \re         ");
}

// A damaged index that leads a SKIP back to a record it stands on or has
// passed ends the SKIP with 1163 instead of going round for ever.
TEST(DataVerbs, SkipOnAnIndexThatLoopsEndsWithItsCode) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted);
    Harness h;
    MakeTable(h, "P.DBF", People());
    auto o = h.Run(
        "USE P EXCLUSIVE\n"
        "APPEND BLANK\nREPLACE NAME WITH \"a\"\n"
        "APPEND BLANK\nREPLACE NAME WITH \"b\"\n"
        "APPEND BLANK\nREPLACE NAME WITH \"c\"\n"
        "INDEX ON NAME TO PN\n");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    ASSERT_EQ(o.code, 0) << o.out;
    // The entry of "b" names record 1 (the record of "a") instead of 2.
    std::string ndx = FileOf(h, "PN.NDX");
    const std::size_t at = ndx.find("b         ", 512);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(ndx[at - 4], '\x02');
    ndx[at - 4] = '\x01';
    h.host().dos.PutHostFile('C', "PN.NDX", ndx);
    // From "a" the next entry is record 1 again; with "a" deleted and SET
    // DELETED ON, GO TOP would pass over it for ever.
    o = h.Run(std::string("USE P INDEX PN\n") +
              (deleted ? "GO 1\nDELETE\nSET DELETED ON\nGO TOP\n" : "GO 1\nSKIP\n") +
              "? RECNO()\n");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 1163) << o.out;
  }
}

// An index that no longer matches its table (another program changed a
// key field; a kill left a key stale): a walk goes on from where each
// record stands in the index, so every entry is visited once and the walk
// ends, also when the record it stands on was changed (which makes the
// step look the record up again).
TEST(DataVerbs, AWalkOnAnIndexThatDoesNotMatchItsTableVisitsEachEntryOnce) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "USE P EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE NAME WITH \"a\"\n"
      "APPEND BLANK\nREPLACE NAME WITH \"c\"\n"
      "APPEND BLANK\nREPLACE NAME WITH \"m\"\n"
      "INDEX ON NAME TO PN\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  // Record 3 now holds "b"; the index still has it under "m", after "c".
  std::string dbf = FileOf(h, "P.DBF");
  const std::size_t at = dbf.find("m         ");
  ASSERT_NE(at, std::string::npos);
  dbf[at] = 'b';
  h.host().dos.PutHostFile('C', "P.DBF", dbf);
  o = h.Run(
      "USE P INDEX PN\nGO TOP\nn = 0\n"
      "DO WHILE .NOT. EOF() .AND. n < 10\n"
      "  ?? RECNO()\n  REPLACE AGE WITH AGE + 1\n  n = n + 1\n  SKIP\nENDDO\n"
      "? n\nGO 3\nSKIP -1\n? NAME\nGO 3\nSKIP\n? EOF()\n"
      "COPY TO OUT FIELDS NAME DELIMITED\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "         1         2         3\r         3\rc         \r.T.");
  EXPECT_EQ(FileOf(h, "OUT.TXT"), "\"a\"\r\n\"c\"\r\n\"b\"\r\n\x1a");
}

TEST(DataVerbs, FailedWritesLoseOnlyTheirOwnChange) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "USE P\nAPPEND BLANK\nREPLACE NAME WITH \"one\"\nAPPEND BLANK\nREPLACE NAME WITH \"two\"\n");
  ASSERT_EQ(o.code, 0) << o.out;
  const std::string before = FileOf(h, "P.DBF");
  platform::FaultyDos faulty(h.host().dos);
  h.host().header.dos = &faulty;
  // The writes of this run: the two open marks, then the record.
  faulty.FailNth(platform::DosOp::kWrite, 3, platform::DosError::kAccessDenied);
  o = h.Run("USE P\nGO 1\nREPLACE NAME WITH \"changed\"\nGO 2\n? \"after\"\n");
  EXPECT_NE(o.code, 0);
  EXPECT_EQ(o.out.find("after"), std::string::npos);
  EXPECT_EQ(faulty.fired(), 1);
  // Nothing of the file changed: the record, the others and the header.
  EXPECT_EQ(FileOf(h, "P.DBF"), before);
  // A short write at APPEND BLANK: the header keeps the old count, so the
  // table opens with the records it had.
  faulty.Clear();
  faulty.ShortWrite(3, 10);
  o = h.Run("USE P\nAPPEND BLANK\n");
  EXPECT_NE(o.code, 0);
  faulty.Clear();
  o = h.Run("USE P\n? RECCOUNT()\nGO BOTTOM\n? NAME\n");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\r         2\rtwo       ");
}

// INDEX ON over a full table and an index grown by APPEND BLANK and
// REPLACE (each record's blank key first, then its own) hold the same
// entries in the same order: equal keys in the order their records got
// them, through splits of leaves and of the root.
TEST(DataVerbs, BuiltAndGrownIndexesHoldTheSameEntries) {
  const std::string fill =
      "i = 1\n"
      "DO WHILE i <= 700\n"
      "  APPEND BLANK\n"
      "  REPLACE NAME WITH CHR(65 + MOD(i * 11, 26)) + STR(MOD(i * 37, 50), 2), AGE WITH MOD(i * "
      "7, 90)\n"
      "  i = i + 1\n"
      "ENDDO\n";
  Harness built;
  MakeTable(built, "P.DBF", People());
  auto o = built.Run("USE P EXCLUSIVE\n" + fill + "INDEX ON NAME TO PN\nINDEX ON AGE TO PA\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  Harness grown;
  MakeTable(grown, "P.DBF", People());
  o = grown.Run("USE P EXCLUSIVE\nINDEX ON NAME TO PN\nINDEX ON AGE TO PA\nSET INDEX TO PN, PA\n" +
                fill);
  ASSERT_EQ(o.code, 0) << o.out;
  for (const char* name : {"PN.NDX", "PA.NDX"}) {
    SCOPED_TRACE(name);
    const std::string b = FileOf(built, name), g = FileOf(grown, name);
    EXPECT_GT(b.size(), 512u * 20);  // many pages: the splits happened
    const auto cb = runtime::data::CheckIndexFile(
        std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
    const auto cg = runtime::data::CheckIndexFile(
        std::span(reinterpret_cast<const std::uint8_t*>(g.data()), g.size()));
    ASSERT_TRUE(cb.status.ok()) << cb.problem;
    ASSERT_TRUE(cg.status.ok()) << cg.problem;
    EXPECT_GE(cb.depth, 2);
    EXPECT_TRUE(cb.entries == cg.entries);
  }
  ExpectIndexMatches(grown, "PN.NDX", "NAME");
  ExpectIndexMatches(grown, "PA.NDX", "AGE");
}

TEST(DataVerbs, FilterAndRelations) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  MakeTable(h, "Q.DBF", {{"NAME", 'C', 10, 0}, {"AGE", 'N', 5, 1}});
  auto o = h.Run(
      "SELECT 2\nUSE Q EXCLUSIVE\n"
      "APPEND BLANK\nREPLACE NAME WITH \"q-one\", AGE WITH 30\n"
      "APPEND BLANK\nREPLACE NAME WITH \"q-two\", AGE WITH 10\n"
      "INDEX ON AGE TO QA\n"
      "SELECT 1\nUSE P\n"
      "APPEND BLANK\nREPLACE NAME WITH \"a\", AGE WITH 10\n"
      "APPEND BLANK\nREPLACE NAME WITH \"b\", AGE WITH 20\n"
      "APPEND BLANK\nREPLACE NAME WITH \"c\", AGE WITH 30\n"
      "SET FILTER TO AGE > 15\n"
      "GO TOP\n? NAME\nSKIP\n? NAME\nSKIP\n? EOF()\n"
      "SET FILTER TO\nGO TOP\n? NAME\n"
      "SET RELATION TO AGE INTO Q\n"
      "? Q->NAME\nSKIP\nSELECT 2\n? NAME, FOUND(), EOF()\nSELECT 1\nSKIP\n? Q->NAME\n"
      "SET RELATION TO RECNO() INTO Q\n"
      "GO 2\n? Q->NAME\nSELECT 2\n? RECNO()\nSELECT 1\nGO 3\nSELECT 2\n? EOF()\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\rb         \rc         \r.T."
            "\ra         "
            "\rq-two     \r           .F. .T.\rq-one     "
            "\rq-two     \r         2\r.T.");
}

TEST(DataVerbs, IndexMaintenanceKeepsEveryIndexSound) {
  Harness h;
  MakeTable(h, "P.DBF", People());
  // 300 records: page splits in every index; an expression key and a
  // UNIQUE index beside the field keys.
  auto o = h.Run(
      "USE P EXCLUSIVE\n"
      "INDEX ON NAME TO PN\n"
      "INDEX ON UPPER(NAME) TO PU\n"
      "INDEX ON AGE TO PA UNIQUE\n"
      "SET INDEX TO PN, PU, PA\n"
      "i = 1\n"
      "DO WHILE i <= 300\n"
      "  APPEND BLANK\n"
      "  REPLACE NAME WITH CHR(97 + MOD(i * 7, 26)) + STR(MOD(i * 37, 101), 3), AGE WITH MOD(i, "
      "40)\n"
      "  i = i + 1\n"
      "ENDDO\n"
      "REPLACE ALL AGE WITH AGE + 1 FOR MOD(RECNO(), 5) = 0\n"
      "GO 17\nREPLACE NAME WITH \"zz\"\n"
      "SET ORDER TO 2\nSEEK \"ZZ\"\n? FOUND(), RECNO()\n"
      "SET ORDER TO 3\nGO TOP\nn = 0\n"
      "DO WHILE .NOT. EOF()\n  n = n + 1\n  SKIP\nENDDO\n? n\n"
      "INDEX ON UPPER(NAME) TO PX\n"
      "CLOSE DATABASES\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  // The walk in UNIQUE order meets each entry of PA once.
  const std::string pa = FileOf(h, "PA.NDX");
  const auto pa_check = runtime::data::CheckIndexFile(
      std::span(reinterpret_cast<const std::uint8_t*>(pa.data()), pa.size()));
  char walk[64];
  std::snprintf(walk, sizeof walk, "\r.T.         17\r%10zu", pa_check.entries.size());
  EXPECT_EQ(o.out, walk);
  ExpectIndexMatches(h, "PN.NDX", "NAME");
  ExpectIndexMatches(h, "PA.NDX", "AGE");
  // The expression indexes hold every record once, in key order.
  for (const char* name : {"PU.NDX", "PX.NDX"}) {
    SCOPED_TRACE(name);
    const std::string ndx = FileOf(h, name);
    const auto check = runtime::data::CheckIndexFile(
        std::span(reinterpret_cast<const std::uint8_t*>(ndx.data()), ndx.size()));
    ASSERT_TRUE(check.status.ok()) << check.problem;
    EXPECT_EQ(check.entries.size(), 300u);
  }
}

// Runs a command; its standard output, or nullopt when it failed.
std::optional<std::string> Command(const std::string& command) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

std::string PeerScript(const char* name) {
  const char* src = std::getenv("NALO_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/data/peer/" + name;
}

// Files a program wrote and changed read the same in the peer readers: the
// table (field types, deleted records) in python3-dbf, each index walked
// from first to last in XBase::Index as the program's own SKIP walk.
TEST(DataVerbs, FilesWrittenByProgramsReadTheSameInThePeers) {
  if (!Command("/usr/bin/python3 -c 'import dbf'"))
    GTEST_SKIP() << "python3-dbf is not installed (Debian package python3-dbf)";
  if (!Command("perl -MXBase::Index -e 1"))
    GTEST_SKIP() << "XBase::Index is not installed (Debian package libdbd-xbase-perl)";
  Harness h;
  MakeTable(h, "P.DBF", People());
  auto o = h.Run(
      "USE P EXCLUSIVE\n"
      "i = 1\n"
      "DO WHILE i <= 60\n"
      "  APPEND BLANK\n"
      "  REPLACE NAME WITH CHR(65 + MOD(i * 7, 26)) + STR(i, 3), AGE WITH MOD(i * 13, 50) / 2\n"
      "  REPLACE BORN WITH CTOD(\"01/01/80\") + i * 30, OK WITH MOD(i, 3) = 0\n"
      "  i = i + 1\n"
      "ENDDO\n"
      "INDEX ON NAME TO PN\n"
      "INDEX ON AGE TO PA\n"
      "INDEX ON BORN TO PB\n"
      "SET INDEX TO PN, PA, PB\n"
      "GO 5\nREPLACE NAME WITH \"ZZ changed\", AGE WITH 99\n"
      "GO 7\nDELETE\n"
      "APPEND BLANK\nREPLACE NAME WITH \"AA new\", AGE WITH -1\n"
      "GO 9\nREPLACE BORN WITH CTOD(\"\")\n"
      "o = 1\n"
      "DO WHILE o <= 3\n"
      "  SET ORDER TO o\n"
      "  GO TOP\n"
      "  DO WHILE .NOT. EOF()\n"
      "    ?? LTRIM(STR(RECNO())) + \" \"\n"
      "    SKIP\n"
      "  ENDDO\n"
      "  ? \"\"\n"
      "  o = o + 1\n"
      "ENDDO\n"
      "CLOSE DATABASES\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nalo_data_peer_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* name : {"P.DBF", "PN.NDX", "PA.NDX", "PB.NDX"}) {
    std::ofstream out(dir / name, std::ios::binary);
    out << FileOf(h, name);
  }
  // The program's walks, one line per index.
  std::vector<std::string> walks;
  {
    std::istringstream in(o.out);
    for (std::string l; std::getline(in, l, '\r');)
      if (!l.empty()) walks.push_back(l);
  }
  ASSERT_EQ(walks.size(), 3u) << o.out;
  const char* kIndexes[] = {"PN.NDX", "PA.NDX", "PB.NDX"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kIndexes[i]);
    auto peer =
        Command("perl '" + PeerScript("ndx_walk.pl") + "' '" + (dir / kIndexes[i]).string() + "'");
    ASSERT_TRUE(peer.has_value());
    std::string records;
    std::istringstream in(*peer);
    for (std::string l; std::getline(in, l);) records += l.substr(l.rfind('|') + 1) + " ";
    EXPECT_EQ(records, walks[static_cast<std::size_t>(i)]);
  }
  auto rows = Command("/usr/bin/python3 '" + PeerScript("dbf_read.py") + "' '" +
                      (dir / "P.DBF").string() + "'");
  ASSERT_TRUE(rows.has_value());
  std::vector<std::string> lines;
  {
    std::istringstream in(*rows);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 61u);
  EXPECT_EQ(lines[0], "False|H  1|6.5|1980-01-31|False");
  EXPECT_EQ(lines[4], "False|ZZ changed|99.0|1980-05-30|False");
  EXPECT_EQ(lines[6], "True|X  7|20.5|1980-07-29|False");
  EXPECT_EQ(lines[8], "False|L  9|8.5|None|True");
  EXPECT_EQ(lines[60], "False|AA new|-1.0|None|None");
  std::filesystem::remove_all(dir);
}

// A table the peer wrote (with a memo file and a deleted record) opens,
// reads and takes changes here, and the peer reads the changes back.
TEST(DataVerbs, TablesWrittenByThePeerReadAndUpdateHere) {
  if (!Command("/usr/bin/python3 -c 'import dbf'"))
    GTEST_SKIP() << "python3-dbf is not installed (Debian package python3-dbf)";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nalo_data_peer_in_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(
      Command("/usr/bin/python3 '" + PeerScript("dbf_write.py") + "' '" + dir.string() + "'"));
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  Harness h;
  h.host().dos.PutHostFile('C', "P.DBF", slurp(dir / "p.dbf"));
  h.host().dos.PutHostFile('C', "P.DBT", slurp(dir / "p.dbt"));
  auto o = h.Run(
      "USE P\n"
      "DO WHILE .NOT. EOF()\n"
      "  ? TRIM(NAME), QTY, PRICE, DTOS(BORN), OK, DELETED()\n"
      "  SKIP\n"
      "ENDDO\n"
      "GO 1\nREPLACE QTY WITH QTY + 1, NAME WITH \"Anna B\"\n"
      "GO 2\nRECALL\n"
      "APPEND BLANK\nREPLACE NAME WITH \"Dora\", PRICE WITH 1.5, BORN WITH CTOD(\"12/31/99\")\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\rAnna          3         12.75 19710530 .T. .F."
            "\rBert        -12          0.5          .F. .T."
            "\rCleo     999999     123456.89 20260102 .T. .F.");
  {
    std::ofstream out(dir / "p.dbf", std::ios::binary | std::ios::trunc);
    out << FileOf(h, "P.DBF");
  }
  auto rows = Command("/usr/bin/python3 '" + PeerScript("dbf_read.py") + "' '" +
                      (dir / "p.dbf").string() + "'");
  ASSERT_TRUE(rows.has_value());
  std::istringstream in(*rows);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u) << *rows;
  EXPECT_EQ(lines[0], "False|Anna B|4|12.75|1971-05-30|True|first memo");
  EXPECT_EQ(lines[1].substr(0, 15), "False|Bert|-12|");
  // Fields APPEND BLANK left blank are "no value" to the peer.
  EXPECT_EQ(lines[3], "False|Dora|None|1.5|1999-12-31|None|");
  std::filesystem::remove_all(dir);
}

}  // namespace
