// Fuzz target over the texts a program and its callers hand the runtime:
// the first byte chooses how the rest is used.
//   even: the rest is a memory file for RESTORE FROM;
//   odd:  the rest (at most 254 bytes) is the text of variable c, which the
//         program gives to TYPE(), expands as a macro, and compiles as an
//         expression with & inside a text.
// Any input must end in a value or a code; never a crash, a hang or a read
// outside the pools.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "runtime/core/test_host.h"
#include "runtime/module/module.h"

namespace {

struct Fixture {
  runtime::testing::TestHost host;
  Fixture() {
    runtime::InstallModule(host.dispatch);
    const std::string source =
        "SET DIVIDE BY ZERO TO ERROR\r\n"
        "RESTORE FROM f\r\n"
        "? TYPE(c)\r\n"
        "x = \"[&c.]\"\r\n"
        "? &c\r\n"
        "DECLARE a[3]\r\n"
        "STORE &c TO a[1]\r\n";
    host.dos.PutHostFile('C', "P.PRG", source);
    const std::vector<std::string> args = {"C:\\P.PRG"};
    (void)compiler::RunCompiler(host.dos, args, [](std::string_view) {});
  }
};

std::string TextEntry(const std::uint8_t* data, std::size_t size) {
  if (size > 254) size = 254;
  std::string e(32, '\0');
  e[0] = 'C';
  e[11] = static_cast<char>(0xC3);
  e[16] = static_cast<char>(size + 1);
  e.append(reinterpret_cast<const char*>(data), size);
  e.push_back('\0');
  e.push_back('\x1A');
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture* fixture = new Fixture();
  if (size == 0) return 0;
  const bool as_text = (data[0] & 1) != 0;
  const std::string file = as_text ? TextEntry(data + 1, size - 1)
                                   : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  fixture->host.dos.PutHostFile('C', "F.MEM", file);
  fixture->host.Run("P /Q");
  return 0;
}
