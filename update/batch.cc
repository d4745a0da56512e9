// ALL, REMOVE and STATUS.
#include "update/batch.h"

#include <optional>

#include "update/patch.h"
#include "update/text.h"

namespace update {

namespace {

// A report file opened through DOS. Every line ends with CR LF. A failed
// write is remembered and ends the run (a report that silently lost lines
// would be taken for a whole one).
class Report {
 public:
  // Opens nothing yet. OpenAppend or Create must succeed before Line has any effect.
  Report(platform::Dos& dos, std::string name) : dos_(dos), name_(std::move(name)) {}
  // Covers the early returns, where the handle must still be released. An error found here is
  // lost, so a path that should report it calls Close itself.
  ~Report() { (void)Close(); }

  // Opens for appending, else creates. False when neither works.
  bool OpenAppend() {
    auto h = dos_.Open(name_, platform::Access::kWrite);
    if (h.ok()) {
      handle_ = *h;
      // Moves to the end of the existing file, because writing would otherwise start at its
      // beginning and overwrite the earlier runs.
      auto end = dos_.Seek(handle_, 0, platform::SeekOrigin::kEnd);
      if (end.ok()) return true;
      (void)dos_.Close(handle_);
      handle_ = -1;
    }
    return Create();
  }
  bool Create() {
    auto h = dos_.Create(name_);
    if (!h.ok()) return false;
    handle_ = *h;
    return true;
  }
  void Line(std::string_view text = {}) {
    // After the first failure later lines are skipped, which keeps the original error and avoids
    // adding text after a gap.
    if (handle_ < 0 || error_ != platform::DosError::kOk) return;
    std::string bytes(text);
    bytes += kReportLineEnd;
    auto n =
        dos_.Write(handle_, std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!n.ok()) {
      error_ = n.error();
    } else if (*n != bytes.size()) {
      // DOS signals a full disk by writing fewer bytes than asked without returning an error, so a
      // short count has to be turned into one here.
      error_ = platform::DosError::kDiskFull;
    }
  }
  // Closes; the first failure of any write or of the close, if any.
  std::optional<Fatal> Close() {
    if (handle_ >= 0) {
      platform::DosError e = dos_.Close(handle_);
      // Cleared whether or not the close worked, so that the destructor's second Close does not
      // close the same handle again.
      handle_ = -1;
      // A write error came first and is the one worth reporting; the result of the close is taken
      // only when no write failed.
      if (error_ == platform::DosError::kOk) error_ = e;
    }
    if (error_ == platform::DosError::kOk) return std::nullopt;
    Fatal f = IoError("writing", name_, error_);
    // Reset so that each failure is handed out once. From then on failed() is false, so it must be
    // asked before Close.
    error_ = platform::DosError::kOk;
    return f;
  }
  bool failed() const { return error_ != platform::DosError::kOk; }
  bool open() const { return handle_ >= 0; }

 private:
  platform::Dos& dos_;
  std::string name_;
  // Negative means that no file is open.
  int handle_ = -1;
  platform::DosError error_ = platform::DosError::kOk;
};

std::string NowDate(const platform::Dos& dos) {
  platform::ClockReading c = dos.Now();
  return DateText(c.day, c.month, c.year);
}
std::string NowTime(const platform::Dos& dos) {
  platform::ClockReading c = dos.Now();
  return TimeText(c.hour, c.minute);
}

int Fail(Console& console, const Fatal& f) {
  console.Line(f.message);
  return f.exit_code;
}

// A report named like the modification file or a program to be patched
// would be written into it: its message, or "" for a name that is free.
std::string ReportOverInput(const Session& session, std::string_view report_name) {
  const auto report = session.dos.FullPath(report_name);
  // A name that cannot be resolved passes as free; the caller's attempt to open the report then
  // decides.
  if (!report.ok()) return "";
  // Compares full paths, so a relative name and a complete path to the same file still match. A
  // path that cannot be resolved matches nothing.
  auto same = [&](const std::string& path) {
    const auto full = session.dos.FullPath(path);
    return full.ok() && *full == *report;
  };
  if (same(session.mod_path))
    return std::string(report_name) + " is the modification file, not a report file!";
  for (const Program& p : session.programs) {
    if (same(p.path()))
      return std::string(report_name) + " is a program to be modified, not a report file!";
  }
  return "";
}

}  // namespace

// Brings each mod of each program to the wanted state. Options are not touched. A fatal error ends
// the run at once, while a mod that cannot be patched is noted and the loop goes on.
int RunAllOrRemove(Session& session, Console& console, std::string_view report_name, bool remove) {
  std::optional<Report> report;
  if (!report_name.empty()) {
    // Must come before OpenAppend, which would otherwise open the modification file or a program
    // for writing.
    if (const std::string clash = ReportOverInput(session, report_name); !clash.empty()) {
      console.Line(clash);
      return kExitFatal;
    }
    report.emplace(session.dos, std::string(report_name));
    if (!report->OpenAppend()) {
      console.Line("Unable to create " + std::string(report_name) + "!");
      return kExitFatal;
    }
    // The fixed text and the stars around it take 64 characters, so the line matches the 78-star
    // rules when date and time together take 14.
    std::string title = "       Run of SKAV Field Modification Program on " + NowDate(session.dos) +
                        " at " + NowTime(session.dos) + "       ";
    report->Line();
    report->Line(std::string(78, '*'));
    report->Line("**" + title + "**");
    report->Line(std::string(78, '*'));
    report->Line();
  }
  console.Line(remove ? "Removing ALL field modifications." : "Applying ALL field modifications.");
  console.Line();

  int count = 0;
  bool any_failed = false;
  for (Program& program : session.programs) {
    for (ModEntry& mod : program.mods) {
      std::string number = std::to_string(mod.mod_number);
      // True when the mod is already in the wanted state. Installing (remove false) skips those
      // with installed true; removing (remove true) skips those with installed false. Neither
      // counts as a failure.
      if (mod.installed != remove) {
        console.Line("Field Modification " + number +
                     (remove ? " has not been installed in program "
                             : " has already been installed in program ") +
                     program.name + ".");
        continue;
      }
      console.Line((remove ? "Removing Field Modification " : "Applying Field Modification ") +
                   number + " to program " + program.name + " ...");
      PatchOutcome out = Patch(session, program, mod, !remove);
      if (out.fatal) return Fail(console, *out.fatal);
      // Anything but kDone that is not fatal affects this mod alone. It gets no entry in the
      // report and is not counted, but it changes the final exit code.
      if (out.result != PatchResult::kDone) {
        any_failed = true;
        console.Line("  " + PatchResultText(static_cast<int>(out.result), program.name) + "!");
        continue;
      }
      // Only the mods actually installed (or removed) are counted: the
      // report's closing line must not count a failed patch as done.
      ++count;
      if (report) {
        Description d;
        // The description is read only after the patch is done, so a failure here ends the run
        // with this mod already changed.
        if (auto f = ReadDescription(session, mod, d)) return Fail(console, *f);
        report->Line(std::string(78, '-'));
        report->Line("Description Text for Field Modification #" + number +
                     " installed in program " + program.name + ":");
        for (const std::string& line : d.lines) report->Line(line);
        // Checked after each entry so that a failing report stops the run before the next mod is
        // patched. Close surely returns a Fatal here, because failed() has just shown a stored
        // error.
        if (report->failed()) return Fail(console, *report->Close());
      }
    }
    // Runs once per program after its last mod; the fatal returns inside the loop skip it.
    program.Recount();
  }
  if (report) {
    report->Line();
    // Of three mods with one already installed and one that fails to patch, an ALL run counts 1.
    report->Line(std::to_string(count) +
                 (remove ? " field modifications removed." : " field modifications installed."));
    // Closed explicitly, since the destructor would discard an error from these last lines or from
    // the close itself.
    if (auto f = report->Close()) return Fail(console, *f);
  }
  console.Line();
  console.Line(remove ? "All field modifications have been removed."
                      : "All software has been brought up to date.");
  return any_failed ? kExitPatchFailed : kExitOk;
}

// Writes the state held in the session and patches nothing. Unlike ALL and REMOVE it calls Create
// directly rather than appending to an earlier report.
int RunStatus(Session& session, Console& console, std::string_view report_name) {
  console.Line("Generation Field Modification Status Report to " + std::string(report_name) +
               " ...");
  if (const std::string clash = ReportOverInput(session, report_name); !clash.empty()) {
    console.Line(clash);
    return kExitFatal;
  }
  Report report(session.dos, std::string(report_name));
  if (!report.Create()) {
    console.Line("Unable to create " + std::string(report_name) + "!");
    return kExitFatal;
  }
  report.Line();
  // One star shorter than the rule in RunAllOrRemove: the fixed part of this title takes 63
  // characters, which again leaves 14 for date and time.
  report.Line(std::string(77, '*'));
  report.Line("**       Field Modification Status of Programs on " + NowDate(session.dos) + " at " +
              NowTime(session.dos) + "       **");
  report.Line(std::string(77, '*'));
  for (const Program& p : session.programs) {
    report.Line();
    report.Line(std::string(77, '-'));
    report.Line("             Program Name: " + p.name);
    report.Line("                File Size: " + std::to_string(p.size) + " bytes");
    report.Line("         # of MODS issued: " + std::to_string(p.mod_count()));
    // Derived rather than counted: 5 issued with an installed_count of 3 gives 2.
    report.Line("  # of MODS not installed: " + std::to_string(p.mod_count() - p.installed_count));
    report.Line("      # of Options issued: " + std::to_string(p.option_count()));
    // A program without mods gets no table heading, and the options below are treated the same
    // way.
    if (!p.mods.empty()) {
      report.Line();
      report.Line("          MOD #    Installed");
      report.Line("          -----    ---------");
      for (const ModEntry& m : p.mods) {
        // The arrow marks the rows that still need attention, so they stand out in a long list.
        report.Line("         " + RightAlign(std::to_string(m.mod_number), 5) + "     " +
                    (m.installed ? "   YES" : "   NO    <--"));
      }
    }
    if (!p.options.empty()) {
      report.Line();
      report.Line("          Option #    Installed");
      report.Line("          --------    ---------");
      for (const ModEntry& o : p.options) {
        // Options are listed by option_number, not by the mod_number used in the table above.
        report.Line("         " + RightAlign(std::to_string(o.option_number), 8) + "     " +
                    (o.installed ? "   YES" : "   NO    <--"));
      }
    }
  }
  // The only check for write errors in this report. It can wait until the end because Line goes
  // quiet after a failure and no program is being changed meanwhile.
  if (auto f = report.Close()) return Fail(console, *f);
  return kExitOk;
}

}  // namespace update
