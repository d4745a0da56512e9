// Memory variables end to end: scoping across procedure depths, parameters
// by reference and by value, arrays, declarations, the pool limit and
// compaction with values moving.
#include <gtest/gtest.h>

#include <string>

#include "tests/eval/eval_harness.h"

namespace eval_test {
namespace {

struct Program {
  const char* name;
  const char* source;
  const char* want;  // output
  int code = 0;
};

void RunPrograms(const Program* programs, std::size_t n) {
  Harness h;
  for (std::size_t i = 0; i < n; ++i) {
    const Program& p = programs[i];
    SCOPED_TRACE(p.name);
    const Outcome o = h.Run(p.source);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, p.code);
    EXPECT_EQ(o.out, p.want);
  }
}

TEST(Memvars, AssignmentStoreAndScope) {
  const Program kPrograms[] = {
      {"assign and read", "x = 5\n? x\n", "\r         5"},
      {"undefined", "? nothere\n", "", 12},
      {"store", "STORE \"ab\" TO a, b\n? a + b\n", "\rabab"},
      {"retype in place", "x = 1\nx = \"long text\"\nx = .T.\n? x\n", "\r.T."},
      {"public nalo", "PUBLIC nalo, other\n? nalo, other\n", "\r.T. .F."},
      {"public after assignment", "x = 1\nPUBLIC x\n", "", 1226},
      {"private hides until return",
       "x = 1\nDO p\n? x\nRETURN\nPROCEDURE p\nPRIVATE x\nx = 2\n? x\nRETURN\n",
       "\r         2\r         1"},
      {"a procedure's new variable is its own", "DO p\n? y\nRETURN\nPROCEDURE p\ny = 3\nRETURN\n",
       "", 12},
      {"callers' variables are visible", "x = 7\nDO p\nRETURN\nPROCEDURE p\n? x\nRETURN\n",
       "\r         7"},
      {"release", "x = 1\nRELEASE x\n? x\n", "", 12},
      {"release all like", "ab = 1\nabc = 2\nxb = 3\nRELEASE ALL LIKE a*\n? xb\n? ab\n",
       "\r         3", 12},
      {"release all except", "ab = 1\nxb = 3\nRELEASE ALL EXCEPT a?\n? ab\n? xb\n", "\r         1",
       12},
      {"clear memory", "x = 1\nCLEAR MEMORY\n? x\n", "", 12},
      {"private all like",
       "a1 = 1\nb1 = 2\nDO p\n? a1\nRETURN\nPROCEDURE p\nPRIVATE ALL LIKE a*\n"
       "? TYPE(\"a1\"), b1\nRETURN\n",
       "\rU          2\r         1"},
      {"releasing a parameter leaves the caller's variable",
       "x = 1\nDO p WITH x\n? x\nRETURN\nPROCEDURE p\nPARAMETERS y\nRELEASE y\ny = 5\n? y\n"
       "RETURN\n",
       "\r         5\r         1"},
      {"public inside a procedure", "DO p\n? g\nRETURN\nPROCEDURE p\nPUBLIC g\ng = 3\nRETURN\n",
       "\r         3"},
  };
  RunPrograms(kPrograms, std::size(kPrograms));
}

TEST(Memvars, Parameters) {
  const Program kPrograms[] = {
      {"by reference",
       "x = 1\nDO p WITH x\n? x\nRETURN\nPROCEDURE p\nPARAMETERS y\ny = 10\nRETURN\n",
       "\r        10"},
      {"the caller's name is hidden inside",
       "x = 1\nDO p WITH x\nRETURN\nPROCEDURE p\nPARAMETERS y\n? x\nRETURN\n", "", 12},
      {"assigning the hidden name makes a private one",
       "x = 1\nDO p WITH x\n? x\nRETURN\nPROCEDURE p\nPARAMETERS y\nx = 5\n? y\nRETURN\n",
       "\r         1\r         1"},
      {"by value",
       "x = 1\nDO p WITH x + 1\n? x\nRETURN\nPROCEDURE p\nPARAMETERS y\n? y\ny = 9\nRETURN\n",
       "\r         2\r         1"},
      {"same name",
       "x = 1\nDO p WITH x\n? x\nRETURN\nPROCEDURE p\nPARAMETERS x\nx = x + 1\nRETURN\n",
       "\r         2"},
      {"count mismatch", "DO p WITH 1, 2\nRETURN\nPROCEDURE p\nPARAMETERS a\nRETURN\n", "", 94},
      {"no list", "DO p\nRETURN\nPROCEDURE p\nPARAMETERS a\nRETURN\n", "", 1098},
      {"undefined argument", "DO p WITH nothere\nRETURN\nPROCEDURE p\nPARAMETERS a\nRETURN\n", "",
       12},
      {"nested depths",
       "n = 0\nDO a WITH n\n? n\nRETURN\nPROCEDURE a\nPARAMETERS k\nDO b WITH k\nRETURN\n"
       "PROCEDURE b\nPARAMETERS j\nj = j + 5\nRETURN\n",
       "\r         5"},
  };
  RunPrograms(kPrograms, std::size(kPrograms));
}

TEST(Memvars, Arrays) {
  const Program kPrograms[] = {
      {"declare and use",
       "DECLARE a[3]\na[1] = 10\na[2] = \"x\"\nSTORE 5 TO a[3]\n? a[1] + a[3], a[2], LEN(a)\n",
       "\r        15 x          3"},
      {"size 0", "DECLARE a[0]\n", "", 1224},
      {"size 4097", "DECLARE a[4097]\n", "", 1224},
      {"index 0", "DECLARE a[2]\n? a[0]\n", "", 1221},
      {"index past the end", "DECLARE a[2]\n? a[3]\n", "", 1221},
      {"unset element", "DECLARE a[2]\n? a[1]\n", "", 1222},
      {"not an array", "x = 1\n? x[1]\n", "", 1223},
      {"undefined name", "? nosuch[1]\n", "", 1225},
      {"public array", "PUBLIC b[2]\nb[2] = 4\n? b[2]\n", "\r         4"},
      {"elements retyped",
       "DECLARE a[2]\na[1] = \"abc\"\na[2] = 1\na[1] = 2\na[1] = \"zz\"\n? a[1], a[2]\n",
       "\rzz          1"},
      {"afill ascan asort",
       "DECLARE a[4]\nz = AFILL(a, 3)\na[2] = 1\na[4] = 2\n? ASCAN(a, 2)\nz = ASORT(a)\n? a[1], "
       "a[2], a[3], a[4]\n",
       "\r         4\r         1          2          3          3"},
      {"adsort adel ains",
       "DECLARE a[3]\na[1] = 1\na[2] = 2\na[3] = 3\nz = ADSORT(a)\n? a[1]\nz = ADEL(a, 1)\n? "
       "a[1]\nz = AINS(a, 1)\n? TYPE(\"a[1]\"), a[2]\n",
       "\r         3\r         2\rU          2"},
      {"acopy",
       "DECLARE a[2], b[3]\na[1] = \"p\"\na[2] = \"q\"\nb[1] = \"z\"\nz = ACOPY(a, b, 1, 2, 2)\n? "
       "b[1] + b[2] + b[3]\n",
       "\rzpq"},
      {"type of an array", "DECLARE a[2]\n? TYPE(\"a\")\n", "\rA"},
  };
  RunPrograms(kPrograms, std::size(kPrograms));
}

TEST(Memvars, PoolLimitAndCompaction) {
  // 23 strings of 250 characters fill 5,796 bytes of the pool; one more
  // reaches 6,000 and fails with 1071, never overwriting anything.
  std::string fill;
  for (int i = 0; i < 23; ++i) fill += "v" + std::to_string(i) + " = REPLICATE(\"x\", 250)\n";
  const Program kPrograms[] = {
      {"fits", "", ""},
  };
  (void)kPrograms;
  Harness h;
  Outcome o = h.Run(fill + "? LEN(v22)\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r       250");
  o = h.Run(fill + "w = REPLICATE(\"y\", 250)\n");
  EXPECT_EQ(o.code, 1071);
  // Freeing values moves the ones above them down; every variable keeps
  // its own value.
  o = h.Run(
      "a = \"first\"\nb = 12\nc = \"third\"\nd = .T.\nRELEASE a\nb = \"now text\"\n"
      "RELEASE c\ne = 5\n? b, d, e\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\rnow text .T.          5");
  // Releasing and assigning many times never leaks pool space.
  o = h.Run(
      "i = 0\nDO WHILE i < 200\nx = REPLICATE(\"z\", 200)\nRELEASE x\n"
      "DECLARE arr[10]\nz = AFILL(arr, \"0123456789\")\ni = i + 1\nENDDO\n? i\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r       200");
}

TEST(Memvars, TextsInUseSurviveCompaction) {
  Harness h;
  // FINDFIRST gives x a new value of another size while the old text of x
  // is the left operand: the pool compacts, the operand keeps its text.
  Outcome o =
      h.Run("x = \"abc\"\ny = \"zzzzzzzz\"\n? x + FINDFIRST(x, \"NOPE.*\") + \"|\" + y, LEN(x)\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\rabc|zzzzzzzz         43");
  // Reading long variables into function arguments takes no room from the
  // record's temporaries.
  o = h.Run(
      "STORE REPLICATE(\"a\", 250) TO a, b, c, d, e\n? LEN(a) + LEN(b) + LEN(c) + LEN(d) + "
      "LEN(e)\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r      1250");
}

TEST(Memvars, StoreLimits) {
  Harness h;
  // New names made by macros fill the glossary area: 1106, never a crash.
  Outcome o =
      h.Run("i = 0\nDO WHILE i < 2000\nn = \"N\" + LTRIM(STR(i))\n&n = i\ni = i + 1\nENDDO\n");
  EXPECT_EQ(o.code, 1106);
  // Six private records per depth: the private stack of 500 records is full
  // before the depth limit of 100.
  o = h.Run(
      "STORE 0 TO a, b, c, d, e, f\nDO deeper\nRETURN\nPROCEDURE deeper\n"
      "PRIVATE a, b, c, d, e, f\nSTORE 1 TO a, b, c, d, e, f\nDO deeper\nRETURN\n");
  EXPECT_EQ(o.code, 1093);
  // Values passed by value become hidden variables until PARAMETERS takes
  // them; after a failed call they are all released again.
  o = h.Run(
      "i = 0\nDO WHILE i < 300\nDO p WITH REPLICATE(\"x\", 200), i\ni = i + 1\nENDDO\n? i\n"
      "RETURN\nPROCEDURE p\nPARAMETERS s, k\nRETURN\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r       300");
}

}  // namespace
}  // namespace eval_test
