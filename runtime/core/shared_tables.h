// The tables that live in the module image and are shared by every line the
// host runs: the run slots, the open-file table and the message index. They
// are read and changed without locks: the host runs module code of one line
// at a time and switches lines only inside service calls, so no change here
// may span a service call.
#ifndef RUNTIME_CORE_SHARED_TABLES_H_
#define RUNTIME_CORE_SHARED_TABLES_H_

#include <array>
#include <cstdint>

#include "runtime/core/fixed_text.h"
#include "runtime/core/limits.h"

namespace platform {
class Dos;
}

namespace runtime {

struct Run;

inline constexpr std::uint8_t kFreeSlot = 0xFF;

// One run slot. The owner byte is the only field other lines read for
// counting; the data engine keeps its per-line work-area entries in `areas`.
struct RunSlot {
  std::uint8_t owner = kFreeSlot;  // line number, 0xFF = free
  std::uint8_t program_file = 0;   // 1-based open-file entry of the compiled program, 0 = none
  Run* run = nullptr;              // the owner's data area, for the line-switch copies
  std::array<std::uint8_t, 190> areas{};
};

// Flags of a SharedFileEntry.
inline constexpr std::uint8_t kFileMailbox = 0x01;
inline constexpr std::uint8_t kFileJournal = 0x02;
inline constexpr std::uint8_t kFileDeferredWrite = 0x04;
inline constexpr std::uint8_t kFileForcedWrite = 0x08;
inline constexpr std::uint8_t kFileWritten = 0x10;
inline constexpr std::uint8_t kFileReadOnly = 0x20;
inline constexpr std::uint8_t kFileProgram = 0x40;

// One entry of the open-file table (6 bytes in the original layout). `dos`
// names the DOS gate the handle belongs to: lines of one host normally share
// one, and a handle is never shared across gates.
struct SharedFileEntry {
  std::uint8_t flags = 0;
  std::uint8_t open_count = 0;
  std::uint16_t identity = 0;  // CRC-16 of the full path, or the open stamp
  std::uint16_t handle = 0;    // DOS handle, 0 = entry free
  platform::Dos* dos = nullptr;
  FixedText<96> path;  // compared with the identity, see the loader
};

struct MessageIndexEntry {
  std::uint16_t code = 0;
  std::uint16_t position = 0;  // byte offset of the text in the message file, 0 = none
};

struct SharedTables {
  bool initialised = false;
  std::array<RunSlot, kRunSlots> slots{};
  int busy_slots = 0;
  std::array<SharedFileEntry, kSharedFiles> files{};
  std::array<MessageIndexEntry, kMessageIndexSize + 1> messages{};  // ends with a zero code
  bool coprocessor = true;
  std::uint8_t printers = 0;  // bit n: LPTn+1 exists
};

// Frees every slot and clears the open-file table and the message positions.
void ResetSharedTables(SharedTables& shared);

}  // namespace runtime

#endif  // RUNTIME_CORE_SHARED_TABLES_H_
