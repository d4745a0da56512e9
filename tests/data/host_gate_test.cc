// The DOS gate nalohost gives its lines, end to end through `nalohost
// lines`: programs try to reach the board's configuration and users files
// (and one the sysop protects) by every open path and spelling, and each
// is refused with 1235 while the files stay as they were; GETENV sees the
// settings and the line's NODE and nothing of the host process's
// environment; the printers of the configuration are there as in `run`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/lines_run.h"

namespace {

namespace fs = std::filesystem;
using lines_run::EndsWithCode;
using lines_run::ReadFile;
using lines_run::WriteFile;

// One scratch directory laid out as a board's C drive, with the host configuration beside the
// files it guards. Tests take copies of the guarded files first, let Run compile and execute
// programs there, then compare the bytes on disk. Files stay between calls until the destructor
// deletes the directory.
class Board {
 public:
  // Must be built inside a running test, because current_test_info() is null elsewhere. The
  // process id and test name keep parallel runs apart, and remove_all clears what an earlier run
  // with the same id left behind.
  Board()
      : dir_(fs::temp_directory_path() /
             ("protect_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    WriteFile(dir_ / "T.DBF", lines_run::OneRecordTable());
    WriteFile(dir_ / "SECRET.DBF", lines_run::OneRecordTable());
    WriteFile(dir_ / "board-users.txt", "alice:$argon2id$hash:10:0,0,0,0:3:80:24::\n");
    WriteFile(dir_ / "FREE.TXT", "free\r\n");
    // Drive D reaches the same directory as C through "sub/..", so one file has names on two
    // drives and a comparison of plain path text would not match them. The text is kept in config_
    // so that tests can check the file byte for byte.
    config_ = "drive C = " + dir_.string() + "\ndrive D = " + (dir_ / "sub").string() +
              "/..\nusers = " + (dir_ / "board-users.txt").string() +
              "\nprotect = " + (dir_ / "SECRET.DBF").string() +
              "\nenv greeting = hello there\nenv PATH = C:\\BIN\nprinter LPT1 = file " +
              (dir_ / "lpt1.out").string() + "\n";
    WriteFile(dir_ / "NALOHOST.CFG", config_);
  }
  ~Board() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }
  const std::string& config() const { return config_; }

  // Runs each program on its own line (line i + 1 for program i).
  std::vector<std::string> Run(const std::vector<std::string>& programs,
                               const std::string& env_prefix = "") {
    // env_prefix sits directly before the host's path, so its assignments reach the host process
    // and not the cd. It must end with a space.
    std::string cmd = "cd " + dir_.string() + " && " + env_prefix + NALOHOST_PATH +
                      " lines --config NALOHOST.CFG";
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      std::string src = programs[i];
      // Stepping by 2 passes the inserted pair: in "a\nb" the break at 1 becomes "\r\n" and the
      // search resumes at 3. A step of 1 would find the same "\n" again and never end. Sources
      // must therefore come with bare "\n".
      for (std::size_t at = 0; (at = src.find('\n', at)) != std::string::npos; at += 2)
        src.replace(at, 1, "\r\n");
      WriteFile(dir_ / ("P" + n + ".PRG"), src);
      WriteFile(dir_ / ("k" + n + ".txt"), "");
      // Compiling must succeed even for programs that will be refused, since the refusal is
      // expected at run time. EXPECT is used because ASSERT cannot return from a function with a
      // result.
      const std::string c =
          "cd " + dir_.string() + " && " + NALO_PATH + " P" + n + ".PRG > /dev/null";
      EXPECT_EQ(std::system(c.c_str()), 0) << programs[i];
      // For program 0 this gives '1:k1.txt:o1.bin:P1 /Q': line number, key script, output file and
      // command. The quotes keep the space before /Q inside one shell argument.
      cmd += " '" + n + ":k" + n + ".txt:o" + n + ".bin:P" + n + " /Q'";
    }
    (void)std::system(cmd.c_str());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < programs.size(); ++i)
      out.push_back(ReadFile(dir_ / ("o" + std::to_string(i + 1) + ".bin")));
    return out;
  }

 private:
  fs::path dir_;
  std::string config_;
};

TEST(ProtectedFiles, EveryOpenPathOfAProgramIsRefusedWith1235) {
  Board b;
  const std::string users = ReadFile(b.dir() / "board-users.txt");
  const std::string secret = ReadFile(b.dir() / "SECRET.DBF");
  // Each program stops at its refused command: "after" never shows.
  const std::vector<std::string> kRefused = {
      "USE NALOHOST.CFG\n? 'after'\n",
      "USE board-~1.txt\n? 'after'\n",
      "USE D:\\SUB\\..\\secret\n? 'after'\n",
      "SET ALTERNATE TO \\SUB\\..\\NALOHOST.CFG\n? 'after'\n",
      "USE T\nCOPY TO nalohost.cfg\n? 'after'\n",
      "RESTORE FROM NALOHOST.CFG\n? 'after'\n",
      "x = 1\nSAVE TO BOARD-~1.TXT\n? 'after'\n",
      "USE T\nAPPEND FROM NALOHOST.CFG SDF\n? 'after'\n",
      "RENAME NALOHOST.CFG TO OLD.CFG\n? 'after'\n",
      "COPY FILE FREE.TXT TO D:NALOHOST.CFG\n? 'after'\n",
      "USE T INDEX BOARD-~1.TXT\n? 'after'\n",
  };
  // All the programs share one host run, and result i belongs to kRefused[i]. The file comparisons
  // below therefore cover the combined effect of every attempt.
  const std::vector<std::string> t = b.Run(kRefused);
  for (std::size_t i = 0; i < kRefused.size(); ++i) {
    SCOPED_TRACE(kRefused[i]);
    EXPECT_TRUE(EndsWithCode(t[i], 1235)) << t[i];
    EXPECT_EQ(t[i].find("after"), std::string::npos) << t[i];
  }
  EXPECT_EQ(ReadFile(b.dir() / "NALOHOST.CFG"), b.config());
  EXPECT_EQ(ReadFile(b.dir() / "board-users.txt"), users);
  EXPECT_EQ(ReadFile(b.dir() / "SECRET.DBF"), secret);
  EXPECT_FALSE(fs::exists(b.dir() / "OLD.CFG"));
}

TEST(ProtectedFiles, LowLevelOpensFailWith1235AndOtherFilesStayOpen) {
  Board b;
  const std::string users = ReadFile(b.dir() / "board-users.txt");
  const std::vector<std::string> t = b.Run({
      // FOPEN and FCREATE report through FERROR(); the run goes on.
      "FOPEN a, NALOHOST.CFG, 0\n? '<' + LTRIM(STR(a)) + ' ' + LTRIM(STR(FERROR())) + '>'\n"
      "FOPEN b, d:board-~1.txt, 2\n? '<' + LTRIM(STR(b)) + ' ' + LTRIM(STR(FERROR())) + '>'\n"
      "FCREATE c, \\SUB\\..\\NALOHOST.CFG, 13\n"
      "? '<' + LTRIM(STR(c)) + ' ' + LTRIM(STR(FERROR())) + '>'\n"
      "FOPEN e, FREE.TXT, 0\n? '<' + LTRIM(STR(FERROR())) + '>', e >= 0\n"
      "ERASE NALOHOST.CFG\n? FILE('NALOHOST.CFG')\n",
  });
  std::size_t refused = 0;
  // Stepping one past each match keeps the search from finding it again. The three expected are
  // the two FOPEN calls and the FCREATE on guarded files.
  for (std::size_t at = 0; (at = t[0].find("<-1 1235>", at)) != std::string::npos; ++at) ++refused;
  EXPECT_EQ(refused, 3u) << t[0];
  // The later open of an ordinary file must give a usable handle and bring FERROR() back to 0, so
  // an earlier refusal does not linger.
  EXPECT_NE(t[0].find("<0> .T."), std::string::npos) << t[0];
  EXPECT_EQ(ReadFile(b.dir() / "NALOHOST.CFG"), b.config());
  EXPECT_EQ(ReadFile(b.dir() / "board-users.txt"), users);
}

TEST(ProtectedFiles, TheMessageFileBesideTheProgramIsTheModulesAlone) {
  Board b;
  // The message number is hexadecimal: 4D3 is 4*256 + 13*16 + 3 = 1235, the refusal code itself.
  // Seeing this text in the output proves that the module read the file the program could not
  // open.
  const std::string messages = "00000 messages\r\n004D3 Keep out of the host's files\r\n";
  WriteFile(b.dir() / "NALOEMSG.TXT", messages);
  // Written with "\r\n" directly, since this test bypasses Run and its line-end conversion.
  WriteFile(b.dir() / "M.PRG",
            "FOPEN a, NALOEMSG.TXT, 0\r\n"
            "? '<' + LTRIM(STR(a)) + ' ' + LTRIM(STR(FERROR())) + '>'\r\n"
            "USE NALOEMSG.TXT\r\n");
  const std::string cd = "cd " + b.dir().string() + " && ";
  ASSERT_EQ(std::system((cd + NALO_PATH + " M.PRG > /dev/null").c_str()), 0);
  // `run` (no configuration file): the message file found beside the
  // program is protected by default, and still the module's own.
  (void)std::system((cd + NALOHOST_PATH + " run M.NAX /Q < /dev/null > out.bin").c_str());
  const std::string out = ReadFile(b.dir() / "out.bin");
  EXPECT_NE(out.find("<-1 1235>"), std::string::npos) << out;
  EXPECT_NE(out.find("[1235] Keep out of the host's files"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(b.dir() / "NALOEMSG.TXT"), messages);
}

TEST(DosEnvironment, GetenvSeesTheSettingsAndTheLineNotTheHostsEnvironment) {
  Board b;
  const std::vector<std::string> t =
      b.Run({"? '[' + GETENV('GREETING') + ']'\n? '[' + GETENV('path') + ']'\n"
             "? '[' + GETENV('NODE') + ']'\n? '[' + GETENV('NALO_TEST_SECRET') + ']'\n"
             "? '[' + GETENV('HOME') + ']'\n",
             "? '[' + GETENV('NODE') + ']'\n"},
            "NALO_TEST_SECRET=hunter2 ");
  EXPECT_NE(t[0].find("[hello there]"), std::string::npos) << t[0];
  EXPECT_NE(t[0].find("[C:\\BIN]"), std::string::npos) << t[0];
  EXPECT_NE(t[0].find("[1]"), std::string::npos) << t[0];
  EXPECT_EQ(t[0].find("hunter2"), std::string::npos) << t[0];
  // An absolute HOME path would print as "[/", while the configured PATH prints as "[C:" and
  // cannot trip this check.
  EXPECT_EQ(t[0].find("[/"), std::string::npos) << t[0];  // no HOME
  EXPECT_NE(t[1].find("[2]"), std::string::npos) << t[1];
}

TEST(LinesPrinters, ThePrintersOfTheSettingsArePrintedTo) {
  Board b;
  const std::vector<std::string> t = b.Run({
      "? GETLPT(1), GETLPT(2)\nSET PRINTER TO LPT1\nSET PRINTER ON\n? 'AB'\nSET PRINTER OFF\n"
      "SET PRINTER TO\n? 'done'\n",
      "SET PRINTER TO LPT2\n? 'after'\n",
  });
  EXPECT_NE(t[0].find(".T. .F."), std::string::npos) << t[0];
  EXPECT_NE(t[0].find("done"), std::string::npos) << t[0];
  // The exact match also shows that 'done', printed after the printer was switched off, stays out
  // of the file. The line break comes first because ? starts a new line before its text.
  EXPECT_EQ(ReadFile(b.dir() / "lpt1.out"), "\r\nAB");
  // A port without a mapping does not exist.
  EXPECT_TRUE(EndsWithCode(t[1], 124)) << t[1];
}

}  // namespace
