// Crash consistency: a write workload (APPEND BLANK, REPLACE of indexed
// fields, DELETE) runs in the host as a child process and is killed with
// SIGKILL at a random point, many times. After each kill the table must
// open, hold every change whose command had finished (the program prints a
// marker after each command, read from the pipe), and each index must be
// sound or be reported damaged with its code by the index checker: never a
// crash of the checker or of the runtime opening it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "workload.h"

namespace robustness {
namespace {

constexpr int kRecords = 240;

// Record i gets NAME "k<(i*37) mod 1000>" and N = i; every fifth record's
// NAME is then changed once more (an indexed field on an existing record);
// every fourth step deletes the record two before it.
const char* const kWorkload =
    "USE T INDEX TN, TV\n"
    "i = 1\n"
    "DO WHILE i <= 240\n"
    "  APPEND BLANK\n"
    "  ? \"B\" + STR(i, 5) + \";\"\n"
    "  REPLACE NAME WITH \"k\" + STR(MOD(i * 37, 1000), 4), N WITH i\n"
    "  ? \"R\" + STR(i, 5) + \";\"\n"
    "  IF MOD(i, 5) = 0\n"
    "    GO i - 1\n"
    "    REPLACE NAME WITH \"x\" + STR(i - 1, 4)\n"
    "    ? \"X\" + STR(i - 1, 5) + \";\"\n"
    "  ENDIF\n"
    "  IF MOD(i, 4) = 0\n"
    "    GO i - 2\n"
    "    DELETE\n"
    "    ? \"D\" + STR(i - 2, 5) + \";\"\n"
    "  ENDIF\n"
    "  GO i\n"
    "  i = i + 1\n"
    "ENDDO\n"
    "? \"END;\"\n";

std::string Pad(const std::string& s, std::size_t width) {
  std::string r = s;
  r.resize(width, ' ');
  return r;
}
std::string Num(int v, int width) {
  std::string s = std::to_string(v);
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// The NAME values the workload writes to record j, in order.
std::vector<std::string> NamesOf(int j) {
  std::vector<std::string> v = {Pad("k" + Num(j * 37 % 1000, 4), 10)};
  if ((j + 1) % 5 == 0) v.push_back(Pad("x" + Num(j, 4), 10));
  return v;
}

// What the markers say finished: the last finished step per record.
struct Finished {
  int appended = 0;                 // B up to here
  std::map<int, int> name_changes;  // record -> NAME writes finished
  std::map<int, bool> n_written;
  std::map<int, bool> deleted;
  bool ended = false;
};

Finished ParseMarkers(const std::string& out) {
  Finished f;
  // A marker counts only when its ";" arrived: a cut-off one proves nothing.
  for (const std::string& line : OutputLines(out)) {
    if (line == "END;") {
      f.ended = true;
      continue;
    }
    if (line.size() != 7 || line.back() != ';') continue;
    const int n = std::atoi(line.substr(1, 5).c_str());
    switch (line[0]) {
      case 'B':
        f.appended = n;
        break;
      case 'R':
        f.name_changes[n] = 1, f.n_written[n] = true;
        break;
      case 'X':
        f.name_changes[n] = 2;
        break;
      case 'D':
        f.deleted[n] = true;
        break;
      default:
        break;
    }
  }
  return f;
}

class CrashRun {
 public:
  CrashRun() : s_("crash") {
    WriteFile(s_.dir() / "T.DBF", EmptyTable({{"NAME", 'C', 10}, {"N", 'N', 5}}));
    EXPECT_TRUE(s_.Compile("MK", "USE T EXCLUSIVE\nINDEX ON NAME TO TN\nINDEX ON N TO TV\n"));
    EXPECT_TRUE(s_.Compile("W", kWorkload));
    EXPECT_TRUE(s_.Compile("O",
                           "USE T\n? \"open\" + STR(RECCOUNT(), 6) + \";\"\n"
                           "USE T INDEX TN, TV\nGO TOP\n? \"indexed;\"\n"));
    int setup_status = -1;
    const std::string setup = s_.Run("MK", &setup_status);
    EXPECT_EQ(setup_status, 0) << "the setup run failed: " << setup;
    pristine_ = {ReadFile(s_.dir() / "T.DBF"), ReadFile(s_.dir() / "TN.NDX"),
                 ReadFile(s_.dir() / "TV.NDX")};
  }
  const Scratch& scratch() const { return s_; }

  void Reset() const {
    WriteFile(s_.dir() / "T.DBF", pristine_[0]);
    WriteFile(s_.dir() / "TN.NDX", pristine_[1]);
    WriteFile(s_.dir() / "TV.NDX", pristine_[2]);
  }

  // Runs the workload, killing it once `kill_after` markers have arrived
  // (0: never); returns everything it printed.
  std::string RunWorkload(int kill_after) const {
    Child child(s_.dir(), {NALOHOST_PATH, "run", (s_.dir() / "W.NAX").string(), "/Q"});
    EXPECT_TRUE(child.started());
    std::string out;
    while (child.ReadSome(out)) {
      if (kill_after > 0 && static_cast<int>(OutputLines(out).size()) >= kill_after) {
        child.Kill();
        while (child.ReadSome(out)) {
        }
        break;
      }
    }
    child.Wait();
    return out;
  }

  // Checks the files against what finished; `context` names the run.
  void CheckAfter(const Finished& f, const std::string& context, int& damaged,
                  int& mismatched) const {
    SCOPED_TRACE(context);
    const TableImage t = ReadTable(s_.dir() / "T.DBF");
    ASSERT_TRUE(t.valid);
    ASSERT_GE(t.records.size(), static_cast<std::size_t>(f.appended));
    ASSERT_GE(t.count, static_cast<std::uint32_t>(f.appended));
    for (int j = 1; j <= f.appended; ++j) {
      const TableRecord& r = t.records[static_cast<std::size_t>(j - 1)];
      ASSERT_EQ(r.fields.size(), 2u);
      const std::vector<std::string> names = NamesOf(j);
      const int done = f.name_changes.count(j) != 0 ? f.name_changes.at(j) : 0;
      // The last finished value, or the one a command in flight was writing.
      std::vector<std::string> allowed;
      allowed.push_back(done == 0 ? std::string(10, ' ')
                                  : names[static_cast<std::size_t>(done - 1)]);
      if (static_cast<std::size_t>(done) < names.size())
        allowed.push_back(names[static_cast<std::size_t>(done)]);
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), r.fields[0]), allowed.end())
          << "record " << j << " NAME \"" << r.fields[0] << "\" after " << done << " writes";
      if (f.n_written.count(j) != 0) {
        EXPECT_EQ(r.fields[1], Num(j, 5)) << "record " << j;
      }
      if (f.deleted.count(j) != 0) {
        EXPECT_TRUE(r.deleted) << "record " << j;
      }
    }
    // The runtime opens the table; with its indexes it either opens them or
    // ends with an error report, never by a crash.
    int rc = 0;
    const std::string o = s_.Run("O", &rc);
    EXPECT_NE(o.find("open" + Num(static_cast<int>(t.count), 6) + ";"), std::string::npos) << o;
    EXPECT_TRUE(rc == 0 || rc == 1) << "open with indexes: exit " << rc << ": " << o;
    for (const char* index : {"TN.NDX", "TV.NDX"}) {
      const CheckResult c = CheckIndex(s_.dir() / index);
      EXPECT_TRUE(c.sound() || c.damaged_with_code()) << index << ": " << c.output;
      if (!c.sound()) ++damaged;
      // Checked against the table the checker must not crash either.
      const CheckResult m = CheckIndex(s_.dir() / index, s_.dir() / "T.DBF");
      EXPECT_TRUE(m.exit_status == 0 || m.exit_status == 1) << index << ": " << m.output;
      if (m.exit_status != 0) {
        ++mismatched;
        // Only the record of the command the kill cut off may differ: the
        // last one appended, or one of the two before it (changed or
        // deleted after the append).
        const std::size_t at = m.output.find(": record ");
        ASSERT_NE(at, std::string::npos) << index << ": " << m.output;
        const int record = std::atoi(m.output.c_str() + at + 9);
        EXPECT_GE(record, f.appended - 2) << index << ": " << m.output;
      }
    }
  }

 private:
  Scratch s_;
  std::vector<std::string> pristine_;
};

TEST(CrashConsistency, AnUninterruptedRunLeavesEverythingSoundAndMatching) {
  CrashRun run;
  const std::string out = run.RunWorkload(0);
  const Finished f = ParseMarkers(out);
  ASSERT_TRUE(f.ended) << out;
  ASSERT_EQ(f.appended, kRecords);
  int damaged = 0, mismatched = 0;
  run.CheckAfter(f, "no kill", damaged, mismatched);
  EXPECT_EQ(damaged, 0);
  for (const char* index : {"TN.NDX", "TV.NDX"}) {
    const CheckResult m = CheckIndex(run.scratch().dir() / index, run.scratch().dir() / "T.DBF");
    EXPECT_TRUE(m.sound()) << index << ": " << m.output;
  }
}

TEST(CrashConsistency, KilledAtRandomPointsEveryFinishedCommandSurvives) {
  CrashRun run;
  // A short seeded run in the test command; NALO_CRASH_KILLS asks for more.
  int kills = 12;
  if (const char* k = std::getenv("NALO_CRASH_KILLS")) kills = std::max(1, std::atoi(k));
  unsigned seed = 17;
  if (const char* s = std::getenv("NALO_CRASH_SEED")) seed = static_cast<unsigned>(std::atoi(s));
  std::mt19937 random(seed);
  // About 2.7 markers per record over the whole run.
  std::uniform_int_distribution<int> at(1, kRecords * 5 / 2);
  int damaged = 0, killed_midway = 0, mismatched = 0;
  for (int i = 0; i < kills; ++i) {
    run.Reset();
    const int kill_after = at(random);
    const Finished f = ParseMarkers(run.RunWorkload(kill_after));
    if (!f.ended) ++killed_midway;
    run.CheckAfter(f,
                   "kill " + std::to_string(i) + " after " + std::to_string(kill_after) +
                       " markers (seed " + std::to_string(seed) + ")",
                   damaged, mismatched);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(killed_midway, 0);
  // An index change is ordered so that the index stays sound at every point.
  EXPECT_EQ(damaged, 0) << "indexes reported damaged after kills";
  // An index may lack the key of the command the kill cut off: reported.
  std::printf(
      "crash consistency: %d kills, %d before the end, %d damaged indexes, %d not matching "
      "the table\n",
      kills, killed_midway, damaged, mismatched);
}

}  // namespace
}  // namespace robustness
