// The interpreter's shortcuts must not show: the event check that asks the
// host directly while the keyboard layer has nothing, and (below) operand
// lists decoded once per record. Each case pins what a caller sees: where
// in the output a key is noticed, which key a program reads afterwards,
// the value or code of an expression.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/operand_cache.h"
#include "runtime/core/run.h"
#include "runtime/data/dbf_table.h"
#include "tests/eval/eval_harness.h"

namespace eval_test {
namespace {

// Each case's program, run in a fresh harness, compiles, ends normally and
// prints its `out`.
template <typename Cases>
void ExpectEachPrints(const Cases& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Harness h;
    const Outcome o = h.Run(c.program);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, c.out);
  }
}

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

// A host whose key shows up at a given step, between two polls (here one
// every 1,000 records): the check that asks the host only every few
// records while nothing happens sees it within 16 records, and at the
// next record once the host's clock has ticked (here at every output).
struct LateKey {
  static inline runtime::testing::TestHost* host = nullptr;
  static inline std::uint32_t from_step = 0;
  static std::int32_t Waiting(std::uint8_t) {
    return host->run().steps >= from_step && host->key_at < host->keys.size() ? 1 : 0;
  }
  static std::int32_t SendAndTick(std::uint8_t, const std::uint8_t* t) {
    while (*t != NALOOM_TEXT_END) host->output.push_back(static_cast<char>(*t++));
    host->ticks = host->ticks + 1;
    return 0;
  }
};

TEST(EventCheck, AKeyBetweenPollsIsSeenWithinSixteenRecords) {
  for (const bool ticking : {false, true}) {
    for (const std::uint32_t step : {50u, 203u, 410u}) {
      SCOPED_TRACE(std::to_string(step) + (ticking ? " ticking" : ""));
      Harness h;
      auto& host = h.host();
      host.keys = "\x1bN";
      LateKey::host = &host;
      LateKey::from_step = step;
      host.header.key_waiting = LateKey::Waiting;
      if (ticking) host.header.send_text = LateKey::SendAndTick;
      const Outcome o = h.Run(
          "i = 0\nDO WHILE i < 200\n  i = i + 1\n  ?? LTRIM(STR(i)) + \",\"\nENDDO\n",
          "P /Q /QI 1000");
      EXPECT_EQ(o.code, 0);
      const std::size_t at = o.out.find("ABORT the program? (Y/N) ");
      ASSERT_NE(at, std::string::npos) << o.out;
      // Four records an iteration after the first one: the iterations
      // shown before the prompt.
      int shown = 0;
      for (char c : o.out.substr(0, at)) shown += c == ',' ? 1 : 0;
      const int arrived = static_cast<int>(step - 1) / 4;
      EXPECT_GE(shown, arrived - 1);
      EXPECT_LE(shown, arrived + (ticking ? 1 : 4));
    }
  }
}

// Each expression runs twice in a loop (the second time from the decoded
// form), once as the only operand of ? (the compact path) and once with
// kCompactOperands more operands (more than the compact form holds: the
// general path). Both must show the same text, or stop with the same code.
const char* const kExpressions[] = {
    "n + i * 2",
    "n - 7 * n / 4",
    "-n + +3",
    "n ^ 2 + (-2) ^ 3",
    "(-8) ^ 0.5",
    "1 / 0 = 1 / 0",
    "0.1 + 0.2 = 0.3",
    "-1 < 1 .AND. 1 > -1 .AND. -2 < -1",
    "n = 6, n <> 6, n # 5, n <= 6, n >= 7",
    "5 .AND. 3, -5 .AND. 3, 6 .OR. 1, .NOT. 0",
    ".T. .AND. n > 1 .OR. .F.",
    "s + \"x\" + s",
    "s - \"y\"",
    "\"b\" $ s, \"\" $ s, s = \"ab\", s < \"b\"",
    "d + 1 - d",
    "d - 1 > d",
    "m + MOD(i, 7)",
    "SUBSTR(\"abcdef\", 2, 3)",
    "SUBSTR(s, MOD(n, 4), 1) + UPPER(s)",
    "MOD(n, 4) + MOD(n, 4) * MOD(i, 3)",
    "LEN(SUBSTR(s + s, i, n))",
    "IIF(n > 1, \"big\", 1 / 0)",
    "VAL(\"12\") + VAL(12)",
    "STR(n * 1.5, 8, 2) + LTRIM(STR(i))",
    "MOD(n, 0)",
    "SUBSTR(s, 0, 1)",
    "undefined + 1",
    "n + s",
    "s * 2",
    ".T. + 1",
    "REPLICATE(s, 200) + REPLICATE(s, 100)",
    "ABS(-n) + INT(7.9) + ROUND(2.45, 1)",
    "TYPE(\"n + 1\") + TYPE(\"s\")",
    "UPPER(SUBSTR(s + \"x\", 2)) + LOWER(\"XY\") + s",
    "LEN(REPLICATE(s, 80) + REPLICATE(s, 4)) + LEN(REPLICATE(s, 81))",
    "REPLICATE(s, 84) + \"\" + SUBSTR(REPLICATE(s, 84), 1, 2)",
    // MOD, INT and ABS of plain numbers, of a text, and a zero divisor
    // met on the way.
    "MOD(0 - 7, 3) + MOD(7, 0 - 3) * 10 + INT(0 - n / 4) * 100 + ABS(0 - n) * 1000",
    "MOD(i * 7919, 100000) / 100 + INT(n / 4)",
    "INT(MOD(n, 4) / (n - 6))",
    "MOD(s, 2)",
    "INT(d)",
    // Numeric built-ins of numeric built-ins, and one of a text.
    "MOD(INT(n / 4) * 7, 5) + ABS(INT(0 - n / 4)) + MOD(ABS(INT(i / 2)), 2)",
    "MOD(INT(s), 2)",
    // As many calls as the compact form holds, nested, and one more.
    "CHR(65 + MOD(n, 26)) + CHR(65 + MOD(INT(n / 26), 26)) + STR(n, 6)",
    "CHR(65 + MOD(n, 26)) + CHR(65 + MOD(INT(n / 26), 26)) + STR(n, 6) + TRIM(s)",
    "TRIM(SUBSTR(s + \"  \", MOD(i, 10) * 2 + 1, 2)) + LTRIM(STR(MOD(n * 16807, 99)))",
};

constexpr const char* kPrelude =
    "n = 6\n"
    "m = 2\n"
    "i = 3\n"
    "s = \"abc\"\n"
    "d = CTOD(\"01/02/90\")\n"
    "k = 0\n"
    "DO WHILE k < 2\n"
    "  k = k + 1\n";

TEST(CompactOperands, SameValuesAndCodesAsTheGeneralPath) {
  Harness h;
  for (const char* e : kExpressions) {
    SCOPED_TRACE(e);
    const Outcome fast = h.Run(std::string(kPrelude) + "  ? " + e + "\nENDDO\n");
    std::string more;
    for (int z = 0; z < runtime::kCompactOperands; ++z) more += ", 0";
    const Outcome general = h.Run(std::string(kPrelude) + "  ? " + e + more + "\nENDDO\n");
    ASSERT_TRUE(fast.compiled) << fast.compile_output;
    ASSERT_TRUE(general.compiled) << general.compile_output;
    EXPECT_EQ(fast.code, general.code);
    if (fast.code != 0) {
      // The failing record is the first ?: nothing was shown before it.
      EXPECT_EQ(fast.out, general.out);
      continue;
    }
    std::string want;
    std::string zeros;
    for (int z = 0; z < runtime::kCompactOperands; ++z)
      zeros += "          0";  // a blank, then 0 in ten
    std::size_t at = 0;
    // Each ? line of the general run is the fast run's line and the zeros.
    for (int pass = 0; pass < 2; ++pass) {
      const std::size_t next = fast.out.find('\r', at + 1);
      const std::string line = fast.out.substr(at, next == std::string::npos ? next : next - at);
      want += line + zeros;
      at = next;
    }
    EXPECT_EQ(general.out, want);
  }
}

// Assignments that overwrite a value of the same type and size in place,
// beside the ones that take the general steps: the values a program reads
// back are the same either way.
TEST(CompactOperands, AssignmentsInPlace) {
  const struct {
    const char* program;
    const char* want;
  } kCases[] = {
      {"s = \"abc\"\ns = SUBSTR(s + s, 2, 3)\n? s\n", "\rbca"},
      {"s = \"abc\"\ns = s\ns = \"xy\"\n? s, LEN(s)\n", "\rxy          2"},
      {"f = .T.\nf = .NOT. f\n? f\n", "\r.F."},
      {"x = 1\nx = CTOD(\"01/02/90\")\n? TYPE(\"x\"), x\nx = x - x\n? TYPE(\"x\"), x\n",
       "\rD 01/02/90\rN          0"},
      {"PUBLIC p\np = 5\np = p * 2\n? p\n", "\r        10"},
      {"t = 1\nDO inc WITH t\nDO inc WITH t\n? t\nRETURN\n"
       "PROCEDURE inc\nPARAMETERS v\nv = v + 1\nRETURN\n",
       "\r         3"},
      {"DECLARE a[2]\na[1] = 4\na[1] = a[1] + 1\n? a[1]\n", "\r         5"},
  };
  Harness h;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    const Outcome o = h.Run(c.program);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, c.want);
  }
}

// Assignments, IF / DO WHILE and the jumps that the evaluator does itself
// for a decoded record, against the same programs with that shortcut off
// (every record through its handler): the same output, the same ending
// code and the same number of steps, errors, traps and the pending
// parameter list included.
TEST(CompactVerbs, SameOutcomeAsTheHandlers) {
  const struct {
    const char* program;
    const char* keys;
    int drop_after_polls;
    int code;  // the code that ends the run, 0 for a normal end
  } kCases[] = {
      // Loops with EXIT and LOOP, a text from a call, a copy of a name.
      {"i = 0\ns = \"\"\nDO WHILE i < 30\n  i = i + 1\n  IF MOD(i, 3) = 0\n    LOOP\n  ENDIF\n"
       "  s = SUBSTR(\"abcdef\", MOD(i, 6) + 1, 1)\n  t = s\n  IF i > 25\n    EXIT\n  ENDIF\n"
       "  ?? t\nENDDO\n? i, s, t\n",
       "", -1, 0},
      // A logical name as the condition, true and false.
      {"f = .T.\nk = 0\nDO WHILE f\n  k = k + 1\n  f = k < 4\nENDDO\n? k\n", "", -1, 0},
      // Conditions that are not logical: code 10, from a name and from an
      // expression.
      {"n = 1\nIF n\n  ? \"no\"\nENDIF\n", "", -1, 10},
      {"n = 1\nIF n + 1\n  ? \"no\"\nENDIF\n", "", -1, 10},
      {"s = \"x\"\nDO WHILE s\nENDDO\n", "", -1, 10},
      // A call's result as the whole condition or value.
      {"s = \"\"\nk = 0\nDO WHILE EMPTY(s)\n  k = k + 1\n  IF k > 2\n    s = \"x\"\n  ENDIF\nENDDO\n"
       "? k, s\n",
       "", -1, 0},
      {"s = \"ab\"\nIF LEN(s)\nENDIF\n", "", -1, 10},
      {"x = 1\nx = SUBSTR(\"abc\", 9, 1)\n", "", -1, 62},
      // A failing value: the assignment does not happen. A failure that ON
      // ERROR takes, and RETRY running the failing record again.
      {"n = 1\nx = 5\nx = n + \"a\"\n? x\n", "", -1, 9},
      {"ON ERROR DO fix\ntries = 0\nUSE nofile\n? tries, ERROR()\nRETURN\n"
       "PROCEDURE fix\ntries = tries + 1\nIF tries < 3\n  RETRY\nENDIF\nRETURN\n",
       "", -1, 0},
      {"x = undefined\n", "", -1, 12},
      // A value that is the record's only call: texts made by the call,
      // taken from the variable being assigned (which the store moves),
      // numbers, logicals, dates, a call that reads a key once.
      {"s = \"  ab  \"\nt = TRIM(s)\ns = LTRIM(s)\nu = REPLICATE(\"xy\", 100)\n"
       "u = SUBSTR(u, 2)\nw = UPPER(t)\nn = LEN(u)\nf = EMPTY(t)\nd = CTOD(\"02/03/91\")\n"
       "k = INKEY()\n? t, s, LEN(u), RIGHT(u, 3), w, n, f, d, k\n",
       "q", -1, 0},
      // numbers, and the codes of a text, a date and a zero divisor.
      {"n = 7\nx = MOD(n, 4)\ny = INT(n / 2)\nz = ABS(0 - n)\n? x, y, z\n", "", -1, 0},
      {"s = \"a\"\nx = 1\nx = MOD(s, 2)\n", "", -1, 1074},
      {"d = CTOD(\"01/02/90\")\nx = INT(d)\n", "", -1, 1074},
      {"n = 7\nx = MOD(n, 0)\n? x\n", "", -1, 0},
      {"SET DIVIDE BY ZERO TO ERROR\nn = 7\nx = MOD(n, 0)\n? x\n", "", -1, 1082},
      // A parameter list left pending: the next record fails with 93,
      // whether it is an assignment, a condition or a jump.
      {"DO p WITH 1\nRETURN\nPROCEDURE p\nx = 1\nRETURN\n", "", -1, 93},
      {"DO p WITH 1\nRETURN\nPROCEDURE p\nIF .T.\nENDIF\nRETURN\n", "", -1, 93},
      {"DO p WITH 1\nRETURN\nPROCEDURE p\nDO WHILE .F.\nENDDO\nRETURN\n", "", -1, 93},
      {"v = 1\nDO p WITH v, v + 1\n? v\nRETURN\nPROCEDURE p\nPARAMETERS a, b\na = a + b\n"
       "RETURN\n",
       "", -1, 0},
      // The event check before every record of a loop: ESC and the abort
      // prompt, ON ESCAPE, ON KEY.
      {"i = 0\nDO WHILE i < 40\n  i = i + 1\n  ?? LTRIM(STR(i))\nENDDO\n", "\x1bN", -1, 0},
      {"ON ESCAPE DO esc\ni = 0\nDO WHILE i < 40\n  i = i + 1\nENDDO\n? i\nRETURN\n"
       "PROCEDURE esc\n? \"esc\", i\nRETURN\n",
       "\x1b", -1, 0},
      {"ON KEY DO key\ni = 0\nDO WHILE i < 40\n  i = i + 1\nENDDO\n? i, INKEY()\nRETURN\n"
       "PROCEDURE key\nON KEY\n? \"key\", i\nRETURN\n",
       "k", -1, 0},
      // The caller drops in a busy loop: the ON DISCONNECT routine runs
      // under its instruction budget (1211 when it is used up).
      {"SET DISCONNECT MAXINST 25\nON DISCONNECT DO gone\ni = 0\nDO WHILE i < 1000\n"
       "  i = i + 1\nENDDO\nRETURN\nPROCEDURE gone\nk = 0\nDO WHILE .T.\n  k = k + 1\nENDDO\n",
       "", 3, 1210},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    Outcome outcome[2];
    std::uint32_t steps[2] = {0, 0};
    for (int general = 0; general < 2; ++general) {
      Harness h;
      auto& host = h.host();
      if (general != 0) host.dispatch.hooks.execute_compact = nullptr;
      host.keys = c.keys;
      host.keys_from_poll = 2;
      host.drop_after_polls = c.drop_after_polls;
      outcome[general] = h.Run(c.program);
      ASSERT_TRUE(outcome[general].compiled) << outcome[general].compile_output;
      steps[general] = host.run().steps;
    }
    EXPECT_EQ(outcome[0].out, outcome[1].out);
    EXPECT_EQ(outcome[0].code, c.code);
    EXPECT_EQ(outcome[1].code, c.code);
    EXPECT_EQ(steps[0], steps[1]);
  }
}

// A name read by the same record again and again while what it names
// changes: a private of a called procedure, a parameter, a value that the
// pool moved when another one grew, RELEASE, CLEAR MEMORY, RESTORE FROM.
// Each read must see the definition visible at that moment.
TEST(CompactOperands, NameReadsFollowWhatTheNameMeans) {
  const struct {
    const char* program;
    const char* out;
  } kCases[] = {
      // PRIVATE hides the name for the procedure's callee; RETURN shows the
      // outer one again.
      {"x = 1\nDO p\nDO q\nDO p\nRETURN\nPROCEDURE q\nPRIVATE x\nx = 5\nDO p\nRETURN\n"
       "PROCEDURE p\n?? STR(x + 1, 3)\nRETURN\n",
       "  2  6  2"},
      // Parameters by value and by reference, one call after the other.
      {"a = 1\nb = 100\nDO p WITH a + 0\nDO p WITH b + 0\nDO p WITH a\nDO p WITH b\nRETURN\n"
       "PROCEDURE p\nPARAMETERS v\n?? STR(v, 4)\nRETURN\n",
       "   1 100   1 100"},
      // A text in front of the numbers grows: the pool moves them down.
      {"a = \"xx\"\nb = 1\nc = 2\nDO WHILE c < 5\n  ?? STR(b + c, 3)\n  a = a + \"yyy\"\n"
       "  c = c + 1\nENDDO\n",
       "  3  4  5"},
      // Released and made again in another place of the pool.
      {"k = 0\nDO WHILE k < 3\n  k = k + 1\n  IF k = 2\n    y = 7\n  ENDIF\n  x = k * 10\n"
       "  ?? STR(x + 0, 3)\n  RELEASE x\nENDDO\n",
       " 10 20 30"},
      // CLEAR MEMORY, then the names made again in another order.
      {"y = 5\nx = 3\nDO p\nCLEAR MEMORY\nx = 4\ny = 9\nDO p\nRETURN\n"
       "PROCEDURE p\n?? STR(x + 0, 3)\nRETURN\n",
       "  3  4"},
      // RESTORE FROM brings back the saved values (in new places).
      {"x = 7\ny = 8\nSAVE TO saved\nRELEASE ALL\nz = 1\nx = 2\nk = 0\nDO WHILE k < 2\n"
       "  k = k + 1\n  ?? STR(x + 0, 3)\n  RESTORE FROM saved ADDITIVE\nENDDO\n? y\n",
       "  2  7\r         8"},
      // A text read while the one before it grows (the pool moves it) and
      // while it is overwritten in place.
      {"a = \"xx\"\nt = \"ab\"\nc = 0\nDO WHILE c < 3\n  ?? UPPER(t) + t\n  a = a + \"yyy\"\n"
       "  t = CHR(65 + c) + \"z\"\n  c = c + 1\nENDDO\n",
       "ABabAZAzBZBz"},
      // A text read again and again where it was found, overwritten in
      // place between the reads (every store of the loop is in place).
      {"t = \"ab\"\nu = \"  \"\nw = \"      \"\nc = 0\nDO WHILE c < 3\n  u = UPPER(t)\n"
       "  w = SUBSTR(w, 3) + u\n  t = CHR(66 + c) + \"z\"\n  c = c + 1\nENDDO\n? w\n",
       "\rABBZCZ"},
      // Sums of a parameter passed by reference, read and stored through it:
      // to a private of the caller, to a public name, and passed on again.
      {"x = 5\nDO p WITH x\n?? \"/\" + STR(x, 3)\nRETURN\nPROCEDURE p\nPARAMETERS v\nk = 0\n"
       "DO WHILE k < 3\n  k = k + 1\n  v = v + k * 10\n  ?? STR(v + 0, 4)\nENDDO\nRETURN\n",
       "  15  35  65/ 65"},
      {"PUBLIC y\ny = 2\nDO p WITH y\n?? \"/\" + STR(y, 3)\nRETURN\nPROCEDURE p\nPARAMETERS v\n"
       "DO q WITH v\n?? STR(v * 1, 3)\nRETURN\nPROCEDURE q\nPARAMETERS w\nw = w * 7 + 1\n"
       "?? STR(w - 0, 3)\nRETURN\n",
       " 15 15/ 15"},
      // A number overwritten in place by a date, then replaced by a text:
      // the sums read the date as a date and the text as a text.
      {"d = CTOD(\"01/02/90\")\nx = 1\nk = 0\nDO WHILE k < 2\n  k = k + 1\n  y = x + 0\n"
       "  ?? TYPE(\"y\")\n  x = d\nENDDO\nx = \"a\"\ny = x + x\n?? TYPE(\"y\") + y\n",
       "NDCaa"},
  };
  ExpectEachPrints(kCases);
}

// A call that has run before a later element of the same sum reads
// something other than a number (a date here) runs once: the rest of the
// record finds its result. INKEY() takes one key each time it runs.
TEST(CompactOperands, ACallRunsOnceWhenTheSumGoesTheElementWay) {
  Harness h;
  h.host().keys = "AB";
  h.host().key_at = 0;
  const Outcome o = h.Run(
      "d = CTOD(\"01/01/90\")\nn = 1\nk = INKEY() + d\nm = INKEY() + n\n"
      "? k - d, m, INKEY()\n");
  h.host().keys.clear();
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r        65         67          0");
}

// The same assignment record storing again and again while the place of
// its target changes: a private of a caller, parameters by reference, a
// value that the pool moved, a name released and made again, a value of
// another type or length. Each store must reach the definition visible at
// that moment and leave the others as they were.
TEST(CompactOperands, AssignmentsFollowWhatTheNameMeans) {
  const struct {
    const char* program;
    const char* out;
  } kCases[] = {
      // The procedure's x is the outer one, then q's private, then the
      // outer one again.
      {"x = 1\nDO p\nDO q\nDO p\n? x\nRETURN\nPROCEDURE q\nPRIVATE x\nx = 100\nDO p\n"
       "?? STR(x, 4)\nRETURN\nPROCEDURE p\nx = x + 1\nRETURN\n",
       " 101\r         3"},
      // By reference into a, then b, then a by value (a stays).
      {"a = 1\nb = 10\nDO p WITH a\nDO p WITH b\nDO p WITH a + 0\n?? STR(a, 3) + STR(b, 3)\n"
       "RETURN\nPROCEDURE p\nPARAMETERS v\nv = v * 2\nRETURN\n",
       "  2 20"},
      // A text in front of the number grows: the pool moves the number.
      {"a = \"xx\"\nb = 0\nc = 0\nDO WHILE c < 4\n  a = a + \"yyy\"\n  b = b + 1\n  c = c + 1\n"
       "ENDDO\n?? STR(b, 3) + STR(LEN(a), 3) + STR(c, 3)\n",
       "  4 14  4"},
      // Released and made again after another name took its place.
      {"k = 0\nDO WHILE k < 3\n  k = k + 1\n  x = k * 10\n  IF k = 1\n    y = 7\n  ENDIF\n"
       "  ?? STR(x, 3)\n  RELEASE x\nENDDO\n?? STR(y, 3)\n",
       " 10 20 30  7"},
      // One record storing values of other types and lengths in turn.
      {"k = 0\nz = 5\nDO WHILE k < 4\n  k = k + 1\n  x = IIF(k = 2, \"ab\", IIF(k = 3, \"abc\", k))\n"
       "  ?? TYPE(\"x\") + \"/\"\nENDDO\n?? STR(x, 2) + STR(z, 2)\n",
       "N/C/C/N/ 4 5"},
  };
  ExpectEachPrints(kCases);
}

// The write-through before and after every step is skipped while the data
// engine's marks (handed over on its first call, as the engine does when
// it sets up a line) say nothing is pending; the mark or a change of the
// dynamic buffer count brings the calls back at once.
struct WriteMarks {
  bool pending = false;
  int fitted = 0;
  int calls = 0;
  int pending_from_call = -1;  // set the mark at this call, -1: never
  bool change_buffers = false;  // hand over a count that is not the run's
};
WriteMarks marks;

format::Status CountingWriteThrough(runtime::Run& run) {
  ++marks.calls;
  if (run.write_pending_mark == nullptr) {
    marks.fitted = run.dynamic_buffer_count + (marks.change_buffers ? 1 : 0);
    run.write_pending_mark = &marks.pending;
    run.fitted_buffers = &marks.fitted;
  }
  if (marks.calls == marks.pending_from_call) marks.pending = true;
  return format::Status();
}

TEST(WriteThrough, SkippedWhileTheEngineMarksSayNothingIsPending) {
  const char* program = "i = 0\nDO WHILE i < 50\n  i = i + 1\nENDDO\n? i\n";
  const struct {
    int pending_from_call;
    bool change_buffers;
    bool skipped;
  } kCases[] = {{-1, false, true}, {-1, true, false}, {1, false, false}};
  int quiet_calls = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pending_from_call << " " << c.change_buffers);
    marks = WriteMarks{};
    marks.pending_from_call = c.pending_from_call;
    marks.change_buffers = c.change_buffers;
    Harness h;
    h.host().dispatch.hooks.write_pending_changes = CountingWriteThrough;
    const Outcome o = h.Run(program);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.out, "\r        50");
    EXPECT_EQ(o.code, 0);
    const int steps = static_cast<int>(h.host().run().steps);
    ASSERT_GT(steps, 100);
    if (c.skipped) {
      EXPECT_LT(marks.calls, 10);
      quiet_calls = marks.calls;
    } else {
      // Once due, the write-through runs at every step again.
      EXPECT_GE(marks.calls, steps);
    }
  }
  EXPECT_GT(quiet_calls, 0);
}

// Loops of nothing but assignments, conditions and jumps run one record
// after another without the loop's round trip; what the loop does between
// two records must still fall on the same records: the host's poll, the
// step limit, the look at the keyboard for ESC, the disconnect budget.
constexpr const char* kPlainLoop =
    "i = 0\nn = 0\nDO WHILE i < 3000\n  i = i + 1\n  n = n + i * 2\nENDDO\n? n\n";
// The program's steps: two assignments, 3,000 iterations of four records,
// the last condition, the loop's exit, the ? and the end record.
constexpr std::uint32_t kPlainLoopSteps = 2 + 3000 * 4 + 1 + 1 + 1 + 1;

TEST(PlainRecords, PollsAndStepsFallAsInTheLoop) {
  for (const int period : {1, 2, 7, 10, 1000}) {
    SCOPED_TRACE(period);
    Harness h;
    h.host().polls = 0;
    const Outcome o = h.Run(kPlainLoop, "P /Q /QI " + std::to_string(period));
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "\r   9003000");
    // Every step but the end's is followed by the poll countdown.
    const std::uint32_t steps = h.host().run().steps;
    EXPECT_EQ(steps, kPlainLoopSteps);
    EXPECT_EQ(h.host().polls, static_cast<int>((steps - 1) / static_cast<std::uint32_t>(period)));
  }
  // The step limit (the guard of the fuzz runs) stops the endless loop on
  // its step.
  for (const std::uint32_t limit : {100u, 101u, 2999u}) {
    SCOPED_TRACE(limit);
    Harness h;
    h.host().dispatch.step_limit = limit;
    const Outcome o = h.Run("i = 0\nDO WHILE i < 100000\n  i = i + 1\nENDDO\n");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(h.host().run().steps, limit);
  }
}

TEST(PlainRecords, TheKeyboardIsLookedAtWithinSixteenRecords) {
  for (const std::uint32_t step : {50u, 203u, 2411u}) {
    for (const char* answer : {"N", "Y"}) {
      SCOPED_TRACE(std::to_string(step) + answer);
      Harness h;
      auto& host = h.host();
      host.keys = std::string("\x1b") + answer;
      LateKey::host = &host;
      LateKey::from_step = step;
      host.header.key_waiting = LateKey::Waiting;
      static std::uint32_t prompted_at;
      prompted_at = 0;
      host.header.send_text = [](std::uint8_t, const std::uint8_t* t) -> std::int32_t {
        if (prompted_at == 0 && *t == 'A') prompted_at = LateKey::host->run().steps;
        while (*t != NALOOM_TEXT_END) LateKey::host->output.push_back(static_cast<char>(*t++));
        return 0;
      };
      const Outcome o = h.Run(kPlainLoop, "P /Q /QI 1000");
      ASSERT_NE(o.out.find("ABORT the program? (Y/N) "), std::string::npos) << o.out;
      EXPECT_GE(prompted_at, step);
      EXPECT_LE(prompted_at, step + 16);
      if (*answer == 'N') {
        EXPECT_EQ(o.code, 0);
        EXPECT_NE(o.out.find("   9003000"), std::string::npos) << o.out;
      } else {
        EXPECT_EQ(o.code, 1134);
      }
    }
  }
}

TEST(PlainRecords, TheDisconnectRoutineMeetsItsBudget) {
  // The caller drops at the wait; the routine's endless loop of plain
  // records is stopped by MAXINST on its instruction.
  std::uint32_t steps_past_budget = 0;
  for (const int budget : {5, 40, 333}) {
    SCOPED_TRACE(budget);
    Harness h;
    h.host().drop_at_end = true;
    const Outcome o = h.Run("SET DISCONNECT MAXINST " + std::to_string(budget) +
                            "\nON DISCONNECT DO gone\nWAIT\nRETURN\n"
                            "PROCEDURE gone\nSET ESCAPE OFF\ni = 0\nDO WHILE .T.\n  i = i + 1\nENDDO\n");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(h.host().run().disconnect.inst_used, static_cast<std::uint32_t>(budget));
    // (the run ends with the caller gone, after the budget's 1211)
    EXPECT_EQ(h.host().run().last_error & 0x0FFF, 1210);
    // The routine ran just its budget's records.
    const std::uint32_t past = h.host().run().steps - static_cast<std::uint32_t>(budget);
    if (steps_past_budget == 0) steps_past_budget = past;
    EXPECT_EQ(past, steps_past_budget);
  }
}

// A change is in the file before the next record runs, also when the run
// used no table before (its write-through had nothing to look at then),
// when the change is the first record after USE that changes anything
// (DELETE, which does not settle the line first as REPLACE does), and when
// plain records follow. The host looks at the file at every poll (one
// after every step).
struct FileWatch {
  static inline runtime::testing::TestHost* host = nullptr;
  static inline std::uint32_t seen_at = 0;
  static std::int32_t Poll(std::uint8_t) {
    ++host->polls;
    const auto bytes = host->dos.HostFile('C', "Q.DBF");
    // The header of one field is 65 bytes; the first record's mark follows.
    if (seen_at == 0 && bytes && bytes->size() > 65 && (*bytes)[65] == '*')
      seen_at = host->run().steps;
    return 0;
  }
};

TEST(WriteThrough, AChangeIsInTheFileAtTheNextRecord) {
  for (const char* before : {"", "i = 0\nDO WHILE i < 30\n  i = i + 1\nENDDO\n"}) {
    SCOPED_TRACE(before);
    Harness h;
    auto& host = h.host();
    auto fh = host.dos.Create("C:\\Q.DBF");
    ASSERT_TRUE(fh.ok());
    const std::vector<runtime::data::FieldSpec> fields = {{"NAME", 'C', 10, 0}};
    ASSERT_TRUE(runtime::data::DbfTable::Create(host.dos, *fh, fields, {2026, 1, 2}).ok());
    (void)host.dos.Close(*fh);
    Outcome o = h.Run("USE Q\nAPPEND BLANK\nREPLACE NAME WITH \"abc\"\n");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    ASSERT_EQ(o.code, 0);
    FileWatch::host = &host;
    FileWatch::seen_at = 0;
    host.header.poll = FileWatch::Poll;
    o = h.Run(std::string(before) + "USE Q\nDELETE\nk = 0\nDO WHILE k < 30\n  k = k + 1\nENDDO\n? k\n",
              "P /Q /QI 1");
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "\r        30");
    // USE and DELETE after the records before them (an assignment, 30
    // iterations of three records, the last condition and the loop's exit).
    const std::uint32_t first = *before == 0 ? 0u : 1u + 30u * 3u + 2u;
    EXPECT_EQ(FileWatch::seen_at, first + 2u);
  }
}

}  // namespace
}  // namespace eval_test
