// The state of one run: everything a line's program keeps lives here, in the
// working data area the host supplies for the run (cleared by the run entry
// before anything else). Nothing in it points to the heap; the only outside
// pointers are to the module (its header and shared tables).
//
// Next-position registers, in the order the fetch honours them:
//   resume (error and event handling) > return (RETURN) > one-shot (ignored
//   while the current verb is CONTINUE) > jump (set by the instruction just
//   executed) > the record after the current one.
#ifndef RUNTIME_CORE_RUN_H_
#define RUNTIME_CORE_RUN_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/core/dispatch.h"
#include "runtime/core/fixed_text.h"
#include "runtime/core/limits.h"
#include "runtime/core/memory.h"
#include "runtime/core/naloom.h"
#include "runtime/core/operand_cache.h"

namespace platform {
class Dos;
}

namespace runtime {

struct SharedTables;
struct Dispatch;

// What a run needs of its module: the header (services and host fields),
// the shared tables and the verb dispatch.
struct Module {
  NaloomHeader* header = nullptr;
  SharedTables* shared = nullptr;
  const Dispatch* dispatch = nullptr;
};

enum class PollKind : std::uint8_t { kCount, kClock };

struct RunSwitches {
  bool quiet = false;
  bool homepath_messages = false;  // /HP
  bool alt_uline = false;          // /OU
  int user_limit = kDefaultUserLimit;
  PollKind poll_kind = PollKind::kCount;
  std::uint32_t poll_period = kStepsPerPoll;
};

// A parsed file specification: drive letter, directory (with its leading
// "\", without the drive), name, extension and the composed full path.
struct FileSpec {
  char drive = 0;
  FixedText<kMaxPathText> directory;
  FixedText<kMaxFileName> name;
  FixedText<kMaxExtension> extension;
  FixedText<kMaxPathText + 16> full;
};

struct Window {
  std::uint32_t position = 0;  // file position of the first byte
  std::uint32_t valid = 0;     // bytes held
};

// The record being executed: its position, length and where its sections
// lie in the instruction windows (offset into `windows`, size; 0 = absent).
inline constexpr std::uint16_t kNoDecodedSlot = 0xFFFF;

struct CurrentRecord {
  std::uint32_t position = 0;
  std::uint16_t length = 0;  // bytes after the length word
  std::uint32_t at = 0;      // offset of the record in `windows`
  std::uint32_t label = 0;
  std::uint16_t line = 0;
  std::uint8_t flags = 0;
  std::uint16_t verb = 0;
  std::uint32_t source_at = 0, source_size = 0;  // text without its zero byte
  std::uint32_t glossary_at = 0, glossary_size = 0;
  std::uint32_t functions_at = 0, functions_size = 0;
  std::uint32_t operands_at = 0, operands_size = 0;  // from the count byte on
  std::uint16_t slot = kNoDecodedSlot;               // its entry in Run::decoded
};

// A decoded record head, kept by its place in the windows: records never
// change while a program runs, so a head decoded once serves every later
// fetch of the same bytes. `generation` ties it to one filling of the
// windows (0 = empty slot).
struct DecodedRecord {
  std::uint32_t generation = 0;
  std::uint16_t code = 0;  // raw outcome of the decode
  CurrentRecord record;
  CompactRecord compact;  // its operands, decoded when first evaluated
  RecordView view;        // its sections, set with `compact`
};

enum TrapIndex { kTrapError = 0, kTrapEscape = 1, kTrapKey = 2, kTrapNewmail = 3 };
inline constexpr std::uint8_t kTrapArmed = 0x01;
inline constexpr std::uint8_t kTrapRunning = 0x02;

struct TrapRecord {
  std::uint8_t flags = 0;
  std::uint8_t depth = 0;
  std::uint32_t routine = 0;
  std::uint32_t saved = 0;  // ON ERROR: the failing record
};

struct Frame {
  std::uint16_t saved_procedure = 0;
  std::uint32_t return_position = 0;
};

inline constexpr std::uint16_t kMainProcedure = 0;
inline constexpr std::uint16_t kEventProcedure = 0xFFFF;

// Disconnect handling. States: unarmed -> armed -> resumed with the routine
// running -> ended.
struct DisconnectState {
  bool armed = false;
  bool running = false;
  bool resumed = false;
  std::uint32_t routine = 0;
  int depth = 0;  // depth of the routine itself; its RETURN ends the run
  std::uint32_t max_inst = kDefaultMaxInst;
  std::uint32_t max_reps = kDefaultMaxReps;
  std::uint32_t inst_used = 0;
  std::uint32_t reps_used = 0;
  bool call_pending = false;          // a resumable service call is in progress
  std::uint16_t completion = 0;       // set by the resume entry: 1210 or 1216
  bool unwinding = false;             // the interrupted instruction is being abandoned
  std::uint16_t completion_code = 0;  // the code it is abandoned with
};

inline constexpr std::size_t kKeyBuffer = 256;

struct Run {
  Module* module = nullptr;
  std::uint8_t line = 0;
  int slot = 0;  // 1-based run slot, 0 = none
  std::uint8_t mode = 3;
  std::uint16_t wait_value = 10;

  // The command tail: the first 64 characters, zero ended.
  std::array<char, kMaxTail + 1> tail{};
  std::size_t tail_size = 0;
  std::size_t program_part = 0;  // characters before the first "&&"

  RunSwitches switches;
  bool ibm_graphics = false;
  bool ansi = false;
  int screen_width = 80;
  int screen_length = 24;

  // Polling.
  std::uint32_t poll_counter = 0;
  std::uint32_t poll_deadline = 0;

  // The compiled program file.
  FileSpec program;
  int program_entry = 0;  // 1-based open-file entry
  int program_handle = 0;
  char default_drive = 0;
  FixedText<kMaxPathText> default_directory;

  // Loader.
  std::array<std::uint8_t, kHeaderBuffer> header{};
  std::uint32_t first_instruction = 0;
  std::uint32_t instruction_end = 0;
  bool dynamic_buffers = false;
  int free_glossary_minimum = 0;
  int dynamic_buffer_count = 0;
  std::array<std::uint8_t, kRunPoolSize> pool{};
  int pool_free = 0;  // free bytes of the pool before the glossary area
  int getpool_at = 0, getpool_size = 0;
  int glossary_at = 0, glossary_size = 0;
  int global_glossary_size = 0;  // G: the block with its length word
  std::array<std::uint8_t, 2 + kMaxProcTableBytes> procedures{};
  std::array<std::uint8_t, kWindowsSize> windows{};
  std::array<Window, 2> window_state{};
  int window_last = 0;
  std::uint32_t window_generation = 1;  // bumped by every fill of a window
  std::array<DecodedRecord, kDecodedRecords> decoded{};

  // Interpreter registers.
  CurrentRecord record;
  // The operand value list of the current record; only the first `count`
  // entries mean anything (it is not cleared between records).
  ValueList values;
  bool has_resume = false, has_return = false, has_one_shot = false, has_jump = false;
  std::uint32_t resume_position = 0, return_position = 0, one_shot_position = 0, jump_position = 0;
  bool started = false;  // the first fetch takes the header's entry position
  int depth = 0;
  std::array<Frame, kMaxDepth + 1> frames{};
  std::uint16_t procedure = kMainProcedure;
  int pending_parameters = -1;  // -1: no list pending
  std::array<std::uint16_t, kMaxParameters> parameters{};
  bool hold_off = false;
  std::array<TrapRecord, kTraps> traps{};
  std::uint16_t last_error = 0;
  bool escape_on = true;     // SET ESCAPE
  bool format_read = false;  // a READ runs through a format procedure
  int format_depth = 0;
  bool in_main_loop = false;
  std::uint32_t steps = 0;
  // The last step ended with the data engine's write-out of pending record
  // changes succeeding, and nothing ran since that could leave new ones:
  // the next step's own write-out before its fetch would find nothing.
  bool changes_written = false;
  // The data engine's own marks of this run's line, when it hands them
  // over (both or neither): its write-pending mark and the dynamic buffer
  // count its page cache was last fitted to. While the mark is clear and
  // the count is the run's, the write-through before and after a step has
  // nothing to do and the step does not call it. The engine keeps them
  // in its line table, which lives as long as the module.
  const bool* write_pending_mark = nullptr;
  const int* fitted_buffers = nullptr;

  DisconnectState disconnect;

  // Keys read from the host and not yet used (type-ahead).
  std::array<std::uint8_t, kKeyBuffer> keys{};
  std::size_t key_count = 0, key_head = 0;
  // The event check's shortcut (interpreter.cc). `key_activity` counts every
  // look at or change of the key queue and every key service of the host;
  // `quiet_look` is its value at the host's last "no key waiting".
  // `quiet_stamp`, when `quiet_valid`, is the activity count at which the
  // keyboard layer last answered the event check with "no key" after its
  // one look at the host: while nothing touched the keys since, its next
  // answer hangs only on the host's.
  std::uint32_t key_activity = 0;
  std::uint32_t quiet_look = 0;
  std::uint32_t quiet_stamp = 0;
  bool quiet_valid = false;
  // While quiet, the host is asked again only after `quiet_skip` more
  // checks, or at once after a poll or when its tick counter has moved
  // from `quiet_ticks`, the count at the last look.
  std::uint32_t quiet_ticks = 0;
  std::uint8_t quiet_skip = 0;

  // Output: console on (switched on again for the final report).
  bool console_on = true;

  // Values and variables: the memory variable pool, the private stack, the
  // temporaries and the evaluator's settings.
  RunMemory memory;
};

// The byte offset of a record field inside the instruction windows.
inline const std::uint8_t* RecordBytes(const Run& run) {
  return run.windows.data() + run.record.at;
}

}  // namespace runtime

#endif  // RUNTIME_CORE_RUN_H_
