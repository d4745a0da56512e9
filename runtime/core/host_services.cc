/*
 * Wraps the host's service slots, which may be null, behind functions that return a status, a
 * value or nothing. A wrapper settles the null slot and, where it matters, the resumed state
 * first, then opens a ServiceCall around the slot call and passes the result through Outcome.
 * ResumeRun is the other half: it leaves a completion code in the run's DisconnectState, and the
 * next Outcome consumes it, so a drop during a slot call comes back as the result of that very
 * call.
 */
#include "runtime/core/host_services.h"

#include <array>

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

NaloomHeader& H(Run& run) { return *run.module->header; }

// Brackets one host call: marks it resumable while ON DISCONNECT is armed and
// the call comes from the main loop, and turns a completion by the resume
// entry into its code.
class ServiceCall {
 public:
  explicit ServiceCall(Run& run) : run_(run) {
    DisconnectState& d = run_.disconnect;
    // ResumeRun picks its code by this flag, so it must be up before the slot is entered.
    if (d.armed && !d.resumed && run_.in_main_loop) d.call_pending = true;
  }
  ~ServiceCall() { run_.disconnect.call_pending = false; }
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;

  // The outcome of the host's result r. A failure value counts only for
  // the slots whose failures the module acts on (44 and 94); for the others
  // only the completion by the resume entry does.
  Status Outcome(std::int32_t r, bool failures_count = false) {
    DisconnectState& d = run_.disconnect;
    // A completion overrides whatever r the slot returned. It is cleared here so that it is
    // reported once; RunLoop takes the code from completion_code when it sees unwinding set.
    if (d.completion != 0) {
      const auto code = static_cast<ErrorCode>(d.completion);
      d.completion_code = d.completion;
      d.completion = 0;
      d.unwinding = true;
      return code;
    }
    if (r < 0 && failures_count) return Status::FromRaw(static_cast<std::uint16_t>(-r));
    return Status();
  }

 private:
  Run& run_;
};

}  // namespace

Status WaitForEvents(Run& run, std::uint16_t mask) {
  ++run.key_activity;
  if (run.disconnect.resumed && (mask & NALOOM_EVENT_KEYBOARD) != 0) return ErrorCode::kCallerGone;
  if (H(run).wait_for_events == nullptr) return Status();
  ServiceCall call(run);
  return call.Outcome(H(run).wait_for_events(run.line, mask));
}

void HostPoll(Run& run) {
  run.quiet_skip = 0;  // the event check asks the host again at once
  if (H(run).poll == nullptr) return;
  ServiceCall call(run);
  (void)call.Outcome(H(run).poll(run.line));
}

format::Result<std::uint8_t> HostReadKey(Run& run) {
  ++run.key_activity;
  if (run.disconnect.resumed) return ErrorCode::kCallerGone;
  if (H(run).read_key == nullptr) return ErrorCode::kCallerGone;
  ServiceCall call(run);
  const std::int32_t r = H(run).read_key(run.line);
  Status s = call.Outcome(r);
  if (!s.ok()) return s;
  // Outcome lets a negative r pass here, so it must be caught before the masking below: -1 & 0xFF
  // would turn into key 0xFF.
  if (r < 0) return ErrorCode::kCallerGone;  // no key to give
  auto key = static_cast<std::uint8_t>(r & 0xFF);
  if (!run.ibm_graphics) key &= 0x7F;
  return key;
}

format::Result<bool> HostKeyWaiting(Run& run) {
  ++run.key_activity;
  if (run.disconnect.resumed) return ErrorCode::kCallerGone;
  if (H(run).key_waiting == nullptr) {
    run.quiet_look = run.key_activity;
    return false;
  }
  std::int32_t r = 0;
  {
    ServiceCall call(run);
    r = H(run).key_waiting(run.line);
    Status s = call.Outcome(r);
    if (!s.ok()) return s;
  }
  // Marks the latest look as one that found nothing. PeekEventKey compares quiet_look with
  // key_activity, so a read or look after this one, which raises the counter, makes the mark
  // stale.
  if (r <= 0) run.quiet_look = run.key_activity;
  return r > 0;
}

void HostSend(Run& run, std::span<const std::uint8_t> text) {
  if (run.disconnect.resumed || H(run).send_text == nullptr) return;
  // One byte more than a piece holds, since the terminator goes to piece[n] and n can reach
  // NALOOM_MAX_SEND.
  std::array<std::uint8_t, NALOOM_MAX_SEND + 1> piece{};
  std::size_t n = 0;
  auto send = [&] {
    piece[n] = NALOOM_TEXT_END;
    // Each piece gets its own bracket. The status is dropped, yet a disconnect still ends the
    // instruction, because Outcome has set unwinding.
    ServiceCall call(run);
    (void)call.Outcome(H(run).send_text(run.line, piece.data()));
    n = 0;
  };
  for (std::uint8_t c : text) {
    if (run.disconnect.resumed) return;  // the caller dropped during an earlier piece
    if (c == NALOOM_TEXT_END) {
      if (!run.ibm_graphics) continue;
      c = 0x7F;
    }
    piece[n++] = c;
    if (n == NALOOM_MAX_SEND) send();
  }
  // A text that ends on a full piece has n back at 0, so no empty piece follows it.
  if (n > 0 && !run.disconnect.resumed) send();
}

void HostFlush(Run& run) {
  if (run.disconnect.resumed || H(run).flush_output == nullptr) return;
  ServiceCall call(run);
  (void)call.Outcome(H(run).flush_output(run.line));
}

Status HostSwitchLine(Run& run, std::uint8_t line) {
  if (H(run).switch_line == nullptr) return Status();
  ServiceCall call(run);
  Status s = call.Outcome(H(run).switch_line(run.line, line), true);
  if (s.ok() || s.code() == ErrorCode::kDisconnected) return s;
  return ErrorCode::kLineSwitchFailed;
}

void HostStartTimer(Run& run, std::uint16_t units) {
  if (H(run).start_timer == nullptr) return;
  ServiceCall call(run);
  (void)call.Outcome(H(run).start_timer(run.line, units));
}

void HostRunState(Run& run, std::uint16_t value) {
  if ((H(run).options & NALOOM_OPTION_TIMER) == 0 || H(run).run_state == nullptr) return;
  ServiceCall call(run);
  (void)call.Outcome(H(run).run_state(run.line, value));
}

Status HostCommand(Run& run, std::uint16_t command, std::span<const std::uint8_t> text) {
  if (run.disconnect.resumed) return ErrorCode::kCallerGone;
  // A null slot is a failure here, while HostSwitchLine reports success for one.
  if (H(run).host_command == nullptr) return ErrorCode::kHostCommandFailed;
  ServiceCall call(run);
  Status s = call.Outcome(
      H(run).host_command(run.line, command, text.data(), static_cast<std::uint16_t>(text.size())),
      true);
  if (s.ok() || s.code() == ErrorCode::kDisconnected) return s;
  return s.raw() == 1 ? ErrorCode::kHostCommandRefused : ErrorCode::kHostCommandFailed;
}

void ResumeRun(Run& run) {
  DisconnectState& d = run.disconnect;
  // A repeated resume must not replace the first completion, which may not have been consumed yet.
  if (d.resumed) return;
  d.resumed = true;
  // With no call pending the code waits in completion until the next wrapper that reaches Outcome,
  // possibly several instructions later.
  d.completion = static_cast<std::uint16_t>(d.call_pending ? ErrorCode::kDisconnected
                                                           : ErrorCode::kNoSnapshot);
}

}  // namespace runtime
