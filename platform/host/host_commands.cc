/*
 * Keeps command lines by number and runs one as a child process, passing its output on to the
 * caller. Define splits a line into words once; RunCommand fills in the placeholders, forks, and
 * relays output until it ends or time runs out. The words go to exec directly, so option text with
 * spaces stays one argument.
 */
#include "platform/host/host_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

// Quotes group characters and are dropped: "a b"c is the one word a bc, and "" is an empty word.
// An unclosed quote or a text without words gives nullopt.
std::optional<std::vector<std::string>> SplitCommand(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (quoted) return std::nullopt;
  if (in_word) words.push_back(word);
  if (words.empty()) return std::nullopt;
  return words;
}

bool HostCommandTable::Define(int number, std::string_view command_line) {
  if (number < 0 || number > 255) return false;
  auto words = SplitCommand(command_line);
  if (!words) return false;
  // A later definition of the same number replaces the earlier one.
  commands_[number] = std::move(*words);
  return true;
}

int HostCommandTable::RunCommand(Line& line, int number, std::string_view text) {
  const auto found = commands_.find(number);
  if (found == commands_.end()) return 1;
  const std::string option(text);
  const std::string line_number = std::to_string(line.settings().number);
  std::vector<std::string> argv;
  for (const std::string& w : found->second) {
    // Only a whole word is replaced; x%t stays as written.
    argv.push_back(w == "%t" ? option : w == "%l" ? line_number : w);
  }
  std::vector<char*> cargs;
  // These pointers lead into argv's strings, so argv must not change before the exec.
  for (std::string& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  // The environment is made before the fork: the child of a threaded
  // process may only exec.
  std::vector<std::string> env = {"NALO_OPTION_TEXT=" + option, "NALO_LINE=" + line_number};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.rfind("NALO_OPTION_TEXT=", 0) != 0 && v.rfind("NALO_LINE=", 0) != 0) env.emplace_back(v);
  }
  std::vector<char*> cenv;
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps commands started by other lines from holding this pipe open, which would
  // delay its end of file.
  if (pipe2(out, O_CLOEXEC) != 0) return 2;
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return 2;
  }
  if (pid == 0) {
    // The signals the host takes on a thread of its own are blocked in its
    // threads; the command gets them as any program does.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execvpe(cargs[0], cargs.data(), cenv.data());
    // Reached only when the exec fails; the parent sees a nonzero status and returns 2.
    _exit(127);
  }
  // With its own write end open, the parent would never read end of file.
  close(out[1]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds_);
  bool killed = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // After a timeout the check at the top of the loop ends the command.
    if (r <= 0) continue;
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the command closed its output: it is ending
    (void)line.WriteHostText(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed) return 2;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2;
}

}  // namespace platform
