// The glue between two records when it has nothing to do but count.
//
// Between two records the loop writes changed records through, polls the
// host, checks the budgets of the disconnect routine and the step limit,
// keeps the dynamic buffers, takes the next position from the registers,
// fetches the record and checks the event traps. On a line that runs plain
// records (nothing pending to write, no poll due, no budget, no trap armed
// that would look at the keyboard, the keyboard known to be quiet) all of
// that comes down to counting, and whoever ran the record may run the next
// one itself without going back to the loop: PlainNextRecord says whether
// that is so (and changes nothing), EnterPlainRecord then does exactly the
// counting the loop would have done and makes the record current.
//
// The order and the outcome of every step are those of the loop: the poll
// falls on the same step, the step limit and the disconnect budgets are
// met on the same record, the event check makes the same quiet looks.
#ifndef RUNTIME_CORE_PLAIN_STEP_H_
#define RUNTIME_CORE_PLAIN_STEP_H_

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "runtime/core/host_services.h"
#include "runtime/core/limits.h"
#include "runtime/core/loader.h"
#include "runtime/core/run.h"

namespace runtime {

// Whether no key has come in since the keyboard layer last found none
// waiting (the event check may then take "no key" without asking the host).
inline bool Quiet(const Run& run) {
  return run.quiet_valid && run.quiet_stamp == run.key_activity && run.key_count == 0;
}

// Whether the event check before a record can end without a look at the
// keyboard through the quiet countdown (taken by EnterPlainRecord).
inline bool QuietLookSkips(const Run& run) {
  return run.quiet_skip != 0 && Quiet(run) && HostTicks(run) == run.quiet_ticks;
}

// Whether the data engine's write-through has anything to look at: always
// unless the engine handed over its marks and they say nothing is pending.
inline bool WriteThroughDue(const Run& run) {
  return run.write_pending_mark == nullptr || *run.write_pending_mark ||
         *run.fitted_buffers != run.dynamic_buffer_count;
}

// What the glue needs to know of the line's state that only verbs change,
// never the records that run this way (assignments, conditions, jumps and
// the built-in functions they call): taken once for a run of plain records.
struct PlainRun {
  explicit PlainRun(const Run& run)
      : allowed(!(run.disconnect.running && run.disconnect.max_inst != 0) &&
                run.switches.poll_kind == PollKind::kCount && !run.dynamic_buffers &&
                !run.format_read && run.started && !run.has_resume && !run.has_return &&
                !run.has_one_shot),
        traps_armed(((run.traps[kTrapNewmail].flags | run.traps[kTrapEscape].flags |
                      run.traps[kTrapKey].flags) &
                     kTrapArmed) != 0),
        step_limit(run.module->dispatch->step_limit) {}
  bool allowed;      // no disconnect budget, polls counted, no other register than the jump
  bool traps_armed;  // an ON ESCAPE, ON KEY or NEWMAIL trap is armed
  std::uint32_t step_limit;
};

// After a record that ended well: the next record when the glue before it
// has nothing to do but count (see above), else nullptr. Changes nothing.
inline const DecodedRecord* PlainNextRecord(const Run& run, const PlainRun& plain) {
  const DisconnectState& d = run.disconnect;
  if (!plain.allowed || WriteThroughDue(run) || d.unwinding || run.poll_counter <= 1) return nullptr;
  if (plain.step_limit != 0 && run.steps >= plain.step_limit) return nullptr;
  // The event check: nothing to look at (or held off, as the check itself is).
  if (!run.hold_off && !d.resumed) {
    if (plain.traps_armed) return nullptr;
    if (run.escape_on && !QuietLookSkips(run)) return nullptr;
  }
  const std::uint32_t next = run.has_jump
                                 ? run.jump_position
                                 : run.record.position + 2u + run.record.length;
  const DecodedRecord* r = DecodedAt(run, next);
  if (r == nullptr || r->code != 0) return nullptr;
  return r;
}

// Makes `r` (from PlainNextRecord, nothing changed since) the current record
// with the loop's counting: the poll countdown, the step count, the quiet
// look of the event check, the jump register used.
inline void EnterPlainRecord(Run& run, const DecodedRecord& r) {
  --run.poll_counter;
  ++run.steps;
  if (!run.hold_off && !run.disconnect.resumed && run.escape_on) --run.quiet_skip;
  run.has_jump = false;
  run.changes_written = false;
  run.record = r.record;
}

}  // namespace runtime

#endif  // RUNTIME_CORE_PLAIN_STEP_H_
