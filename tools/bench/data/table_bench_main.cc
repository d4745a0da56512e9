// table_bench: the table workloads APPEND.PRG and COUNTFOR.PRG run in
// process with the whole module glue on a memory DOS (no system calls: the
// figures are the engine's and the interpreter's own work), one host for
// both so that COUNTFOR counts the table APPEND made.
//   table_bench [runs] [workloads-folder] [count]
// With "count" APPEND.PRG runs once, untimed, and COUNTFOR.PRG `runs` times
// (for instruction counts of the scan alone). APPEND.PRG is run up to its verification part (the
// timed loop and the CREATE before it); each figure is the median over the runs, in records per
// second, with every run's time.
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

constexpr double kRecords = 100000;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::string text = ss.str();
  if (text.find('\r') == std::string::npos) {
    for (std::size_t k = 0; (k = text.find('\n', k)) != std::string::npos; k += 2)
      text.replace(k, 1, "\r\n");
  }
  return text;
}

void Compile(runtime::testing::TestHost& host, const std::string& name, const std::string& text) {
  host.dos.PutHostFile('C', name + ".PRG", text);
  std::string console;
  const std::vector<std::string> args = {"C:\\" + name + ".PRG"};
  if (compiler::RunCompiler(host.dos, args, [&](std::string_view s) { console += s; }) != 0) {
    std::fprintf(stderr, "%s does not compile:\n%s", name.c_str(), console.c_str());
    std::exit(1);
  }
}

double Seconds(runtime::testing::TestHost& host, const std::string& name, std::string& out) {
  const auto t0 = std::chrono::steady_clock::now();
  out = host.Run(name + " /Q");
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

void Report(const char* name, std::vector<double> seconds) {
  std::string all;
  for (double s : seconds) all += std::to_string(s).substr(0, 5) + " ";
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::printf("%s: median %.3f s (%s) = %.0f records/s\n", name, median, all.c_str(),
              kRecords / median);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string folder = argc > 2 ? argv[2] : "tools/bench/workloads";
  const bool count_only = argc > 3 && std::string(argv[3]) == "count";
  std::string append = ReadText(folder + "/APPEND.PRG");
  const std::size_t verify = append.find("* verification output");
  if (verify != std::string::npos) append = append.substr(0, verify) + "CLOSE DATABASES\r\n";
  const std::string count = ReadText(folder + "/COUNTFOR.PRG");

  runtime::testing::TestHost host;
  runtime::InstallModule(host.dispatch);
  Compile(host, "APPEND", append);
  Compile(host, "COUNTFOR", count);
  std::vector<double> append_s, count_s;
  std::string out, result;
  for (int r = 0; r < runs; ++r) {
    if (!count_only || r == 0) append_s.push_back(Seconds(host, "APPEND", out));
    count_s.push_back(Seconds(host, "COUNTFOR", out));
    if (r == 0) result = out;
  }
  for (char& c : result)
    if (c == '\r') c = '\n';
  std::printf("%s\n", result.c_str());
  if (!count_only) Report("append (in process)", append_s);
  Report("count_for (in process)", count_s);
  return 0;
}
