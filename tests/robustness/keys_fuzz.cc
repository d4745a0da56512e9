// Fuzz target: any key stream typed into a program that asks with ACCEPT,
// INPUT (whose answer is an expression compiled at run time), a READ of a
// small form and WAIT, through the whole module. The run must end (by its
// end, an error code or the caller dropping when the keys run out) within
// its step budget; never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/test_host.h"
#include "runtime/module/module.h"
#include "tests/robustness/compiled_program.h"

namespace {

// The program, compiled once.
const std::vector<std::uint8_t>& Program() {
  static const std::vector<std::uint8_t> nax = [] {
    const std::string source =
        "ON ERROR ? ERROR()\r\n"
        "ACCEPT \"name? \" TO a\r\n"
        "INPUT \"number? \" TO b\r\n"
        "c = SPACE(10)\r\n"
        "d = 0\r\n"
        "e = .F.\r\n"
        "@ 1, 1 SAY \"text\" GET c PICTURE \"@!\"\r\n"
        "@ 2, 1 SAY \"amount\" GET d PICTURE \"999.99\" RANGE 0, 500\r\n"
        "@ 3, 1 SAY \"ok\" GET e\r\n"
        "READ\r\n"
        "WAIT TO k\r\n"
        "? a, b, c, d, e, k\r\n";
    return robustness_test::CompiledProgram(source);
  }();
  return nax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (Program().empty()) __builtin_trap();  // the program must compile
  runtime::testing::TestHost host;
  runtime::InstallModule(host.dispatch);
  host.dispatch.step_limit = 20000;
  host.drop_at_end = true;
  host.keys.assign(reinterpret_cast<const char*>(data), size);
  host.PutFile("P.NAX", Program());
  (void)host.Run("P /Q");
  return 0;
}
