// The soak: the most lines the host runs (17) of its scripted mode, all on
// one table with two indexes, each taking record locks and adding one to a
// counter, appending records and seeking. At the end the counters add up to
// the REPLACEs that reported success (no update lost), both indexes are
// sound and hold exactly the table's keys, and every line reached its end.
// NALO_SOAK_STEPS sets the steps per line (the test command keeps it short).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "workload.h"

namespace robustness {
namespace {

constexpr int kLines = 17;
constexpr int kStartRecords = 20;

std::string LineProgram(int line, int steps) {
  const std::string l = std::to_string(line), n = std::to_string(steps);
  return "USE T INDEX TA, TB\n"
         "ok = 0\n"
         "busy = 0\n"
         "found = 0\n"
         "i = 1\n"
         "DO WHILE i <= " +
         n +
         "\n"
         "  GO MOD(i * 7 + " +
         l +
         ", RECCOUNT()) + 1\n"
         "  IF RLOCK()\n"
         "    REPLACE CNT WITH CNT + 1\n"
         "    UNLOCK\n"
         "    ok = ok + 1\n"
         "  ELSE\n"
         "    busy = busy + 1\n"
         "  ENDIF\n"
         "  IF MOD(i, 10) = 0\n"
         "    APPEND BLANK\n"
         "    REPLACE K WITH \"L\" + STR(" +
         l +
         ", 2) + STR(i, 5)\n"
         "    UNLOCK\n"
         "  ENDIF\n"
         "  SEEK \"k\" + STR(MOD(i, " +
         std::to_string(kStartRecords) +
         ") + 1, 2)\n"
         "  IF FOUND()\n"
         "    found = found + 1\n"
         "  ENDIF\n"
         "  i = i + 1\n"
         "ENDDO\n"
         "? \"done\" + STR(ok, 7) + STR(busy, 7) + STR(found, 7) + \";\"\n";
}

TEST(Soak, SeventeenLinesLoseNoUpdateAndKeepBothIndexesSound) {
  int steps = 30;
  if (const char* s = std::getenv("NALO_SOAK_STEPS")) steps = std::max(10, std::atoi(s));
  Scratch s("soak");
  WriteFile(s.dir() / "T.DBF", EmptyTable({{"K", 'C', 8}, {"CNT", 'N', 7}}));
  ASSERT_TRUE(
      s.Compile("MK", "USE T EXCLUSIVE\ni = 1\nDO WHILE i <= " + std::to_string(kStartRecords) +
                          "\n  APPEND BLANK\n  REPLACE K WITH \"k\" + STR(i, 2), CNT WITH 0\n"
                          "  i = i + 1\nENDDO\nINDEX ON K TO TA\nINDEX ON CNT TO TB\n"));
  int setup_status = -1;
  const std::string setup = s.Run("MK", &setup_status);
  ASSERT_EQ(setup_status, 0) << "the setup run failed: " << setup;
  ASSERT_EQ(ReadTable(s.dir() / "T.DBF").records.size(), static_cast<std::size_t>(kStartRecords));
  std::vector<std::string> argv = {NALOHOST_PATH, "lines", "--drive", "C=" + s.dir().string()};
  for (int l = 1; l <= kLines; ++l) {
    const std::string n = std::to_string(l);
    ASSERT_TRUE(s.Compile("P" + n, LineProgram(l, steps))) << l;
    WriteFile(s.dir() / ("k" + n + ".txt"), "");
    argv.push_back(n + ":k" + n + ".txt:o" + n + ".bin:P" + n + " /Q");
  }
  const auto start = std::chrono::steady_clock::now();
  {
    Child host(s.dir(), argv);
    ASSERT_TRUE(host.started());
    std::string ignored;
    while (host.ReadSome(ignored)) {
    }
    const int status = host.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host status " << status;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  long ok = 0, busy = 0;
  for (int l = 1; l <= kLines; ++l) {
    const std::string t = ReadFile(s.dir() / ("o" + std::to_string(l) + ".bin"));
    const std::vector<std::string> lines = OutputLines(t);
    // Every line reached its end: none waited forever or stopped in error.
    ASSERT_FALSE(lines.empty()) << "line " << l;
    const std::string& last = lines.back();
    ASSERT_TRUE(last.size() == 26 && last.rfind("done", 0) == 0 && last.back() == ';')
        << "line " << l << ": " << t;
    ok += std::atol(last.substr(4, 7).c_str());
    busy += std::atol(last.substr(11, 7).c_str());
    EXPECT_EQ(std::atol(last.substr(18, 7).c_str()), steps) << "line " << l << " SEEKs";
  }
  EXPECT_EQ(ok + busy, static_cast<long>(kLines) * steps);
  EXPECT_GT(ok, 0);

  const TableImage table = ReadTable(s.dir() / "T.DBF");
  ASSERT_TRUE(table.valid);
  EXPECT_EQ(table.records.size(), static_cast<std::size_t>(kStartRecords + kLines * (steps / 10)));
  EXPECT_EQ(table.count, table.records.size());
  long sum = 0;
  for (const TableRecord& r : table.records) sum += std::atol(r.fields[1].c_str());
  EXPECT_EQ(sum, ok) << "increments lost or doubled";
  for (const char* index : {"TA.NDX", "TB.NDX"}) {
    const CheckResult c = CheckIndex(s.dir() / index, s.dir() / "T.DBF");
    EXPECT_TRUE(c.sound()) << index << ": " << c.output;
  }
  const long ops = static_cast<long>(kLines) * steps * 2 + kLines * (steps / 10);
  std::printf("soak: %d lines, %d steps each, %ld operations in %.3f s, %.0f ops/s\n", kLines,
              steps, ops, seconds, static_cast<double>(ops) / seconds);
}

}  // namespace
}  // namespace robustness
