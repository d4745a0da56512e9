// The interpreter's shortcuts must not show: the event check that asks the
// host directly while the keyboard layer has nothing, and (below) operand
// lists decoded once per record. Each case pins what a caller sees: where
// in the output a key is noticed, which key a program reads afterwards,
// the value or code of an expression.
#include <gtest/gtest.h>

#include <string>

#include "tests/eval/eval_harness.h"

namespace eval_test {
namespace {

// A loop of 40 iterations that shows its counter; keys show up only from
// the host's fifth poll on (the host is polled every ten records).
constexpr const char* kCountingLoop =
    "i = 0\n"
    "DO WHILE i < 40\n"
    "  i = i + 1\n"
    "  ?? LTRIM(STR(i))\n"
    "ENDDO\n";

Outcome RunWithLateKeys(Harness& h, const std::string& source, const std::string& keys) {
  auto& host = h.host();
  host.keys = keys;
  host.key_at = 0;
  host.polls = 0;
  host.keys_from_poll = 5;
  Outcome o = h.Run(source);
  host.keys_from_poll = 0;
  return o;
}

std::string Counting(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += std::to_string(i);
  return s;
}

TEST(EventCheck, KeysThatArriveWhileTheProgramRuns) {
  Harness h;
  // ESC: the abort prompt comes at the first record after the key shows,
  // and N goes on with the loop.
  Outcome o = RunWithLateKeys(h, kCountingLoop, "\x1bN");
  EXPECT_EQ(o.code, 0);
  const std::string prompt = "ABORT the program? (Y/N) ";
  const std::size_t at = o.out.find(prompt);
  ASSERT_NE(at, std::string::npos) << o.out;
  // Five polls of ten records each: the check before record 51 sees it,
  // after 12 iterations of four records and the first two records.
  EXPECT_EQ(o.out.substr(0, at), Counting(1, 12));
  EXPECT_EQ(o.out.substr(at), prompt + "\r" + Counting(13, 40));

  // A cursor key's sequence is one key that stays in the type-ahead: no
  // prompt, and the program reads it afterwards.
  o = RunWithLateKeys(h, std::string(kCountingLoop) + "? INKEY()\n", "\x1b[A");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, Counting(1, 40) + "\r         5");

  // ON KEY: the routine runs at the same record, and the key stays unread.
  o = RunWithLateKeys(h,
                      "ON KEY DO seen\n" + std::string(kCountingLoop) +
                          "? INKEY()\nRETURN\nPROCEDURE seen\nON KEY\n?? \"*\"\nRETURN\n",
                      "x");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, Counting(1, 12) + "*" + Counting(13, 40) + "\r       120");
}

}  // namespace
}  // namespace eval_test
