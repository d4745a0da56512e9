// Expression-key indexes when the pointer moves over records it does not
// stop at: SKIP under SET DELETED ON passes deleted records one step at a
// time, and the key saved at the last stop belongs to that stop's record
// only. (Taking it for the record stepped onto put the index back on an
// earlier entry, so such a SKIP counted wrongly or never ended.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/data/dbf_table.h"
#include "runtime/data/ndx_check.h"
#include "tests/eval/eval_harness.h"

namespace {

using eval_test::Harness;

TEST(ExpressionKeys, SkipOverDeletedRecordsAndReplaceAfterIt) {
  Harness h;
  platform::MemoryDos& dos = h.host().dos;
  auto fh = dos.Create("C:\\T.DBF");
  ASSERT_TRUE(fh.ok());
  const runtime::data::FieldSpec fields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}};
  ASSERT_TRUE(runtime::data::DbfTable::Create(dos, *fh, fields, {2026, 1, 2}).ok());
  (void)dos.Close(*fh);
  // Index order: N1, N10 .. N19, N2, N20 .. N25, N3, N4, N5, N6 .. N9; the
  // records of N3, N4 and N5 (3, 4, 5) are deleted, and so are 11 and 12
  // (N11, N12: two in a row inside the walk).
  auto o = h.Run(
      "USE T EXCLUSIVE\n"
      "i = 1\n"
      "DO WHILE i <= 25\n"
      "  APPEND BLANK\n"
      "  REPLACE NAME WITH \"N\" + LTRIM(STR(i)), QTY WITH i\n"
      "  i = i + 1\n"
      "ENDDO\n"
      "INDEX ON UPPER(NAME) + STR(QTY, 5) TO T\n"
      "DELETE RECORD 3\nDELETE RECORD 4\nDELETE RECORD 5\n"
      "DELETE RECORD 11\nDELETE RECORD 12\n"
      "SET DELETED ON\n"
      "GO TOP\n"
      "SKIP 2\n"
      "? RECNO()\n"
      "n = 0\n"
      "GO TOP\n"
      "DO WHILE .NOT. EOF() .AND. n < 100\n"
      "  n = n + 1\n"
      "  SKIP\n"
      "ENDDO\n"
      "? n\n"
      "GO 25\n"
      "SKIP\n"  // over N3, N4, N5 to N6
      "? RECNO()\n"
      "REPLACE NAME WITH \"A\"\n"  // the entry of N6 (record 6) moves to the front
      "SKIP\n"
      "? RECNO()\n"
      "GO BOTTOM\n"
      "SKIP -1\n"
      "? RECNO()\n"
      "GO 6\n"
      "SKIP -1\n"
      "? BOF(), RECNO()\n"
      "CLOSE DATABASES\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r        13"  // N1, N10, then over N11 and N12 to N13
            "\r        20"  // 25 records, 5 deleted
            "\r         6"  // N25 -> N6
            "\r         1"  // "A" comes first; N1 follows it
            "\r         8"  // N9 is last; N8 before it
            "\r.T.          6");
  // The index still holds every record once under its key.
  const auto ndx = dos.HostFile('C', "T.NDX");
  ASSERT_TRUE(ndx.has_value());
  const auto check = runtime::data::CheckIndexFile(
      std::span(reinterpret_cast<const std::uint8_t*>(ndx->data()), ndx->size()));
  ASSERT_TRUE(check.status.ok()) << check.problem;
  ASSERT_EQ(check.entries.size(), 25u);
  EXPECT_EQ(check.entries.front().record, 6u);
  EXPECT_EQ(check.entries.front().key, "A" + std::string(13, ' ') + "6");
}

}  // namespace
