// Compiles a program text with the compiler and runs it in a test host that
// holds the whole module glue: the output bytes and the code that ended the
// run, in process (no files, no child processes).
#ifndef TESTS_EVAL_EVAL_HARNESS_H_
#define TESTS_EVAL_EVAL_HARNESS_H_

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "runtime/core/test_host.h"
#include "runtime/module/module.h"

namespace eval_test {

struct Outcome {
  bool compiled = false;
  std::string compile_output;
  std::string out;  // the program's output without the exit line
  int code = 0;     // number of the code that ended the run; 0 for a normal end
};

class Harness {
 public:
  Harness() { runtime::InstallModule(host_.dispatch); }

  Outcome Run(const std::string& source, const std::string& tail = "P /Q") {
    Outcome o;
    std::string text = source;
    for (std::size_t i = 0; (i = text.find('\n', i)) != std::string::npos; i += 2)
      text.replace(i, 1, "\r\n");
    host_.dos.PutHostFile('C', "P.PRG", text);
    const std::vector<std::string> args = {"C:\\P.PRG"};
    const int rc =
        compiler::RunCompiler(host_.dos, args, [&](std::string_view s) { o.compile_output += s; });
    o.compiled = rc == 0;
    if (!o.compiled) return o;
    o.out = host_.Run(tail);
    o.code = (host_.header.status & NALOOM_STATUS_ERROR) != 0 ? host_.run().last_error & 0x0FFF : 0;
    const std::string exit_line = "\r-- Exiting NALO Option Module --\r";
    if (o.out.size() >= exit_line.size() &&
        o.out.compare(o.out.size() - exit_line.size(), exit_line.size(), exit_line) == 0)
      o.out.resize(o.out.size() - exit_line.size());
    // The error report, when there is one, starts a line with "[".
    const std::size_t report = o.out.rfind("\r[");
    if (o.code != 0 && report != std::string::npos) o.out.resize(report);
    // A ? that fails has started its line already: drop that line start.
    if (o.code != 0 && !o.out.empty() && o.out.back() == '\r') o.out.pop_back();
    return o;
  }

  runtime::testing::TestHost& host() { return host_; }

 private:
  runtime::testing::TestHost host_;
};

}  // namespace eval_test

#endif  // TESTS_EVAL_EVAL_HARNESS_H_
