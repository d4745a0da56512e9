// Two lines on one table where the second comes and goes: the writes of a
// line that has a table to itself skip the other lines' buffers, locks and
// read blocks, so a line that opens the table later must still read what
// was written before, and see every change made while both have it open.
#include <gtest/gtest.h>

#include <string>

#include "tests/lines_run.h"

namespace {

class LinesRun : public lines_run::LinesRun {
 public:
  LinesRun() : lines_run::LinesRun("nalo_sharing_lines_") {}
};

TEST(SharingLines, ALineThatOpensLaterSeesEveryChange) {
  LinesRun r;
  r.Run({"USE T\nAPPEND BLANK\nAPPEND BLANK\n"}, {""});
  // Line 1 changes record 1 while it has T alone, then records 1 and 3
  // while line 2 has read them (record 3 ahead, in its read block), then,
  // alone again after line 2 closed T, record 1 and a new record 4.
  auto t = r.Run({"USE T\nREPLACE N WITH 1\nWAIT \"\"\nREPLACE N WITH 2\nGO 3\nREPLACE N WITH 3\n"
                  "WAIT \"\"\nGO 1\nREPLACE N WITH 4\nAPPEND BLANK\nREPLACE N WITH 5\n",
                  "WAIT \"\"\nUSE T\n? N\nGO 3\n? N\nGO 1\nWAIT \"\"\n? N\nGO 3\n? N\nUSE\n"
                  "WAIT \"\"\nUSE T\n? N, RECCOUNT()\nGO BOTTOM\n? N\n"},
                 {"wait 40\nkeys x\nwait 60\nkeys y\n",
                  "wait 10\nkeys a\nwait 60\nkeys b\nwait 60\nkeys c\n"});
  EXPECT_EQ(t[1],
            "\r\r         1\r         0"               // before line 1's shared changes
            "\r\r         2\r         3"               // in its buffer and its read block
            "\r\r         4          4\r         5");  // what line 1 wrote alone
}

}  // namespace
