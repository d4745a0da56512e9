// COUNT, SUM and AVERAGE end to end over small tables the programs make.
#include <gtest/gtest.h>

#include <string>

#include "tests/eval/eval_harness.h"
#include "tests/transfer/small_table.h"

namespace transfer_test {
namespace {

using eval_test::Harness;
using eval_test::Outcome;

// The five-record table with records 2 and 4 deleted.
const std::string kMakeTable = std::string(kMakeFiveRecordTable) + "GO 2\nDELETE\nGO 4\nDELETE\n";

// One harness runs all the cases, yet each program makes its table again and settings do not carry
// over: after a SET DELETED ON case, COUNT FOR qty > 2 still expects 3, counting deleted record 4.
// With it on, AVERAGE qty takes records 1, 3 and 5: 9 / 3 = 3.
TEST(Totals, CountSumAverage) {
  Harness h;
  const struct {
    const char* program;
    const char* want;
    int code;
  } kCases[] = {
      {"COUNT TO c\n? c\n", "\r         5", 0},
      {"SET DELETED ON\nCOUNT TO c\n? c\n", "\r         3", 0},
      {"COUNT FOR qty > 2 TO c\n? c\n", "\r         3", 0},
      {"GO 2\nCOUNT WHILE qty < 4 TO c\n? c\n", "\r         2", 0},
      {"GO 2\nCOUNT NEXT 2 TO c\n? c\n", "\r         2", 0},
      {"COUNT RECORD 5 TO c\n? c\n", "\r         1", 0},
      {"SUM TO a, b\n? a, b\n", "\r        15          7.5", 0},
      {"SUM price, qty TO a, b\n? a, b\n", "\r         7.5         15", 0},
      {"SUM qty TO a, b\n? a\n", "\r        15", 0},
      {"SET DELETED ON\nAVERAGE qty TO a\n? a\n", "\r         3", 0},
      {"AVERAGE qty FOR qty > 9 TO a\n? STR(a, 3)\n", "\r***", 0},  // 0 / 0 is no number
      {"SET DIVIDE BY ZERO TO ERROR\nAVERAGE qty FOR qty > 9 TO a\n", "", 1082},
      {"COUNT\n", "", 1088},
      {"COUNT TO qty\n", "", 1063},
      {"SUM name TO a\n", "", 1063},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    const Outcome o = h.Run(kMakeTable + c.program);
    // A program that does not compile ends the whole loop here, while a wrong code or output is
    // reported and the next case still runs.
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
    // Cases expecting an error leave `want` empty and are judged by their code alone.
    if (c.code == 0 && c.want[0] != 0) {
      EXPECT_EQ(o.out, c.want);
    }
  }
}

}  // namespace
}  // namespace transfer_test
