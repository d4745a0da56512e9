// Lock and mail waits on scripted lines: with the type-ahead off a wait is
// one try, whatever its count; with it on, a key typed during the wait ends
// it early and stays for the program, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lines_run.h"

namespace {

class LinesRun : public lines_run::LinesRun {
 public:
  LinesRun() : lines_run::LinesRun("nalo_wait_lines_") {}
};

TEST(WaitLines, WithoutTypeaheadAWaitIsOneTry) {
  LinesRun r;
  // Line 1 holds the file lock until tick 1000, long after line 2 asks:
  // without the type-ahead neither wait retries, though n = 0 means
  // "without limit" otherwise.
  auto t = r.Run({"USE T\n? FLOCK()\nWAIT \"\"\nUNLOCK\nWAIT \"\"\n",
                  "USE T\nSET TYPEAHEAD TO 0\n? WAIT4FLOCK(0), WAIT4RLOCK(0)\n"
                  "SET TYPEAHEAD TO 20\n? WAIT4FLOCK(0)\n"},
                 {"wait 1000\nkeys x\nwait 3000\nkeys y\n", "wait 5000\nkeys z\n"});
  EXPECT_EQ(t[1], "\r.F. .F.\r.T.");
  // The same for mail: no waiting for line 1's write at tick 300.
  t = r.Run({"USE T MAILBOX\nWAIT \"\"\nREPLACE N WITH 9\nWAIT \"\"\n",
             "USE T MAILBOX\nSET TYPEAHEAD TO 0\n? WAIT4MAIL(0)\nSET TYPEAHEAD TO 20\n"
             "? WAIT4MAIL(0), N\n"},
            {"wait 300\nkeys x\nwait 3000\nkeys y\n", "wait 5000\nkeys z\n"});
  EXPECT_EQ(t[1], "\r.F.\r.T.          9");
}

TEST(WaitLines, AKeyEndsTheWaitAndIsKeptForTheProgram) {
  LinesRun r;
  // Line 2 waits without limit for a lock line 1 holds until tick 3000;
  // its keys at tick 200 end the first wait (false). The second finds them
  // in the type-ahead already, so it waits on until line 1 lets go; the
  // program then reads the keys in the order typed, an arrow key's
  // sequence as one key.
  auto t = r.Run({"USE T\n? FLOCK()\nWAIT \"\"\nUNLOCK\n",
                  "USE T\n? WAIT4FLOCK(0), WAIT4RLOCK(0)\n"
                  "? CHR(INKEY()) + CHR(INKEY()), INKEY(), INKEY()\n"},
                 {"wait 3000\nkeys x\n", "wait 200\nkeys ab\\e[A\nwait 5000\nkeys z\n"});
  EXPECT_EQ(t[0], "\r.T.\r");
  EXPECT_EQ(t[1].substr(0, 9), "\r.F. .T.\r") << t[1];
  EXPECT_NE(t[1].find("ab"), std::string::npos) << t[1];
  EXPECT_NE(t[1].find("          5          0"), std::string::npos) << t[1];
}

}  // namespace
