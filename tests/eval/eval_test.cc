// Tables of expressions: each line is a program fragment, the exact text
// that ? shows for it (values after the line start), or the code that
// stops the run. Every operator rule and every function of the value layer
// runs end to end: compiled by the compiler, evaluated by the module.
#include <gtest/gtest.h>

#include <string>

#include "tests/eval/eval_harness.h"

namespace eval_test {
namespace {

// One table row. The code comes last and defaults to 0, so a row that expects a value leaves it
// out, while a row that expects a failure passes "" as a placeholder for the text.
struct Case {
  const char* expr;  // shown with ?
  const char* want;  // the text after "\r"; ignored when code != 0
  int code = 0;
};

// One harness serves the whole table: every row overwrites P.PRG, compiles it and runs it in the
// same host. The prelude goes directly in front of the ?, so it must end its own line with a
// newline.
void RunCases(const Case* cases, std::size_t n, const std::string& prelude = "") {
  Harness h;
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.expr);
    const Outcome o = h.Run(prelude + "? " + std::string(c.expr) + "\n");
    // A fragment that does not compile ends the whole table here. Going on would mislead, because
    // the harness then returns code 0 and an empty output.
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
    if (c.code == 0) {
      // ? starts a new line before it prints, hence the "\r". A number has its integer part
      // right-aligned in ten columns with any decimals after it: 3 is nine blanks and a digit, and
      // 0.25 ends three columns further right.
      EXPECT_EQ(o.out, "\r" + std::string(c.want));
    }
  }
}

TEST(Operators, Arithmetic) {
  // In this table 9 marks operands of different types ("a" * 2) and 107 operands of one type that
  // the operator does not take ("a" * "b", or the minus on "a"). -2 ^ 2 gives 4 because the minus
  // binds before the power. A plain compare of binary doubles would give .F. for 0.1 + 0.2 = 0.3.
  const Case kCases[] = {
      {"1 + 2", "         3"},    {"7 - 10", "        -3"},
      {"6 * 7", "        42"},    {"1 / 4", "         0.25"},
      {"2 ^ 10", "      1024"},   {"2 ** 3", "         8"},
      {"-2 ^ 2", "         4"},  // the true power for an even exponent
      {"(-2) ^ 3", "        -8"}, {"(-8) ^ 0.5", "", 78},
      {"-(3)", "        -3"},     {"+5", "         5"},
      {"\"a\" * 2", "", 9},       {"\"a\" * \"b\"", "", 107},
      {".T. + 1", "", 9},         {"-\"a\"", "", 107},
      {"1 / 0 = 1 / 0", ".T."},  // two NaN patterns compare by their bits
      {"0.1 + 0.2 = 0.3", ".T."},
  };
  RunCases(kCases, std::size(kCases));
}

TEST(Operators, DivideByZero) {
  // The runs share one host, so both programs that expect the error set the mode themselves
  // instead of relying on an earlier run.
  Harness h;
  // The default gives the NaN pattern, not an error.
  Outcome o = h.Run("x = 1 / 0\n? \"ok\"\n");
  EXPECT_EQ(o.code, 0);
  // The text proves that the record after the division still ran.
  EXPECT_EQ(o.out, "\rok");
  // A failed compile would leave the code at 0, so the check for 1082 also catches that.
  o = h.Run("SET DIVIDE BY ZERO TO ERROR\nx = 1 / 0\n");
  EXPECT_EQ(o.code, 1082);
  o = h.Run("SET DIVIDE BY ZERO TO ERROR\nx = MOD(5, 0)\n");
  EXPECT_EQ(o.code, 1082);
}

TEST(Operators, TextAndComparison) {
  // With EXACT off, = looks only as far as the right text goes, so an empty right side equals any
  // text but a longer right side does not. The two LEN rows pin the limit of a text: 200 + 54 =
  // 254 fits, 200 + 100 = 300 stops with 77.
  const Case kCases[] = {
      {"\"ab\" + \"cd\"", "abcd"},
      {"\"ab \" - \"cd\"", "ab cd"},
      {"\"abc\" = \"ab\"", ".T."},  // EXACT off: a left that extends the right is equal
      {"\"ab\" = \"abc\"", ".F."},
      {"\"ab\" < \"abc\"", ".T."},
      {"\"abc\" = \"\"", ".T."},
      {"\"b\" > \"abc\"", ".T."},
      {"\"a\" $ \"cat\"", ".T."},
      {"\"\" $ \"\"", ".F."},
      {"\"x\" $ \"cat\"", ".F."},
      {"1 $ \"a\"", "", 9},
      {"1 $ 2", "", 107},
      {".T. = .T.", "", 107},
      {"1 = \"1\"", "", 9},
      {"2 <> 3", ".T."},
      {"2 # 2", ".F."},
      {"3 >= 3", ".T."},
      {"-1 < 0", ".T."},
      {"-2 < -1", ".T."},
      {"LEN(SPACE(200) + SPACE(100))", "", 77},
      {"LEN(SPACE(200) + SPACE(54))", "       254"},
  };
  RunCases(kCases, std::size(kCases));
}

TEST(Operators, ExactOn) {
  // With EXACT on, the lengths count, except that trailing blanks on either side are ignored.
  const Case kCases[] = {
      {"\"abc\" = \"ab\"", ".F."}, {"\"ab  \" = \"ab\"", ".T."}, {"\"ab\" = \"ab  \"", ".T."},
      {"\"abc\" > \"ab\"", ".T."}, {"\"ab\" < \"abc\"", ".T."},
  };
  RunCases(kCases, std::size(kCases), "SET EXACT ON\n");
}

TEST(Operators, LogicalAndBitwise) {
  // Two numbers are combined bit by bit in 32 bits. The sign is dropped first: -5 .AND. 3 is 101
  // and 011, which gives 1, where two's complement would give 3. .NOT. 0 sets all 32 bits, and
  // 4294967296 is the first value that no longer fits.
  const Case kCases[] = {
      {".T. .AND. .F.", ".F."},        {".T. .OR. .F.", ".T."},        {".NOT. .T.", ".F."},
      {"5 .AND. 3", "         1"},     {"-5 .AND. 3", "         1"},   {"4 .OR. 1", "         5"},
      {".NOT. 0", "4294967295"},       {"2.97 .AND. 3", "         3"},  // 2.97 counts as 3
      {"2.9 .AND. 3", "         2"},   {".T. .AND. 1", "", 9},         {".NOT. \"a\"", "", 9},
      {"4294967296 .OR. 1", "", 1085},
  };
  RunCases(kCases, std::size(kCases));
}

TEST(Operators, Dates) {
  // Date texts are month/day/year, so January 2 plus 30 days is February 1. A difference with an
  // empty date is 0, not a large day count.
  const Case kCases[] = {
      {"CTOD(\"01/02/90\") + 30", "02/01/90"},
      {"30 + CTOD(\"01/02/90\")", "02/01/90"},
      {"CTOD(\"03/01/90\") - 1", "02/28/90"},
      {"CTOD(\"03/01/90\") - CTOD(\"02/01/90\")", "        28"},
      {"CTOD(\"03/01/90\") - CTOD(\"\")", "         0"},
      {"CTOD(\"03/01/90\") > CTOD(\"02/01/90\")", ".T."},
      {"CTOD(\"03/01/90\") * 2", "", 9},
  };
  RunCases(kCases, std::size(kCases));
}

TEST(Functions, Iif) {
  const Case kCases[] = {
      {"IIF(.T., 1, 1 / 0)", "         1"},
      {"IIF(.F., \"a\", \"b\")", "b"},
      {"IIF(1, 2, 3)", "", 1074},
  };
  // This setting gives the first row its meaning: if IIF evaluated the branch it does not choose,
  // 1 / 0 would stop the run with 1082.
  RunCases(kCases, std::size(kCases), "SET DIVIDE BY ZERO TO ERROR\n");
}

TEST(Functions, Strings) {
  // SUBSTR(...) = "" holds for any text while EXACT is off, so the LEN row beside it is what pins
  // the empty result. A start of 0 gives an empty text, but a start past the end (4 in "abc") is
  // code 62. In "Tymczak" c and z share the digit 2 and count once, and k counts again after the
  // vowel: T522. DESCEND turns a byte into 256 minus its value: 256 - 65 = 191.
  const Case kCases[] = {
      {"LEN(\"abc\")", "         3"},
      {"LEN(5)", "", 1074},
      {"LEFT(\"abcdef\", 2)", "ab"},
      {"LEFT(\"abc\", -1)", "abc"},
      {"RIGHT(\"abcdef\", 2)", "ef"},
      {"RIGHT(\"abc\", 300)", "abc"},
      {"SUBSTR(\"abcdef\", 2, 3)", "bcd"},
      {"SUBSTR(\"abc\", 2)", "bc"},
      {"SUBSTR(\"abc\", 0) = \"\"", ".T."},
      {"LEN(SUBSTR(\"abc\", 0))", "         0"},
      {"SUBSTR(\"abc\", 4)", "", 62},
      {"STUFF(\"abcdef\", 2, 3, \"XY\")", "aXYef"},
      {"AT(\"c\", \"abcabc\")", "         3"},
      {"RAT(\"c\", \"abcabc\")", "         6"},
      {"AT(\"\", \"abc\")", "         0"},
      {"UPPER(\"aBc1\")", "ABC1"},
      {"LOWER(\"AbC1\")", "abc1"},
      {"TRIM(\"ab  \") + \"|\"", "ab|"},
      {"RTRIM(\"ab  \") + \"|\"", "ab|"},
      {"LTRIM(\"  ab\") + \"|\"", "ab|"},
      {"LJUST(\"  ab\") + \"|\"", "ab  |"},
      {"RJUST(\"ab  \") + \"|\"", "  ab|"},
      {"CAPFIRST(\"abc\")", "Abc"},
      {"CRTRIM(\"ab\" + CHR(13) + \"cd\")", "ab"},
      {"ASC(HARDCR(CHR(141)))", "        13"},
      {"LEN(SPACE(5))", "         5"},
      {"SPACE(255)", "", 59},
      {"SPACE(-1)", "", 60},
      {"REPLICATE(\"ab\", 3)", "ababab"},
      {"REPLICATE(\"ab\", 128)", "", 88},
      {"ASC(\"A\")", "        65"},
      {"ASC(\"\")", "         0"},
      {"CHR(66)", "B"},
      {"CHR(256)", "", 57},
      {"ISALPHA(\"a1\")", ".T."},
      {"ISALPHA(\"1a\")", ".F."},
      {"ISUPPER(\"Ab\")", ".T."},
      {"ISLOWER(\"Ab\")", ".F."},
      {"ISALPHA(\"\")", ".F."},
      {"SOUNDEX(\"TABLE\")", "T140"},
      {"SOUNDEX(\"  robert\")", "R163"},
      {"SOUNDEX(\"Tymczak\")", "T522"},
      {"SOUNDEX(\"\")", "0000"},
      {"VAL(\"12.5abc\")", "        12.5"},
      {"VAL(\"abc\")", "         0"},
      {"VAL(12)", "", 9},  // VAL's own check, not the call's argument type
      {"VAL(.T.)", "", 9},
      {"ASC(DESCEND(\"A\"))", "       191"},
      {"DESCEND(5)", "        -5"},
      {"DESCEND(.T.)", ".F."},
  };
  RunCases(kCases, std::size(kCases));
}

TEST(Functions, Numbers) {
  // INT cuts toward zero while FLOOR goes down, and ROUND takes a half away from zero. MOD has the
  // sign of its divisor: -7 + 9 = 2, and 7 - 9 = -2. HEX2DEC reads eight digits as a signed
  // number, so FFFFFFFF is -1, although .NOT. 0 shows the same bits as 4294967295.
  const Case kCases[] = {
      {"ABS(-3)", "         3"},
      {"INT(-3.7)", "        -3"},
      {"FLOOR(-3.2)", "        -4"},
      {"CEILING(3.2)", "         4"},
      {"ROUND(2.345, 2)", "         2.35"},
      {"ROUND(-2.5, 0)", "        -3"},
      {"ROUND(1234, -2)", "      1200"},
      {"ROUND(0.04, -1)", "         0"},
      {"MOD(-7, 3)", "         2"},
      {"MOD(7, -3)", "        -2"},
      {"MIN(1, 2)", "         1"},
      {"MAX(1, 2)", "         2"},
      {"SQRT(16)", "         4"},
      {"SQRT(-1)", "", 61},
      {"LOG(0)", "", 58},
      {"EXP(0)", "         1"},
      {"ISINT(3)", ".T."},
      {"ISINT(3.5)", ".F."},
      {"EMPTY(0)", ".T."},
      {"EMPTY(\"  \")", ".T."},
      {"EMPTY(\"a\")", ".F."},
      {"EMPTY(.F.)", ".T."},
      {"EMPTY(CTOD(\"\"))", ".T."},
      {"DEC2HEX(255)", "000000FF"},
      {"DEC2HEX(-1)", "FFFFFFFF"},
      {"HEX2DEC(\" ff\")", "       255"},
      {"HEX2DEC(\"FFFFFFFF\")", "        -1"},
      {"STR(12345, 3)", "***"},
      {"STR(3.14159, 6, 2)", "  3.14"},
      {"STR(42)", "        42"},
      {"STR(1, 20)", "", 63},
      {"STR(1, 0) = \"\"", ".T."},
  };
  RunCases(kCases, std::size(kCases));
}

TEST(Functions, DatesAndStates) {
  // DATE(), TIME() and SECONDS() can be exact only because the test host's clock gives fixed
  // values; 12:30:44 is 43200 + 1800 + 44 = 45044 seconds, plus the half. Year 00 is taken as
  // 1900, which is no leap year, whereas 2000 would be.
  const Case kCases[] = {
      {"DAY(CTOD(\"02/03/90\"))", "         3"},
      {"MONTH(CTOD(\"02/03/90\"))", "         2"},
      {"YEAR(CTOD(\"02/03/90\"))", "      1990"},
      {"DOW(CTOD(\"06/15/90\"))", "         6"},
      {"CDOW(CTOD(\"06/15/90\"))", "Friday"},
      {"CMONTH(CTOD(\"06/15/90\"))", "June"},
      {"CDOW(CTOD(\"\"))", "Sunday"},
      {"DTOS(CTOD(\"06/15/90\"))", "19900615"},
      {"DTOC(CTOD(\"06/15/90\"))", "06/15/90"},
      {"ISLEAP(CTOD(\"01/01/00\"))", ".F."},
      {"ISLASTDAY(CTOD(\"02/28/90\"))", ".T."},
      {"LASTDAY(CTOD(\"02/03/92\"))", "02/29/92"},
      {"DATE()", "06/15/90"},
      {"TIME()", "12:30:44"},
      {"SECONDS()", "     45044.5"},
      {"ISSTATE(\"dc\")", ".T."},
      {"ISSTATE(\"XX\")", ".F."},
      {"STATENAME(\"de\")", "Deleware"},
      {"STATENAME(\"XX\") = \"\"", ".T."},
      {"LEN(STATENAME(\"XX\"))", "         0"},
  };
  RunCases(kCases, std::size(kCases));
}

TEST(Functions, SystemAndProgram) {
  // FILE("P.PRG") finds the source that the harness itself stored under that name. FKLABEL(n)
  // names key n + 1, so FKMAX() of 9 matches F10, and 10 gives an empty text. TYPE answers U or UE
  // for a text that does not compile or names nothing, instead of stopping the run.
  const Case kCases[] = {
      {"VERSION()", "NALO Version 1.2.10"},
      {"OS()", "DOS 5.00"},
      {"FKMAX()", "         9"},
      {"FKLABEL(9)", "F10"},
      {"FKLABEL(1)", "F2"},
      {"LEN(FKLABEL(10))", "         0"},
      {"ISCOLOR()", ".F."},
      {"ACCESS()", "         0"},
      {"PATH()", "", 1076},
      {"FILE(\"P.PRG\")", ".T."},
      {"FILE(\"NONE.TXT\")", ".F."},
      {"FSIZE(\"NONE.TXT\")", "         0"},
      {"TYPE(\"1+\")", "U"},
      {"TYPE(\"1 + 1\")", "N"},
      {"TYPE(\"'a'\")", "C"},
      {"TYPE(\".T.\")", "L"},
      {"TYPE(\"UNDEFINED_X\")", "U"},
      {"TYPE(\"NOSUCH[1]\")", "UE"},
      {"UAUTH(5)", "", 1085},
  };
  RunCases(kCases, std::size(kCases));
}

}  // namespace
}  // namespace eval_test
