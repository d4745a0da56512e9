// A table cut short by another program while nalohost has it open and is
// reading it: the records still in the file read as before, a record past
// the new end is the short-read error 1001, and the host ends its run as
// after any error instead of dying of the fault.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/exec_run.h"
#include "tests/lines_run.h"

namespace {

namespace fs = std::filesystem;
using exec_run::ReadFile;
using exec_run::WriteFile;

constexpr int kRecords = 2000;

// NAME C(10), N N(5); record i holds "R<i>" and i.
std::string Table() {
  std::string t = lines_run::OneRecordTable();
  t.resize(t.size() - 17);  // the one record and the end byte
  t[4] = static_cast<char>(kRecords & 0xFF);
  t[5] = static_cast<char>(kRecords >> 8);
  for (int i = 1; i <= kRecords; ++i) {
    std::string name = "R" + std::to_string(i);
    name.resize(10, ' ');
    std::string n = std::to_string(i);
    t += " " + name + std::string(5 - n.size(), ' ') + n;
  }
  return t + "\x1A";
}

TEST(ShortenedTable, ReadsPastTheNewEndFailWith1001AndTheHostLivesOn) {
  const fs::path dir = fs::temp_directory_path() / ("shortened_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteFile(dir / "T.DBF", Table());
  WriteFile(dir / "SIGN.FLG", "");
  // A walk in NAME order (records out of order: "R1", "R10", "R100",
  // "R1000", ...; enough reads for the host to serve the file from memory),
  // a sign for the test (a rename: a file cut within the host would be
  // announced to the open files), a wait for its answer, a read below the
  // new end, then the walk again.
  WriteFile(dir / "P.PRG",
            "USE T EXCLUSIVE\r\n"
            "INDEX ON NAME TO TN\r\n"
            "k = 0\r\n"
            "DO WHILE k < 200\r\n"
            "   x = NAME\r\n"
            "   SKIP\r\n"
            "   k = k + 1\r\n"
            "ENDDO\r\n"
            "RENAME SIGN.FLG TO READY.FLG\r\n"
            "w = 0\r\n"
            "DO WHILE .NOT. FILE('GO.FLG') .AND. w < 3000000\r\n"
            "   w = w + 1\r\n"
            "ENDDO\r\n"
            "GO 5\r\n"
            "? '<' + TRIM(NAME) + '>'\r\n"
            "GO TOP\r\n"
            "k = 0\r\n"
            "DO WHILE .NOT. EOF()\r\n"
            "   x = NAME\r\n"
            "   SKIP\r\n"
            "   k = k + 1\r\n"
            "ENDDO\r\n"
            "? 'after', k\r\n");
  const std::string compile = "cd " + dir.string() + " && " + NALO_PATH + " P.PRG > /dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    if (std::freopen("/dev/null", "r", stdin) == nullptr) ::_exit(127);
    if (std::freopen("out.bin", "w", stdout) == nullptr) ::_exit(127);
    if (std::freopen("err.txt", "w", stderr) == nullptr) ::_exit(127);
    exec_run::ExecArgv({NALOHOST_PATH, "run", (dir / "P.NAX").string(), "/Q"});
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(dir / "READY.FLG") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(fs::exists(dir / "READY.FLG"));
  // Cut to one page: records 1 to 250 stay.
  fs::resize_file(dir / "T.DBF", 4096);
  WriteFile(dir / "GO.FLG", "");
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the host did not end";
  }
  const std::string out = ReadFile(dir / "out.bin");
  const std::string err = ReadFile(dir / "err.txt");
  EXPECT_FALSE(WIFSIGNALED(status)) << WTERMSIG(status);
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_NE(out.find("<R5>"), std::string::npos) << out;
  EXPECT_TRUE(lines_run::EndsWithCode(out, 1001)) << out;
  EXPECT_EQ(out.find("after"), std::string::npos) << out;
  fs::remove_all(dir);
}

}  // namespace
