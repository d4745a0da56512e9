#include "runtime/core/interpreter.h"

#include <array>
#include <cstring>

#include "format/bytes.h"
#include "format/verb_codes.h"
#include "runtime/core/errors.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/glossary.h"
#include "runtime/core/host_services.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/loader.h"
#include "runtime/core/output.h"
#include "runtime/core/plain_step.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;
using format::VerbCode;

const Hooks& HooksOf(const Run& run) { return run.module->dispatch->hooks; }

constexpr std::uint16_t V(VerbCode c) { return static_cast<std::uint16_t>(c); }

bool AnyTrapRunning(const Run& run) {
  for (const TrapRecord& t : run.traps) {
    if ((t.flags & kTrapRunning) != 0) return true;
  }
  return false;
}

void Jump(Run& run, std::uint32_t position) {
  run.jump_position = position;
  run.has_jump = true;
}

// The next position, by the order of the registers; each is used once.
std::uint32_t TakeNextPosition(Run& run) {
  if (!run.started) {
    run.started = true;
    return run.first_instruction;
  }
  std::uint32_t next = NextRecordPosition(run);
  if (run.has_resume) {
    next = run.resume_position;
    run.has_resume = false;
  } else if (run.has_return) {
    next = run.return_position;
    run.has_return = false;
  } else if (run.has_one_shot && run.record.verb != V(VerbCode::kContinue)) {
    next = run.one_shot_position;
    run.has_one_shot = false;
  } else if (run.has_jump) {
    next = run.jump_position;
  }
  run.has_jump = false;
  return next;
}

Status CallTrap(Run& run, int which) {
  TrapRecord& t = run.traps[static_cast<std::size_t>(which)];
  Status s = CallRoutine(run, t.routine, run.record.position);
  if (!s.ok()) return s;
  t.flags |= kTrapRunning;
  t.depth = static_cast<std::uint8_t>(run.depth);
  return Status();
}

// The next key for the event check, not taken: the keyboard layer's
// translated key when it has installed its hooks, else the raw queue's.
struct EventKey {
  bool waiting = false;
  int key = 0;
};

// Fills `out` with the next key for the event check.
//
// The check runs before every record, and the keyboard layer's answer
// costs far more than the host's look it rests on. When the layer last
// answered "no key" right after its one look at the host said so, and no
// key was looked at, read or taken since, its answer now is the host's: the
// host is asked directly, and a waiting key is read into the queue before
// the layer runs, as the layer's own first look would have read it. The
// host sees the same calls in the same order either way.
//
// In that quiet state a key can only come from outside, at a moment of
// its own: the host is asked at every kQuietLookPeriod-th check, and at
// once at the first check after a poll (where the host may have taken in
// input and let other lines run) or after its clock has ticked (so that a
// record that takes long is not followed by more before the look). A key
// is seen at most a few fast records after it arrived, as if it had
// arrived that much later.
constexpr std::uint8_t kQuietLookPeriod = 16;

// True when the event check may take "no key" without the host, as above
// (the check before the look, inline in the check of every record). Only
// the keyboard layer's answer makes the state quiet.
inline bool SkipQuietLook(Run& run) {
  if (!QuietLookSkips(run)) return false;
  --run.quiet_skip;
  return true;
}

Status PeekEventKey(Run& run, EventKey& out) {
  out = EventKey{};
  if (HooksOf(run).peek_event_key != nullptr) {
    if (Quiet(run)) {
      run.quiet_skip = kQuietLookPeriod - 1;
      run.quiet_ticks = HostTicks(run);
      auto waiting = HostKeyWaiting(run);
      if (!waiting.ok()) {
        run.quiet_valid = false;
        return waiting.status();
      }
      if (!*waiting) {
        run.quiet_stamp = run.key_activity;
        return Status();
      }
      Status read = ReadWaitingKey(run);
      if (!read.ok()) {
        run.quiet_valid = false;
        return read;
      }
    }
    const std::uint32_t before = run.key_activity;
    auto key = HooksOf(run).peek_event_key(run);
    run.quiet_valid = key.ok() && *key == 0 && run.key_count == 0 && run.key_activity != before &&
                      run.quiet_look == run.key_activity;
    run.quiet_stamp = run.key_activity;
    if (!key.ok()) return key.status();
    out = EventKey{*key != 0, *key};
    return Status();
  }
  auto key = PeekKey(run);
  if (!key.ok()) return key.status();
  out = EventKey{*key >= 0, *key};
  return Status();
}

// Takes the next key (waits for one).
format::Result<int> TakeEventKey(Run& run) {
  if (HooksOf(run).take_event_key != nullptr) return HooksOf(run).take_event_key(run);
  auto key = WaitKey(run);
  if (!key.ok()) return key.status();
  return static_cast<int>(*key);
}

Status AbortPrompt(Run& run) {
  WriteText(run, "ABORT the program? (Y/N) ");
  HostFlush(run);
  for (;;) {
    auto key = TakeEventKey(run);
    if (!key.ok()) return key.status();
    const int k = *key;
    if (k == 'Y' || k == 'y') return ErrorCode::kAborted;
    if (k == 'N' || k == 'n') {
      WriteText(run, "\r");
      return Status();
    }
  }
}

// The event check before a record; `called` tells that a routine was
// entered, which ends the step (the record runs again after the routine).
Status CheckEvents(Run& run, bool& called) {
  called = false;
  if (run.hold_off || run.disconnect.resumed || run.format_read) return Status();
  const TrapRecord& mail = run.traps[kTrapNewmail];
  if ((mail.flags & kTrapArmed) != 0 && !AnyTrapRunning(run) && HooksOf(run).new_mail(run)) {
    called = true;
    return CallTrap(run, kTrapNewmail);
  }
  const bool on_escape = (run.traps[kTrapEscape].flags & kTrapArmed) != 0;
  const bool on_key = (run.traps[kTrapKey].flags & kTrapArmed) != 0;
  if (on_escape || on_key) {
    if (AnyTrapRunning(run) || SkipQuietLook(run)) return Status();
    EventKey key;
    Status s = PeekEventKey(run, key);
    if (!s.ok()) return s;
    if (!key.waiting) return Status();
    if (key.key == kEscKey && run.escape_on && on_escape) {
      auto taken = TakeEventKey(run);
      if (!taken.ok()) return taken.status();
      called = true;
      return CallTrap(run, kTrapEscape);
    }
    if (on_key) {
      called = true;
      return CallTrap(run, kTrapKey);
    }
    return Status();
  }
  if (run.escape_on && !SkipQuietLook(run)) {
    EventKey key;
    Status s = PeekEventKey(run, key);
    if (!s.ok()) return s;
    if (key.waiting && key.key == kEscKey) {
      auto taken = TakeEventKey(run);
      if (!taken.ok()) return taken.status();
      return AbortPrompt(run);
    }
  }
  return Status();
}

// One return from the current depth (RETURN, and each level of RETURN TO
// MASTER and RETRY).
Status ReturnOnce(Run& run) {
  HooksOf(run).release_depth(run, run.depth);
  if (run.disconnect.running && run.disconnect.depth == run.depth) return ErrorCode::kNormalEnd;
  for (TrapRecord& t : run.traps) {
    if ((t.flags & kTrapRunning) != 0 && t.depth == run.depth)
      t.flags &= static_cast<std::uint8_t>(~kTrapRunning);
  }
  if (run.depth == 0) return ErrorCode::kNormalEnd;
  const Frame& f = run.frames[static_cast<std::size_t>(run.depth)];
  --run.depth;
  run.procedure = f.saved_procedure;
  run.return_position = f.return_position;
  run.has_return = true;
  return Status();
}

// --- Core verb handlers ---------------------------------------------------

Status VerbQuit(Run&, const ValueList&) { return ErrorCode::kNormalEnd; }

Status VerbJump(Run& run, const ValueList&) {
  Jump(run, run.record.label);
  return Status();
}

Status VerbNothing(Run&, const ValueList&) { return Status(); }

// IF, DO WHILE, CASE: exactly one logical operand; false jumps.
Status VerbConditional(Run& run, const ValueList& v) {
  if (v.count != 1) return ErrorCode::kWrongOperands;
  auto value = Resolve(run, v.refs[0]);
  if (!value.ok()) return value.status();
  if (value->type != 'L' || value->data.empty()) return ErrorCode::kWrongOperands;
  if (value->data[0] == 0) Jump(run, run.record.label);
  return Status();
}

Status VerbDo(Run& run, const ValueList& v) {
  if (run.depth >= kMaxDepth) return ErrorCode::kTooDeep;
  if (v.count < 1) return ErrorCode::kWrongOperands;
  const std::uint16_t name_ref = v.refs[0];
  std::uint32_t target = run.record.label;
  if (target == 0) {
    // A macro name: the procedure is looked up by the name's text.
    std::string_view text = GlossaryName(run, name_ref);
    if (text.empty()) {
      auto value = Resolve(run, name_ref);
      if (!value.ok()) return value.status();
      if (value->type != 'B') return ErrorCode::kWrongInputType;
      text =
          std::string_view(reinterpret_cast<const char*>(value->data.data()), value->data.size());
    }
    std::array<std::uint8_t, 8> name{};
    for (std::size_t i = 0; i < text.size() && i < name.size(); ++i) {
      char c = text[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      name[i] = static_cast<std::uint8_t>(c);
    }
    auto found = FindProcedure(run, name);
    if (!found.ok()) return found.status();
    target = *found;
  }
  if (v.count > 1) {
    static constexpr Keyword kWith[] = {{"WITH", 4}};
    auto k = MatchKeyword(run, v.refs[1], kWith);
    if (!k.ok()) return k.status();
    if (v.count == 2) return ErrorCode::kWrongOperands;
    const int n = v.count - 2;
    if (n > kMaxParameters) return ErrorCode::kTooManyParameters;
    for (int i = 0; i < n; ++i) {
      std::uint16_t passed = 0;
      Status s = HooksOf(run).pass_parameter(run, v.refs[static_cast<std::size_t>(i + 2)], passed);
      if (!s.ok()) {
        HooksOf(run).drop_parameters(run);
        return s;
      }
      run.parameters[static_cast<std::size_t>(i)] = passed;
    }
    run.pending_parameters = n;
    run.hold_off = true;
  }
  Frame& f = run.frames[static_cast<std::size_t>(run.depth + 1)];
  f.saved_procedure = run.procedure;
  f.return_position = NextRecordPosition(run);
  ++run.depth;
  run.procedure = name_ref;
  Jump(run, target);
  return Status();
}

Status VerbReturn(Run& run, const ValueList&) { return ReturnOnce(run); }

Status VerbReturnToMaster(Run& run, const ValueList&) {
  while (run.depth > 0) {
    Status s = ReturnOnce(run);
    if (!s.ok()) return s;
  }
  return Status();
}

Status VerbRetry(Run& run, const ValueList&) {
  TrapRecord& t = run.traps[kTrapError];
  if ((t.flags & kTrapRunning) == 0) return ErrorCode::kRetryOutsideOnError;
  while ((t.flags & kTrapRunning) != 0) {
    Status s = ReturnOnce(run);
    if (!s.ok()) return s;
  }
  run.has_return = false;
  run.resume_position = t.saved;
  run.has_resume = true;
  return Status();
}

// ON KEY, ON ESCAPE, ON ERROR, ON NEWMAIL: disarm; with an action arm the
// trap at the next record and jump past the action.
Status ArmTrap(Run& run, int which) {
  TrapRecord& t = run.traps[static_cast<std::size_t>(which)];
  t.flags &= static_cast<std::uint8_t>(~kTrapArmed);
  if (run.record.label != 0) {
    t.flags |= kTrapArmed;
    t.routine = NextRecordPosition(run);
    Jump(run, run.record.label);
  }
  return Status();
}
Status VerbOnKey(Run& run, const ValueList&) { return ArmTrap(run, kTrapKey); }
Status VerbOnEscape(Run& run, const ValueList&) { return ArmTrap(run, kTrapEscape); }
Status VerbOnError(Run& run, const ValueList&) { return ArmTrap(run, kTrapError); }
Status VerbOnNewmail(Run& run, const ValueList&) { return ArmTrap(run, kTrapNewmail); }

Status VerbOnDisconnect(Run& run, const ValueList&) {
  DisconnectState& d = run.disconnect;
  d.armed = false;
  if (run.record.label != 0) {
    d.armed = true;
    d.routine = NextRecordPosition(run);
    Jump(run, run.record.label);
  }
  return Status();
}

// SET DISCONNECT MAXINST n MAXREPS n (either, in any order).
Status VerbSetDisconnect(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"MAXINST", 4}, {"MAXREPS", 4}};
  if (v.count == 0 || v.count % 2 != 0) return ErrorCode::kWrongOperands;
  for (int i = 0; i < v.count; i += 2) {
    auto k = MatchKeyword(run, v.refs[static_cast<std::size_t>(i)], kWords);
    if (!k.ok()) return k.status();
    auto value = Resolve(run, v.refs[static_cast<std::size_t>(i + 1)]);
    if (!value.ok()) return value.status();
    if (value->type != 'N') return ErrorCode::kWrongOperands;
    auto n = UnsignedCount(format::LoadF64(value->data.first<8>()));
    if (!n.ok()) return n.status();
    (*k == 1 ? run.disconnect.max_inst : run.disconnect.max_reps) = *n;
  }
  return Status();
}

Status VerbSetEscape(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"OFF", 3}, {"ON", 2}};
  if (v.count != 1) return ErrorCode::kWrongOperands;
  auto k = MatchKeyword(run, v.refs[0], kWords);
  if (!k.ok()) return k.status();
  run.escape_on = *k == 2;
  return Status();
}

// SET SAFETY, SCOREBOARD, STATUS, TALK: settings without an effect here;
// the handler only checks the keyword.
Status VerbSetKeywordOnly(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"OFF", 3}, {"ON", 2}};
  if (v.count == 0) return Status();
  if (v.count != 1) return ErrorCode::kWrongOperands;
  return MatchKeyword(run, v.refs[0], kWords).status();
}

// HALT [list]: closes output redirection, prints like ? and ends with 1006.
Status VerbHalt(Run& run, const ValueList& v) {
  HooksOf(run).close_redirection(run);
  WriteText(run, "\r");
  for (int i = 0; i < v.count; ++i) {
    if (i > 0) WriteText(run, " ");
    auto value = Resolve(run, v.refs[static_cast<std::size_t>(i)]);
    if (!value.ok()) return value.status();
    Status s = HooksOf(run).display_value(run, *value);
    if (!s.ok()) return s;
  }
  return ErrorCode::kHalt;
}

// The error path of a failing step: true when ON ERROR took the failure.
bool TakeError(Run& run, Status failure) {
  const std::uint16_t c = failure.raw();
  TrapRecord& t = run.traps[kTrapError];
  if (!(failure.code() == ErrorCode::kDisconnected && (t.flags & kTrapRunning) != 0))
    run.last_error = c;
  (void)HooksOf(run).write_pending_changes(run);
  if (run.disconnect.resumed || run.hold_off || (t.flags & kTrapArmed) == 0 ||
      (t.flags & kTrapRunning) != 0 || !failure.trappable()) {
    return false;
  }
  t.saved = run.record.position;
  RestartPoll(run);
  if (!CallRoutine(run, t.routine, NextRecordPosition(run)).ok()) return false;
  t.flags |= kTrapRunning;
  t.depth = static_cast<std::uint8_t>(run.depth);
  return true;
}

// Pending writes after a failure that stands: a trappable failure is tried
// up to 12 times, then the step ends with a system fault.
Status RetryPendingWrites(Run& run, Status failure) {
  Status w = HooksOf(run).write_pending_changes(run);
  for (int i = 0; !w.ok() && w.trappable() && i < kMaxWriteRetries; ++i) {
    w = HooksOf(run).write_pending_changes(run);
  }
  if (!w.ok() && w.trappable()) return SystemFault(run, 0x0044);
  return failure;
}

Status EnterDisconnectRoutine(Run& run) {
  DisconnectState& d = run.disconnect;
  run.has_resume = run.has_return = run.has_one_shot = run.has_jump = false;
  Status s = CallRoutine(run, d.routine, run.record.position);
  if (!s.ok()) return s;
  d.running = true;
  d.depth = run.depth;
  d.inst_used = 0;
  d.reps_used = 0;
  return Status();
}

}  // namespace

VerbHandler ConditionalHandler() { return VerbConditional; }
VerbHandler JumpHandler() { return VerbJump; }

std::uint32_t NextRecordPosition(const Run& run) {
  return run.record.position + 2u + run.record.length;
}

void RegisterCoreVerbs(Dispatch& d) {
  RegisterVerb(d, V(VerbCode::kQuit), VerbQuit);
  for (VerbCode c :
       {VerbCode::kDoCase, VerbCode::kExit, VerbCode::kLoop, VerbCode::kEndDo, VerbCode::kJump}) {
    RegisterVerb(d, V(c), VerbJump);
  }
  for (VerbCode c : {VerbCode::kDoWhile, VerbCode::kIf, VerbCode::kCase})
    RegisterVerb(d, V(c), VerbConditional);
  RegisterVerb(d, V(VerbCode::kDo), VerbDo);
  for (VerbCode c : {VerbCode::kProcedure, VerbCode::kSetProcedureTo, VerbCode::kOtherwise,
                     VerbCode::kEndCase, VerbCode::kLoopExit, VerbCode::kElse, VerbCode::kEndIf,
                     VerbCode::kHandlerEnd, VerbCode::kCloseProcedure}) {
    RegisterVerb(d, V(c), VerbNothing);
  }
  RegisterVerb(d, V(VerbCode::kReturn), VerbReturn);
  RegisterVerb(d, V(VerbCode::kReturnToMaster), VerbReturnToMaster);
  RegisterVerb(d, V(VerbCode::kRetry), VerbRetry);
  RegisterVerb(d, V(VerbCode::kOnKey), VerbOnKey);
  RegisterVerb(d, V(VerbCode::kOnEscape), VerbOnEscape);
  RegisterVerb(d, V(VerbCode::kOnError), VerbOnError);
  RegisterVerb(d, V(VerbCode::kOnNewmail), VerbOnNewmail);
  RegisterVerb(d, V(VerbCode::kOnDisconnect), VerbOnDisconnect);
  RegisterVerb(d, V(VerbCode::kSetDisconnect), VerbSetDisconnect);
  RegisterVerb(d, V(VerbCode::kSetEscape), VerbSetEscape);
  for (int c : {176, 177, 178, 179, 181})
    RegisterVerb(d, static_cast<std::uint16_t>(c), VerbSetKeywordOnly);
  RegisterVerb(d, V(VerbCode::kHalt), VerbHalt);
}

Status CallRoutine(Run& run, std::uint32_t routine, std::uint32_t return_position) {
  if (run.depth >= kMaxDepth) return ErrorCode::kTooDeep;
  Frame& f = run.frames[static_cast<std::size_t>(run.depth + 1)];
  f.saved_procedure = run.procedure;
  f.return_position = return_position;
  ++run.depth;
  run.procedure = kEventProcedure;
  Jump(run, routine);
  return Status();
}

Status Step(Run& run) {
  const Hooks& h = HooksOf(run);
  if (run.dynamic_buffers) {
    // The data engine's write-out also fits its page cache to the dynamic
    // buffers: a change of their count needs it now.
    const int buffers = run.dynamic_buffer_count;
    KeepDynamicBuffers(run);
    if (run.dynamic_buffer_count != buffers) run.changes_written = false;
  }
  h.release_temporaries(run);
  // Changes are written through before every record. The write-out that
  // ended the previous step did it when it succeeded and this line's code
  // has run nothing since but the poll (no record changes there).
  Status s;
  if (!run.changes_written && WriteThroughDue(run)) s = h.write_pending_changes(run);
  run.changes_written = false;
  if (!s.ok()) return s;

  const std::uint32_t position = TakeNextPosition(run);
  s = FetchRecord(run, position);
  if (!s.ok()) return s;

  // While READ runs through a format procedure only its own records run.
  const std::uint16_t verb = run.record.verb;
  if (run.format_read && run.depth != run.format_depth && verb != V(VerbCode::kAtSayGet) &&
      verb != V(VerbCode::kReturn) && verb != V(VerbCode::kRead)) {
    return Status();
  }

  bool called = false;
  s = CheckEvents(run, called);
  if (!s.ok() || called) return s;

  // The verbs the evaluator does itself (assignment, conditions, jumps)
  // are none of those that settle pending updates first, so the compact
  // hook is asked before the verb is looked at; it only decodes the record
  // when it leaves it to the general way.
  if (h.execute_compact == nullptr || !h.execute_compact(run, s)) {
    if (verb == V(VerbCode::kReplace) || verb == V(VerbCode::kRead) ||
        verb == V(VerbCode::kAppendBlank) || verb == V(VerbCode::kAppendFrom)) {
      s = h.settle_updates(run);
      if (!s.ok()) return s;
    }
    ValueList& values = run.values;
    s = h.evaluate_operands(run, values);
    if (s.ok() && run.pending_parameters >= 0 && verb != V(VerbCode::kProcedure) &&
        verb != V(VerbCode::kParameters)) {
      run.hold_off = false;
      s = ErrorCode::kParametersPending;
    }
    if (s.ok()) {
      const Dispatch& d = *run.module->dispatch;
      const VerbEntry* e = verb < d.main.size() ? &d.main[verb] : FindVerb(d, verb);
      if (e != nullptr && e->kind == VerbKind::kHandler && e->handler != nullptr) {
        s = e->handler(run, values);
      } else {
        s = UnhandledCode(e);
      }
    }
    // Whatever a handler did, a name may now read another value.
    ++run.memory.names_generation;
  }
  if (s.code() == ErrorCode::kParametersPending) run.hold_off = false;
  Status w;
  if (WriteThroughDue(run)) w = h.write_pending_changes(run);
  run.changes_written = w.ok();
  if (s.ok() && !w.ok()) s = w;
  return s;
}

void PollStep(Run& run) {
  if (run.switches.poll_kind == PollKind::kCount) {
    if (run.poll_counter <= 1) {
      HostPoll(run);
      run.poll_counter = run.switches.poll_period;
    } else {
      --run.poll_counter;
    }
    return;
  }
  const std::uint32_t now = HostTicks(run);
  if (static_cast<std::int32_t>(now - run.poll_deadline) >= 0) {
    HostPoll(run);
    run.poll_deadline = HostTicks(run) + run.switches.poll_period;
  }
}

void ArmPoll(Run& run) {
  run.poll_counter = 1;
  run.poll_deadline = HostTicks(run);
}

void RestartPoll(Run& run) {
  run.poll_counter = run.switches.poll_period;
  run.poll_deadline = HostTicks(run) + run.switches.poll_period;
}

Status CountRepetition(Run& run) {
  DisconnectState& d = run.disconnect;
  if (!d.running) return Status();
  ++d.reps_used;
  if (d.max_reps != 0 && d.reps_used > d.max_reps) return ErrorCode::kMaxRepsUsed;
  return Status();
}

Status RunLoop(Run& run) {
  run.in_main_loop = true;
  run.changes_written = false;
  // The data engine hands its marks over again at its first call: the
  // run's line may not be the one of a previous entry.
  run.write_pending_mark = nullptr;
  run.fitted_buffers = nullptr;
  RestartPoll(run);
  const std::uint32_t step_limit = run.module->dispatch->step_limit;
  Status result;
  for (;;) {
    DisconnectState& d = run.disconnect;
    if (d.running && d.max_inst != 0) {
      if (d.inst_used >= d.max_inst) {
        result = ErrorCode::kMaxInstUsed;
        break;
      }
      ++d.inst_used;
    }
    if (step_limit != 0 && run.steps >= step_limit) {
      result = ErrorCode::kSystemProblem;
      break;
    }
    ++run.steps;
    Status s = Step(run);
    if (d.unwinding) {
      // The caller dropped during a service call of this step: the rest of
      // the instruction was abandoned; its outcome is the completion code.
      d.unwinding = false;
      s = format::Status::FromRaw(d.completion_code);
    }
    if (!s.ok()) ++run.memory.names_generation;  // the error's work below
    if (s.ok()) {
      // PollStep, its count mode's countdown inline.
      if (run.switches.poll_kind == PollKind::kCount && run.poll_counter > 1)
        --run.poll_counter;
      else
        PollStep(run);
      continue;
    }
    if (s.code() == ErrorCode::kNormalEnd) {
      result = s;
      break;
    }
    if (TakeError(run, s)) continue;
    if (s.code() == ErrorCode::kDisconnected && d.armed && !d.running) {
      Status entered = EnterDisconnectRoutine(run);
      if (entered.ok()) continue;
      s = entered;
    }
    result = RetryPendingWrites(run, s);
    break;
  }
  run.in_main_loop = false;
  return result;
}

}  // namespace runtime
