/*
 * Keeps keys already read from the host in a ring buffer, so that looking ahead does not use them
 * up. The peeks turn to the host only when the queue holds too few keys, and read only after it
 * reports one waiting. Taking a key advances the head, and new keys go in behind the last one.
 */
#include "runtime/core/keyboard.h"

#include <cassert>

#include "runtime/core/host_services.h"

namespace runtime {
namespace {

void Push(Run& run, std::uint8_t key) {
  ++run.key_activity;
  if (run.key_count == run.keys.size()) return;  // full: the key is lost, as typed ahead too far
  // With 8 places, the head at 6 and 3 keys held, the new key goes to (6 + 3) % 8 = 1.
  run.keys[(run.key_head + run.key_count) % run.keys.size()] = key;
  ++run.key_count;
}

}  // namespace

format::Result<int> PeekKey(Run& run) {
  ++run.key_activity;
  if (run.key_count == 0) {
    auto waiting = HostKeyWaiting(run);
    if (!waiting.ok()) return waiting.status();
    if (!*waiting) return -1;
    auto key = HostReadKey(run);
    if (!key.ok()) return key.status();
    Push(run, *key);
  }
  return static_cast<int>(run.keys[run.key_head]);
}

format::Status ReadWaitingKey(Run& run) {
  auto key = HostReadKey(run);
  if (!key.ok()) return key.status();
  Push(run, *key);
  return format::Status();
}

format::Result<int> PeekSecondKey(Run& run) {
  assert(run.key_count > 0);
  ++run.key_activity;
  if (run.key_count < 2) {
    auto waiting = HostKeyWaiting(run);
    if (!waiting.ok()) return waiting.status();
    if (!*waiting) return -1;
    auto key = HostReadKey(run);
    if (!key.ok()) return key.status();
    Push(run, *key);
    if (run.key_count < 2) return -1;  // the queue is full
  }
  return static_cast<int>(run.keys[(run.key_head + 1) % run.keys.size()]);
}

std::uint8_t TakeKey(Run& run) {
  assert(run.key_count > 0);
  ++run.key_activity;
  const std::uint8_t key = run.keys[run.key_head];
  run.key_head = (run.key_head + 1) % run.keys.size();
  --run.key_count;
  return key;
}

format::Result<std::uint8_t> WaitKey(Run& run) {
  ++run.key_activity;
  if (run.key_count > 0) return TakeKey(run);
  format::Status s = WaitForEvents(run, NALOOM_WAIT_FOR_KEY);
  if (!s.ok()) return s;
  // The queue was empty before the wait, so this key goes from the host to the caller without
  // entering the queue.
  return HostReadKey(run);
}

}  // namespace runtime
