// The module's only way out: every call of a host service slot goes through
// here, so that the rules for the resumed state and for resumable calls hold
// in one place.
//
// While ON DISCONNECT is armed, a call made from the interpreter's main loop
// is resumable: if the caller drops during it, the host enters the resume
// entry, and the call completes as a failure with 1210 (the interrupted
// instruction is then abandoned, see `DisconnectState::unwinding`). In the
// resumed state output calls are skipped, and keyboard and host-command
// calls fail with 1215 without reaching the host.
#ifndef RUNTIME_CORE_HOST_SERVICES_H_
#define RUNTIME_CORE_HOST_SERVICES_H_

#include <cstdint>
#include <span>

#include "format/status.h"
#include "runtime/core/run.h"

namespace runtime {

// Slot 12. The keyboard bit fails with 1215 while resumed.
format::Status WaitForEvents(Run& run, std::uint16_t mask);
// Slot 16.
void HostPoll(Run& run);
// Slot 20: one key byte, masked to 7 bits unless the caller allows 8-bit keys.
format::Result<std::uint8_t> HostReadKey(Run& run);
// Slot 24.
format::Result<bool> HostKeyWaiting(Run& run);
// Slot 36: sends `text` in pieces of at most 99 bytes. A 0x80 byte (which
// would end a piece) becomes 0x7F for IBM-graphics callers and is dropped
// otherwise. Failures are ignored, as for every slot but 44 and 94.
void HostSend(Run& run, std::span<const std::uint8_t> text);
// Slot 40.
void HostFlush(Run& run);
// Slot 44: a failure becomes 1127 unless it is the resume code 1210.
format::Status HostSwitchLine(Run& run, std::uint8_t line);
// Slot 48.
void HostStartTimer(Run& run, std::uint16_t units);
// Slot 52, only with the timer option.
void HostRunState(Run& run, std::uint16_t value);
// Slot 94: failure value 1 becomes 1228, any other 1229.
format::Status HostCommand(Run& run, std::uint16_t command, std::span<const std::uint8_t> text);

// The host's tick counter (0 when the host gave none). The host's clock
// thread stores it atomically while the run reads it, so the read is an
// atomic one too (relaxed: a tick is a moment, not a fence).
inline std::uint32_t HostTicks(const Run& run) {
  const NaloomHeader& h = *run.module->header;
  return h.ticks == nullptr ? 0 : __atomic_load_n(h.ticks, __ATOMIC_RELAXED);
}

// The resume entry's work on a run: sets the resumed flag and completes the
// pending resumable call (1210), or marks the run to end with 1216 when no
// call was pending.
void ResumeRun(Run& run);

}  // namespace runtime

#endif  // RUNTIME_CORE_HOST_SERVICES_H_
