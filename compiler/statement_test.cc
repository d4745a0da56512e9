// Statements: every verb of the verb table and every SET keyword, one line
// each, with the operands they compile to; literal operands, clause words,
// raw-text capture and the verb-level errors.
#include <gtest/gtest.h>

#include "compiler/test_support.h"

namespace compiler {
namespace {

using testing::CompileOne;

// One row pairs a source line with the exact text CompileOne must give for it. Both members are
// views that own nothing, so they need storage that outlives the loop in Check; the tables here
// use string literals, which do.
struct Case {
  std::string_view src;
  std::string_view want;  // the record described, or "error N"
};

// Compiles each row on its own and compares the whole description, so a changed verb number,
// operand order or quote mark fails the row. EXPECT_EQ does not stop the test, so one run reports
// every row that differs.
void Check(std::span<const Case> cases, Options options = {}) {
  for (const Case& c : cases) {
    // All rows share one EXPECT_EQ, so the trace is what names the source line behind a failure.
    SCOPED_TRACE(c.src);
    EXPECT_EQ(CompileOne(c.src, options).text, c.want);
  }
}

// The rows separate three errors. 1013 is for a line that starts with no known verb and is no
// assignment, such as "FOO" or "X + 1"; 1014 is for a known verb whose required clause is absent
// or wrong, such as "COPY x"; 1015 is for a verb or form that is recognised but refused, such as
// "BROWSE". Short forms count too: "DISP ALL" compiles to verb 37 while "DIS ALL" gives 1013, and
// "GOT 5" is read like GOTO.
TEST(StatementTest, Verbs) {
  // Each bracket pair in a result is one operand. Names come out in upper case and expressions in
  // postfix, so "x > 1" reads [X 1 >] and "-1" reads [1 -u]. Quotes mark literal text, which keeps
  // its case: "USE cust" gives ['cust'], while "USE (fname)" evaluates the name and gives [FNAME].
  // Clause words are quoted for some verbs and not for others: COPY FILE has ['TO'], COPY
  // STRUCTURE has [TO]. Rows such as "USE = 1" show that an assignment wins over a verb of the
  // same name.
  const Case kCases[] = {
      {"ACCEPT \"Who?\" TO n", "verb 1: ['Who?'] [TO] [N]"},
      {"APPEND BLANK", "verb 3"},
      {"APPEND FROM old FOR x > 1", "verb 4: ['old'] [FOR] [X 1 >]"},
      {"APPEND", "error 1014"},
      {"APPEND x", "error 1014"},
      {"ASSIST", "error 1015"},
      {"AVERAGE a TO t", "verb 6: [A] [TO] [T]"},
      {"BROWSE", "error 1015"},
      {"CALL x", "error 1015"},
      {"CANCEL", "verb 9"},
      {"QUIT now", "verb 9"},
      {"CLEAR", "verb 10"},
      {"CLEAR SCREEN", "verb 10"},
      {"CLEAR GETS", "verb 12"},
      {"CLEAR MEMORY", "verb 13"},
      {"CLEAR TYPEAHEAD", "verb 14"},
      {"CLEAR ALL", "verb 15"},
      {"CLEAR FIELDS", "error 1015"},
      {"CLOSE DATABASES", "verb 17"},
      {"CLOSE INDEX", "verb 18"},
      {"CLOSE FORMAT", "verb 19"},
      {"CLOSE PROCEDURE", "verb 20"},
      {"CLOSE ALTERNATE", "verb 21"},
      {"CLOSE ALL", "verb 22"},
      {"CLOSE", "error 1014"},
      {"CONTINUE", "verb 23"},
      {"COPY FILE a.txt TO b.txt", "verb 24: ['a.txt'] ['TO'] ['b.txt']"},
      {"COPY STRUCTURE TO x FIELDS a", "verb 25: [TO] ['x'] [FIELDS] [A]"},
      {"COPY TO x FOR a > 1", "verb 26: ['x'] [FOR] [A 1 >]"},
      {"COPY x", "error 1014"},
      {"COUNT TO n FOR a", "verb 27: [TO] [N] [FOR] [A]"},
      {"CREATE new FROM old", "verb 28: ['new'] ['FROM'] ['old']"},
      {"CREATE REPORT", "error 1015"},
      {"DELETE FOR a", "verb 35: [FOR] [A]"},
      {"DELETE FILE x.txt", "verb 48: ['x.txt']"},
      {"DIR *.prg", "verb 36: ['*.prg']"},
      {"DISP ALL", "verb 37: [ALL]"},
      {"DIS ALL", "error 1013"},
      {"DISPLAY STRUCTURE", "error 1015"},
      {"DISPLAY USERS", "error 1015"},
      {"DO p WITH x, 1", "verb 43: [P] [WITH] [X] [1]"},
      {"DO CASE now", "verb 44"},
      {"DO WHILE .T.", "verb 45: [.T.]"},
      {"CASE a = 1", "verb 240: [A 1 =]"},
      {"OTHERWISE", "verb 241"},
      {"ENDCASE", "verb 242"},
      {"ENDDO x", "verb 243"},
      {"ELSE", "verb 245"},
      {"ENDIF  comment text", "verb 246"},
      {"EDIT", "error 1015"},
      {"CHANGE", "error 1015"},
      {"EJECT", "verb 47"},
      {"ERASE x.txt", "verb 48: ['x.txt']"},
      {"EXIT", "verb 49"},
      {"GO TOP", "verb 53: [TOP]"},
      {"GOT 5", "verb 53: [5]"},
      {"GOTO BOTTOM", "verb 53: [BOTTOM]"},
      {"EXPORT", "error 1015"},
      {"FIND smith", "verb 51: ['smith']"},
      {"HELP", "error 1015"},
      {"IF a > 1", "verb 55: [A 1 >]"},
      {"IF(x)", "verb 55: [X]"},
      {"IMPORT", "error 1015"},
      {"INDEX ON UPPER(n) TO x", "verb 57 fn 0046(C) IR@0 C[N]: [IR@0] ['UPPER(n)'] [TO] ['x']"},
      {"INDEX ON name TO x", "verb 57: [NAME] ['name '] [TO] ['x']"},
      {"INPUT 'n' TO n", "verb 58: ['n'] [TO] [N]"},
      {"INSERT", "error 1015"},
      {"JOIN WITH b TO c", "verb 60: [B] [TO] [C]"},
      {"JOIN b", "error 1014"},
      {"LABEL FORM x", "verb 61: [X]"},
      {"LABEL x", "error 1014"},
      {"LIST FOR a", "verb 62: [FOR] [A]"},
      {"LIST MEMORY", "error 1015"},
      {"LOAD x", "error 1015"},
      {"LOCATE FOR a = 1", "verb 68: [FOR] [A 1 =]"},
      {"LOGOUT", "error 1015"},
      {"LOOP", "verb 70"},
      {"MODIFY COMMAND x", "error 1015"},
      {"MODIFY x", "error 1014"},
      {"ON ERROR", "verb 80"},
      {"ON KEY", "verb 78"},
      {"ON ESCAPE", "verb 79"},
      {"ON DISCONNECT", "verb 263"},
      {"ON NEWMAIL", "verb 265"},
      {"ON x", "error 1014"},
      {"PACK", "error 1015"},
      {"PARAMETERS a, b", "verb 82: [A] [B]"},
      {"PRIVATE a", "verb 83: [A]"},
      {"PRIVATE ALL", "verb 227"},
      {"PRIVATE ALL LIKE a*", "verb 228: ['a*']"},
      {"PRIVATE ALL EXCEPT b", "verb 229: ['b']"},
      {"PRIVATE ALL x", "verb 83: [ALL] [X]"},
      {"DECLARE a[10]", "verb 266 fn 01FF(0) IR@9 0[A] N[10]: [IR@9]"},
      {"PROCEDURE p", "verb 84: [P]"},
      {"PUBLIC a", "verb 85: [A]"},
      {"READ SAVE", "verb 86: [SAVE]"},
      {"RECALL ALL", "verb 87: [ALL]"},
      {"REINDEX", "error 1015"},
      {"RELEASE a", "verb 89: [A]"},
      {"RELEASE ALL", "verb 224"},
      {"RELEASE ALL LIKE a*", "verb 225: ['a*']"},
      {"RELEASE ALL EXCEPT a*", "verb 226: ['a*']"},
      {"RENAME a.txt TO b.txt", "verb 90: ['a.txt'] ['TO'] ['b.txt']"},
      {"REPLACE a WITH b+1", "verb 91: [A] [WITH] [B 1 +]"},
      {"REPORT FORM r", "verb 92: [R]"},
      {"REPORT r", "error 1014"},
      {"RESTORE FROM m ADDITIVE", "verb 93: ['m'] ['ADDITIVE']"},
      {"RESTORE m", "error 1014"},
      {"RESUME", "error 1015"},
      {"RETRY", "verb 95"},
      {"RETURN x", "verb 96"},
      {"RETURN TO MASTER", "verb 97"},
      {"RETURN TO x", "error 1014"},
      {"RUN dir", "verb 98: [DIR]"},
      {"SAVE TO m ALL LIKE a*", "verb 99: ['m'] ['ALL'] ['LIKE'] ['a*']"},
      {"SAVE m", "error 1014"},
      {"SEEK 'x'", "verb 101: ['x']"},
      {"SELECT 2", "verb 102: ['2']"},
      {"SELECT (n)", "verb 102: [N]"},
      {"SKIP -1", "verb 208: [1 -u]"},
      {"SORT", "error 1015"},
      {"STORE 0 TO a, b", "verb 210: [0] [TO] [A] [B]"},
      {"SUM amt TO t", "verb 211: [AMT] [TO] [T]"},
      {"SUSPEND", "error 1015"},
      {"TEXT", "verb 213"},
      {"TOTAL ON k TO t", "verb 214: [ON] [K] [TO] ['t']"},
      {"TYPE a.txt TO PRINT", "verb 215: ['a.txt'] [TO] [PRINT]"},
      {"UNLOCK ALL", "verb 216: [ALL]"},
      {"UPDATE ON k FROM b REPLACE x WITH y", "verb 217: [K] [FROM] [B] [REPLACE] [X] [WITH] [Y]"},
      {"UPDATE x", "error 1014"},
      {"USE cust INDEX c1, c2 ALIAS c",
       "verb 218: ['cust'] ['INDEX'] ['c1'] ['c2'] ['ALIAS'] ['c']"},
      {"USE (fname)", "verb 218: [FNAME]"},
      {"USE 'my file'", "verb 218: ['my file']"},
      {"WAIT TO k", "verb 219: [TO] [K]"},
      {"ZAP", "verb 220"},
      {"HALT", "verb 257"},
      {"DOSKAV TYPE x NOCLEAR", "verb 267: [X] [NOCLEAR]"},
      {"DOSKAV x", "error 1014"},
      {"FOPEN h, data.txt", "verb 268: [H] ['data.txt']"},
      {"FCREATE h, new.txt", "verb 269: [H] ['new.txt']"},
      {"FCLOSE h", "verb 270: [H]"},
      {"FSEEK h, 0", "verb 271: [H] [0]"},
      {"FBREAD h, b, 10", "verb 272: [H] [B] [10]"},
      {"FBWRITE h, b", "verb 273: [H] [B]"},
      {"FLREAD h, l", "verb 274: [H] [L]"},
      {"FLWRITE h, l", "verb 275: [H] [L]"},
      {"FLFIND h, 'x'", "verb 276: [H] ['x']"},
      {"? a+1, b", "verb 221: [A 1 +] [B]"},
      {"?", "verb 221"},
      {"?? x", "verb 222: [X]"},
      {"?(A)", "verb 221: [A]"},
      {"@ 5,10 SAY \"Name:\" GET nm", "verb 16: [5] [10] [SAY] ['Name:'] [GET] [NM]"},
      {"@ 1,1 SAY -5", "verb 16: [1] [1] [SAY] [5 -u]"},
      {"! dir", "error 1015"},
      {"= 5", "error 1013"},
      {"X = 5", "verb 223: [X] [5]"},
      {"USE = 1", "verb 223: [USE] [1]"},
      {"X + 1", "error 1013"},
      {"FOO", "error 1013"},
  };
  // Default options matter for this table: the FOPEN to FLFIND rows compile here but are refused
  // when rel11 is set.
  Check(kCases);
}

// Pins both sides of the operand limit, so that a move by one in either direction fails.
TEST(StatementTest, OperandLimit) {
  std::string s = "?1";
  // The string starts with one operand and the loop adds 99, which makes exactly 100.
  for (int i = 1; i < 100; ++i) s += ",1";
  // With 100 operands the line still compiles, and code 0 means no error.
  EXPECT_EQ(CompileOne(s).code, 0);
  // One more operand makes 101, the first count that is refused.
  EXPECT_EQ(CompileOne(s + ",1").code, static_cast<int>(ErrorCode::kTooManyCommandInputs));
}

// Under rel11 a file command fails with its own error, 1145, and not as an unknown verb (1013) or
// a refused one (1015).
TEST(StatementTest, Rel11RefusesTheFileCommands) {
  Options rel11;
  rel11.rel11 = true;
  // The first two rows are well formed and compile to verbs 268 and 276 by default, so the option
  // alone causes the error. DOSKAV is the control row: its number, 267, is next to theirs, yet it
  // must still compile.
  const Case kCases[] = {
      {"FOPEN h, \"f\"", "error 1145"},
      {"FLFIND h, 'x'", "error 1145"},
      {"DOSKAV TYPE x", "verb 267: [X]"},
  };
  Check(kCases, rel11);
}

// Brackets can delimit a string or hold a subscript, and this option decides which one applies
// when blanks stand before the bracket. The same source is compiled both ways, so the option is
// the only difference.
TEST(StatementTest, XblanksMakesABracketAfterBlanksAString) {
  Options xblanks;
  xblanks.no_blanks_before_bracket = true;
  // With the option set, the blank ends the operand A, and [1] becomes a second operand, the
  // string '1', even without a comma between them.
  EXPECT_EQ(CompileOne("? A [1]", xblanks).text, "verb 221: [A] ['1']");
  // By default the blank is skipped and the line has a single operand, the element of A at
  // subscript 1, computed through function 01FE. DECLARE a[10] in the verb table uses 01FF
  // instead.
  EXPECT_EQ(CompileOne("? A [1]").text, "verb 221 fn 01FE(0) IR@9 0[A] N[1]: [IR@9]");
}

// Many keywords have one verb number for ON and OFF and another for TO: SET COLOR ON is 136 and
// SET COLOR TO is 137. The TO is normally checked and then dropped from the operands, but SET
// FUNCTION keeps it. A missing TO is reported before a refusal: "SET VIEW x" gives 1014 and "SET
// VIEW TO x" gives 1015.
TEST(StatementTest, SetKeywords) {
  // Keywords can be cut to four letters, so CENT passes and CEN gives 1014. UPDATE, DISPLAY and
  // DIVIDE need their further words: "SET UPDATE ON" fails without BELL. A filter is kept as
  // source text, 'AGE > 30', whereas SET RELATION holds its key twice, compiled and as text. The
  // doubled backslashes are C++ escapes; the compiler sees C:\X, which must be quoted to be
  // accepted as a path.
  const Case kCases[] = {
      {"SET ALTERNATE TO log APPEND", "verb 130: ['log'] [APPEND]"},
      {"SET ALTERNATE ON", "verb 129: [ON]"},
      {"SET BELL OFF", "verb 131: [OFF]"},
      {"SET UPDATE BELL ON", "verb 260: [ON]"},
      {"SET UPDATE ON", "error 1014"},
      {"SET SOFTSEEK ON", "verb 261: [ON]"},
      {"SET EDITOR NOMENU", "verb 262: [NOMENU]"},
      {"SET DISCONNECT MAXINST 5", "verb 264: [MAXINST] [5]"},
      {"SET CARRY ON", "error 1015"},
      {"SET CATALOG TO x", "error 1015"},
      {"SET CENTURY ON", "verb 135: [ON]"},
      {"SET CENT ON", "verb 135: [ON]"},
      {"SET CEN ON", "error 1014"},
      {"SET COLOR TO W/B, N/W", "verb 137: ['W/B'] ['N/W']"},
      {"SET COLOR ON", "verb 136: [ON]"},
      {"SET CONFIRM ON", "verb 138: [ON]"},
      {"SET CONSOLE OFF", "verb 139: [OFF]"},
      {"SET DATE BRITISH", "verb 140: [BRITISH]"},
      {"SET DEBUG ON", "error 1015"},
      {"SET DECIMALS TO 2", "verb 142: [2]"},
      {"SET DECIMALS 2", "error 1014"},
      {"SET DEFAULT TO 'C:'", "verb 143: ['C:']"},
      {"SET DELETED ON", "verb 144: [ON]"},
      {"SET DELIMITERS TO '[]'", "verb 146: ['[]']"},
      {"SET DELIMITERS ON", "verb 145: [ON]"},
      {"SET DEVICE TO PRINT", "verb 147: [PRINT]"},
      {"SET DISPLAY RULES TO STD1", "verb 258: [STD1]"},
      {"SET DISPLAY TO STD1", "error 1014"},
      {"SET DIVIDE BY ZERO TO ERROR", "verb 259: [ERROR]"},
      {"SET DIVIDE TO ERROR", "error 1014"},
      {"SET DOHISTORY ON", "error 1015"},
      {"SET ECHO ON", "error 1015"},
      {"SET ENCRYPTION ON", "verb 150: [ON]"},
      {"SET ESCAPE OFF", "verb 151: [OFF]"},
      {"SET EXACT ON", "verb 152: [ON]"},
      {"SET EXCLUSIVE OFF", "verb 153: [OFF]"},
      {"SET FIELDS TO a, b", "verb 155: [A] [B]"},
      {"SET FIELDS ON", "verb 154: [ON]"},
      {"SET FILTER TO AGE > 30", "verb 156: ['AGE > 30']"},
      {"SET FILTER TO FILE q", "verb 186: ['q']"},
      {"SET FILTER AGE > 30", "error 1014"},
      {"SET FIXED ON", "verb 157: [ON]"},
      {"SET FORMAT TO scr", "verb 158: [SCR]"},
      {"SET FUNCTION 2 TO 'x'", "verb 159: [2] [TO] ['x']"},
      {"SET HEADING ON", "error 1015"},
      {"SET HELP ON", "error 1015"},
      {"SET HISTORY TO 5", "error 1015"},
      {"SET INDEX TO a, b", "verb 164: ['a'] ['b']"},
      {"SET INDEX a", "error 1014"},
      {"SET INTENSITY ON", "verb 165: [ON]"},
      {"SET MARGIN TO 5", "verb 166: [5]"},
      {"SET MEMOWIDTH TO 60", "verb 167: [60]"},
      {"SET MENU ON", "error 1015"},
      {"SET MESSAGE TO 'hi'", "verb 169: ['hi']"},
      {"SET ODOMETER TO 5", "error 1015"},
      {"SET ODOMETER 5", "error 1014"},
      {"SET ORDER TO 1", "verb 171: [1]"},
      {"SET PATH TO C:\\X", "error 1030"},
      {"SET PATH TO 'C:\\X'", "verb 172: ['C:\\X']"},
      {"SET PRINTER TO LPT2", "verb 174: [LPT2]"},
      {"SET PRINTER ON", "verb 173: [ON]"},
      {"SET PROCEDURE TO procs", "verb 175: [PROCS]"},
      {"SET RELATION TO cust INTO orders", "verb 187: [CUST] ['cust '] [INTO] ['orders']"},
      {"SET SAFETY OFF", "verb 177: [OFF]"},
      {"SET SCOREBOARD OFF", "verb 178: [OFF]"},
      {"SET STATUS ON", "verb 179: [ON]"},
      {"SET STEP ON", "error 1015"},
      {"SET TALK OFF", "verb 181: [OFF]"},
      {"SET TALK", "verb 181"},
      {"SET TITLE ON", "error 1015"},
      {"SET TYPEAHEAD TO 20", "verb 183: [20]"},
      {"SET UNIQUE ON", "verb 184: [ON]"},
      {"SET VIEW TO x", "error 1015"},
      {"SET VIEW x", "error 1014"},
      {"SET", "error 1015"},
      {"SET XYZZY", "error 1014"},
  };
  // Runs with default options, like the verb table.
  Check(kCases);
}

}  // namespace
}  // namespace compiler
