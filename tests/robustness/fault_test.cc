// Fault injection: every file write and read of a command's files fails
// once in turn (a full disk, access denied, a read error) under the data
// engine, the transfer commands, the memory files and the alternate file.
// Each time the run must end with an error code (a failed write is never
// reported as success), the files the run was not writing must be byte for
// byte as they were, the records it did not touch must be as they were, and
// afterwards the table and its index must open and check sound or be
// reported damaged with a code. Programs run in process on a memory DOS.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/faulty_dos.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/ndx_check.h"
#include "tests/eval/eval_harness.h"

namespace robustness {
namespace {

using eval_test::Harness;
using platform::DosError;
using platform::DosFault;
using platform::DosOp;

struct Workload {
  const char* name;
  std::string setup;                   // run once, without faults
  std::string program;                 // run under each fault
  std::vector<std::string> faulted;    // files whose writes and reads fail in turn
  std::vector<std::string> untouched;  // files the program must leave as they were
  std::vector<std::string> created;    // files the program makes (removed between runs)
  // A table whose first records the program does not change: name, count.
  std::string table;
  int kept_records = 0;
  std::string index;  // an index to check afterwards
};

// The workloads: each touches its faulted files and reads or opens the
// untouched ones.
std::vector<Workload> Workloads() {
  const std::string people =
      "USE P EXCLUSIVE\nINDEX ON NAME TO PN\ni = 1\nDO WHILE i <= 6\n  APPEND BLANK\n"
      "  REPLACE NAME WITH \"n\" + STR(i, 2), N WITH i\n  i = i + 1\nENDDO\nUSE\n"
      "USE Q EXCLUSIVE\nAPPEND BLANK\nREPLACE NAME WITH \"q\", N WITH 1\nUSE\n";
  return {
      {"data engine",
       people,
       "USE Q\n? NAME\nSELECT 2\nUSE P INDEX PN\nAPPEND BLANK\nREPLACE NAME WITH \"new\", N WITH "
       "9\n"
       "GO 6\nREPLACE NAME WITH \"a6\"\nDELETE\nSEEK \"n 2\"\n? FOUND(), N\nSELECT 1\nGO 1\n"
       "? NAME\nCLOSE DATABASES\n? \"end\"\n",
       {"P.DBF", "PN.NDX"},
       {"Q.DBF", "R.TXT"},
       {},
       "P.DBF",
       5,
       "PN.NDX"},
      {"transfer",
       people,
       "USE Q\nSELECT 2\nUSE P\nCOPY TO OUT.DBF\nCOPY TO OUT.TXT SDF\nUSE OUT\n"
       "APPEND FROM OUT.TXT SDF\nCLOSE DATABASES\n? \"end\"\n",
       {"OUT.DBF", "OUT.TXT", "P.DBF"},
       {"P.DBF", "PN.NDX", "Q.DBF", "R.TXT"},
       {"OUT.DBF", "OUT.TXT"},
       "OUT.DBF",
       0,
       ""},
      {"memory files",
       people + "a = 1\nb = \"two\"\nSAVE TO OLD\n",
       "x = 12\ny = \"text\"\nz = .T.\nSAVE TO NEW\nRESTORE FROM OLD\n? a, b\n? \"end\"\n",
       {"NEW.MEM", "OLD.MEM"},
       {"OLD.MEM", "P.DBF", "R.TXT"},
       {"NEW.MEM"},
       "",
       0,
       ""},
      {"alternate file",
       people,
       "USE Q\nSET ALTERNATE TO LOG\nSET ALTERNATE ON\n? \"one\"\n? NAME\nSET ALTERNATE OFF\n"
       "CLOSE ALTERNATE\nUSE\n? \"end\"\n",
       {"LOG.TXT", "Q.DBF"},
       {"Q.DBF", "P.DBF", "R.TXT"},
       {"LOG.TXT"},
       "",
       0,
       ""},
  };
}

class FaultRun {
 public:
  explicit FaultRun(const Workload& w) : w_(w) {
    for (const char* t : {"P.DBF", "Q.DBF"}) {
      platform::MemoryDos& dos = h_.host().dos;
      auto fh = dos.Create(std::string("C:\\") + t);
      EXPECT_TRUE(fh.ok());
      const std::vector<runtime::data::FieldSpec> fields = {{"NAME", 'C', 10, 0}, {"N", 'N', 5, 0}};
      EXPECT_TRUE(runtime::data::DbfTable::Create(dos, *fh, fields, {2026, 1, 2}).ok());
      (void)dos.Close(*fh);
    }
    h_.host().dos.PutHostFile('C', "R.TXT", "not part of any command\r\n");
    const auto o = h_.Run(w.setup);
    EXPECT_EQ(o.code, 0) << w.name << " setup: " << o.out << o.compile_output;
    for (const std::string& f : Names()) snapshot_[f] = File(f);
  }

  std::optional<std::string> File(const std::string& name) {
    return h_.host().dos.HostFile('C', name);
  }

  void Reset() {
    for (const auto& [name, bytes] : snapshot_) {
      if (bytes) {
        h_.host().dos.PutHostFile('C', name, *bytes);
      } else {
        (void)h_.host().dos.Delete("C:\\" + name);
      }
    }
  }

  // Runs the program with one fault armed; whether it fired.
  bool RunWith(const DosFault& fault, eval_test::Outcome& o) {
    Reset();
    platform::FaultyDos faulty(h_.host().dos);
    faulty.Add(fault);
    auto* plain = h_.host().header.dos;
    h_.host().header.dos = &faulty;
    o = h_.Run(w_.program);
    h_.host().header.dos = plain;
    return faulty.fired() > 0;
  }

  eval_test::Outcome RunPlain(const std::string& program) { return h_.Run(program); }
  const std::optional<std::string>& Before(const std::string& name) { return snapshot_[name]; }

 private:
  std::vector<std::string> Names() const {
    std::vector<std::string> n = {"P.DBF", "PN.NDX", "Q.DBF", "R.TXT", "OLD.MEM"};
    for (const auto& v : {w_.faulted, w_.untouched, w_.created})
      for (const std::string& f : v) n.push_back(f);
    return n;
  }
  const Workload& w_;
  Harness h_;
  std::map<std::string, std::optional<std::string>> snapshot_;
};

// The bytes of the first `n` records of a table image.
std::string FirstRecords(const std::optional<std::string>& table, int n) {
  if (!table || table->size() < 12) return {};
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<std::uint8_t>((*table)[at]) |
                                    static_cast<std::uint8_t>((*table)[at + 1]) << 8);
  };
  return table->substr(u16(8), u16(10) * static_cast<std::size_t>(n));
}

struct FaultKind {
  const char* name;
  DosOp op;
  DosError error;
  bool short_write;
};
constexpr FaultKind kKinds[] = {
    {"disk full", DosOp::kWrite, DosError::kOk, true},
    {"access denied on write", DosOp::kWrite, DosError::kAccessDenied, false},
    {"read error", DosOp::kRead, DosError::kGeneralFailure, false},
};

struct SweepResult {
  int runs = 0;
  int damaged = 0;
  // Faults the run reported as success although the files or the output
  // differ from a clean run's.
  std::vector<std::string> unreported;
  std::string List() const {
    std::string l;
    for (const std::string& u : unreported) l += "\n  " + u;
    return l;
  }
};

// Fails each read and write of each faulted file of `w` in turn, checking
// what every run must keep; returns the faults reported as success.
SweepResult Sweep(const Workload& w) {
  SweepResult result;
  int& runs = result.runs;
  int& damaged = result.damaged;
  std::vector<std::string>& unreported = result.unreported;
  {
    FaultRun run(w);
    std::string clean_out;
    std::map<std::string, std::optional<std::string>> clean_files;
    {
      // Without faults the program runs to its end.
      const auto clean = run.RunPlain(w.program);
      EXPECT_EQ(clean.code, 0) << w.name << ": " << clean.out << clean.compile_output;
      EXPECT_NE(clean.out.find("end"), std::string::npos) << w.name;
      clean_out = clean.out;
      for (const auto& v : {w.faulted, w.created})
        for (const std::string& f : v) clean_files[f] = run.File(f);
    }
    for (const FaultKind& kind : kKinds) {
      for (const std::string& file : w.faulted) {
        for (int nth = 1; nth <= 400; ++nth) {
          DosFault fault{kind.op, kind.error, nth, "C:\\" + file, {}};
          if (kind.short_write) fault.write_limit = 0;
          eval_test::Outcome o;
          const bool fired = run.RunWith(fault, o);
          if (!fired) break;  // past the last call on this file
          ++runs;
          SCOPED_TRACE(std::string(w.name) + ": " + kind.name + " at call " + std::to_string(nth) +
                       " on " + file);
          if (o.code == 0 || o.out.find("end") != std::string::npos) {
            // Reported as success: then nothing may differ from a clean run.
            std::string diff;
            if (o.out != clean_out) diff += " output differs;";
            for (const auto& [f, bytes] : clean_files) {
              const auto now = run.File(f);
              if (now == bytes) continue;
              std::size_t at = 0;
              if (now && bytes)
                while (at < now->size() && at < bytes->size() && (*now)[at] == (*bytes)[at]) ++at;
              diff += " " + f + " differs at byte " + std::to_string(at) + " (" +
                      std::to_string(now ? now->size() : 0) + " vs " +
                      std::to_string(bytes ? bytes->size() : 0) + " bytes);";
            }
            if (!diff.empty())
              unreported.push_back(std::string(w.name) + ": " + kind.name + " at call " +
                                   std::to_string(nth) + " on " + file + ":" + diff);
          }
          for (const std::string& other : w.untouched) {
            if (other == file) continue;
            EXPECT_EQ(run.File(other), run.Before(other)) << other << " changed";
          }
          if (!w.table.empty() && w.kept_records > 0) {
            EXPECT_EQ(FirstRecords(run.File(w.table), w.kept_records),
                      FirstRecords(run.Before(w.table), w.kept_records))
                << "records the program did not change differ";
          }
          if (!w.index.empty()) {
            const auto ix = run.File(w.index);
            if (!ix.has_value()) {
              ADD_FAILURE() << "index gone";
              return result;
            }
            const auto check = runtime::data::CheckIndexFile(
                std::span(reinterpret_cast<const std::uint8_t*>(ix->data()), ix->size()));
            if (!check.status.ok()) {
              ++damaged;
              EXPECT_NE(check.status.number(), 0);
            }
            // The table opens again; with its index it opens or ends with a code.
            const auto again = run.RunPlain("USE P\n? RECCOUNT()\nUSE P INDEX PN\nGO TOP\n");
            EXPECT_NE(again.out.find("         "), std::string::npos) << again.out;
          }
        }
      }
    }
  }
  return result;
}

Workload Named(const char* name) {
  for (const Workload& w : Workloads())
    if (std::string(w.name) == name) return w;
  return {};
}

TEST(FaultInjection, EveryFailedReadOrWriteSparesTheOtherFilesAndTheUntouchedRecords) {
  int runs = 0, damaged = 0;
  for (const Workload& w : Workloads()) {
    const SweepResult r = Sweep(w);
    runs += r.runs;
    damaged += r.damaged;
  }
  EXPECT_GT(runs, 100);
  std::printf("fault injection: %d faulted runs, %d left a damaged index\n", runs, damaged);
}

TEST(FaultInjection, FailedMemoryFileWritesAndReadsAreReported) {
  const SweepResult r = Sweep(Named("memory files"));
  EXPECT_GE(r.runs, 3);  // the write of NEW.MEM (two kinds), the read of OLD.MEM
  EXPECT_TRUE(r.unreported.empty()) << "failures not reported as errors:" << r.List();
}

// A failed write clearing a table's or an index's open marks at close
// (table header bytes 12 and 30, index bytes 508 and 510) ends the command
// that closed it with the write's error.
TEST(FaultInjection, AFailedWriteOfTheOpenMarksAtCloseIsReported) {
  for (const char* name : {"data engine", "transfer"}) {
    const SweepResult r = Sweep(Named(name));
    EXPECT_TRUE(r.unreported.empty()) << name << ": failures not reported as errors:" << r.List();
  }
}

// A failed write of the alternate file's buffer (at CLOSE ALTERNATE) ends
// the command with its error instead of losing the text silently.
TEST(FaultInjection, AFailedWriteOfTheAlternateFileIsReported) {
  const SweepResult r = Sweep(Named("alternate file"));
  EXPECT_TRUE(r.unreported.empty()) << "failures not reported as errors:" << r.List();
}

}  // namespace
}  // namespace robustness
