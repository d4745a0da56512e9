// Fuzzes load-and-run with the whole module glue: any bytes as the compiled
// program file, so that damaged operand lists, function lists and glossary
// entries reach the evaluator, the variables and the functions. The run
// must end with a code under its step budget; never a crash or a read
// outside the run's stores.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/core/test_host.h"
#include "runtime/module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runtime::testing::TestHost host;
  runtime::InstallModule(host.dispatch);
  host.dispatch.step_limit = 20000;
  host.drop_at_end = true;
  host.PutFile("P.NAX", std::vector<std::uint8_t>(data, data + size));
  (void)host.Run("P /Q");
  return 0;
}
