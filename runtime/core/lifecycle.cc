/*
 * Carries one program run from the command tail to the exit line, and sets up the shared tables
 * once per load. A run's state is a single Run object built in the caller's data area, while the
 * shared tables hold the slots that limit concurrent runs. Once the Run exists, each way out
 * passes through Exit, which tells from the slot number how much there is to undo. The outcome is
 * left in the header's status byte.
 */
#include "runtime/core/lifecycle.h"

#include <cstring>
#include <new>

#include "platform/dos/dos.h"
#include "runtime/core/command_tail.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/errors.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/host_services.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/loader.h"
#include "runtime/core/output.h"
#include "runtime/core/shared_tables.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

// User record bytes the run reads at start.
inline constexpr std::size_t kUserFlagsAt = 62;  // bit 0 IBM graphics, bit 1 ANSI
inline constexpr std::size_t kUserWidthAt = 63;
inline constexpr std::size_t kUserLengthAt = 169;  // screen length - 1, 0 = 24 rows

std::uint16_t WaitValue(std::uint8_t mode) {
  if (mode == 0) return 65535;
  if (mode == 1 || mode == 8 || mode == 9) return 20;
  return 10;
}

void StartupFailure(Run& run, std::string_view text, Status s) {
  WriteText(run, "\r");
  WriteText(run, text);
  run.record = CurrentRecord{};
  ReportError(run, s.raw());
}

Status TakeSlot(Run& run) {
  SharedTables& shared = *run.module->shared;
  int busy = 0;
  int free_at = -1;
  for (int i = 0; i < kRunSlots; ++i) {
    if (shared.slots[static_cast<std::size_t>(i)].owner != kFreeSlot) {
      ++busy;
    } else if (free_at < 0) {
      free_at = i;
    }
  }
  // All slots are counted, even after a free one is found, because the user limit is compared with
  // the number of busy ones. A limit above the 17 slots is possible, so a free index is required
  // as well.
  if (busy >= run.switches.user_limit || free_at < 0) return ErrorCode::kTooManyUsers;
  RunSlot& slot = shared.slots[static_cast<std::size_t>(free_at)];
  slot = RunSlot{};
  slot.owner = run.line;
  slot.run = &run;
  shared.busy_slots = busy + 1;
  // Slot numbers start at 1 so that 0 can mean none: index 4 becomes slot 5.
  run.slot = free_at + 1;
  return Status();
}

void ReleaseSlot(Run& run) {
  if (run.slot == 0) return;
  SharedTables& shared = *run.module->shared;
  shared.slots[static_cast<std::size_t>(run.slot - 1)] = RunSlot{};
  if (shared.busy_slots > 0) --shared.busy_slots;
  run.slot = 0;
}

void Exit(Run& run) {
  run.in_main_loop = false;
  run.console_on = true;
  if (!run.switches.quiet) WriteText(run, kExitLine);
  // Without a slot the program was never opened, so there is nothing to close. The slot is
  // released last and counts against the user limit until the files are closed; ReleaseProgram
  // returns at once if the open itself failed.
  if (run.slot != 0) {
    const Hooks& h = run.module->dispatch->hooks;
    h.close_redirection(run);
    h.close_run_resources(run);
    ReleaseProgram(run);
    ReleaseSlot(run);
  }
  HostRunState(run, 0);
  HostFlush(run);
}

}  // namespace

std::size_t RunAreaSize() {
  // Rounds up to whole paragraphs of 16 bytes: 50,001 bytes become 50,016.
  const std::size_t need = (sizeof(Run) + 15) / 16 * 16;
  return need > kDataAreaSize ? need : kDataAreaSize;
}

std::int32_t InitialiseModule(Module& module, std::uint32_t paragraphs, std::uint32_t* resident) {
  SharedTables& shared = *module.shared;
  const auto resident_paragraphs = static_cast<std::uint32_t>((sizeof(SharedTables) + 15) / 16);
  // Tested before anything is written, so a refused call leaves the tables, with the slots of
  // running lines, and *resident as they were.
  if (shared.initialised || paragraphs < resident_paragraphs) return NALOOM_INIT_REFUSED;
  ResetSharedTables(shared);
  NaloomHeader& h = *module.header;
  auto* dos = static_cast<platform::Dos*>(h.module_dos != nullptr ? h.module_dos : h.dos);
  BuildMessageIndex(shared, dos);
  shared.coprocessor = true;  // the number format is the machine's own
  shared.printers = 0;        // printer ports are the host's to offer
  shared.initialised = true;
  if (resident != nullptr) *resident = resident_paragraphs;
  return 0;
}

void RunProgram(Module& module, std::uint8_t mode, std::string_view tail, void* data_area,
                std::size_t data_area_size) {
  NaloomHeader& h = *module.header;
  h.status = static_cast<std::uint8_t>((h.status | NALOOM_STATUS_STARTED) & ~NALOOM_STATUS_BIT7);
  // No Run exists yet to write through, so these failures show only in the status byte, without a
  // message or an exit line.
  if (data_area == nullptr || data_area_size < sizeof(Run) || !module.shared->initialised ||
      h.dos == nullptr) {
    h.status |= NALOOM_STATUS_ERROR;
    return;
  }
  // 1. Clear the data area.
  std::memset(data_area, 0, data_area_size);
  // The Run must sit at the very start of the area: ResumeProgram gets only that address and casts
  // it.
  Run& run = *new (data_area) Run();
  run.module = &module;
  run.wait_value = WaitValue(mode);
  // Mode 0 is stored as 3, so the wait value has to come from the argument: 0 gives 65535, while 3
  // would give 10.
  run.mode = mode == 0 ? 3 : mode;

  // 2. The tail: 64 characters at most.
  run.tail_size = tail.size() < kMaxTail ? tail.size() : kMaxTail;
  std::memcpy(run.tail.data(), tail.data(), run.tail_size);
  run.tail[run.tail_size] = '\0';
  const std::string_view copied(run.tail.data(), run.tail_size);
  run.program_part = ProgramPartLength(copied);

  // 3. Defaults from the header and the user record.
  run.line = h.line;
  if (h.user_record != nullptr) {
    const std::uint8_t flags = h.user_record[kUserFlagsAt];
    run.ibm_graphics = (flags & 0x01) != 0;
    run.ansi = (flags & 0x02) != 0;
    run.screen_width = h.user_record[kUserWidthAt];
    const int rows = h.user_record[kUserLengthAt];
    // The byte holds the length less one: 19 gives 20 rows and 0 stands for 24. A larger value
    // such as 49 gives 50 and is then cut to 24.
    run.screen_length = rows == 0 ? 24 : rows + 1;
    if (run.screen_length > 24) run.screen_length = 24;
  }
  const bool timer = (h.options & NALOOM_OPTION_TIMER) != 0;
  run.switches.poll_kind = timer ? PollKind::kClock : PollKind::kCount;
  // These defaults must be in place before ParseSwitches works on the same structure.
  run.switches.poll_period = timer ? kTicksPerPoll : kStepsPerPoll;

  // 4, 5. The program's file specification and the switches after it.
  auto& dos = *static_cast<platform::Dos*>(h.dos);
  std::string_view rest;
  Status s = ParseFileSpec(copied.substr(0, run.program_part), SpecDefaults{"NAX", 0, {}}, dos,
                           run.program, rest);
  if (s.ok()) s = ParseSwitches(rest, timer, run.switches);
  if (!s.ok()) {
    StartupFailure(run, copied, s);
    h.status |= NALOOM_STATUS_ERROR;
    Exit(run);
    return;
  }

  // 6. The banner.
  if (!run.switches.quiet) {
    WriteText(run, "NALO ");
    WriteText(run, kVersionText);
    WriteText(run, " - ");
    WriteText(run, kNotice);
    if (module.shared->coprocessor) WriteText(run, " [Using 80x87]");
    WriteText(run, "\r");
    HostFlush(run);
  }

  // 7, 8. A run slot and the program.
  s = TakeSlot(run);
  if (s.ok()) {
    HostRunState(run, 4);
    s = OpenProgram(run);
    if (s.ok()) s = LoadProgram(run);
    if (s.ok()) {
      run.default_drive = run.program.drive;
      run.default_directory.assign(run.program.directory.view());
      module.shared->slots[static_cast<std::size_t>(run.slot - 1)].program_file =
          static_cast<std::uint8_t>(run.program_entry);
    }
  }
  if (!s.ok()) {
    StartupFailure(run, run.program.full.view(), s);
    h.status |= NALOOM_STATUS_ERROR;
    Exit(run);
    return;
  }

  // 9. The main loop.
  s = RunLoop(run);
  if (s.code() != ErrorCode::kNormalEnd) {
    h.status |= NALOOM_STATUS_ERROR;
    // A halt sets the error bit like other abnormal ends but is not reported here.
    if (s.code() != ErrorCode::kHalt) ReportError(run, s.raw());
  }
  // 10. Exit.
  Exit(run);
}

std::int32_t ResumeProgram(void* data_area) {
  if (data_area == nullptr) return 0;
  ResumeRun(*static_cast<Run*>(data_area));
  return 0;
}

}  // namespace runtime
