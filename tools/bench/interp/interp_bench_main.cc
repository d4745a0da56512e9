// The interpreter benchmark: compiles each workload with the compiler and
// runs it in process with the whole module glue, the caller's output kept
// in memory. Prints the program's own result lines, then iterations and
// executed records per second and the process's peak memory.
//
//   interp_bench [--repeat N] WORKLOAD.PRG ITERATIONS ...
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "runtime/core/test_host.h"
#include "runtime/module/module.h"

namespace {

// The high-water mark covers the whole process and never falls, so with several workloads a later
// line includes the peak of those before it. On Linux ru_maxrss counts in KiB, the unit main
// prints.
long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::vector<std::pair<std::string, long>> workloads;
  // Arguments are taken in pairs: "--repeat 3 A.PRG 1000 B.PRG 500" gives repeat 3 and two
  // workloads. --repeat holds for all workloads, wherever it stands.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else if (i + 1 < argc) {
      workloads.emplace_back(a, std::atol(argv[i + 1]));
      ++i;
    }
  }
  if (workloads.empty()) {
    std::fprintf(stderr, "usage: interp_bench [--repeat N] WORKLOAD.PRG ITERATIONS ...\n");
    return 2;
  }
  for (const auto& [path, iterations] : workloads) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 2;
    }
    std::string text = ss.str();
    // Only a text without a single CR is converted. Stepping k by 2 passes the CR LF just written;
    // a smaller step would find the same LF again and never end.
    if (text.find('\r') == std::string::npos) {
      for (std::size_t k = 0; (k = text.find('\n', k)) != std::string::npos; k += 2) text.replace(k, 1, "\r\n");
    }
    // A new host for each workload keeps the files of the one before out of its way, as all use
    // the name W.PRG. Compiling stays outside the timed span.
    runtime::testing::TestHost host;
    runtime::InstallModule(host.dispatch);
    host.dos.PutHostFile('C', "W.PRG", text);
    std::string console;
    const std::vector<std::string> args = {"C:\\W.PRG"};
    if (compiler::RunCompiler(host.dos, args, [&](std::string_view s) { console += s; }) != 0) {
      std::fprintf(stderr, "%s does not compile:\n%s", path.c_str(), console.c_str());
      return 1;
    }
    std::vector<double> seconds;
    std::uint32_t steps = 0;
    std::string out;
    for (int r = 0; r < repeat; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      out = host.Run("W /Q");
      const auto t1 = std::chrono::steady_clock::now();
      seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
      // The step count and the output are those of the last run.
      steps = host.run().steps;
    }
    std::sort(seconds.begin(), seconds.end());
    // With five runs this is the third fastest; an even number takes the upper of the two middle
    // times.
    const double median = seconds[seconds.size() / 2];
    for (char& c : out)
      if (c == '\r') c = '\n';
    std::printf("%s", out.c_str());
    std::printf("\n%s: median %.3f s of %d runs, %.0f iterations/s, %.0f records/s (%u records), peak %ld KiB\n",
                path.c_str(), median, repeat, static_cast<double>(iterations) / median,
                static_cast<double>(steps) / median, steps, PeakKilobytes());
  }
  return 0;
}
