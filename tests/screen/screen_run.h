// Runs a program text through the compiler and the whole module glue in a
// test host whose caller has an ANSI terminal of 80 x 24 (or none): the
// output bytes, the code that ended the run, and the screen the fake
// terminal shows for them. In process: no files, no child processes.
#ifndef TESTS_SCREEN_SCREEN_RUN_H_
#define TESTS_SCREEN_SCREEN_RUN_H_

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "runtime/core/test_host.h"
#include "runtime/module/module.h"
#include "runtime/screen/fake_terminal.h"

namespace screen_test {

struct Outcome {
  bool compiled = false;
  std::string compile_output;
  std::string out;  // the output bytes, without the exit line
  int code = 0;     // number of the code that ended the run; 0 for a normal end
};

class ScreenRun {
 public:
  explicit ScreenRun(bool ansi = true, int width = 80, int rows = 24) {
    runtime::InstallModule(host_.dispatch);
    host_.user[62] = ansi ? 0x02 : 0x00;  // user record flags: bit 1 ANSI
    host_.user[63] = static_cast<std::uint8_t>(width);
    host_.user[169] = static_cast<std::uint8_t>(rows - 1);
  }

  // Compiles and runs `source` (lines joined with "\n"); `keys` are what
  // the caller types.
  Outcome Run(const std::string& source, const std::string& keys = "") {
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
    host_.keys = keys;
    host_.key_at = 0;
    host_.dropped = false;
    host_.drop_at_end = false;  // a key asked for past the script fails the run
    o.out = host_.Run("P /Q");
    o.code = (host_.header.status & NALOOM_STATUS_ERROR) != 0 ? host_.run().last_error & 0x0FFF : 0;
    const std::string exit_line = "\r-- Exiting NALO Option Module --\r";
    if (o.out.size() >= exit_line.size() &&
        o.out.compare(o.out.size() - exit_line.size(), exit_line.size(), exit_line) == 0)
      o.out.resize(o.out.size() - exit_line.size());
    const std::size_t report = o.out.rfind("\r[");
    if (o.code != 0 && report != std::string::npos) o.out.resize(report);
    return o;
  }

  // The screen an 80 x 24 terminal shows for the bytes.
  static std::string Screen(const std::string& bytes, int width = 80, int rows = 24) {
    runtime::screen::FakeTerminal t(width, rows);
    t.Feed(bytes);
    return t.ScreenText();
  }

  runtime::testing::TestHost& host() { return host_; }

 private:
  runtime::testing::TestHost host_;
};

}  // namespace screen_test

#endif  // TESTS_SCREEN_SCREEN_RUN_H_
