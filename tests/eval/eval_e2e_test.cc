// The expression tables through the real programs: each program is
// compiled by nalo and run by nalohost in pipe mode; the exact bytes the
// caller receives are compared. The in-process tables (eval_test.cc) cover
// every case; these check that the module the host loads evaluates the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/exec_run.h"

namespace fs = std::filesystem;

namespace {

using exec_run::ReadFile;
using exec_run::WriteFile;

// Runs small programs through the real compiler and host and compares the output byte for byte.
// Each test gets a scratch directory named after the test and the process id, so test processes
// running side by side do not share files. Run writes the source there as P.PRG, compiles it, runs
// the resulting P.NAX and hands back what was printed. Sources must come with bare LF line ends,
// because Run adds the CRs itself.
class EvalE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nalo_eval_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left; a path that does not exist is
    // no error here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Compiles and runs `source` with /Q; returns the output without the
  // exit line.
  std::string Run(const std::string& source) {
    std::string text;
    for (char c : source) {
      if (c == '\n') text += '\r';
      text += c;
    }
    WriteFile(dir_ / "P.PRG", text);
    const exec_run::ExecOptions merged = exec_run::MergedErrors();
    const exec_run::Outcome listing = exec_run::Exec(dir_, {NALO_PATH, "P.PRG"}, merged);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a failed compile is
    // recorded with its listing and the run goes on.
    EXPECT_EQ(listing.rc, 0) << listing.out;
    std::string out = exec_run::Exec(dir_, {NALOHOST_PATH, "run", "P.NAX", "/Q"}, merged).out;
    const std::string exit_line = "\r-- Exiting NALO Option Module --\r";
    // The size test guards the unsigned subtraction, which would wrap on shorter output. The CR
    // that opens the exit line is cut with it.
    if (out.size() >= exit_line.size() &&
        out.compare(out.size() - exit_line.size(), exit_line.size(), exit_line) == 0)
      out.resize(out.size() - exit_line.size());
    return out;
  }

  fs::path dir_;
};

TEST_F(EvalE2e, OperatorsAndFunctions) {
  // Whole numbers print right-aligned in ten columns. Some results follow the language's own
  // rules: unary minus binds before ^, "=" accepts a right side that is a prefix of the left, and
  // .AND. and .NOT. on numbers work bitwise on 32 bits (5 .AND. 3 is 1).
  const struct {
    const char* expr;
    const char* want;
  } kCases[] = {
      {"1 + 2 * 3", "         7"},
      {"2 ^ 10 - 1", "      1023"},
      {"-2 ^ 2", "         4"},
      {"7 / 2", "         3.5"},
      {"0.1 + 0.2 = 0.3", ".T."},
      {"\"ab\" + \"cd\"", "abcd"},
      {"\"abc\" = \"ab\"", ".T."},
      {"\"a\" $ \"cat\"", ".T."},
      {"5 .AND. 3", "         1"},
      {".NOT. 0", "4294967295"},
      {".T. .AND. .NOT. .F.", ".T."},
      {"CTOD(\"01/31/90\") + 1", "02/01/90"},
      {"IIF(2 > 1, \"yes\", \"no\")", "yes"},
      {"SUBSTR(\"abcdef\", 2, 3)", "bcd"},
      {"STR(3.14159, 6, 2)", "  3.14"},
      {"ROUND(2.345, 2)", "         2.35"},
      {"MOD(-7, 3)", "         2"},
      {"SOUNDEX(\"TABLE\")", "T140"},
      {"UPPER(TRIM(\"ab  \")) + \"|\"", "AB|"},
      {"STATENAME(\"NY\")", "New York"},
      {"VERSION()", "NALO Version 1.2.10"},
      {"TYPE(\"1+\")", "U"},
      {"LEN(REPLICATE(\"ab\", 10))", "        20"},
  };
  // All cases share one program. ? sends its CR before the value, so the expected text starts "\r
  // 7\r      1023".
  std::string source, want;
  for (const auto& c : kCases) {
    source += "? " + std::string(c.expr) + "\n";
    want += "\r" + std::string(c.want);
  }
  EXPECT_EQ(Run(source), want);
}

TEST_F(EvalE2e, VariablesProceduresAndMacros) {
  const std::string source =
      "x = 1\n"
      "DO bump WITH x, 5\n"
      "? x\n"
      "DECLARE a[3]\n"
      "a[2] = \"two\"\n"
      "? a[2], LEN(a)\n"
      "name = \"x\"\n"
      "? &name + 1\n"
      "expr = \"x * 2\"\n"
      "? &expr\n"
      "RETURN\n"
      "PROCEDURE bump\n"
      "PARAMETERS v, by\n"
      "v = v + by\n"
      "RETURN\n";
  // bump changes its caller's x from 1 to 6. The comma in ? prints one blank before the ten-column
  // 3, and the macros then expand to x + 1 and x * 2, giving 7 and 12.
  EXPECT_EQ(Run(source), "\r         6\rtwo          3\r         7\r        12");
}

TEST_F(EvalE2e, HelloExample) {
  const std::string hello = ReadFile(fs::path(EXAMPLES_DIR) / "hello.prg");
  ASSERT_FALSE(hello.empty());
  std::string source;
  // Run puts a CR before every LF, so CRs already in the example would be doubled.
  for (char c : hello)
    if (c != '\r') source += c;
  EXPECT_EQ(Run(source),
            "\rHello, caller! Welcome to the board.\rCounting:          1\rCounting:          2"
            "\rThree, and that is all.\rGoodbye.");
}

}  // namespace
