// Fuzz target: the whole compile of one in-memory source file. The first
// byte picks a few options so that /DB, /XC, /XBLANKS and /REL11 paths are
// reached too; the rest is the source. Nothing may crash, hang or read
// outside a buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "platform/dos/memory_dos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  platform::MemoryDos dos;
  dos.PutHostFile('C', "FUZZ.PRG", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  dos.PutHostFile('C', "PROC1.PRG", "PROCEDURE proc1\n? 1\nRETURN\n");
  std::vector<std::string> args = {"FUZZ.PRG", "FUZZ.NAX", "FUZZ.LST"};
  if (flags & 1) args.push_back("/DB");
  if (flags & 2) args.push_back("/XC");
  if (flags & 4) args.push_back("/XBLANKS");
  if (flags & 8) args.push_back("/REL11");
  if (flags & 16) args.push_back("/L");
  if (flags & 32) args.push_back("/XS");
  std::size_t console = 0;
  (void)compiler::RunCompiler(dos, args,
                              [&console](std::string_view text) { console += text.size(); });
  return 0;
}
