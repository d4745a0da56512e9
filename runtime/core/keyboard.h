// The run's raw key queue: key bytes taken from the host and not yet used.
// Peeking reads a waiting key into the queue so that a trap check can see it
// without losing it; the keyboard layer of the screen part translates
// sequences on top of this.
#ifndef RUNTIME_CORE_KEYBOARD_H_
#define RUNTIME_CORE_KEYBOARD_H_

#include <cstdint>

#include "format/status.h"
#include "runtime/core/run.h"

namespace runtime {

inline constexpr std::uint8_t kEscKey = 0x1B;

// The next key without taking it; -1 when none is waiting.
format::Result<int> PeekKey(Run& run);
// The key after the next one without taking either; -1 when no second key
// is waiting. REQUIRES: PeekKey found one.
format::Result<int> PeekSecondKey(Run& run);
// Reads the key the host has just said is waiting into the queue, as
// PeekKey does after its look at the host.
format::Status ReadWaitingKey(Run& run);
// Takes the next key; REQUIRES: PeekKey found one.
std::uint8_t TakeKey(Run& run);
// Waits for a key and takes it.
format::Result<std::uint8_t> WaitKey(Run& run);

}  // namespace runtime

#endif  // RUNTIME_CORE_KEYBOARD_H_
