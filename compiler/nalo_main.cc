// nalo: the compiler's command line. C: is the host's root and the current
// directory is the process's, so host paths work as they are written.
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/options.h"
#include "platform/dos/host_dos.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --help is ours, not a source name: the usage text, and success.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    const std::string_view usage = compiler::UsageText();
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  auto dos = platform::MakeCommandLineDos();
  return compiler::RunCompiler(*dos, args, [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  });
}
