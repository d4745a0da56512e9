// One table open in two work areas of one line: each area is another
// opener of the file for the other, so that appends, REPLACEs and index
// keys made in one are read in the other at its next instruction and
// nothing one wrote is overwritten by the other.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "runtime/data/dbf_table.h"
#include "runtime/data/key_of_record.h"
#include "runtime/data/ndx_check.h"
#include "tests/eval/eval_harness.h"

namespace {

using eval_test::Harness;

void MakeTable(Harness& h) {
  platform::MemoryDos& dos = h.host().dos;
  auto fh = dos.Create("C:\\P.DBF");
  ASSERT_TRUE(fh.ok());
  const std::vector<runtime::data::FieldSpec> fields{{"NAME", 'C', 10, 0}};
  ASSERT_TRUE(runtime::data::DbfTable::Create(dos, *fh, fields, {2026, 1, 2}).ok());
  (void)dos.Close(*fh);
}

std::string FileOf(Harness& h, const std::string& name) {
  auto f = h.host().dos.HostFile('C', name);
  return f ? *f : std::string();
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// PN.NDX holds every record of P.DBF once, under its NAME.
void ExpectIndexSound(Harness& h, std::size_t records) {
  const std::string table = FileOf(h, "P.DBF");
  const std::string ndx = FileOf(h, "PN.NDX");
  const auto check = runtime::data::CheckIndexFile(Bytes(ndx));
  ASSERT_TRUE(check.status.ok()) << check.problem;
  EXPECT_EQ(check.entries.size(), records);
  auto want = runtime::data::KeysOfTable(Bytes(table), check.header, "NAME");
  ASSERT_TRUE(want.has_value());
  EXPECT_EQ(runtime::data::CompareWithRecords(check, *want), "");
}

TEST(SameTableAreas, AppendsInBothAreasKeepEveryRecord) {
  Harness h;
  MakeTable(h);
  auto o = h.Run(
      "USE P\nSELECT 2\nUSE P\n"
      "SELECT 1\nAPPEND BLANK\nREPLACE NAME WITH \"one\"\n"
      "SELECT 2\nAPPEND BLANK\nREPLACE NAME WITH \"two\"\n"
      "? RECNO(), RECCOUNT()\n"
      "SELECT 1\n? RECCOUNT()\n"
      "USE\nSELECT 2\nUSE\n"
      "USE P\n? RECCOUNT()\n? NAME\nSKIP\n? NAME\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r         2          2"
            "\r         2"
            "\r         2"
            "\rone       "
            "\rtwo       ");
}

TEST(SameTableAreas, ReplaceInOneAreaIsReadInTheOther) {
  Harness h;
  MakeTable(h);
  // Area 2 stands on record 1 (read into its buffer) and has read records
  // 1 to 3 in one block while scanning; area 1 then changes records 1 and 3.
  auto o = h.Run(
      "USE P\nAPPEND BLANK\nREPLACE NAME WITH \"a\"\nAPPEND BLANK\nREPLACE NAME WITH \"b\"\n"
      "APPEND BLANK\nREPLACE NAME WITH \"c\"\n"
      "SELECT 2\nUSE P\n? NAME\nSKIP\n? NAME\nGO 1\n? NAME\n"
      "SELECT 1\nGO 1\nREPLACE NAME WITH \"A\"\nGO 3\nREPLACE NAME WITH \"C\"\nDELETE\n"
      "SELECT 2\n? NAME\nSKIP 2\n? NAME, DELETED()\n"
      // And back: area 2's change read in area 1, which stands on it.
      "REPLACE NAME WITH \"CC\"\nSELECT 1\n? NAME\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\ra         \rb         \ra         "
            "\rA         \rC          .T."
            "\rCC        ");
}

TEST(SameTableAreas, IndexKeysAddedInOneAreaAreFoundInTheOther) {
  Harness h;
  MakeTable(h);
  // 300 appends taken in turn by the two areas: page splits made through
  // either handle on the index, each seen by the other before its next key.
  auto o = h.Run(
      "USE P EXCLUSIVE\nINDEX ON NAME TO PN\nUSE\n"
      "USE P INDEX PN\nSELECT 2\nUSE P INDEX PN\n"
      "SELECT 1\nAPPEND BLANK\nREPLACE NAME WITH \"one\"\n"
      "SELECT 2\nSEEK \"one\"\n? FOUND(), RECNO()\n"
      "APPEND BLANK\nREPLACE NAME WITH \"two\"\n"
      "SELECT 1\nSEEK \"two\"\n? FOUND(), RECNO()\n"
      "i = 1\n"
      "DO WHILE i <= 300\n"
      "  IF MOD(i, 2) = 0\n    SELECT 1\n  ELSE\n    SELECT 2\n  ENDIF\n"
      "  APPEND BLANK\n"
      "  REPLACE NAME WITH CHR(97 + MOD(i * 7, 26)) + STR(MOD(i * 37, 101), 3)\n"
      "  i = i + 1\n"
      "ENDDO\n"
      "SELECT 1\nGO TOP\nn = 0\nDO WHILE .NOT. EOF()\n  n = n + 1\n  SKIP\nENDDO\n"
      "SELECT 2\nGO TOP\nm = 0\nDO WHILE .NOT. EOF()\n  m = m + 1\n  SKIP\nENDDO\n"
      "? n, m, RECCOUNT()\n"
      "CLOSE DATABASES\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r.T.          1"
            "\r.T.          2"
            "\r       302        302        302");
  ExpectIndexSound(h, 302);
}

TEST(SameTableAreas, AStepAfterTheOtherAreaChangedTheKeyFollowsTheNewKey) {
  // Area 2 walks PN and stands on "b" (once without having read the record,
  // once after reading it); area 1 then moves b's key to the end: area 2's
  // next step goes on from "zz", to the end, not to "c".
  for (const char* read : {"", "? NAME\n"}) {
    SCOPED_TRACE(read);
    Harness h;
    MakeTable(h);
    auto o = h.Run(std::string("USE P EXCLUSIVE\nINDEX ON NAME TO PN\n"
                               "APPEND BLANK\nREPLACE NAME WITH \"c\"\n"
                               "APPEND BLANK\nREPLACE NAME WITH \"b\"\n"
                               "APPEND BLANK\nREPLACE NAME WITH \"a\"\n"
                               "USE\nUSE P INDEX PN\nSELECT 2\nUSE P INDEX PN\nGO TOP\nSKIP\n") +
                   read +
                   "SELECT 1\nGO 2\nREPLACE NAME WITH \"zz\"\n"
                   "SELECT 2\nSKIP\n? EOF(), RECNO()\nSKIP -1\n? NAME\nSKIP -1\n? NAME\n"
                   "CLOSE DATABASES\n");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out, std::string(*read ? "\rb         " : "") +
                         "\r.T.          4\rzz        \rc         ");
    ExpectIndexSound(h, 3);
  }
}

}  // namespace
