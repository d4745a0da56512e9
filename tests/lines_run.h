// Programs on scripted lines of the host (`nalohost lines`) for end-to-end
// tests: each program is compiled with nalo and run on its own line with its
// own key script, in a scratch directory holding a one-record table T.DBF.
// REQUIRES: NALO_PATH and NALOHOST_PATH defined by the test target.
#ifndef TESTS_LINES_RUN_H_
#define TESTS_LINES_RUN_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/exec_run.h"

namespace lines_run {

namespace fs = std::filesystem;

using exec_run::ReadFile;
using exec_run::WriteFile;

// A table of one record: NAME C(10) "first", N N(5) 0.
inline std::string OneRecordTable() {
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 126;
  h[2] = 1;
  h[3] = 2;
  h[4] = 1;
  const int header = 32 + 64 + 1, record = 16;
  h[8] = static_cast<char>(header);
  h[10] = static_cast<char>(record);
  auto field = [](const char* name, char type, int len) {
    std::string d(32, '\0');
    for (int i = 0; name[i] != 0; ++i) d[static_cast<std::size_t>(i)] = name[i];
    d[11] = type;
    d[16] = static_cast<char>(len);
    return d;
  };
  h += field("NAME", 'C', 10) + field("N", 'N', 5) + "\r";
  h += " first         0\x1A";
  return h;
}

// Runs programs on scripted lines in a scratch directory holding T.DBF;
// `prefix` names the directory so that suites running at once stay apart.
class LinesRun {
 public:
  explicit LinesRun(const std::string& prefix) {
    dir_ = fs::temp_directory_path() /
           (prefix + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteFile(dir_ / "T.DBF", OneRecordTable());
  }
  ~LinesRun() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }

  // programs[i] runs on line i + 1 with keys[i]; returns the transcripts.
  std::vector<std::string> Run(const std::vector<std::string>& programs,
                               const std::vector<std::string>& keys) {
    std::string cmd =
        "cd " + dir_.string() + " && " + NALOHOST_PATH + " lines --drive C=" + dir_.string();
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      std::string src = programs[i];
      for (std::size_t at = 0; (at = src.find('\n', at)) != std::string::npos; at += 2)
        src.replace(at, 1, "\r\n");
      WriteFile(dir_ / ("P" + n + ".PRG"), src);
      WriteFile(dir_ / ("k" + n + ".txt"), keys[i]);
      const std::string c =
          "cd " + dir_.string() + " && " + NALO_PATH + " P" + n + ".PRG > /dev/null";
      EXPECT_EQ(std::system(c.c_str()), 0) << programs[i];
      cmd += " '" + n + ":k" + n + ".txt:o" + n + ".bin:P" + n + " /Q'";
    }
    // The host's exit status tells whether a run failed; the transcripts say how.
    (void)std::system(cmd.c_str());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < programs.size(); ++i)
      out.push_back(ReadFile(dir_ / ("o" + std::to_string(i + 1) + ".bin")));
    return out;
  }

 private:
  fs::path dir_;
};

// The error report of a run ends its transcript: "[(main)-<line>] [<code>] ...".
inline bool EndsWithCode(const std::string& t, int code) {
  return t.find("] [" + std::to_string(code) + "]") != std::string::npos;
}

}  // namespace lines_run

#endif  // TESTS_LINES_RUN_H_
