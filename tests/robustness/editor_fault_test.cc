// Fault injection under the memo editor's text store: each read and write
// of its work file fails once in turn (a full disk, access denied, a read
// error) while a long text is loaded, changed and read back. Each fault
// must show as a failed step or as the store's recorded error; a fault that
// shows nowhere must have left the text exactly as a clean run has it; and
// no other file of the drive changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/faulty_dos.h"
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

}  // namespace
}  // namespace robustness
