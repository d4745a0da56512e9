/*
 * Builds the benchmark source as one string of CRLF lines. Everything is appended through a
 * Writer, whose line count steers the rest: Block pads itself to a fixed length by it, and
 * GenerateProgram uses it to decide when to open a procedure, when to stop adding blocks and how
 * much padding brings the total to the requested number. The text depends on nothing but that
 * number, so equal arguments give equal programs.
 */
#include "tools/bench/compiler/program_generator.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace bench {
namespace {

constexpr std::array<std::string_view, 16> kNames = {
    "mname", "mtotal",  "mcount", "answer", "choice", "visits", "amount", "lastcall",
    "city",  "balance", "credit", "mline",  "mflag",  "mdate",  "mtime",  "mkey"};

// Lines of one block, in this order: a comment head, table work, screen
// output with GETs, computations, one structure, and blank lines between
// the parts, as a sysop writes them. A block is kBlockLines lines and
// makes two to four labels (three on average), so that 100,000 lines stay
// within the compiler's 3000 labels.
constexpr int kBlockLines = 110;

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  // Takes one line without its ending; a line break inside the text would make the count wrong.
  void Line(std::string_view s) {
    out_ += s;
    out_ += "\r\n";
    ++lines_;
  }
  template <typename... Args>
  void Format(const char* format, Args... args) {
    // Longer output is cut off at 511 characters. The text is a printf format, so a literal
    // percent sign must be doubled here but not in Line.
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    Line(buf);
  }
  int lines() const { return lines_; }

 private:
  std::string& out_;
  int lines_ = 0;
};

// Wraps around the table: 20 gives entry 4, "choice". The result can serve as a C string because
// the views cover whole string literals.
const char* Name(int n) { return kNames[static_cast<std::size_t>(n) % kNames.size()].data(); }

// Appends exactly kBlockLines lines. The fixed parts come to 80, 82 or 81 lines for n % 3 of 0, 1
// or 2, so 29, 27 or 28 filler lines and the closing one make 110. Text added to the fixed parts
// shortens the filler, as long as they stay under 110.
void Block(Writer& w, int n) {
  const int start = w.lines();
  const char* a = Name(n);
  const char* b = Name(n + 5);
  const char* c = Name(n + 11);
  w.Line("* ----------------------------------------------------------------");
  w.Format("* Section %d: look the caller up and show the account", n);
  w.Line("* ----------------------------------------------------------------");
  w.Line("");
  w.Line("SELECT 1");
  w.Line("USE callers INDEX callname");
  w.Format("SEEK UPPER(TRIM(%s))", a);
  w.Line("mfound = FOUND()");
  w.Line("REPLACE name WITH mname, city WITH UPPER(city), visits WITH 0");
  w.Line("");
  for (int i = 0; i < 12; ++i) {
    w.Format("@ %d,2 SAY \"Line %d:\" GET %s PICTURE \"@!\"", i + 4, i + 1, b);
    w.Format("@ %d,40 SAY STR(%s, 10, 2) + \" \" + DTOC(DATE())", i + 4, c);
  }
  w.Line("READ");
  w.Line("");
  w.Line("* running totals");
  for (int i = 0; i < 20; ++i) {
    w.Format("%s = %s + ROUND(amount * 1.05, 2) - %d", a, b, i);
    if (i % 4 == 0) w.Format("? \"Total so far: \", %s", a);
    if (i % 5 == 0) w.Format("REPLACE visits WITH visits + 1, lastcall WITH DATE()");
  }
  w.Line("");
  // The trailing semicolon continues the statement, so this and the next line are one statement
  // but count as two lines.
  w.Line("? \"Welcome back, \" + TRIM(mname) + \"! You have called \" + ;");
  w.Line("  LTRIM(STR(visits)) + \" times.\"");
  w.Format("%s = IIF(%s > 100, \"gold\", \"plain\")", c, a);
  w.Line("SKIP");
  w.Line("");
  switch (n % 3) {
    case 0:  // 2 labels
      w.Line("IF FOUND() .AND. .NOT. DELETED()");
      w.Line("   ? \"Your balance is\", balance");
      w.Line("   mflag = .T.");
      w.Line("ELSE");
      w.Line("   ? \"No account yet.\"");
      w.Line("   mflag = .F.");
      w.Line("ENDIF");
      break;
    case 1:  // 3 labels
      w.Line("mcount = 0");
      w.Line("DO WHILE mcount < 10 .AND. .NOT. EOF()");
      w.Line("   IF SUBSTR(mline, mcount + 1, 1) = \" \"");
      w.Line("      mcount = mcount + 2");
      w.Line("   ENDIF");
      w.Line("   ? SUBSTR(mline, mcount + 1, 40)");
      w.Line("   mcount = mcount + 1");
      w.Line("   SKIP");
      w.Line("ENDDO");
      break;
    default:  // 4 labels
      w.Line("DO CASE");
      w.Line("CASE choice = \"A\"");
      w.Line("   DO showall WITH mname, 1");
      w.Line("CASE choice = \"B\"");
      w.Line("   ? \"Bulletins: \", RECCOUNT()");
      w.Line("OTHERWISE");
      w.Line("   ? \"Unknown choice: \" + choice");
      w.Line("ENDCASE");
      break;
  }
  w.Line("");
  // The rest of the block: more of the same ordinary statements.
  for (int i = 0; w.lines() - start < kBlockLines - 1; ++i) {
    switch (i % 4) {
      case 0:
        w.Format("%s = %s * 2 + LEN(TRIM(mname))", b, c);
        break;
      case 1:
        w.Format("? \"Calls:\", visits, \"Last:\", DTOC(lastcall)");
        break;
      case 2:
        w.Format("@ 22,2 SAY \"Balance \" + STR(balance, 8, 2)");
        break;
      default:
        w.Line("REPLACE credit WITH credit - 1");
        break;
    }
  }
  w.Line("CLOSE DATABASES");
}

}  // namespace

std::string GenerateProgram(int lines) {
  std::string out;
  out.reserve(static_cast<std::size_t>(lines) * 48);
  Writer w(out);
  // Six blocks' worth of lines, so a new procedure starts about every sixth block.
  constexpr int kLinesPerProcedure = 660;
  int blocks = 0;
  int procedures = 0;
  w.Line("SET TALK OFF");
  w.Line("mtotal = 0");
  w.Line("choice = \"A\"");
  // The 4 spare lines are a possible PROCEDURE and PARAMETERS pair before the block and the
  // showall heading after the loop, so the total can't overshoot.
  while (w.lines() + kBlockLines + 4 <= lines) {
    // After six blocks the count is 3 + 660 = 663, and 663 / 660 = 1 opens proc1. The cap of 150,
    // plus showall, stays below the compiler's 199 procedures.
    if (w.lines() / kLinesPerProcedure > procedures && procedures < 150) {
      ++procedures;
      w.Format("PROCEDURE proc%d", procedures);
      w.Line("PARAMETERS mname, mkey");
    }
    Block(w, blocks++);
  }
  // The CASE blocks call showall, so it is always written, and its body takes up the remaining
  // lines. A request below 5 still yields 5 lines.
  w.Line("PROCEDURE showall");
  w.Line("PARAMETERS who, how");
  while (w.lines() < lines) w.Line("? who, how");
  return out;
}

}  // namespace bench
