// The host commands a program reaches with DOSKAV: a table of numbered
// commands that the sysop defines (none by default). A command is a program
// and its arguments, run directly, never through a shell, so no text of the
// caller or of the program can change what runs: the program's option text
// is at most one argument (where the sysop wrote "%t") and the environment
// variable NALO_OPTION_TEXT. "%l" stands for the line number. The command's
// standard input is empty; what it writes to standard output and standard
// error goes to the caller. A command still running after its time limit is
// killed and counts as failed.
#ifndef PLATFORM_HOST_HOST_COMMANDS_H_
#define PLATFORM_HOST_HOST_COMMANDS_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

namespace platform {

// Splits a command line into its words: blanks separate, double quotes
// group (and are taken away). nullopt for an unclosed quote or no words.
std::optional<std::vector<std::string>> SplitCommand(std::string_view text);

class HostCommandTable : public HostCommandRunner {
 public:
  // Numbers 0 to 255 (the DOSKAV number is one byte); false for another
  // number or an empty or malformed command line.
  bool Define(int number, std::string_view command_line);
  bool empty() const { return commands_.empty(); }
  void set_time_limit_seconds(int s) { time_limit_seconds_ = s; }

  // 0 done (exit status 0), 1 no such command, 2 failed (could not run,
  // other exit status, killed at the time limit).
  int RunCommand(Line& line, int number, std::string_view text) override;

 private:
  std::map<int, std::vector<std::string>> commands_;
  int time_limit_seconds_ = 60;
};

}  // namespace platform

#endif  // PLATFORM_HOST_HOST_COMMANDS_H_
