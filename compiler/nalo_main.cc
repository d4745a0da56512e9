// nalo: the compiler's command line. C: is the host's root and the current
// directory is the process's, so host paths work as they are written.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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
  // Every compile in a directory writes and reads its pass-1 temp file
  // NALO$P$1.$$$ there: one started meanwhile would delete and rewrite it
  // under this one, which would then write the other's program. Compiles
  // in one directory take turns (the lock goes with the process).
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here >= 0 && flock(here, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    std::fputs("nalo: waiting for another compile in this directory\n", stderr);
    while (flock(here, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  auto dos = platform::MakeCommandLineDos();
  return compiler::RunCompiler(*dos, args, [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  });
}
