// compiler_bench [lines] [runs]: compiles a generated program of `lines`
// lines (100,000 by default) `runs` times (7) in a scratch directory through
// the real DOS services and prints each run and the median lines per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "platform/dos/host_dos.h"
#include "tools/bench/compiler/program_generator.h"

// Times the compiler on one generated source file. The source is written once into a scratch
// directory, which becomes the current one so that the bare name BENCH.PRG resolves; each run then
// gets its own DOS object and console buffer. Wall-clock and CPU rates go into two lists that are
// reduced to medians at the end. A nonzero compiler status prints the captured console text and
// ends the benchmark with exit code 1.
int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  namespace fs = std::filesystem;
  // The process id keeps benchmarks running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("nalo-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  { std::ofstream(dir / "BENCH.PRG", std::ios::binary) << bench::GenerateProgram(lines); }
  fs::current_path(dir);
  std::vector<double> rates;
  std::vector<double> cpu_rates;
  for (int r = 0; r < runs; ++r) {
    auto dos = platform::MakeCommandLineDos();
    std::string console;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    const int status = compiler::RunCompiler(*dos, std::vector<std::string>{"BENCH.PRG"},
                                             [&console](std::string_view t) { console += t; });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    if (status != 0) {
      std::fprintf(stderr, "compile failed:\n%s\n", console.c_str());
      return 1;
    }
    rates.push_back(lines / seconds);
    cpu_rates.push_back(lines / cpu);
    std::printf("run %d: %.3f s, %.0f lines per second (%.3f s of CPU: %.0f lines per second)\n",
                r + 1, seconds, rates.back(), cpu, cpu_rates.back());
  }
  // Sorted separately, so the two medians can come from different runs. With 7 runs index 3 is the
  // middle; 4 runs take index 2, the upper of the middle two.
  std::sort(rates.begin(), rates.end());
  std::sort(cpu_rates.begin(), cpu_rates.end());
  std::printf("median: %.0f lines per second (%d lines, %d runs)\n", rates[rates.size() / 2], lines,
              runs);
  std::printf("median by CPU time: %.0f lines per second\n", cpu_rates[cpu_rates.size() / 2]);
  // Step out first: some systems refuse to delete the current directory.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
