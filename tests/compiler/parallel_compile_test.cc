// nalo as a build runs it: several compiles started at once in one
// directory (make -j, two sysops) share the pass-1 temp file of that
// directory, and each must still write its own program.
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

// Starts nalo on `source` in `dir`, its console thrown away.
pid_t StartCompile(const fs::path& dir, const std::string& source) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (freopen("/dev/null", "w", stdout) == nullptr ||
        freopen("/dev/null", "w", stderr) == nullptr)
      _exit(127);
    exec_run::ExecArgv({NALO_PATH, source});
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ParallelCompile, EachCompileInOneDirectoryWritesItsOwnProgram) {
  const fs::path dir = fs::temp_directory_path() / ("nalo_parallel_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Programs long enough for two compiles to overlap.
  for (const char* word : {"alpha", "beta", "gamma"}) {
    std::ofstream out(dir / (std::string(word) + ".prg"), std::ios::binary);
    for (int i = 0; i < 8000; ++i) out << "? \"" << word << " " << i << "\"\r\n";
  }
  const std::vector<std::string> names = {"ALPHA", "BETA", "GAMMA"};
  std::vector<std::string> alone;
  for (const std::string& n : names) {
    ASSERT_EQ(Wait(StartCompile(dir, n + ".PRG")), 0);
    alone.push_back(ReadFile(dir / (n + ".NAX")));
    fs::remove(dir / (n + ".NAX"));
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> pids;
    for (const std::string& n : names) pids.push_back(StartCompile(dir, n + ".PRG"));
    for (pid_t p : pids) EXPECT_EQ(Wait(p), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(ReadFile(dir / (names[i] + ".NAX")) == alone[i]) << names[i] << ".NAX";
    }
    EXPECT_FALSE(fs::exists(dir / "NALO$P$1.$$$"));
  }
  fs::remove_all(dir);
}

}  // namespace
