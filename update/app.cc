// Start-up, argument handling and mode choice.
#include "update/app.h"

#include "update/batch.h"
#include "update/directory_list.h"
#include "update/file_finder.h"
#include "update/limits.h"
#include "update/loader.h"
#include "update/screens.h"
#include "update/session.h"
#include "update/text.h"

namespace update {

namespace {

constexpr std::string_view kNotice =
    "Copyright (C) Kelmo Technical Services.  All rights reserved.";

// Used both for a help request and for a first word that names no known mode. Its callers then
// return kExitOk, so showing the usage does not count as a failure.
void PrintUsage(Console& console) {
  for (std::string_view line : UsageLines()) console.Line(line);
}

// Prints the message and hands back the exit code that the Fatal carries, so a caller can end the
// run with a single return statement.
int PrintFatal(Console& console, const Fatal& f) {
  console.Line(f.message);
  return f.exit_code;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The views point at string literals and own nothing.
const std::vector<std::string_view>& UsageLines() {
  static const std::vector<std::string_view> kUsage = {
      "Usage:  UPDATE [/U:fname] [/B]",
      "        UPDATE ALL [Report File] [/U:fname]",
      "        UPDATE REMOVE [Report File] [/U:fname]",
      "        UPDATE STATUS <Report File> [/U:fname]",
      "",
      "  ALL       Installs all field modifications.",
      "            Example: UPDATE ALL REPORT.TXT",
      "",
      "  REMOVE    Removes all field modifications.",
      "            Example: UPDATE REMOVE REPORT.TXT",
      "",
      "  STATUS    Produces a report of the status of all field modifications to the",
      "            text file specified by <Report File> parameter.",
      "            Example: UPDATE STATUS REPORT.TXT",
      "",
      "  /U:fname  This parameter specifes an alternate 1-12 character binary data",
      "            file to read.  The default is UPDATE.BIN.",
      "            Example: UPDATE /U:ALT.BIN",
      "",
      "  /B        This parameter instructs UPDATE to run in Monochrome display mode.",
      "",
      "If [Report File] is specified, a text file report is generated.",
      "Running with no parameters invokes the program in full screen menu driven mode.",
  };
  return kUsage;
}

// Works on the arguments in order; a later /U: replaces an earlier one. For example, "all /u:alt
// report.txt" gives the words ALL and REPORT.TXT and the file name ALT.BIN.
Settings ParseArguments(const std::vector<std::string>& args) {
  Settings s;
  for (const std::string& raw : args) {
    std::string a = Upper(Trim(raw));
    // Help wins over everything else: parsing stops here, and RunUpdate looks at the flag before
    // it uses any other setting.
    if (a == "-?" || a == "/?" || a == "/HELP" || a == "-HELP" || a == "HELP") {
      s.help = true;
      return s;
    }
    // The size test demands at least one character after the colon. A bare "/U:" therefore falls
    // through to the words and leaves the default file name alone.
    if (a.size() > 3 && (a.starts_with("-U:") || a.starts_with("/U:"))) {
      s.mod_name = a.substr(3, kMaxFileName);
    } else if (a == "/B" || a == "-B") {
      // Only the full-screen branch of RunUpdate reads this flag; the batch modes ignore it.
      s.monochrome = true;
    } else if (s.words.size() < 2) {
      // The first word is the mode and the second the report file. Further words are dropped
      // without a message, as are words' characters beyond kMaxWordLength.
      s.words.push_back(a.substr(0, kMaxWordLength));
    }
  }
  // The suffix can push the name past the limit, so the cut is made again after it is added.
  if (!s.mod_name.empty() && s.mod_name.find('.') == std::string::npos) {
    s.mod_name = (s.mod_name + ".BIN").substr(0, kMaxFileName);
  }
  return s;
}

int RunUpdate(const std::vector<std::string>& args, Environment& env) {
  Console& console = env.console;
  console.Line("UPDATE " + std::string(kVersion) + " - SKAV Field Modification Utility");
  console.Line(kNotice);
  console.Line();
  if (env.dos.Version().first < 3) {
    console.Line("Sorry, you must be running under DOS 3.0 or higher to use this program!");
    return kExitOk;
  }
  Settings settings = ParseArguments(args);
  if (settings.help) {
    PrintUsage(console);
    return kExitOk;
  }
  FileFinder finder(env.dos, BuildDirectoryList(env.dos));
  Session session(env.dos);

  // Loading is wrapped up so that each mode can run its own checks first. A refused or mistyped
  // command then returns without reading the modification file.
  auto load = [&]() -> std::optional<Fatal> {
    auto f = LoadModFile(session, finder, settings.mod_name, env.own_directory, console);
    if (!f) console.Line();  // ends the "Reading Files" line
    return f;
  };

  if (settings.words.empty()) {
    // An empty callback counts as not remote, so the environment may leave it unset.
    if (env.remote && env.remote()) {
      console.Line("Sorry, but you cannot run this program in full screen mode remotely!");
      return kExitOk;
    }
    if (auto f = load()) return PrintFatal(console, *f);
    // Declared outside the block so that the result outlives the screen and can be printed on the
    // restored console.
    std::optional<Fatal> fatal;
    {
      std::unique_ptr<platform::tui::Screen> screen = env.open_screen();
      fatal = RunFullScreen(session, *screen, settings.monochrome);
    }  // the terminal is given back before anything is printed
    if (fatal) return PrintFatal(console, *fatal);
    return kExitOk;
  }
  const std::string& mode = settings.words[0];
  std::string report;
  if (settings.words.size() > 1) report = settings.words[1].substr(0, kMaxReportName);
  if (mode == "ALL" || mode == "REMOVE") {
    if (auto f = load()) return PrintFatal(console, *f);
    return RunAllOrRemove(session, console, report, mode == "REMOVE");
  }
  if (mode == "STATUS") {
    // STATUS has no use without a report, whereas ALL and REMOVE accept an empty name and simply
    // write none.
    if (report.empty()) {
      console.Line("Missing report file name on command line!");
      console.Line();
      console.Line("Enter \"UPDATE /?\" for help.");
      return kExitOk;
    }
    if (auto f = load()) return PrintFatal(console, *f);
    return RunStatus(session, console, report);
  }
  PrintUsage(console);
  return kExitOk;
}

}  // namespace update
