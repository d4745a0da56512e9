// The utility's driver: start-up checks, the command line, the choice of
// the full-screen interface or a batch mode. The process entry
// (update_main.cc) only supplies the outside world.
#ifndef UPDATE_APP_H_
#define UPDATE_APP_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/tui/screen.h"
#include "update/console.h"

namespace update {

inline constexpr std::string_view kVersion = "1.3";
inline constexpr std::string_view kDefaultModFile = "UPDATE.BIN";

struct Settings {
  std::string mod_name = std::string(kDefaultModFile);
  bool monochrome = false;
  bool help = false;
  std::vector<std::string> words;  // at most two are kept
};

// Applies the argument rules: trimmed and upper-cased; the help forms; /U:
// and -U: (cut to 12 characters; ".BIN" added when there is no "."); /B
// and -B; every other argument a word.
Settings ParseArguments(const std::vector<std::string>& args);

// The usage text, one line per entry.
const std::vector<std::string_view>& UsageLines();

struct Environment {
  platform::Dos& dos;
  Console& console;
  // The directory of the utility's own program file, DOS form, trailing "\".
  std::string own_directory;
  // True when the full-screen interface cannot be shown here.
  std::function<bool()> remote;
  // Opens the screen for the full-screen interface. The screen reports a
  // monochrome display itself; /B asks for the monochrome colours anyway.
  std::function<std::unique_ptr<platform::tui::Screen>()> open_screen;
};

// Runs the utility and yields its exit code.
int RunUpdate(const std::vector<std::string>& args, Environment& env);

}  // namespace update

#endif  // UPDATE_APP_H_
