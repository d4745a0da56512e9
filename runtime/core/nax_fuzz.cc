// Fuzzes load-and-run: any bytes as the compiled program file, run through
// the run entry with a test host whose caller hangs up at the first key
// wait, under a step budget. The run must end with a code, never crash or
// read outside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/core/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runtime::testing::TestHost host;
  host.dispatch.step_limit = 20000;
  host.drop_at_end = true;
  // The first bytes of a program rarely matter for keys: a few typed keys
  // (an ESC among them) exercise the traps and the abort prompt.
  host.keys = "a\x1bn";
  host.PutFile("P.NAX", std::vector<std::uint8_t>(data, data + size));
  (void)host.Run("P /Q");
  return 0;
}
