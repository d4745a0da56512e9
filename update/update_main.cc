// The update utility's process entry: the DOS services over the Linux file
// tree (C: is "/", the current directory the process's), the standard
// output as the console and the terminal as the screen.
//
// On Linux, PATH and SKAVPATH hold ":"-separated Linux directories; the
// utility searches DOS-style ";" lists of drive paths, so each directory
// is given to it in its DOS form (directories the DOS services cannot
// reach are left out). A SKAVPATH already written in DOS form (with ";" or
// "\") is passed as it stands.
//
// The full-screen interface needs a terminal on both the standard input
// and the standard output; without one the run counts as remote and the
// utility says it cannot run in full-screen mode.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/host_dos.h"
#include "platform/tui/ansi_screen.h"
#include "update/app.h"
#include "update/console.h"

extern char** environ;

namespace {

std::string DosList(const platform::HostDos& dos, const std::string& value) {
  if (value.find(';') != std::string::npos || value.find('\\') != std::string::npos) return value;
  std::string out;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    std::string dir = value.substr(start, end - start);
    if (!dir.empty()) {
      auto dos_path = dos.DosPathOf(dir);
      if (dos_path.ok()) {
        if (!out.empty()) out += ';';
        out += *dos_path;
      }
    }
    start = end + 1;
  }
  return out;
}

std::string OwnDirectory(const platform::HostDos& dos) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  auto dir = dos.DosPathOf(exe.parent_path().string());
  if (!dir.ok()) return "";
  std::string text = *dir;
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

// The screens are drawn for 80 x 25: a smaller terminal would cut off the
// key bar and the boxes, so it is treated as one the interface cannot use.
// A terminal that tells no size is taken as it is.
bool FullScreenFits(int fd) {
  winsize w{};
  if (ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return true;
  return w.ws_col >= 80 && w.ws_row >= 25;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<platform::HostDos> plain = platform::MakeCommandLineDos();
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string pair(*e);
    std::size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    std::string name = pair.substr(0, eq);
    if (name == "PATH" || name == "SKAVPATH") {
      pair = name + "=" + DosList(*plain, pair.substr(eq + 1));
    }
    environment.push_back(pair);
  }
  std::unique_ptr<platform::HostDos> dos = platform::MakeCommandLineDos(environment);

  std::vector<std::string> args(argv + 1, argv + argc);
  update::StdoutConsole console;
  update::Environment env{*dos, console, OwnDirectory(*plain),
                          [] { return !platform::tui::IsInteractive(STDIN_FILENO, STDOUT_FILENO) ||
                                      !FullScreenFits(STDOUT_FILENO); },
                          [] {
                            bool mono = platform::tui::MonochromeTerminal(std::getenv("TERM"),
                                                                          std::getenv("NO_COLOR"));
                            return std::unique_ptr<platform::tui::Screen>(
                                new platform::tui::AnsiScreen(STDIN_FILENO, STDOUT_FILENO, mono));
                          }};
  return update::RunUpdate(args, env);
}
