// compiler_bench_gen [lines] > program.prg: writes the benchmark program.
#include <cstdio>
#include <cstdlib>

#include "tools/bench/compiler/program_generator.h"

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string program = bench::GenerateProgram(lines);
  std::fwrite(program.data(), 1, program.size(), stdout);
  return 0;
}
