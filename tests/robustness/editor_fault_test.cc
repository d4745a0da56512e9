// Fault injection under the memo editor: each read and write of its work
// file fails once in turn (a full disk, access denied, a read error) while
// a long text is loaded, changed and read back; each fault must show as a
// failed step or as the store's recorded error, a fault that shows nowhere
// must have left the text exactly as a clean run has it, and no other file
// of the drive changes. Then the same for the hold file, through whole
// edits (Ctrl-W keeps) and the end of the READ that writes the pending
// texts into the memo file.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/faulty_dos.h"
#include "runtime/screen/editor.h"
#include "runtime/screen/editor_text.h"
#include "tests/editor/editor_fixture.h"

namespace robustness {
namespace {

using platform::DosError;
using platform::DosFault;
using platform::DosOp;

constexpr std::string_view kWork = "C:\\NLC$ME05.$$$";

struct Edit {
  bool reported = false;
  std::string text;
};

// Loads 3000 bytes (so the text moves to the work file), inserts, erases,
// reads every byte back and ends the edit.
Edit RunEdit(platform::Dos& dos) {
  runtime::screen::TextStore store;
  store.Bind(&dos, editor_test::TestDosCode, kWork);
  store.Clear();
  std::string body(3000, ' ');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  Edit e;
  auto bytes = [](std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  e.reported |= !store.Insert(0, bytes(body)).ok();
  if (!e.reported) e.reported |= !store.Insert(1500, bytes("XYZ")).ok();
  if (!e.reported) e.reported |= !store.Erase(10, 600).ok();
  if (!e.reported) e.reported |= !store.Flush().ok();
  for (std::uint32_t i = 0; !e.reported && i < store.size(); ++i)
    e.text += static_cast<char>(store.At(i));
  e.reported |= !store.status().ok();
  if (!e.reported) e.reported |= !store.EndEdit().ok();
  store.Close();
  return e;
}

TEST(FaultInjection, EditorWorkFileFailuresAreReportedOrHarmless) {
  platform::MemoryDos base;
  base.PutHostFile('C', "NOTES.DBT", "someone else's memo file");
  const Edit clean = RunEdit(base);
  ASSERT_FALSE(clean.reported);
  ASSERT_EQ(clean.text.size(), 3000u + 3 - 600 + 1);
  struct Kind {
    DosOp op;
    DosError error;
    bool short_write;
  };
  int runs = 0, reported = 0;
  for (const Kind& kind : {Kind{DosOp::kWrite, DosError::kOk, true},
                           Kind{DosOp::kWrite, DosError::kAccessDenied, false},
                           Kind{DosOp::kRead, DosError::kGeneralFailure, false},
                           Kind{DosOp::kCreate, DosError::kAccessDenied, false}}) {
    for (int nth = 1; nth <= 200; ++nth) {
      platform::MemoryDos dos;
      dos.PutHostFile('C', "NOTES.DBT", "someone else's memo file");
      platform::FaultyDos faulty(dos);
      DosFault fault{kind.op, kind.error, nth, std::string(kWork), {}};
      if (kind.short_write) fault.write_limit = 0;
      faulty.Add(fault);
      const Edit e = RunEdit(faulty);
      if (faulty.fired() == 0) break;
      ++runs;
      if (e.reported) ++reported;
      SCOPED_TRACE("op " + std::to_string(static_cast<int>(kind.op)) + " failing at call " +
                   std::to_string(nth));
      if (!e.reported) {
        EXPECT_EQ(e.text, clean.text) << "a fault changed the text unreported";
      }
      EXPECT_EQ(dos.HostFile('C', "NOTES.DBT"),
                std::optional<std::string>("someone else's memo file"));
    }
  }
  EXPECT_GT(runs, 10);
  // Most faults stop the edit: a cached block may hide a failed read.
  EXPECT_GT(reported * 2, runs) << reported << " of " << runs << " faults reported";
}

// The end of READ's side of the memo files: opens NOTES.DBT through the
// line's DOS and records the fields it is told to set.
class MemoSink : public runtime::screen::MemoTarget {
 public:
  explicit MemoSink(platform::Dos& dos) : dos_(dos) {}
  format::Result<int> OpenMemo(std::uint8_t) override {
    auto h = dos_.Open("C:\\NOTES.DBT", platform::Access::kReadWrite);
    if (!h.ok()) return editor_test::TestDosCode(h.error());
    return *h;
  }
  void CloseMemo(std::uint8_t, int handle) override { (void)dos_.Close(handle); }
  format::Status SetField(std::uint8_t, std::uint16_t field, std::uint32_t block) override {
    set.emplace_back(field, block);
    return format::Status();
  }
  std::vector<std::pair<std::uint16_t, std::uint32_t>> set;

 private:
  platform::Dos& dos_;
};

constexpr std::uint16_t kFieldA = 0x8123, kFieldB = 0x8200;
constexpr int kHoldSteps = 4;  // three edits and the end of the READ

// One READ with memo edits on `dos` (the bench's memory DOS, or a faulty
// one over it): field A kept with Ctrl-W (the hold file is made), field A
// again, made longer than a block (its text read back from the hold file
// and written over in place), field B kept after it, then the READ's end
// writes both into NOTES.DBT. Stops at the first failing step, as the
// command would. `pending` gets each field's pending text after each
// step; `failed_step` the step that failed (kHoldSteps when none), `code`
// its code.
struct HoldRun {
  int failed_step = kHoldSteps;
  format::ErrorCode code = format::ErrorCode::kOk;
  std::string pending[kHoldSteps][2];  // [step][field A, field B]
  std::vector<std::pair<std::uint16_t, std::uint32_t>> set;
  std::string memo;
};

std::string PendingOf(const editor_test::Bench& b, std::uint16_t field) {
  const int i = b.line.hold.Find(1, field);
  return i < 0 ? "<none>" : b.PendingText(i);
}

HoldRun RunHold(editor_test::Bench& b, platform::Dos& dos) {
  b.ctx.dos = &dos;
  HoldRun run;
  const std::string keys[3] = {"ABC\x17", "\x16" + std::string(700, 'x') + "\x17", "second\x17"};
  const std::uint16_t fields[3] = {kFieldA, kFieldA, kFieldB};
  for (int step = 0; step < 3; ++step) {
    b.request.field = fields[step];
    b.request.block = fields[step] == kFieldA ? 1 : 0;
    b.host.Keys(keys[step]);
    auto r = b.Edit();
    run.pending[step][0] = PendingOf(b, kFieldA);
    run.pending[step][1] = PendingOf(b, kFieldB);
    if (!r.ok()) {
      run.failed_step = step;
      run.code = r.status().code();
      break;
    }
  }
  if (run.failed_step == kHoldSteps) {
    MemoSink sink(dos);
    const format::Status s = runtime::screen::EndReadMemos(b.line, b.ctx, false, sink);
    run.set = sink.set;
    if (!s.ok()) {
      run.failed_step = 3;
      run.code = s.code();
    }
  }
  b.line.EndProgram();
  run.memo = b.dos.HostFile('C', "NOTES.DBT").value_or("<none>");
  return run;
}

// The text a memo file holds at a block, up to its end mark.
std::string MemoText(const std::string& memo, std::uint32_t block) {
  const std::size_t at = block * 512u;
  if (at >= memo.size()) return "<past end>";
  return memo.substr(at, memo.find('\x1A', at) - at);
}

TEST(FaultInjection, EditorHoldFileFailuresEndTheCommandAndLoseNothingKept) {
  const std::string other = "another table's memo file";
  auto fresh = [&](editor_test::Bench& b) {
    b.PutMemo("old text");
    b.dos.PutHostFile('C', "OTHER.DBT", other);
  };
  editor_test::Bench clean_bench;
  fresh(clean_bench);
  const std::string memo_before = clean_bench.dos.HostFile('C', "NOTES.DBT").value();
  const HoldRun clean = RunHold(clean_bench, clean_bench.dos);
  ASSERT_EQ(clean.failed_step, kHoldSteps);
  ASSERT_EQ(clean.pending[0][0], "ABC text");
  ASSERT_EQ(clean.pending[1][0], std::string(700, 'x') + "ABC text");
  ASSERT_EQ(clean.pending[2][1], "second");
  ASSERT_EQ(clean.set.size(), 2u);

  const std::string hold_path = std::string(clean_bench.ctx.hold_path);
  struct Kind {
    const char* name;
    DosOp op;
    DosError error;
    std::optional<std::size_t> write_limit;
  };
  const Kind kinds[] = {
      {"create denied", DosOp::kCreate, DosError::kAccessDenied, {}},
      {"write denied", DosOp::kWrite, DosError::kAccessDenied, {}},
      {"disk full, nothing written", DosOp::kWrite, DosError::kOk, 0},
      {"disk full, part of a block written", DosOp::kWrite, DosError::kOk, 100},
      {"read error", DosOp::kRead, DosError::kGeneralFailure, {}},
      {"seek error", DosOp::kSeek, DosError::kGeneralFailure, {}},
  };
  int runs = 0;
  for (const Kind& kind : kinds) {
    for (int nth = 1; nth <= 50; ++nth) {
      editor_test::Bench b;
      fresh(b);
      platform::FaultyDos faulty(b.dos);
      faulty.Add(DosFault{kind.op, kind.error, nth, hold_path, kind.write_limit});
      const HoldRun got = RunHold(b, faulty);
      if (faulty.fired() == 0) break;
      ++runs;
      SCOPED_TRACE(std::string(kind.name) + ", call " + std::to_string(nth) + ", step " +
                   std::to_string(got.failed_step));
      EXPECT_EQ(b.dos.HostFile('C', "OTHER.DBT"), std::optional<std::string>(other));
      if (got.failed_step == kHoldSteps) {
        // Only a "short" write of nothing (the hold file cut to empty at
        // the READ's end) can fail unseen; it must have changed nothing.
        EXPECT_TRUE(kind.write_limit.has_value()) << "a hold-file fault went unreported";
        EXPECT_EQ(got.memo, clean.memo);
        EXPECT_EQ(got.set, clean.set);
        continue;
      }
      // Every other failed hold-file call ends the command, with the DOS
      // error's code (a short write is a full disk).
      const DosError shown = kind.write_limit ? DosError::kDiskFull : kind.error;
      EXPECT_EQ(got.code, editor_test::TestDosCode(shown));
      const int s = got.failed_step;
      if (s < 3) {
        // An edit failed: nothing reached the memo file, and each field's
        // pending text is the one it had before the step or the new one.
        EXPECT_EQ(got.memo, memo_before);
        for (int f = 0; f < 2; ++f) {
          // Field A's second keep writes over its text in place: a write
          // failing there may also drop the field's entry (the test below).
          const bool in_place = s == 1 && f == 0;
          const std::string before = s == 0 ? "<none>" : clean.pending[s - 1][f];
          EXPECT_TRUE(got.pending[s][f] == before || got.pending[s][f] == clean.pending[s][f] ||
                      (in_place && got.pending[s][f] == "<none>"))
              << "field " << f << " holds \"" << got.pending[s][f].substr(0, 40) << "\"";
        }
      } else {
        // The end of the READ failed: every field it did set names its
        // whole text in the memo file.
        for (const auto& [field, block] : got.set) {
          EXPECT_EQ(MemoText(got.memo, block), clean.pending[2][field == kFieldA ? 0 : 1]);
        }
      }
    }
  }
  EXPECT_GT(runs, 15);
}

// A Ctrl-W whose text is the last one in the hold file writes over that
// text in place. When a write fails after the first block, the blocks hold
// neither the earlier text nor the new one (the new first block followed by
// the old rest): the field's pending entry is dropped, so the field keeps
// its memo-file text and the end of a later READ cannot store a mixed text.
TEST(FaultInjection, EditorHoldFileFailedOverwriteInPlaceKeepsATextWhole) {
  editor_test::Bench b;
  b.PutMemo("old text");
  platform::FaultyDos faulty(b.dos);
  b.ctx.dos = &faulty;
  b.host.Keys("ABC\x17");
  ASSERT_TRUE(b.Edit().ok());
  ASSERT_EQ(b.PendingText(0), "ABC text");
  const auto memo_before = b.dos.HostFile('C', "NOTES.DBT");
  // The second keep is two blocks long; its second block's write fails.
  faulty.Add(DosFault{DosOp::kWrite, DosError::kAccessDenied, 2, std::string(b.ctx.hold_path), {}});
  b.host.Keys("\x16" + std::string(700, 'x') + "\x17");
  auto r = b.Edit();
  ASSERT_EQ(faulty.fired(), 1);
  EXPECT_FALSE(r.ok());
  // No pending text is left for the field: its memo-file text stands.
  EXPECT_EQ(b.line.hold.count(), 0);
  EXPECT_EQ(b.dos.HostFile('C', "NOTES.DBT"), memo_before);
  // The next edit starts from the memo-file text, and its keep is whole.
  b.host.Keys("NEW\x17");
  ASSERT_TRUE(b.Edit().ok());
  ASSERT_EQ(b.line.hold.count(), 1);
  EXPECT_EQ(b.PendingText(0), "NEW text");
}

}  // namespace
}  // namespace robustness
