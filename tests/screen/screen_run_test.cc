// The screen layer end to end: programs compiled with the compiler and run
// with the module glue; each expectation is the exact byte stream the
// caller receives, or the screen a terminal shows for it.
#include "tests/screen/screen_run.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/editor/editor_fixture.h"
#include "tests/eval/open_files_fixture.h"

namespace screen_test {
namespace {

const std::string kEsc = "\x1b";
const std::string kClear = kEsc + "[H" + kEsc + "[J" + kEsc + "[?7h";

struct StreamCase {
  const char* program;
  std::string want;  // the bytes sent
  int code = 0;
};

void RunStreams(ScreenRun& r, const StreamCase* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].program);
    const Outcome o = r.Run(cases[i].program);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, cases[i].code);
    if (cases[i].code == 0) {
      EXPECT_EQ(runtime::screen::EscapeBytes(o.out), runtime::screen::EscapeBytes(cases[i].want));
    }
  }
}

TEST(ScreenRunOutput, CursorMovesClearingAndBoxes) {
  ScreenRun r;
  const StreamCase kCases[] = {
      // ? sends one carriage return before its list; ?? none.
      {"? 1, \"a\"\n?? .T.", "\r         1 a.T."},
      // Nothing is sent when the cursor is already in place; one cell right
      // is ESC "[C" alone.
      {"CLEAR\n@ 0,0 SAY \"ab\"\n@ 0,3 SAY \"c\"\n@ 0,4 SAY \"d\"",
       kClear + "ab" + kEsc + "[Cc" + "d"},
      {"CLEAR\n@ 2,5 SAY \"x\"\n@ 3,5 SAY \"y\"",
       kClear + kEsc + "[3;6Hx" + kEsc + "[D" + kEsc + "[By"},
      {"CLEAR\n@ 1,0 SAY \"x\"\n@ 0,1 SAY \"y\"", kClear + kEsc + "[Bx" + kEsc + "[Ay"},
      {"CLEAR\n@ 20,70 SAY \"x\"", kClear + kEsc + "[21;71Hx"},
      // @ row,col alone clears to the end of the line; CLEAR without TO to
      // the end of the screen; a rectangle to the right edge row by row.
      {"CLEAR\n@ 3,4", kClear + kEsc + "[4;5H" + kEsc + "[K"},
      {"CLEAR\n@ 3,0 CLEAR", kClear + kEsc + "[4;1H" + kEsc + "[J"},
      {"CLEAR\n@ 1,2 CLEAR TO 2,79",
       kClear + kEsc + "[2;3H" + kEsc + "[K" + kEsc + "[B" + kEsc + "[K" + kEsc + "[A"},
      {"CLEAR\n@ 1,2 CLEAR TO 2,4",
       kClear + kEsc + "[2;3H   " + kEsc + "[3;3H   " + kEsc + "[2;3H"},
      // Boxes in code page 437; one row is a line.
      {"CLEAR\n@ 1,1 TO 3,3", kClear + kEsc + "[2;2H\xDA\xC4\xBF" + kEsc + "[3;2H\xB3" + kEsc +
                                  "[C\xB3" + kEsc + "[4;2H\xC0\xC4\xD9"},
      {"CLEAR\n@ 1,1 TO 1,3 DOUBLE", kClear + kEsc + "[2;2H\xCD\xCD\xCD"},
      // The last cell of the screen: wrap off around the box.
      {"CLEAR\n@ 22,78 TO 23,79", kClear + kEsc + "[?7l" + kEsc + "[23;79H\xDA\xBF" + kEsc + "[D" +
                                      kEsc + "[B\xC0\xD9" + kEsc + "[?7h"},
      // Colours: SGR sequences; the enhanced colour frames a NOEDIT SAY.
      {"SET COLOR TO W+/B, GR/R\n?? \"a\"", kEsc + "[0;37;1;44ma"},
      {"SET COLOR TO W/B, N/W\n@ 0,1 SAY \"a\" NOEDIT",
       kEsc + "[0;37;44m" + kEsc + "[0;30;47m" + kEsc + "[Ca" + kEsc + "[0;37;44m"},
      {"SET INTENSITY OFF\nSET COLOR TO W/B, N/W\n@ 0,0 SAY \"a\" NOEDIT",
       kEsc + "[0;37;44ma" + kEsc + "[0;37;44m"},
      {"SET COLOR TO Q/B", "", 10},
      {"SET COLOR TO (1)", "", 1074},
      // SET CONSOLE OFF: nothing reaches the screen, and ROW() stays.
      {"SET CONSOLE OFF\n? \"hidden\"\nSET CONSOLE ON\n?? ROW()", "         0"},
  };
  RunStreams(r, kCases, std::size(kCases));
}

TEST(ScreenRunOutput, WithoutAnsi) {
  ScreenRun r(/*ansi=*/false);
  const StreamCase kCases[] = {
      {"CLEAR\n?? \"x\"", "\x0Cx"},
      {"@ 1,1 SAY \"x\"", "", 1087},
      {"@ 1,1 TO 2,2", "", 1087},
      {"@ 1,1 CLEAR", "", 1087},
      // Colour switches are not sent.
      {"SET COLOR TO W/B\n?? \"x\"", "x"},
  };
  RunStreams(r, kCases, std::size(kCases));
}

TEST(ScreenRunOutput, UserRecordWithoutWidth) {
  // Width 0 in the user record: 80 columns, so @ still places text.
  ScreenRun r(/*ansi=*/true, /*width=*/0);
  const StreamCase kCases[] = {
      {"@ 1,40 SAY \"x\"", kEsc + "[2;41Hx"},
      {"@ 1,79 SAY \"x\"\n?? COL()", kEsc + "[2;80Hx         0"},
  };
  RunStreams(r, kCases, std::size(kCases));
}

TEST(ScreenRunOutput, FormScreen) {
  ScreenRun r;
  const Outcome o = r.Run(
      "CLEAR\n"
      "@ 0,0 TO 4,30 DOUBLE\n"
      "@ 1,2 SAY \"Name:\"\n"
      "@ 1,8 SAY \"Smith\" PICTURE \"@!\"\n"
      "@ 2,2 SAY \"Due:\"\n"
      "@ 2,8 SAY 1234.5 PICTURE \"@Z 9,999.99\"\n"
      "@ 3,2 SAY \"Row\"\n"
      "@ 3,6 SAY ROW()\n"
      "@ 6,0 SAY \"xxxxxxxxxx\"\n"
      "@ 6,3 CLEAR TO 6,5\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  const std::string screen = ScreenRun::Screen(o.out);
  const auto row = [&](int n) { return screen.substr(static_cast<std::size_t>(n) * 81, 32); };
  EXPECT_EQ(row(0), "#=============================# ") << screen;
  EXPECT_EQ(row(1), "H Name: SMITH                 H ");
  EXPECT_EQ(row(2), "H Due:  1,234.50              H ");
  EXPECT_EQ(row(3), "H Row          3              H ");
  EXPECT_EQ(row(4), "#=============================# ");
  EXPECT_EQ(row(6), "xxx   xxxx                      ");
}

struct TextCase {
  const char* expr;  // shown with ??
  const char* want;
  int code = 0;
};

void RunTexts(ScreenRun& r, const TextCase* cases, std::size_t n, const std::string& prelude = "") {
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].expr);
    const Outcome o = r.Run(prelude + "?? " + cases[i].expr);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, cases[i].code);
    if (cases[i].code == 0) {
      EXPECT_EQ(o.out, cases[i].want);
    }
  }
}

TEST(ScreenRunFormat, TransformAndPictures) {
  ScreenRun r;
  const TextCase kCases[] = {
      {"TRANSFORM(-2.5, \"@( 999.99\")", "( 2.50)"},
      {"TRANSFORM(-2.5, \"@) 999.99\")", " (2.50)"},
      {"TRANSFORM(2.5, \"@( 999.99\")", "  2.50 "},
      {"TRANSFORM(0, \"@Z 999\")", "   "},
      {"TRANSFORM(12, \"@B 99999\")", "12   "},
      {"TRANSFORM(1000, \"999\")", "***"},
      {"TRANSFORM(5, \"@C 99\")", " 5 CR"},
      {"TRANSFORM(-5, \"@X 99\")", " 5 DB"},
      {"TRANSFORM(12.5, \"$$$.99\")", "$12.50"},
      {"TRANSFORM(1234567, \"9,999,999\")", "1,234,567"},
      {"TRANSFORM(12, \"9,999\")", "   12"},
      {"TRANSFORM(\"6175551212\", \"@R (999) 999-9999\")", "(617) 555-1212"},
      {"TRANSFORM(\"abcdef\", \"!!X-X\")", "ABc-e"},
      {"TRANSFORM(\"abc\", \"@!\")", "ABC"},
      {"TRANSFORM(.T., \"Y\")", "Y"},
      {"TRANSFORM(.F., \"L\")", "F"},
      {"TRANSFORM(CTOD(\"12/31/99\"), \"@E\")", "31/12/99"},
      {"TRANSFORM(1, 2)", "", 1074},
  };
  RunTexts(r, kCases, std::size(kCases));
}

TEST(ScreenRunFormat, DefaultDisplay) {
  ScreenRun r;
  const TextCase kCases[] = {
      {"1/3", "         0.333333333333333"},
      {"-7", "        -7"},
      {".F.", ".F."},
      {"CTOD(\"\")", "  /  /  "},
      {"1E20", "         1E+20"},
  };
  RunTexts(r, kCases, std::size(kCases));
  const TextCase kFixed[] = {
      {"1/3", "         0.333333333333333"}, {"2", "         2.00"}, {"2.5", "         2.50"}};
  RunTexts(r, kFixed, std::size(kFixed), "SET DECIMALS TO 2\nSET FIXED ON\n");
  // SET DECIMALS TO DEFAULT goes back to the start value, 2.
  const TextCase kDefault[] = {{"2", "         2.00"}};
  RunTexts(r, kDefault, std::size(kDefault),
           "SET DECIMALS TO 5\nSET FIXED ON\nSET DECIMALS TO DEFAULT\n");
  const TextCase kStd2[] = {{"2", "         2"}, {"2.5", "         2.50"}};
  RunTexts(r, kStd2, std::size(kStd2), "SET FIXED ON\nSET DISPLAY RULES TO STD2\n");
}

TEST(ScreenRunFormat, Dates) {
  ScreenRun r;
  struct DateCase {
    const char* settings;
    const char* expr;
    const char* want;
  } kCases[] = {
      {"", "DTOC(CTOD(\"1/2/3\"))", "01/02/03"},
      {"SET DATE BRITISH\n", "DTOC(CTOD(\"1/2/3\"))", "01/02/03"},
      {"SET DATE BRITISH\n", "MONTH(CTOD(\"1/2/3\"))", "         2"},
      {"SET DATE ANSI\n", "DAY(CTOD(\"1/2/3\"))", "         3"},
      {"", "DTOC(CTOD(\"02/29/1900\"))", "  /  /  "},
      {"", "DTOC(CTOD(\"02/29/2000\"))", "02/29/00"},
      {"", "DTOC(CTOD(\"12.31.99\"))", "12/31/99"},
      {"SET DATE ANSI\n", "DTOC(CTOD(\"00.01.01\"))", "00.01.01"},
      {"SET DATE GERMAN\nSET CENTURY ON\n", "DTOC(CTOD(\"1.1.2000\"))", "01.01.2000"},
      {"SET DATE ITALIAN\nSET CENTURY ON\n", "DTOC(CTOD(\"\"))", "  -  -    "},
      {"SET DATE FRENCH\n", "CTOD(\"31/12/99\")", "31/12/99"},
      {"SET DATE ANSI\nSET CENTURY ON\n", "CTOD(\"2000.01.01\")", "2000.01.01"},
      {"", "CDOW(CTOD(\"01/01/2000\"))", "Saturday"},
      {"", "CDOW(CTOD(\"01/01/00\"))", "Monday"},  // 1900
  };
  for (const DateCase& c : kCases) {
    SCOPED_TRACE(std::string(c.settings) + c.expr);
    const Outcome o = r.Run(std::string(c.settings) + "?? " + c.expr);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, c.want);
  }
  EXPECT_EQ(r.Run("SET DATE SWEDISH").code, 1083);
}

TEST(ScreenRunDevices, AlternateFile) {
  ScreenRun r;
  Outcome o = r.Run(
      "SET ALTERNATE TO LOG\n"
      "? \"not yet\"\n"
      "SET ALTERNATE ON\n"
      "? \"one\"\n"
      "SET ALTERNATE OFF\n"
      "? \"off\"\n"
      "SET ALTERNATE ON\n"
      "?? \"two\"\n"
      "CLOSE ALTERNATE\n"
      "? \"closed\"\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\rnot yet\rone\rofftwo\rclosed");
  EXPECT_EQ(r.host().dos.HostFile('C', "LOG.TXT").value_or("?"), "\r\nonetwo\x1A");
  // APPEND writes over the old end mark; the end of the run closes the file.
  o = r.Run("SET ALTERNATE TO LOG APPEND\nSET ALTERNATE ON\n? \"three\"\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(r.host().dos.HostFile('C', "LOG.TXT").value_or("?"), "\r\nonetwo\r\nthree\x1A");
  // Without APPEND the file starts empty; ON without a file stays off.
  o = r.Run("SET ALTERNATE TO LOG.TXT\nCLOSE ALTERNATE\nSET ALTERNATE ON\n? \"x\"\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(r.host().dos.HostFile('C', "LOG.TXT").value_or("?"), "\x1A");
  EXPECT_EQ(r.Run("SET ALTERNATE TO (5)").code, 10);
  EXPECT_EQ(r.Run("SET ALTERNATE TO LOG ADDITIVE").code, 10);
  EXPECT_EQ(r.Run("SET ALTERNATE").code, 10);
}

// The alternate file is never a file a work area has open (the table, its
// memo file, an index): with or without APPEND the text would replace it
// or run on past its end under the area. Refused with the trappable 108,
// the file left as it was.
TEST(ScreenRunDevices, AlternateFileIsNotAFileAnAreaHasOpen) {
  ScreenRun r;
  const Outcome o = r.Run(eval_test::kMakeOpenFilesTable);
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  for (const char* set : {"SET ALTERNATE TO P.DBF", "SET ALTERNATE TO P.DBF APPEND",
                          "SET ALTERNATE TO PN.NDX", "SET ALTERNATE TO P.DBT"})
    eval_test::ExpectOpenFilesKept(r, std::string(set) + "\nSET ALTERNATE ON");
}

TEST(ScreenRunDevices, PrinterWithoutPorts) {
  // No port of the server is mapped here, so none exists.
  ScreenRun r;
  const TextCase kCases[] = {
      {"GETLPT(1)", ".F."},       {"GETLPT(5)", "", 123},
      {"WAIT4LPT(2, 1)", ".F."},  {"STR(PROW()) + STR(PCOL())", "         0         0"},
      {"SETPRC(70, 300)", ".F."},
  };
  RunTexts(r, kCases, std::size(kCases));
  const TextCase kAfterSet[] = {{"STR(PROW()) + STR(PCOL())", "        66       255"}};
  // ? to the printer: each line end is a carriage return and a line feed.
  const TextCase kPrinted[] = {{"STR(PROW()) + STR(PCOL())", "\ra\rbcd         2         3"}};
  RunTexts(r, kPrinted, std::size(kPrinted),
           "SET PRINTER ON\n? \"a\"\n? \"bcd\"\nSET PRINTER OFF\n");
  RunTexts(r, kAfterSet, std::size(kAfterSet), "x = SETPRC(70, 300)\n");
  EXPECT_EQ(r.Run("SET PRINTER TO LPT1").code, 124);
  EXPECT_EQ(r.Run("SET PRINTER TO LPT9").code, 123);
  EXPECT_EQ(r.Run("SET PRINTER TO").code, 0);
  EXPECT_EQ(r.Run("SET MARGIN TO 256").code, 1085);
  EXPECT_EQ(r.Run("SET MARGIN TO \"a\"").code, 10);
  EXPECT_EQ(r.Run("SET MARGIN TO 255").code, 0);
  // With the device set to the printer, @ SAY goes nowhere without a port.
  const Outcome o = r.Run("SET DEVICE TO PRINTER\n@ 2,3 SAY \"x\"\n?? PROW(), PCOL()\nEJECT");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "         2          4");
  // The GET of such an @ stays on the screen, where the printed SAY text
  // would end, one blank after it.
  const Outcome get = r.Run(
      "a = \"abc\"\nSET DEVICE TO PRINTER\n@ 3,2 SAY \"Name\" GET a\nSET DEVICE TO SCREEN\n"
      "CLEAR GETS\n");
  EXPECT_EQ(get.code, 0);
  EXPECT_EQ(runtime::screen::EscapeBytes(get.out),
            runtime::screen::EscapeBytes("\x1b[4;8H\x1b[0;30;47mabc\x1b[0;37;40m"));
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

struct KeyCase {
  const char* program;
  const char* keys;
  std::string want;
};

void RunKeys(const KeyCase* cases, std::size_t n) {
  ScreenRun r;
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].program);
    // An ESC typed ahead would meet the core's Escape check between
    // instructions: a first key, taken before the program starts, keeps
    // it off the head of the queue until SET ESCAPE OFF has run.
    const Outcome o = r.Run(std::string("SET ESCAPE OFF\nz = INKEY()\n") + cases[i].program,
                            std::string("z") + cases[i].keys);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(runtime::screen::EscapeBytes(o.out), runtime::screen::EscapeBytes(cases[i].want));
  }
}

TEST(ScreenRunKeys, AcceptInputWait) {
  const KeyCase kCases[] = {
      // Echo and erase; the variable gets the edited line.
      {"ACCEPT \"Name? \" TO n\n?? \"[\" + n + \"]\"",
       "ab\x08"
       "c\r",
       "\rName? ab\x08 \x08"
       "c[ac]"},
      {"ACCEPT TO n\n?? LEN(n)", "a\x7F\x13\x07x\r", "\ra\x08 \x08x         1"},
      // Ctrl-U starts over, Ctrl-R shows the line again, Ctrl-D is a blank;
      // other control keys are ignored.
      {"ACCEPT TO n\n?? n",
       "ab\x15"
       "c\x04"
       "d\x12\x01\r",
       "\rab\x08 \x08\x08 \x08"
       "c d\rc dc d"},
      // Esc ends with an empty line and echoes a backslash.
      {"ACCEPT \"? \" TO n\n?? LEN(n)", "ab\x1b", "\r? ab\\         0"},
      // INPUT: a string in quotes or a number; anything else asks again.
      {"INPUT \"N: \" TO n\n?? n", "\r  \r\"x\r42\r",
       "\rN: \rN:   \rN: \"x\rUnterminated string\rN: 42        42"},
      {"INPUT \"N: \" TO n\n?? n", "abc\r\"hi\" there\r",
       "\rN: abc\rInvalid numeric input\rN: \"hi\" therehi"},
      {"INPUT TO n\n?? n * 2", "-1.5e1\r", "\r-1.5e1       -30"},
      // WAIT: the default prompt, one key; below a blank the variable is empty.
      {"WAIT TO k\n?? LEN(k)", "\r", "\rPress any key to continue ...          0"},
      {"WAIT \"\" TO k\n?? k", "q", "\rq"},
      {"WAIT", "\x1b[A", "\rPress any key to continue ... "},
  };
  RunKeys(kCases, std::size(kCases));
}

TEST(ScreenRunKeys, KeyFunctionsAndFunctionKeys) {
  const KeyCase kCases[] = {
      {"?? INKEY()", "", "         0"},
      {"?? NEXTKEY(), INKEY(), LASTKEY(), INKEY()", "\x1b[A",
       "         5          5          5          0"},
      {"?? INKEY(), INKEY(), INKEY(), INKEY()", "\x1b[D\x1b[H\x1bOP\x1bOq",
       "        19          1         28         -6"},
      // An unknown sequence is no key; its bytes do not come through.
      {"?? INKEY(), INKEY()", "\x1b[2~z", "       122          0"},
      // F2 with a text delivers the text, ";" as Enter, then one empty key.
      {"SET FUNCTION 2 TO \"ab;\"\n?? INKEY(), INKEY(), INKEY(), INKEY(), INKEY()", "\x1bOQx",
       "        97         98         13          0        120"},
      {"SET FUNCTION 2 TO \"ab\"\nSET FUNCTION 2 TO \"\"\n?? INKEY()", "\x1bOQ", "        -1"},
      {"SET FUNCTION 3 TO \"user;\"\nACCEPT TO n\n?? n", "\x1bOR", "\ruseruser"},
      // CLEAR TYPEAHEAD drops what was typed.
      {"CLEAR TYPEAHEAD\n?? INKEY()", "abc", "         0"},
  };
  RunKeys(kCases, std::size(kCases));
  ScreenRun r;
  EXPECT_EQ(r.Run("SET FUNCTION 1 TO \"x\"").code, 1085);
  EXPECT_EQ(r.Run("SET FUNCTION 11 TO \"x\"").code, 1085);
  EXPECT_EQ(r.Run("SET FUNCTION 2 TO 5").code, 1063);
  EXPECT_EQ(r.Run("SET TYPEAHEAD TO 256").code, 1085);
  EXPECT_EQ(r.Run("SET TYPEAHEAD TO 0\n?? INKEY()", "a").out, "        97");
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

struct ReadCase {
  const char* program;  // runs after the form below
  const char* keys;
  const char* want;  // what the last ?? shows
};

// Two GETs: a name of 8 characters upper-cased and a number of 3 digits
// with a RANGE.
const char* const kForm =
    "SET ESCAPE OFF\n"
    "z = INKEY()\n"
    "nm = \"abc     \"\n"
    "n = 5\n"
    "CLEAR\n"
    "@ 1,1 SAY \"Name\" GET nm PICTURE \"@!\"\n"
    "@ 2,1 SAY \"Qty\" GET n PICTURE \"999\" RANGE 1, 500\n";

TEST(ScreenRunRead, EditingKeysAndExits) {
  const ReadCase kCases[] = {
      // Enter through both GETs unchanged: READKEY 15, nothing updated.
      {"READ\n?? nm + STR(n) + STR(READKEY()) + IIF(UPDATED(), \"U\", \"-\")", "\r\r",
       "abc              5        15-"},
      // Typing over the start; Enter ends with a change: 271.
      {"READ\n?? nm + STR(READKEY())", "xy\r\r", "XYC            271"},
      // Ins inserts, Del and BS delete, Ctrl-Y clears to the end.
      {"READ\n?? \"[\" + nm + \"]\"", "\x16Q\r\r", "[QABC    ]"},
      {"READ\n?? \"[\" + nm + \"]\"", "\x7F\r\r", "[BC      ]"},
      {"READ\n?? \"[\" + nm + \"]\"", "\x04\x19\r\r", "[A       ]"},
      {"READ\n?? \"[\" + nm + \"]\"", "\x04\x04\x08\r\r", "[AC      ]"},
      // Filling the last position moves on (CONFIRM OFF) and rings the bell.
      {"READ\n?? nm + STR(n)", "abcdefgh250", "ABCDEFGH       250"},
      // A digit template refuses letters; RANGE refuses 600 and puts the
      // cursor back to the start.
      {"READ\n?? n",
       "\rx600\x7F\x7F\x7F"
       "7\r",
       "         7"},
      // Esc ends at once; PgDn, Ctrl-W and Up/Down keys.
      {"READ\n?? STR(READKEY()) + nm", "q\x1b", "        12abc     "},
      {"READ\n?? READKEY()", "\x03", "         7"},
      {"READ\n?? READKEY()", "\x17", "        14"},
      {"READ\n?? n",
       "\x18"
       "9\x05\x18\r",
       "         9"},
      {"READ\n?? n",
       "\x18"
       "12\r",
       "        12"},
      // CONFIRM ON: a full field waits for a key to leave it.
      {"SET CONFIRM ON\nREAD\n?? nm", "abcdefghz\r\r", "ABCDEFGH"},
      // Characters above 127 fit "!" (the function and the template) and
      // stay as they are; only a to z change.
      {"READ\n?? \"[\" + nm + \"]\"",
       "\x8e"
       "a\x99\r\r",
       "[\x8e"
       "A\x99     ]"},
      {"b = \"   \"\n@ 3,1 GET b PICTURE \"!!!\"\nREAD\n?? \"[\" + b + \"]\"",
       "\r\r\x8e"
       "a\x99",
       "[\x8e"
       "A\x99]"},
  };
  ScreenRun r;
  r.host().user[62] |= 0x01;  // IBM graphics: keys above 127 stay 8-bit
  for (const ReadCase& c : kCases) {
    SCOPED_TRACE(c.program + std::string(" keys ") + runtime::screen::EscapeBytes(c.keys));
    const Outcome o = r.Run(std::string(kForm) + c.program, std::string("z") + c.keys);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    const std::size_t at = o.out.rfind(c.want);
    EXPECT_TRUE(at != std::string::npos && at + std::string(c.want).size() == o.out.size())
        << runtime::screen::EscapeBytes(o.out.substr(o.out.size() > 60 ? o.out.size() - 60 : 0));
  }
}

TEST(ScreenRunRead, FormScreenAndPool) {
  ScreenRun r;
  Outcome o = r.Run(std::string(kForm) + "READ\n", "zsmith\r42\r");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  const std::string screen = ScreenRun::Screen(o.out);
  EXPECT_EQ(screen.substr(81, 20), " Name SMITH         ");
  EXPECT_EQ(screen.substr(162, 20), " Qty  42            ");
  // The pool: 2248 bytes by default, 18 bytes an entry and its picture:
  // 58 entries of 38 bytes and one of 44 fill it exactly.
  const std::string fill =
      "x = 1\ni = 0\nDO WHILE i < 58\n@ 0,0 GET x PICTURE \"99999999999999999999\"\n"
      "i = i + 1\nENDDO\n@ 0,0 GET x PICTURE \"99999999999999999999999999\"\n";
  o = r.Run(fill + "CLEAR GETS\n@ 0,0 GET x\n?? i");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out.substr(o.out.size() - 10), "        58");
  EXPECT_EQ(r.Run(fill + "@ 0,0 GET x\n").code, 105);
  EXPECT_EQ(r.Run("x = \"a\"\n@ 0,0 GET x RANGE 1, 2").code, 10);
  EXPECT_EQ(r.Run("x = 1\n@ 0,0 GET x RANGE 1, \"b\"").code, 10);
  EXPECT_EQ(r.Run("x = 1\n@ 0,0 GET x RANGE 1, CTOD(\"01/01/90\")").code, 9);
}

// SET MESSAGE compiles, but this runtime has no message line: the
// command ends the run with 1077, as the other commands it leaves out.
TEST(ScreenRunRead, SetMessageIsNotInTheRuntime) {
  ScreenRun r;
  const Outcome o = r.Run("? \"a\"\nSET MESSAGE TO 24\n? \"b\"");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 1077);
  EXPECT_EQ(o.out, "\ra");
}

// SET UPDATE BELL takes one of its words (abbreviated to 4 letters).
TEST(ScreenRunRead, SetUpdateBellOperands) {
  const struct {
    const char* program;
    int code;
  } kCases[] = {
      {"SET UPDATE BELL ROLL", 0},     {"SET UPDATE BELL OFF", 0},  {"SET UPDATE BELL", 10},
      {"SET UPDATE BELL MAYBE", 1083}, {"SET UPDATE BELL 1", 1084},
  };
  ScreenRun r;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    const Outcome o = r.Run(c.program);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
  }
}

// GETs on array elements: each edits its element, the index taken when
// the GET is made; a second GET of the same element shows the edit; the
// element is stored when the READ ends.
TEST(ScreenRunRead, ArrayElementGets) {
  ScreenRun r;
  const Outcome o = r.Run(
      "DECLARE a[3]\na[1] = \"xy\"\na[2] = 5\ni = 2\n"
      "@ 0,0 GET a[1]\n@ 1,0 GET a[i]\ni = 3\n@ 2,0 GET a[1]\nREAD\n"
      "@ 4,0 SAY \"/\" + a[1] + \"/\" + LTRIM(STR(a[2])) + \"/\" + LTRIM(STR(READKEY()))",
      "zq7\r\r");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  const std::string screen = ScreenRun::Screen(o.out);
  EXPECT_EQ(screen.substr(162, 2), "zq") << runtime::screen::EscapeBytes(o.out);
  EXPECT_EQ(screen.substr(324, 10), "/zq/7/271 ");
  // The element must exist and hold a value; anything else is no target.
  const struct {
    const char* program;
    int code;
  } kRefused[] = {
      {"DECLARE a[3]\n@ 0,0 GET a[4]", 1221},
      {"DECLARE a[3]\n@ 0,0 GET a[3]", 1222},
      {"x = 1\n@ 0,0 GET x[1]", 1223},
      {"DECLARE a[3]\n@ 0,0 GET a[0]", 1224},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(r.Run(c.program).code, c.code);
  }
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

TEST(ScreenRunRead, DateLogicalAndFunctionKeys) {
  const struct {
    const char* program;
    const char* keys;
    const char* want;  // the end of the output
  } kCases[] = {
      // A date GET: a date that is no date rings the bell and the cursor
      // goes back to the start; editing goes on.
      {"d = CTOD(\"01/02/03\")\n@ 0,0 GET d\nREAD\n?? DTOC(d)",
       "023099\r"
       "1231\r",
       "12/31/99"},
      {"SET DATE ANSI\nd = CTOD(\"\")\n@ 0,0 GET d\nREAD\n?? DTOC(d)", "990101\r", "99.01.01"},
      // Function E reads the text in the order it shows: under ANSI the
      // year, the day and the month; under AMERICAN the day first.
      {"SET DATE ANSI\nd = CTOD(\"\")\n@ 0,0 GET d PICTURE \"@E\"\nREAD\n?? \"/\" + DTOC(d)",
       "991502", "/99.02.15"},
      {"SET DATE ANSI\nSET CENTURY ON\nd = CTOD(\"\")\n@ 0,0 GET d FUNCTION \"E\"\nREAD\n"
       "?? \"/\" + DTOC(d)",
       "20261502", "/2026.02.15"},
      {"d = CTOD(\"\")\n@ 0,0 GET d PICTURE \"@E\"\nREAD\n?? \"/\" + DTOC(d)", "150299",
       "/02/15/99"},
      {"SET DATE GERMAN\nd = CTOD(\"\")\n@ 0,0 GET d PICTURE \"@E\"\nREAD\n?? \"/\" + DTOC(d)",
       "150299", "/15.02.99"},
      {"d = CTOD(\"01/02/03\")\n@ 0,0 GET d RANGE CTOD(\"01/01/03\"), CTOD(\"12/31/03\")\nREAD\n"
       "?? DTOC(d)",
       "010104"
       "060103",
       "06/01/03"},
      // Logical GETs take T, F, Y, N; "Y" templates only Y and N.
      {"l = .T.\n@ 0,0 GET l\nREAD\n?? l", "f", ".F."},
      {"l = .F.\n@ 0,0 GET l PICTURE \"Y\"\nREAD\n?? l", "ty", ".T."},
      // Function K clears the field on a first character; not after a move.
      {"s = \"abcdef\"\n@ 0,0 GET s FUNCTION \"K\"\nREAD\n?? \"[\" + s + \"]\"", "x\r", "[x     ]"},
      {"s = \"abcdef\"\n@ 0,0 GET s FUNCTION \"K\"\nREAD\n?? \"[\" + s + \"]\"", "\x04x\r",
       "[axcdef]"},
      // Function keys end the READ only with FKEY; READKEY is 15 for them.
      {"s = \"ab\"\n@ 0,0 GET s\nREAD\n?? READKEY()", "\x1bOQ\r", "        15"},
      {"s = \"ab\"\n@ 0,0 GET s\nREAD FKEY\n?? LASTKEY(), READKEY()", "\x1bOQ",
       "        -1         15"},
      {"s = \"ab\"\n@ 0,0 GET s\nREAD\n?? READKEY()", "\x1bOP", "        36"},
      // A SET FUNCTION text types into the GET, ";" as Enter.
      {"SET FUNCTION 5 TO \"zz;\"\ns = \"ab\"\n@ 0,0 GET s\nREAD\n?? s", "\x1bOt", "zz"},
      // READ SAVE keeps the GETs for the next READ; without it they go.
      {"s = \"ab\"\n@ 0,0 GET s\nREAD SAVE\nREAD\n?? s", "x\x03y\x03", "yb"},
      {"s = \"ab\"\n@ 0,0 GET s\nREAD\nREAD\n?? s", "x\x03", "xb"},
      // Two GETs of one variable: the second shows the first one's edit.
      {"s = \"ab\"\n@ 0,0 GET s\n@ 1,0 GET s\nREAD\n?? s", "x\r\r", "xb"},
      {"s = \"ab\"\n@ 0,0 GET s\n@ 1,0 GET s\nREAD\n?? s", "x\ry\r", "yb"},
      // Function S: a window of 3 over 8 characters scrolls with the cursor.
      {"s = \"abcdefgh\"\n@ 0,0 GET s FUNCTION \"S3\"\nREAD\n?? s", "\x04\x04\x04\x04Z\r",
       "abcdZfgh"},
      // Ctrl-T deletes the word to the right; function R keeps the literals
      // out of the value.
      {"s = \"ab cd ef\"\n@ 0,0 GET s\nREAD\n?? \"[\" + s + \"]\"", "\x04\x04\x04\x14\r",
       "[ab ef   ]"},
      {"s = \"12345\"\n@ 0,0 GET s PICTURE \"@R 99-999\"\nREAD\n?? s", "9\r", "92345"},
      // Deleting moves the later characters over the literal positions.
      {"s = \"12-345\"\n@ 0,0 GET s PICTURE \"99-999\"\nREAD\n?? \"[\" + s + \"]\"", "\x7F\r",
       "[23-45 ]"},
      {"s = \"12-345\"\n@ 0,0 GET s PICTURE \"99-999\"\nREAD\n?? \"[\" + s + \"]\"",
       "\x16"
       "9\r",
       "[91-234]"},
      // READ NOEDIT: nothing to edit, the READ ends at once.
      {"s = \"ab\"\n@ 0,0 GET s\nREAD NOEDIT\n?? READKEY()", "", "        15"},
      // SET DELIMITERS frames the field.
      {"SET DELIMITERS TO \"[]\"\nSET DELIMITERS ON\ns = \"ab\"\n@ 0,0 GET s\nCLEAR GETS\n"
       "c = COL()\n?? c",
       "", "[\x1b[0;30;47mab\x1b[0;37;40m]         4"},
  };
  ScreenRun r;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    const Outcome o =
        r.Run(std::string("SET ESCAPE OFF\nz = INKEY()\n") + c.program, std::string("z") + c.keys);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    const std::string want = c.want;
    EXPECT_TRUE(o.out.size() >= want.size() &&
                o.out.compare(o.out.size() - want.size(), want.size(), want) == 0)
        << runtime::screen::EscapeBytes(o.out.substr(o.out.size() > 60 ? o.out.size() - 60 : 0));
  }
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

TEST(ScreenRunRead, FormatProcedure) {
  ScreenRun r;
  const std::string program =
      "SET ESCAPE OFF\n"
      "z = INKEY()\n"
      "nm = \"ab\"\n"
      "qty = 1\n"
      "SET FORMAT TO frm\n"
      "READ\n"
      "?? \"/\" + nm + STR(qty, 3)\n"
      "CLOSE FORMAT\n"
      "@ 5,0 GET nm\n"
      "READ\n"
      "?? \"/\" + nm\n"
      "RETURN\n"
      "PROCEDURE frm\n"
      "@ 1,0 SAY \"Name\" GET nm\n"
      "DO helper\n"
      "@ 2,0 SAY \"Qty\" GET qty PICTURE \"99\"\n"
      "RETURN\n"
      "PROCEDURE helper\n"
      "? \"skipped while the READ collects\"\n"
      "@ 3,0 SAY \"from helper\"\n"
      "RETURN\n";
  const Outcome o = r.Run(program, "zxy7\rq\r");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out.find("skipped"), std::string::npos);
  const std::string screen = ScreenRun::Screen(o.out);
  EXPECT_EQ(screen.substr(81, 8), "Name xy ");
  EXPECT_EQ(screen.substr(162, 6), "Qty  7");
  EXPECT_EQ(screen.substr(243, 11), "from helper");
  EXPECT_NE(o.out.find("/xy  7"), std::string::npos) << runtime::screen::EscapeBytes(o.out);
  EXPECT_EQ(o.out.substr(o.out.size() - 3), "/qy");
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

// A table of one character field NAME (8) and one record "abc".
std::string OneFieldTable() {
  std::string t(32, '\0');
  t[0] = 0x03;
  t[4] = 1;            // one record
  t[8] = 32 + 32 + 1;  // header length
  t[10] = 1 + 8;       // record length
  std::string field(32, '\0');
  field.replace(0, 4, "NAME");
  field[11] = 'C';
  field[16] = 8;
  t += field;
  t += '\x0D';
  t += " abc     ";
  t += '\x1A';
  return t;
}

TEST(ScreenRunRead, FieldGets) {
  ScreenRun r;
  const struct {
    const char* keys;
    const char* want;
  } kCases[] = {
      {"xy\r", "[xyc     ]"}, {"xy\x1b", "[abc     ]"},  // Esc: the field keeps its value
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    r.host().dos.PutHostFile('C', "T.DBF", OneFieldTable());
    const Outcome o =
        r.Run("SET ESCAPE OFF\nz = INKEY()\nUSE T\n@ 0,0 GET name\nREAD\n?? \"[\" + name + \"]\"\n",
              std::string("z") + c.keys);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    const std::string want = c.want;
    EXPECT_EQ(o.out.substr(o.out.size() - want.size()), want);
    // The record in the file holds what the READ stored.
    const std::string file = r.host().dos.HostFile('C', "T.DBF").value_or("");
    EXPECT_EQ(file.substr(65, 9), " " + want.substr(1, 8));
  }
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

// NOTES.DBF: TITLE C(8) and BODY M(10), one record whose memo is block 1.
std::string NotesTable() {
  std::string h(32, '\0');
  h[0] = '\x83';
  h[4] = 1;
  h[8] = 32 + 2 * 32 + 1;
  h[10] = 1 + 8 + 10;
  auto field = [](std::string name, char type, int len) {
    std::string f(32, '\0');
    f.replace(0, name.size(), name);
    f[11] = type;
    f[16] = static_cast<char>(len);
    return f;
  };
  return h + field("TITLE", 'C', 8) + field("BODY", 'M', 10) + "\r" + " first            1" +
         "\x1A";
}

TEST(ScreenRunRead, MemoGetOpensTheEditorUnderAFormat) {
  ScreenRun r;
  r.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable());
  r.host().dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(2, {{1, "old"}}));
  const std::string program =
      "SET ESCAPE OFF\n"
      "z = INKEY()\n"
      "USE NOTES\n"
      "SET FORMAT TO frm\n"
      "READ\n"
      "?? \"/\" + title + STR(READKEY())\n"
      "RETURN\n"
      "PROCEDURE frm\n"
      "@ 1,0 SAY \"Title\" GET title\n"
      "@ 2,0 SAY \"Body\" GET body\n"
      "RETURN\n";
  // Title typed, Enter to the memo GET, Ctrl-Home: the editor; its text
  // kept with Ctrl-W; the form again, Enter past the memo GET ends.
  const Outcome o = r.Run(program, "zT\r\x1d\x16new \x17\r");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << runtime::screen::EscapeBytes(o.out);
  EXPECT_EQ(r.host().dos.HostFile('C', "NOTES.DBT").value_or(""),
            editor_test::MemoImage(3, {{1, "old"}, {2, "new old"}}));
  EXPECT_NE(o.out.find("Edit: BODY"), std::string::npos);
  // The form is painted again on a cleared screen: nothing of the editor
  // is left around it.
  const std::string screen = ScreenRun::Screen(o.out);
  EXPECT_EQ(screen.find("Edit: BODY"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("CURSOR:"), std::string::npos) << screen;
  EXPECT_EQ(screen.substr(81, 12), "Title Tirst ");
  EXPECT_EQ(o.out.substr(o.out.size() - 19), "/Tirst          271");
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

// A refused value puts the cursor back at the start of the GET, and the
// next character starts the number over as on entering the GET: none of
// the keys after a refusal is lost in the old text.
TEST(ScreenRunRead, RangeRefusalStartsTheNumberOver) {
  const char* const kRangeForm =
      "SET ESCAPE OFF\n"
      "z = INKEY()\n"
      "n = 5\n"
      "CLEAR\n"
      "@ 1,1 SAY \"Qty\" GET n PICTURE \"999\" RANGE 1, 100\n"
      "READ\n"
      "?? \"/\" + LTRIM(STR(n)) + \"/\" + LTRIM(STR(READKEY()))";
  const struct {
    const char* keys;
    const char* want;
  } kCases[] = {
      // 130 fills the field and is refused; 7 alone is then the number.
      {"130"
       "7\r",
       "/7/271"},
      // Refused twice, by Enter and by filling the field.
      {"130"
       "700"
       "42\r",
       "/42/271"},
      {"200\r"
       "999"
       "42\r",
       "/42/271"},
      // Moving in the field after a refusal edits the old text.
      {"130"
       "\x04"
       "0\r",
       "/100/271"},
      // Esc after a refusal leaves the value unchanged.
      {"130\x1b", "/5/12"},
  };
  ScreenRun r;
  for (const auto& c : kCases) {
    SCOPED_TRACE(runtime::screen::EscapeBytes(c.keys));
    const Outcome o = r.Run(kRangeForm, std::string("z") + c.keys);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0) << runtime::screen::EscapeBytes(o.out);
    const std::string want = c.want;
    EXPECT_TRUE(o.out.size() >= want.size() &&
                o.out.compare(o.out.size() - want.size(), want.size(), want) == 0)
        << runtime::screen::EscapeBytes(o.out.substr(o.out.size() > 40 ? o.out.size() - 40 : 0));
  }
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

// The Escape check between statements sees keys as the keyboard layer
// translates them: a cursor key's sequence is no Escape and stays in the
// type-ahead for the program; a lone ESC still calls ON ESCAPE.
TEST(ScreenRunKeys, EscapeCheckSeesTranslatedKeys) {
  const char* const kLoop =
      "SET ESCAPE ON\n"
      "n = 0\n"
      "ON ESCAPE DO h\n"
      "i = 0\n"
      "DO WHILE i < 3\n"
      "  i = i + 1\n"
      "ENDDO\n"
      "k = INKEY()\n"
      "i = 0\n"
      "DO WHILE i < 3\n"
      "  i = i + 1\n"
      "ENDDO\n"
      "?? \"/\" + LTRIM(STR(k)) + \"/\" + LTRIM(STR(n)) + \"/\" + LTRIM(STR(LASTKEY()))\n"
      "RETURN\n"
      "PROCEDURE h\n"
      "n = n + 1\n"
      "RETURN\n";
  const struct {
    const char* keys;
    const char* want;
  } kCases[] = {
      {"\x1b[A", "/5/0/5"},        // Up: no Escape, INKEY gets it
      {"\x1bOP", "/28/0/28"},      // F1
      {"\x1b[B\x1b", "/24/1/24"},  // Down for INKEY, then a lone ESC for ON ESCAPE
  };
  ScreenRun r;
  for (const auto& c : kCases) {
    SCOPED_TRACE(runtime::screen::EscapeBytes(c.keys));
    const Outcome o = r.Run(kLoop, c.keys);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0) << runtime::screen::EscapeBytes(o.out);
    const std::string want = c.want;
    EXPECT_TRUE(o.out.size() >= want.size() &&
                o.out.compare(o.out.size() - want.size(), want.size(), want) == 0)
        << runtime::screen::EscapeBytes(o.out);
  }
  // Without ON ESCAPE the cursor key brings up no abort prompt either.
  const Outcome o = r.Run(
      "SET ESCAPE ON\ni = 0\nDO WHILE i < 3\n  i = i + 1\nENDDO\n?? \"/\" + LTRIM(STR(INKEY()))",
      "\x1b[D");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out.find("ABORT"), std::string::npos) << runtime::screen::EscapeBytes(o.out);
  EXPECT_EQ(o.out.substr(o.out.size() - 3), "/19");
  // A lone ESC does (the caller then types nothing more: the run ends at
  // the prompt with the caller gone).
  const Outcome esc =
      r.Run("SET ESCAPE ON\ni = 0\nDO WHILE i < 3\n  i = i + 1\nENDDO\n?? \"/end\"", "\x1b");
  ASSERT_TRUE(esc.compiled) << esc.compile_output;
  EXPECT_NE(esc.out.find("ABORT the program? (Y/N) "), std::string::npos)
      << runtime::screen::EscapeBytes(esc.out);
  EXPECT_EQ(esc.out.find("/end"), std::string::npos);
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

// ACCT.DBF: BAL N(8,2) and QTY N(4,0), one record 12.50 and 3.
std::string NumberTable() {
  std::string t(32, '\0');
  t[0] = 0x03;
  t[4] = 1;
  t[8] = 32 + 2 * 32 + 1;
  t[10] = 1 + 8 + 4;
  auto field = [](std::string name, int len, int decimals) {
    std::string f(32, '\0');
    f.replace(0, name.size(), name);
    f[11] = 'N';
    f[16] = static_cast<char>(len);
    f[17] = static_cast<char>(decimals);
    return f;
  };
  return t + field("BAL", 8, 2) + field("QTY", 4, 0) + "\r" + "    12.50   3" + "\x1A";
}

// A numeric GET without a picture edits in the field's width and decimals
// (a variable: in the width its value shows); after the caller leaves it,
// the new number stands in that same form. A decimal point typed in the
// integer part puts what was typed before the point and goes on after it.
TEST(ScreenRunRead, NumberGetsKeepTheirFormAndTakeTheDecimalPoint) {
  const struct {
    const char* get;   // the GET clause after "@ 1,0 GET "
    const char* keys;  // typed into it, after the program's own "z"
    const char* shown_before;
    const char* shown_after;  // the GET's cells when the READ has ended
    const char* value;        // STR(value, 10, 2) after the READ
  } kCases[] = {
      {"bal", "7\r", "   12.50", "    7.00", "      7.00"},
      {"bal", "3.5\r", "   12.50", "    3.50", "      3.50"},
      {"qty", "42\r", "   3", "  42", "     42.00"},
      {"n", "7\r", "        12.5", "         7.0", "      7.00"},
      {"n", "7.2\r", "        12.5", "         7.2", "      7.20"},
      {"n PICTURE \"9999.99\"", "5.25\r", "  12.50", "   5.25", "      5.25"},
      {"n PICTURE \"9999.99\"", "-5.25\r", "  12.50", "  -5.25", "     -5.25"},
      {"n PICTURE \"9,999.99\"", "1234.5\r", "   12.50", "1,234.50", "   1234.50"},
      {"n PICTURE \"9999.99\"", ".75\r", "  12.50", "   0.75", "      0.75"},
      // A point where the template has none, or a second one, is refused.
      {"n PICTURE \"9999\"", "1.5\r", "  13", "  15", "     15.00"},
      {"n PICTURE \"9999.99\"", "1.2.3\r", "  12.50", "   1.23", "      1.23"},
      // Where the template takes a point itself (#), it is typed as it is
      // (and the number is shown again in the template, without decimals).
      {"n PICTURE \"#####\"", "1.5\r", "   13", "    2", "      1.50"},
      // The template's literals are no part of the number, not even a
      // "-" or a second ".".
      {"n PICTURE \"99-99\"", "1234", "  -13", "12-34", "   1234.00"},
      {"n PICTURE \"@R 999-9999\"", "5551234", "   -  13", "555-1234", "5551234.00"},
      {"n PICTURE \"99.9.9\"", "1234", "12.5.0", "12.3.4", "     12.34"},
  };
  ScreenRun r;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.get) + " " + runtime::screen::EscapeBytes(c.keys));
    r.host().dos.PutHostFile('C', "ACCT.DBF", NumberTable());
    const std::string program = std::string(
                                    "SET ESCAPE OFF\n"
                                    "z = INKEY()\n"
                                    "USE ACCT\n"
                                    "n = 12.5\n"
                                    "CLEAR\n"
                                    "@ 1,0 GET ") +
                                c.get + "\n" + "@ 2,0 SAY \"\"\nREAD\n@ 3,0 SAY STR(" +
                                (c.get[0] == 'n' ? "n" : c.get) + ", 10, 2)\n";
    const Outcome before = r.Run(program + "RETURN\n", "z\x1b");
    ASSERT_TRUE(before.compiled) << before.compile_output;
    const std::string width(std::string(c.shown_before).size(), ' ');
    EXPECT_EQ(ScreenRun::Screen(before.out).substr(81, width.size()), c.shown_before);
    r.host().dos.PutHostFile('C', "ACCT.DBF", NumberTable());
    const Outcome o = r.Run(program, std::string("z") + c.keys);
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0) << runtime::screen::EscapeBytes(o.out);
    const std::string screen = ScreenRun::Screen(o.out);
    EXPECT_EQ(screen.substr(81, std::string(c.shown_after).size()), c.shown_after)
        << runtime::screen::EscapeBytes(o.out);
    EXPECT_EQ(screen.substr(3 * 81, 10), c.value);
  }
  // The field in the file holds the number in its own width.
  r.host().dos.PutHostFile('C', "ACCT.DBF", NumberTable());
  const Outcome o = r.Run("z = INKEY()\nUSE ACCT\n@ 1,0 GET bal\nREAD\n", "z3.5\r");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  const std::string file = r.host().dos.HostFile('C', "ACCT.DBF").value_or("");
  EXPECT_EQ(file.substr(32 + 2 * 32 + 1 + 1, 12), "    3.50   3");
}

// A field GET stores into the field of its name: when the area holds
// another table by the time of the READ (USE between the GET and the
// READ), that table's field of the same name, and never the field that
// merely has the same number (here TITLE of NOTES.DBF).
TEST(ScreenRunRead, FieldGetStoresByNameAfterAnotherUse) {
  ScreenRun r;
  r.host().dos.PutHostFile('C', "T.DBF", OneFieldTable());
  r.host().dos.PutHostFile('C', "U.DBF", OneFieldTable());
  r.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable());
  Outcome o = r.Run("USE T\n@ 0,0 GET name\nUSE NOTES\nREAD\n", "xy\r");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 12);
  EXPECT_EQ(r.host().dos.HostFile('C', "NOTES.DBF").value_or(""), NotesTable());
  o = r.Run("USE T\n@ 0,0 GET name\nUSE U\nREAD\n", "xy\r");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(r.host().dos.HostFile('C', "U.DBF").value_or("").substr(65, 9), " xyc     ");
  EXPECT_EQ(r.host().dos.HostFile('C', "T.DBF").value_or(""), OneFieldTable());
}

}  // namespace
}  // namespace screen_test
