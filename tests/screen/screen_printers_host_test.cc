// Printers through the real host: `--printer LPTn=file PATH` appends each
// print job to the file.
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

// Compiles a small program with one binary, runs the result twice with the other, and compares the
// bytes left in the port's file. The fixture gives the test an empty directory, Exec runs each
// binary there as a child process, and ReadFile picks up what the child left. The compile must
// come first, since the runs load the P.NAX it leaves.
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

// The child changes directory before it opens `out`, so a relative `out` would land in `dir`. Exit
// code 127 also stands for a failed setup step, and -1 for a child that did not exit normally.
int Exec(const fs::path& dir, std::vector<std::string> argv, const char* out = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (freopen("/dev/null", "r", stdin) == nullptr) _exit(127);
    if (freopen(out, "w", stdout) == nullptr) _exit(127);
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    exec_run::ExecArgv(argv);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrinterHost : public ::testing::Test {
 protected:
  PrinterHost()
      : dir_(fs::temp_directory_path() / ("nalo_printer_host_" + std::to_string(getpid()))) {
    // Clears what an earlier process with the same pid may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~PrinterHost() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PrinterHost, JobsAreAppendedToTheMappedFile) {
  WriteFile(dir_ / "P.PRG",
            "SET PRINTER TO LPT1\r\n"
            "SET PRINTER ON\r\n"
            "? \"AB\"\r\n"
            "?? \"C\"\r\n"
            "SET PRINTER OFF\r\n"
            "EJECT\r\n"
            "SET DEVICE TO PRINTER\r\n"
            "@ 2,3 SAY \"X\"\r\n"
            "@ 1,0 SAY \"Y\"\r\n"
            "SET DEVICE TO SCREEN\r\n"
            "?? STR(PROW(), 2) + STR(PCOL(), 2)\r\n"
            "SET PRINTER TO\r\n"
            "?? GETLPT(2)\r\n");
  ASSERT_EQ(Exec(dir_, {NALO_PATH, "P.PRG"}), 0);
  // Existing text shows that the first job is appended, not written over it.
  WriteFile(dir_ / "lpt1.txt", "OLD");
  const std::string lpt1 = "LPT1=file " + (dir_ / "lpt1.txt").string();
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(Exec(dir_, {NALOHOST_PATH, "run", "--printer", lpt1, "P.NAX", "/Q"},
                   (dir_ / "out.txt").c_str()),
              0);
  // After EJECT the position is 0,0, so row 2 takes two line feeds and column 3 three blanks; row
  // 1 lies above row 2, hence the second form feed and one line feed.
  const std::string job = "\r\nABC\f\n\n\r   X\f\nY";
  EXPECT_EQ(ReadFile(dir_ / "lpt1.txt"), "OLD" + job + job);
  // The screen shows PROW and PCOL, and an unmapped LPT2 cannot be had.
  const std::string out = ReadFile(dir_ / "out.txt");
  // Y printed at 1,0 leaves row 1, column 1.
  EXPECT_NE(out.find(" 1 1.F."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ / "lpt2.txt"));
}

}  // namespace
