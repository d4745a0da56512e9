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
// the built-in functions they call): taken once for a run of plain records,
// with the windows as they are filled (checked at every record: if they
// are filled again, the record is fetched the general way).
class PlainRun {
 public:
  explicit PlainRun(const Run& run)
      : allowed_(!(run.disconnect.running && run.disconnect.max_inst != 0) &&
                 run.switches.poll_kind == PollKind::kCount && !run.dynamic_buffers &&
                 !run.format_read && run.started && !run.has_resume && !run.has_return &&
                 !run.has_one_shot),
        traps_armed_(((run.traps[kTrapNewmail].flags | run.traps[kTrapEscape].flags |
                       run.traps[kTrapKey].flags) &
                      kTrapArmed) != 0),
        escape_on_(run.escape_on),
        step_limit_(run.module->dispatch->step_limit),
        ticks_(run.module->header->ticks != nullptr ? run.module->header->ticks : &kNoTicks),
        window_(LastWindowOf(run)),
        last_(run.window_last) {}

  // Whether plain records may follow each other at all.
  bool allowed() const { return allowed_; }

  // After a record that ended well: the next record when the glue before
  // it has nothing to do but count (see above), else nullptr; nothing of
  // the run changes. `after_pure` tells that the record read and wrote
  // memory variables only: what the glue found before it about pending
  // writes, the caller's line and the keyboard still holds then, and only
  // the counts and the clock are looked at again. `look_skipped` tells
  // that the event check takes the quiet countdown (EnterPlainRecord
  // counts it).
  const DecodedRecord* Next(const Run& run, bool after_pure, bool& look_skipped) {
    const DisconnectState& d = run.disconnect;
    if (!after_pure) {
      if (WriteThroughDue(run) || d.unwinding) return nullptr;
      // The event check: nothing to look at (or held off, as the check is).
      looks_ = false;
      if (!run.hold_off && !d.resumed) {
        if (traps_armed_) return nullptr;
        if (escape_on_) {
          if (!Quiet(run)) return nullptr;
          looks_ = true;
        }
      }
    }
    if (run.poll_counter <= 1) return nullptr;
    if (step_limit_ != 0 && run.steps >= step_limit_) return nullptr;
    if (looks_ &&
        (run.quiet_skip == 0 || __atomic_load_n(ticks_, __ATOMIC_RELAXED) != run.quiet_ticks))
      return nullptr;
    look_skipped = looks_;
    const std::uint32_t next =
        run.has_jump ? run.jump_position : run.record.position + 2u + run.record.length;
    // DecodedAt, on the windows as they were (while they still are).
    if (run.window_generation != window_.generation || run.window_last != last_) return nullptr;
    const DecodedRecord* r = DecodedIn(run, window_, next);
    return r != nullptr && r->code == 0 ? r : nullptr;
  }

 private:
  static constexpr std::uint32_t kNoTicks = 0;
  bool allowed_;
  bool traps_armed_;  // an ON ESCAPE, ON KEY or NEWMAIL trap is armed
  bool escape_on_;
  bool looks_ = false;  // the event check takes the quiet countdown
  std::uint32_t step_limit_;
  const volatile std::uint32_t* ticks_;
  LastWindow window_;
  int last_;
};

// Makes `r` (from PlainRun::Next, nothing changed since) the current record
// with the loop's counting: the poll countdown, the step count, the quiet
// look of the event check, the jump register used.
inline void EnterPlainRecord(Run& run, const DecodedRecord& r, bool look_skipped) {
  --run.poll_counter;
  ++run.steps;
  run.quiet_skip = static_cast<std::uint8_t>(run.quiet_skip - (look_skipped ? 1 : 0));
  run.has_jump = false;
  run.changes_written = false;
  run.record = r.record;
}

}  // namespace runtime

#endif  // RUNTIME_CORE_PLAIN_STEP_H_
