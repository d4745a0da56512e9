// Compiles small programs with nalo and runs them with nalohost: in pipe
// mode (keys from a file on standard input, raw output bytes on standard
// output) and in scripted multi-line mode. Every expectation is the exact
// byte stream the caller receives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/exec_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kBanner = "NALO 1.2.10 - database runtime for SKAV callers [Using 80x87]\r";
const std::string kExit = "\r-- Exiting NALO Option Module --\r";

using exec_run::Outcome;
using exec_run::ReadFile;
using exec_run::WriteFile;

// Runs `argv` in `dir` with stdin from `input`.
Outcome Exec(const fs::path& dir, const std::vector<std::string>& argv, const std::string& input) {
  return exec_run::Exec(dir, argv, {.input = input});
}

class RuntimeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nalo_rt_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Compiles NAME.PRG from `lines` (joined with CR LF); returns NAME.NAX.
  std::string Compile(const std::string& name, const std::vector<std::string>& lines,
                      const std::vector<std::string>& options = {}) {
    std::string src;
    for (const std::string& l : lines) src += l + "\r\n";
    WriteFile(dir_ / (name + ".PRG"), src);
    std::vector<std::string> argv = {NALO_PATH, name + ".PRG"};
    argv.insert(argv.end(), options.begin(), options.end());
    const Outcome o = Exec(dir_, argv, "");
    EXPECT_EQ(o.rc, 0) << o.out;
    EXPECT_TRUE(fs::exists(dir_ / (name + ".NAX"))) << o.out;
    return name + ".NAX";
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& keys = "") {
    std::vector<std::string> argv = {NALOHOST_PATH, "run"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Exec(dir_, argv, keys);
  }
  fs::path dir_;
};

TEST_F(RuntimeE2e, BannerAndExitLine) {
  const std::string nax = Compile("HELLO", {"QUIT"});
  Outcome o = Run({nax});
  EXPECT_EQ(o.out, kBanner + kExit);
  EXPECT_EQ(o.rc, 0);
  o = Run({nax, "/Q"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.rc, 0);
  // The program is found by its Linux path from anywhere; C: is its directory.
  o = Run({(dir_ / nax).string(), "some", "parameters", "/q"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.rc, 0);
  // A Linux name that is no DOS name reaches the runtime by its DOS alias;
  // its blanks and "&&" never reach the parsing of the tail.
  fs::create_directories(dir_ / "sub dir");
  fs::copy_file(dir_ / nax, dir_ / "sub dir" / "hello && world.nax");
  o = Run({(dir_ / "sub dir" / "hello && world.nax").string()});
  EXPECT_EQ(o.out, kBanner + kExit);
  EXPECT_EQ(o.rc, 0);
}

TEST_F(RuntimeE2e, SwitchErrors) {
  const std::string nax = Compile("SW", {"QUIT"});
  const std::vector<std::vector<std::string>> kBad = {
      {"/X"}, {"/QI:0"}, {"/QT", "-1"}, {"/U0"}, {"/U256"}, {"/U"}, {"/H"}, {"/Q", "/Z"}};
  for (const auto& sw : kBad) {
    std::vector<std::string> args = {nax};
    args.insert(args.end(), sw.begin(), sw.end());
    std::string tail = "SW.NAX";
    for (const auto& s : sw) tail += " " + s;
    SCOPED_TRACE(tail);
    const Outcome o = Run(args);
    // A /Q before the bad switch has already made the run quiet.
    const bool quiet = sw.front() == "/Q";
    EXPECT_EQ(o.out,
              "\r" + tail + "\r[(main)-0] [1125] Invalid run switch\r" + (quiet ? "" : kExit));
    EXPECT_EQ(o.rc, 1);
  }
  // Good ones, and text after "&&" is not scanned.
  for (const auto& sw : std::vector<std::vector<std::string>>{
           {"/QI:5", "/HP", "/OU", "/U:3", "/Q"}, {"/Q", "&&", "/X"}, {"/Q", "/QT"}}) {
    std::vector<std::string> args = {nax};
    args.insert(args.end(), sw.begin(), sw.end());
    const Outcome o = Run(args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.rc, 0);
  }
}

TEST_F(RuntimeE2e, ProceduresCallAndReturn) {
  const std::string nax = Compile("PROCS", {
                                               "DO first",             // 1
                                               "DO second",            // 2
                                               "HALT \"main again\"",  // 3
                                               "PROCEDURE first",      // 4
                                               "DO second",            // 5
                                               "RETURN",               // 6
                                               "PROCEDURE second",     // 7
                                               "RETURN TO MASTER",     // 8
                                           });
  Outcome o = Run({nax, "/Q"});
  EXPECT_EQ(o.out, "\rmain again");
  EXPECT_EQ(o.rc, 1);  // HALT ends with the error bit and no report

  // LIST is one of the verbs the runtime does not implement (1077).
  const std::string err = Compile("PERR", {"DO inner", "QUIT", "PROCEDURE inner", "", "LIST"});
  o = Run({err, "/Q"});
  EXPECT_EQ(o.out, "\r[INNER-5] [1077] Unimplemented verb\r");
  EXPECT_EQ(o.rc, 1);

  const std::string deep = Compile("DEEP", {"DO down", "PROCEDURE down", "DO down"});
  o = Run({deep, "/Q"});
  EXPECT_EQ(o.out, "\r[DOWN-3] [1091] Procedures nested too deep\r");
}

TEST_F(RuntimeE2e, ErrorReportWithAndWithoutSourceText) {
  const std::vector<std::string> src = {"IF .T.", "DISPLAY ALL", "ENDIF"};
  std::string nax = Compile("REP", src);
  Outcome o = Run({nax});
  EXPECT_EQ(o.out, kBanner + "\r[(main)-2] [1077] Unimplemented verb\r" + kExit);
  EXPECT_EQ(o.rc, 1);
  nax = Compile("REP", src, {"/DB"});
  o = Run({nax});
  EXPECT_EQ(o.out, kBanner + "\r[(main)-2] DISPLAY ALL\r[1077] Unimplemented verb\r" + kExit);
  // IF with a number is code 10; RETRY outside ON ERROR 1135.
  nax = Compile("IFN", {"IF 1", "ENDIF"});
  EXPECT_EQ(Run({nax, "/Q"}).out, "\r[(main)-1] [10] Wrong operands for this command\r");
  nax = Compile("RET", {"RETRY"});
  EXPECT_EQ(Run({nax, "/Q"}).out, "\r[(main)-1] [1135] RETRY outside ON ERROR\r");
}

TEST_F(RuntimeE2e, HaltPrintsItsOperands) {
  const std::string nax = Compile("BYE", {"HALT \"bye\", .F., 12"});
  const Outcome o = Run({nax});
  EXPECT_EQ(o.out, kBanner + "\rbye .F.         12" + kExit);
  EXPECT_EQ(o.rc, 1);
}

TEST_F(RuntimeE2e, Traps) {
  const std::vector<std::string> loop = {"DO WHILE .T.", "ENDDO"};
  // ON KEY: the routine runs when a key is waiting (it stays unread).
  std::vector<std::string> src = {"ON KEY DO gotkey"};
  src.insert(src.end(), loop.begin(), loop.end());
  src.insert(src.end(), {"PROCEDURE gotkey", "HALT \"key\""});
  std::string nax = Compile("ONKEY", src);
  EXPECT_EQ(Run({nax, "/Q"}, "k").out, "\rkey");
  // Neither: ESC asks; N goes on, Y ends with 1134.
  nax = Compile("ABORT", {"IF .T.", "ENDIF", "IF .T.", "ENDIF", "HALT \"end\""});
  Outcome o = Run({nax, "/Q"}, "\x1bxN\x1by");
  EXPECT_EQ(o.out,
            "ABORT the program? (Y/N) \rABORT the program? (Y/N) \r[(main)-2] [1134] Program "
            "aborted by the caller\r");
  o = Run({nax, "/Q"}, "\x1bn");
  EXPECT_EQ(o.out, "ABORT the program? (Y/N) \r\rend");
  // ON ERROR takes only trappable codes: an unimplemented verb ends the run.
  nax = Compile("ONERR", {"ON ERROR DO h", "LIST", "QUIT", "PROCEDURE h", "HALT \"handled\""});
  EXPECT_EQ(Run({nax, "/Q"}).out, "\r[(main)-2] [1077] Unimplemented verb\r");
}

TEST_F(RuntimeE2e, DropWithoutOnDisconnectEndsTheRun) {
  // Keys typed ahead are seen before the first record: ESC asks at once,
  // and the end of the input hangs up; without ON DISCONNECT (1216).
  const std::string nax = Compile("NODISC", {"IF .T.", "ENDIF", "HALT \"x\""});
  const Outcome o = Run({nax, "/Q"}, "\x1b");
  EXPECT_EQ(o.out, "ABORT the program? (Y/N) ");
  EXPECT_EQ(o.rc, 1);
  // The host says why the run failed.
  EXPECT_EQ(o.err, "nalohost: the caller hung up (end of input) before the program ended\n");
  // A run that fails on its own is not blamed on the caller.
  const Outcome halt = Run({nax, "/Q"}, "");
  EXPECT_EQ(halt.rc, 1);
  EXPECT_EQ(halt.err, "");
}

// The caller is gone while the program writes: standard output is a pipe
// nobody reads.
int RunIntoClosedPipe(const fs::path& dir, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int ifd = open("/dev/null", O_RDONLY);
    dup2(ifd, 0);
    dup2(fds[1], 1);
    dup2(open("/dev/null", O_WRONLY), 2);
    std::vector<std::string> argv = {NALOHOST_PATH, "run"};
    argv.insert(argv.end(), args.begin(), args.end());
    exec_run::ExecArgv(argv);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RuntimeE2e, CallerGoneDuringOutput) {
  Compile("OUTDROP", {"ON DISCONNECT DO bye", "HALT \"x\"", "PROCEDURE bye", "RETURN"});
  EXPECT_EQ(RunIntoClosedPipe(dir_, {"OUTDROP.NAX", "/Q"}), 0);  // the routine returned
  Compile("OUTGONE", {"HALT \"x\""});
  EXPECT_EQ(RunIntoClosedPipe(dir_, {"OUTGONE.NAX", "/Q"}), 1);
}

class LinesE2e : public RuntimeE2e {
 protected:
  // Runs `nalohost lines` with one N:SCRIPT:TRANSCRIPT:TAIL per line.
  Outcome Lines(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::vector<std::string> argv = {NALOHOST_PATH, "lines", "--drive", "C=" + dir_.string()};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      WriteFile(dir_ / ("keys" + n + ".txt"), lines[i].second);
      argv.push_back(n + ":keys" + n + ".txt:out" + n + ".bin:" + lines[i].first);
    }
    return Exec(dir_, argv, "");
  }
  std::string Transcript(int n) { return ReadFile(dir_ / ("out" + std::to_string(n) + ".bin")); }
};

TEST_F(LinesE2e, UserLimitCountsTheOtherLines) {
  // Line 1 waits at the abort prompt until tick 10; meanwhile line 2 starts.
  const std::string nax = Compile("WAITER", {"IF .T.", "ENDIF", "HALT \"done\""});
  const std::string waits = "keys \\e\nwait 10\nkeys n\n";
  Outcome o = Lines({{"WAITER /Q", waits}, {"WAITER /Q /U1", ""}});
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(Transcript(1), "ABORT the program? (Y/N) \r\rdone");
  EXPECT_EQ(Transcript(2), "\rC:\\WAITER.NAX\r[(main)-0] [1124] Too many users running programs\r");
  o = Lines({{"WAITER /Q", waits}, {"WAITER /Q /U2", waits}});
  EXPECT_EQ(Transcript(2), "ABORT the program? (Y/N) \r\rdone");

  // The 18th concurrent run is refused.
  std::vector<std::pair<std::string, std::string>> many(17, {"WAITER /Q /U255", waits});
  many.push_back({"WAITER /Q /U255", ""});
  o = Lines(many);
  for (int i = 1; i <= 17; ++i) EXPECT_EQ(Transcript(i), "ABORT the program? (Y/N) \r\rdone") << i;
  EXPECT_EQ(Transcript(18),
            "\rC:\\WAITER.NAX\r[(main)-0] [1124] Too many users running programs\r");
}

TEST_F(LinesE2e, OnEscape) {
  const std::string nax = Compile(
      "ONESC", {"ON ESCAPE DO esc", "DO WHILE .T.", "ENDDO", "PROCEDURE esc", "HALT \"escaped\""});
  const Outcome o = Lines({{"ONESC /Q", "wait 1\nkeys \\e\n"}});
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(Transcript(1), "\rescaped");
}

// The caller hangs up at the abort prompt; the program loops until then.
std::vector<std::string> DisconnectProgram(const std::vector<std::string>& routine) {
  std::vector<std::string> src = {"SET DISCONNECT MAXINST 40", "ON DISCONNECT DO bye",
                                  "DO WHILE .T.", "ENDDO", "PROCEDURE bye"};
  src.insert(src.end(), routine.begin(), routine.end());
  return src;
}

TEST_F(LinesE2e, DisconnectRunsOnDisconnectWithinMaxinst) {
  const std::string hangup = "wait 1\nkeys \\e\nwait 2\ndrop\n";
  // The routine returns: a normal end. Nothing is sent after the drop.
  Compile("DROPRET", DisconnectProgram({"IF .T.", "ENDIF", "RETURN"}));
  Outcome o = Lines({{"DROPRET /Q", hangup}});
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(Transcript(1), "ABORT the program? (Y/N) ");
  // The routine loops: MAXINST ends it (1211).
  Compile("DROPLOOP", DisconnectProgram({"DO WHILE .T.", "ENDDO"}));
  o = Lines({{"DROPLOOP", hangup}});
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(Transcript(1), kBanner + "ABORT the program? (Y/N) ");
}

TEST_F(LinesE2e, ADroppedCallerLeavesTheOthersAlone) {
  Compile("TWO", DisconnectProgram({"DO WHILE .T.", "ENDDO"}));
  const Outcome o = Lines({{"TWO /Q", "wait 1\nkeys \\e\nwait 3\ndrop\n"},
                           {"TWO /Q", "wait 2\nkeys \\e\nwait 5\nkeys Y\n"}});
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(Transcript(1), "ABORT the program? (Y/N) ");
  EXPECT_EQ(Transcript(2),
            "ABORT the program? (Y/N) \r[(main)-4] [1134] Program aborted by the caller\r");
}

TEST(Module, RunStandAloneItRefuses) {
  // A directory of its own: Exec keeps its stdin and stdout files there, and
  // other tests run at the same time.
  const fs::path dir = fs::temp_directory_path() / ("nalo_standalone_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Outcome o = Exec(dir, {NALOOM_PATH}, "");
  fs::remove_all(dir);
  EXPECT_EQ(o.out,
            "\r\nNALO 1.2.10\r\nA database runtime module for the SKAV bulletin-board host.\r\n"
            "*** A SKAV Option Module may not be run Stand-Alone!! ***\r\n");
  EXPECT_EQ(o.rc, 1);
}

TEST(Host, HelpAndUsage) {
  // A directory of its own: Exec keeps its stdin and stdout files there.
  const fs::path dir = fs::temp_directory_path() / ("nalo_amp_" + std::to_string(getpid()));
  fs::create_directories(dir);
  Outcome o = Exec(dir, {NALOHOST_PATH, "--help"}, "");
  EXPECT_EQ(o.rc, 0);
  EXPECT_NE(o.out.find("nalohost run [options] PROGRAM"), std::string::npos);
  o = Exec(dir, {NALOHOST_PATH, "run", "/nonexistent/X.NAX"}, "");
  EXPECT_EQ(o.rc, 2);
  // "&&" would end the program part of the tail: such a DOS name is refused.
  WriteFile(dir / "A&&B.NAX", "NX");
  o = Exec(dir, {NALOHOST_PATH, "run", "A&&B.NAX"}, "");
  EXPECT_EQ(o.rc, 2);
  EXPECT_EQ(o.out, "");
  fs::remove_all(dir);
}

}  // namespace
