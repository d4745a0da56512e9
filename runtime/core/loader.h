// The program loader: opens the compiled program file through the shared
// open-file table, checks its header, lays out the run memory pool (GETPOOL
// and glossary area, carved top down), brings in the global glossary and the
// procedure name table, and serves instruction records from two adjacent
// 2,048-byte windows.
//
// Run memory pool (`Run::pool`, 17,438 bytes):
//   [0, glossary_at)                      buffers taken while running (>= 1,000)
//   [glossary_at, getpool_at)             glossary area: used-size word, global
//                                         glossary, "-" element, one free "I" slot
//   [getpool_at, end)                     GETPOOL (2,248 by default)
//
// Any bytes may come in: every failure is a code (1051, 1032, 1058, 1066,
// 1103, 1104 while loading; 1001, 1037, 1053 while fetching), never a read
// outside a buffer.
#ifndef RUNTIME_CORE_LOADER_H_
#define RUNTIME_CORE_LOADER_H_

#include <cstdint>
#include <span>

#include "format/status.h"
#include "runtime/core/run.h"

namespace runtime {

// Finds the program (already parsed into run.program) in the open-file
// table or opens it. Errors: mapped DOS codes, 1126 table full, 1128 when
// 255 lines share the file.
format::Status OpenProgram(Run& run);

// Drops the run's reference to the program file; the last one closes it.
void ReleaseProgram(Run& run);

// Reads and checks the header and sets up memory, glossary and procedures;
// the next instruction is the header's first record.
format::Status LoadProgram(Run& run);

// FetchRecord for a record whose head is not at hand in its decoded slot.
format::Status FetchRecordFromWindows(Run& run, std::uint32_t position);

// The last window as a fetch finds a decoded head in it: the filling it
// belongs to and where it lies (see DecodedIn).
struct LastWindow {
  std::uint32_t generation, instruction_end, position, valid, near_base;
};
inline LastWindow LastWindowOf(const Run& run) {
  const Window& win = run.window_state[static_cast<std::size_t>(run.window_last)];
  return {run.window_generation, run.instruction_end, win.position, win.valid,
          run.window_last == 0 ? 0u : static_cast<std::uint32_t>(kWindowSize)};
}

// The decoded head of the record at `position` when it is at hand in its
// slot (decoded from window `w`'s filling, `w` being the last window),
// else nullptr.
inline const DecodedRecord* DecodedIn(const Run& run, const LastWindow& w, std::uint32_t position) {
  if (position >= w.instruction_end || position < w.position || position - w.position >= w.valid)
    return nullptr;
  const std::uint32_t near = w.near_base + (position - w.position);
  const DecodedRecord& d = run.decoded[(near >> 1) & (kDecodedRecords - 1)];
  if (d.generation != w.generation || d.record.at != near || d.record.position != position)
    return nullptr;
  return &d;
}

// The same in the windows as they are now.
inline const DecodedRecord* DecodedAt(const Run& run, std::uint32_t position) {
  return DecodedIn(run, LastWindowOf(run), position);
}

// Brings the record at `position` into the windows and decodes its head
// into run.record. 1003 at the end record, 1001 past the instruction area,
// 1037 for a record that does not fit 4,096 bytes (or the file), 1053 for a
// head whose sections do not fit the record.
//
// A head decoded from the current filling of the last window is taken from
// its slot: its record lies in that window whole, as when it was decoded.
inline format::Status FetchRecord(Run& run, std::uint32_t position) {
  if (const DecodedRecord* d = DecodedAt(run, position)) {
    run.record = d->record;
    return format::Status::FromRaw(d->code);
  }
  return FetchRecordFromWindows(run, position);
}

// The first instruction of a procedure by its 8-byte name (exact, zero
// padded); 1102 when absent.
format::Result<std::uint32_t> FindProcedure(const Run& run, std::span<const std::uint8_t, 8> name);

// Dynamic index buffer upkeep before an instruction: while allowed, 512-byte
// buffers are cut from the top of the glossary area as long as its free
// space stays at least the minimum (at most 27), and given back when it
// falls below.
void KeepDynamicBuffers(Run& run);
// Buffer i (1 = the topmost); empty when it does not exist.
std::span<std::uint8_t> DynamicBuffer(Run& run, int i);

}  // namespace runtime

#endif  // RUNTIME_CORE_LOADER_H_
