// Scoped commands read their clause words once per instruction and keep
// the answers (the clause memo of the module glue): a statement executed
// again, in a loop or record by record, must do exactly what its first
// execution did, errors included, and a macro that changes the words
// between executions must be read afresh.
#include <gtest/gtest.h>

#include <string>

#include "tests/eval/eval_harness.h"
#include "tests/transfer/small_table.h"

namespace transfer_test {
namespace {

using eval_test::Harness;
using eval_test::Outcome;

// The five-record table with an error handler that prints the code.
const std::string kMakeTable = std::string(kMakeFiveRecordTable) + "ON ERROR ? 'E', ERROR()\n";

// The statement, with `setup` before it, run `times` times in one loop;
// `probe` is printed after each execution.
std::string Loop(const char* setup, const char* statement, const char* probe, int times) {
  return kMakeTable + "k = 1\nDO WHILE k <= " + std::to_string(times) + "\n" + setup + statement +
         "\n? " + probe + "\nk = k + 1\nENDDO\n";
}

TEST(ClauseMemo, RepeatedExecutionsMatchTheFirst) {
  const struct {
    const char* setup;
    const char* statement;
    const char* probe;
    const char* want;  // the output of one execution
    int code;          // the run's end: an error here ends it at once
  } kCases[] = {
      {"GO 1\n", "REPLACE qty WITH 7, price WITH qty", "qty, price", "\r         7          7", 0},
      {"GO 1\n", "REPLACE NEXT 2 qty WITH 3", "RECNO(), qty", "\r         2          3", 0},
      {"GO 1\n", "REPLACE qty WITH 8 FOR name = 'n4' ALL", "RECNO()", "\r         6", 0},
      {"GO 1\n", "REPLACE RECORD 3 name WITH 'x', qty WITH 0", "RECNO(), name",
       "\r         3 x       ", 0},
      {"GO 1\n", "COUNT FOR qty > 2 TO c", "c", "\r         3", 0},
      {"GO 1\n", "COUNT TO c FOR qty > 2", "c", "\r         3", 0},
      {"GO 2\n", "COUNT NEXT 2 TO c", "c", "\r         2", 0},
      {"GO 1\n", "SUM qty TO s FOR qty > 1 WHILE qty < 5", "s", "\r         9", 0},
      {"GO 2\n", "SUM qty, price TO s, p WHILE qty < 5", "s, p", "\r         9          4.5", 0},
      {"GO 1\n", "DELETE FOR qty = 2\nRECALL ALL", "DELETED()", "\r.F.", 0},
      {"GO 1\n", "REPLACE qty WITH 1 WITH 2", "qty", "", 10},
      {"GO 1\n", "REPLACE nofield WITH 1", "qty", "", 12},
      {"GO 1\n", "REPLACE qty WITH 1 ALL ALL", "qty", "", 10},
      {"GO 1\n", "REPLACE qty WITH 1 FOR .T. FOR .T.", "qty", "", 10},
      {"GO 1\n", "REPLACE qty", "qty", "", 10},
      {"GO 1\n", "COUNT qty TO c", "1", "", 10},
      {"GO 1\n", "COUNT FOR qty > 2", "1", "", 1088},
      {"GO 1\n", "COUNT TO qty", "1", "", 1063},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.statement);
    Harness once;
    const Outcome o = once.Run(Loop(c.setup, c.statement, c.probe, 1));
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.want);
    Harness again;
    const Outcome r = again.Run(Loop(c.setup, c.statement, c.probe, 3));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.code == 0 ? std::string(c.want) + c.want + c.want : c.want);
  }
}

// A macro operand gives another word or field at each execution: the
// answers kept for the last one must not be used for it.
TEST(ClauseMemo, MacroOperandsAreReadAfresh) {
  Harness h;
  Outcome o = h.Run(Loop("w = IIF(k = 2, 'REST', 'ALL')\nGO 3\n", "COUNT &w TO c", "c", 3));
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         5\r         3\r         5");
  o = h.Run(
      Loop("f = IIF(k = 2, 'PRICE', 'QTY')\nGO 1\n", "REPLACE &f WITH 4 * k", "qty, price", 3));
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r         4          0.5\r         4          8\r        12          8");
  // A word that stops being one: WITH from a macro, then a field name.
  o = h.Run(Loop("x = IIF(k = 2, 'qty', 'WITH')\nGO 1\n", "REPLACE qty &x 6", "qty", 3));
  EXPECT_EQ(o.code, 10);
  EXPECT_EQ(o.out, "\r         6");
}

// The reading kept for an instruction names fields by number in the
// tables open when it was made: another table in the area, or another area
// current, must be read afresh.
TEST(ClauseMemo, TargetsFollowTheTablesOpen) {
  // U: QTY N 5 0, C N 3 0 (QTY is the first field, T2's second).
  const std::string make_u =
      "CREATE su\nUSE su\n"
      "APPEND BLANK\nREPLACE field_name WITH 'QTY', field_type WITH 'N', field_len WITH 5\n"
      "APPEND BLANK\nREPLACE field_name WITH 'C', field_type WITH 'N', field_len WITH 3\n"
      "CREATE u FROM su\nAPPEND BLANK\nAPPEND BLANK\n";
  const std::string open_t2 = "USE t2\nGO 1\n";
  Harness h;
  // The same REPLACE and COUNT in another table of the same area.
  Outcome o =
      h.Run(kMakeTable + make_u + "k = 1\nDO WHILE k <= 3\n" + "IF k = 2\nUSE u\nGO 1\nELSE\n" +
            open_t2 + "ENDIF\n" + "REPLACE qty WITH 10 * k\n? qty, RECCOUNT()\nk = k + 1\nENDDO\n" +
            open_t2 + "? name, qty, price\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "\r        10          5\r        20          2\r        30          5"
            "\rn1               30          0.5");
  // COUNT TO a name that is a field of the second table only.
  o = h.Run(kMakeTable + make_u + "k = 1\nDO WHILE k <= 2\n" + "IF k = 2\nUSE u\nELSE\n" + open_t2 +
            "ENDIF\nCOUNT TO c\n? c\nk = k + 1\nENDDO\n");
  EXPECT_EQ(o.code, 1063);
  EXPECT_EQ(o.out, "\r         5");
  // Another area current at the next execution.
  o = h.Run(kMakeTable + make_u + "USE u\nSELECT 2\n" + open_t2 + "k = 1\nDO WHILE k <= 3\n" +
            "IF k = 2\nSELECT 1\nELSE\nSELECT 2\nENDIF\n" +
            "SUM qty TO s\nGO 1\nREPLACE qty WITH 10 * k\n? s, qty\nk = k + 1\nENDDO\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r        15         10\r         0         20\r        24         30");
}

}  // namespace
}  // namespace transfer_test
