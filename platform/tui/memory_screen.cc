// Scripted keys for the in-memory screen.
#include "platform/tui/memory_screen.h"

namespace platform::tui {

int MemoryScreen::ReadKey() {
  // A probe queued after k keys runs when key k + 1 is asked for (or when
  // the script has ended), so the screen is complete at that moment.
  while (!probes_.empty() && probes_.front().first <= keys_taken_) {
    probes_.front().second(*this);
    probes_.pop_front();
    ++probes_run_;
  }
  if (keys_.empty()) return key::kNone;
  int k = keys_.front();
  keys_.pop_front();
  ++keys_taken_;
  ++keys_read_;
  return k;
}

}  // namespace platform::tui
