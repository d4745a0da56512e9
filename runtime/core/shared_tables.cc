/*
 * Returns every shared slot, file entry and message entry to its defaults, but leaves coprocessor
 * and printers as they were.
 */
#include "runtime/core/shared_tables.h"

namespace runtime {

void ResetSharedTables(SharedTables& shared) {
  for (RunSlot& s : shared.slots) s = RunSlot{};
  shared.busy_slots = 0;
  for (SharedFileEntry& f : shared.files) f = SharedFileEntry{};
  for (MessageIndexEntry& m : shared.messages) m = MessageIndexEntry{};
  shared.initialised = false;
}

}  // namespace runtime
