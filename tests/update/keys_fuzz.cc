// Fuzzes the full-screen interface with key bytes: every script must end
// (the screens leave when the keys run out), leave no window open and keep
// every program file at its size.
#include <cstddef>
#include <cstdint>

#include "tests/update/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  update_tests::World w;
  for (std::size_t i = 0; i < size; ++i) w.screen.Key(data[i]);
  int rc = w.Run({});
  if (rc != 0) __builtin_trap();
  if (w.screen.open_windows() != 0) __builtin_trap();
  if (w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE").size() != 200) __builtin_trap();
  if (w.dos.Data("C:\\SKAV\\PROGS\\MAIL.OVL").size() != 120) __builtin_trap();
  return 0;
}
