// The input layer through the real host program: `nalohost lines` feeds
// timed key scripts, so a lone ESC (nothing after it within the wait) and
// terminal sequences that arrive later meet the host's timer.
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

int Exec(const fs::path& dir, std::vector<std::string> argv, const char* out = "/dev/null",
         const char* in = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (freopen(in, "r", stdin) == nullptr) _exit(127);
    if (freopen(out, "w", stdout) == nullptr) _exit(127);
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    exec_run::ExecArgv(argv);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScreenHost, LoneEscapeAndLaterSequences) {
  const fs::path dir = fs::temp_directory_path() / ("nalo_screen_host_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteFile(dir / "K.PRG",
            "SET ESCAPE OFF\r\n"
            "ACCEPT \"A: \" TO a\r\n"
            "ACCEPT \"B: \" TO b\r\n"
            "?? \"/\" + a + \"/\" + b + \"/\" + STR(LASTKEY())\r\n"
            "k = INKEY(1)\r\n"
            "?? STR(k)\r\n");
  ASSERT_EQ(Exec(dir, {NALO_PATH, "K.PRG"}), 0);
  // "ab", then ESC alone: 20 ticks pass before the next keys.
  WriteFile(dir / "keys.txt", "keys ab\\e\nwait 20\nkeys cd\\r\nwait 20\nkeys \\e[A\nwait 20\n");
  ASSERT_EQ(Exec(dir, {NALOHOST_PATH, "lines", "1:keys.txt:out.txt:K /Q"}), 0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "\rA: ab\\\rB: cd//cd/        13         5");
  fs::remove_all(dir);
}

TEST(ScreenHost, TwoLinesKeepTheirOwnForms) {
  const fs::path dir =
      fs::temp_directory_path() / ("nalo_screen_lines_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Each line fills a GET while the other waits for its keys; colours,
  // the cursor and the GET pool are each line's own.
  WriteFile(dir / "F.PRG",
            "SET ESCAPE OFF\r\n"
            "IF VAL(ULINE()) = 1\r\n"
            "  SET COLOR TO GR\r\n"
            "ELSE\r\n"
            "  SET COLOR TO RB\r\n"
            "ENDIF\r\n"
            "s = \"....\"\r\n"
            "@ 2,2 GET s\r\n"
            "READ\r\n"
            "?? \"/\" + s + STR(COL(), 3)\r\n");
  ASSERT_EQ(Exec(dir, {NALO_PATH, "F.PRG"}), 0);
  WriteFile(dir / "k1.txt", "wait 5\nkeys ab\nwait 20\nkeys \\r\nwait 20\n");
  WriteFile(dir / "k2.txt", "wait 10\nkeys xyz\\r\nwait 40\n");
  ASSERT_EQ(Exec(dir, {NALOHOST_PATH, "lines", "1:k1.txt:o1.txt:F /Q", "2:k2.txt:o2.txt:F /Q"}), 0);
  const std::string o1 = ReadFile(dir / "o1.txt");
  const std::string o2 = ReadFile(dir / "o2.txt");
  EXPECT_EQ(o1.substr(0, 7), "\x1b[0;33m");
  EXPECT_EQ(o2.substr(0, 7), "\x1b[0;35m");
  EXPECT_EQ(o1.substr(o1.size() - 8), "/ab..  4") << o1;
  EXPECT_EQ(o2.substr(o2.size() - 8), "/xyz.  5") << o2;
  fs::remove_all(dir);
}

// An ESC as the last byte of a piped input: the keys before it are used,
// the ESC becomes the Escape key after its wait, and only the next wait for
// a key ends the run with the caller gone.
TEST(ScreenHost, EscapeAtTheEndOfPipedInput) {
  const fs::path dir = fs::temp_directory_path() / ("nalo_screen_eof_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteFile(dir / "E.PRG",
            "s = \".....\"\r\n"
            "t = \".....\"\r\n"
            "@ 0,0 GET s\r\n"
            "@ 1,0 GET t\r\n"
            "READ\r\n"
            "? \"/\" + s + \"/\" + LTRIM(STR(READKEY())) + \"/\" + LTRIM(STR(LASTKEY()))\r\n"
            "WAIT \"\"\r\n"
            "? \"not reached\"\r\n");
  ASSERT_EQ(Exec(dir, {NALO_PATH, "E.PRG"}), 0);
  WriteFile(dir / "in.bin", "abc\r\x1b");
  (void)Exec(dir, {NALOHOST_PATH, "run", "E.NAX", "/Q"}, (dir / "out.bin").c_str(),
             (dir / "in.bin").c_str());
  const std::string out = ReadFile(dir / "out.bin");
  // Esc on the second GET ends the READ; the first one's edit is stored:
  // READKEY() 12 + 256.
  EXPECT_NE(out.find("\r/abc../268/27"), std::string::npos) << out;
  EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
  // The same at the end of a key script.
  WriteFile(dir / "keys.txt", "keys abc\\r\\e\n");
  (void)Exec(dir, {NALOHOST_PATH, "lines", "1:keys.txt:o.txt:E /Q"});
  const std::string lines = ReadFile(dir / "o.txt");
  EXPECT_NE(lines.find("\r/abc../268/27"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("not reached"), std::string::npos) << lines;
  fs::remove_all(dir);
}

// The Escape check between statements waits for the rest of a sequence
// whose bytes arrive apart: ESC now, "[A" a tick later is one Up key, not
// the Escape key and its abort prompt; with SET TYPEAHEAD TO 0 too.
TEST(ScreenHost, EscapeCheckWaitsForASplitSequence) {
  const fs::path dir =
      fs::temp_directory_path() / ("nalo_screen_split_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* typeahead : {"", "SET TYPEAHEAD TO 0\r\n"}) {
    SCOPED_TRACE(typeahead);
    WriteFile(dir / "S.PRG", std::string("SET ESCAPE ON\r\n") + typeahead +
                                 "k = 0\r\n"
                                 "DO WHILE k = 0\r\n"
                                 "  k = INKEY()\r\n"
                                 "ENDDO\r\n"
                                 "?? \"/\" + LTRIM(STR(k))\r\n");
    ASSERT_EQ(Exec(dir, {NALO_PATH, "S.PRG"}), 0);
    WriteFile(dir / "keys.txt", "wait 5\nkeys \\e\nwait 1\nkeys [\nwait 1\nkeys A\nwait 20\n");
    ASSERT_EQ(Exec(dir, {NALOHOST_PATH, "lines", "1:keys.txt:o.txt:S /Q"}), 0);
    const std::string out = ReadFile(dir / "o.txt");
    EXPECT_EQ(out.find("ABORT"), std::string::npos) << out;
    EXPECT_EQ(out, "/5");
    // A lone ESC still is the Escape key: the abort prompt, answered Y.
    WriteFile(dir / "keys.txt", "wait 5\nkeys \\e\nwait 20\nkeys Y\nwait 20\n");
    (void)Exec(dir, {NALOHOST_PATH, "lines", "1:keys.txt:o.txt:S /Q"});
    EXPECT_NE(ReadFile(dir / "o.txt").find("ABORT the program? (Y/N) "), std::string::npos);
  }
  fs::remove_all(dir);
}

// Dates, numbers and pictures through the compiler and the host in pipe
// mode: the exact bytes on standard output, one line per case.
TEST(ScreenHost, FormatTablesThroughTheHost) {
  const fs::path dir = fs::temp_directory_path() / ("nalo_screen_fmt_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const struct {
    const char* expr;
    const char* want;
  } kCases[] = {
      {"DTOC(CTOD(\"02/29/2000\"))", "02/29/00"},
      {"DTOC(CTOD(\"02/29/1900\"))", "  /  /  "},
      {"DTOS(LASTDAY(CTOD(\"02/10/2004\")))", "20040229"},
      {"ISLASTDAY(CTOD(\"02/28/2003\"))", ".T."},
      {"CDOW(CTOD(\"01/01/2000\")) + STR(DOW(CTOD(\"01/01/2000\")), 2)", "Saturday 7"},
      {"TRANSFORM(-2.5, \"@( 999.99\")", "( 2.50)"},
      {"TRANSFORM(1234567.891, \"9,999,999.99\")", "1,234,567.89"},
      {"TRANSFORM(\"6175551212\", \"@R (999) 999-9999\")", "(617) 555-1212"},
      {"1/3", "         0.333333333333333"},
  };
  std::string program = "SET DATE AMERICAN\r\n";
  std::string want;
  for (const auto& c : kCases) {
    program += std::string("? ") + c.expr + "\r\n";
    want += std::string("\r") + c.want;
  }
  program += "SET DATE GERMAN\r\nSET CENTURY ON\r\n? DTOC(CTOD(\"31.12.1999\"))\r\n";
  want += "\r31.12.1999";
  WriteFile(dir / "T.PRG", program);
  ASSERT_EQ(Exec(dir, {NALO_PATH, "T.PRG"}), 0);
  ASSERT_EQ(Exec(dir, {NALOHOST_PATH, "run", "T.NAX", "/Q"}, (dir / "out.bin").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "out.bin"), want);
  fs::remove_all(dir);
}

}  // namespace
