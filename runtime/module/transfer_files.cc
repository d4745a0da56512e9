// COPY FILE, RENAME, ERASE / DELETE FILE, TYPE [TO PRINTER] and DIR: the
// operands are read and the names resolved here; the work is done by the
// data layer's file commands (file_commands_ops.h, dir_listing_format.h).
#include <array>
#include <cstring>

#include "format/verb_codes.h"
#include "runtime/core/expression.h"
#include "runtime/core/glossary.h"
#include "runtime/core/host_services.h"
#include "runtime/core/keyboard.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/dir_listing_format.h"
#include "runtime/data/file_commands_ops.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/file_verbs.h"
#include "runtime/module/screen_glue.h"
#include "runtime/module/transfer_glue.h"
#include "runtime/screen/date.h"

namespace runtime::transfer_glue {

using format::ErrorCode;
using format::Status;
using format::VerbCode;

#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

format::Result<std::string_view> OperandText(Run& run, std::uint16_t ref) {
  std::string_view name = GlossaryName(run, ref);
  Item item;
  Status s = ResolveItem(run, ref, item);
  if (s.ok() && item.type == 'B') return item.view();
  if (!name.empty()) return name;
  return s.ok() ? Status(ErrorCode::kWrongElementType) : s;
}

int KeywordOf(Run& run, std::uint16_t ref, std::span<const Keyword> list) {
  auto k = MatchKeyword(run, ref, list);
  return k.ok() ? *k : 0;
}

Status ResolvePath(Run& run, std::string_view text, std::string_view extension, FileSpec& out) {
  Status s = dataeng::ResolveName(run, text, extension, out);
  if (!s.ok()) return s;
  if (IsProtectedFile(run, out)) return format::ErrorCodeFromNumber(1235);
  return Status();
}

bool OpenInArea(Run& run, std::string_view path, int except_indexes_of) {
  platform::Dos& dos = dataeng::DosOf(run);
  auto full = dos.FullPath(path);
  if (!full.ok()) return false;
  const data::DataLine& own = dataeng::LineOf(run);  // set up for this run
  auto same = [&](const char* p) {
    auto f = dos.FullPath(p);
    return f.ok() && *f == *full;
  };
  for (const data::DataLine& line : dataeng::DataLines()) {
    for (int i = 1; i <= data::kMaxWorkAreas; ++i) {
      const data::WorkArea& a = line.areas[static_cast<std::size_t>(i)];
      if (!a.open) continue;
      if (same(a.path.data())) return true;
      if (a.memo.has_value()) {
        std::string memo(a.path.data());
        const std::size_t dot = memo.find_last_of(".\\");
        if (dot != std::string::npos && memo[dot] == '.') memo.resize(dot);
        memo += ".DBT";
        if (same(memo.c_str())) return true;
      }
      if (&line == &own && i == except_indexes_of) continue;
      for (int x = 0; x < a.index_count; ++x) {
        if (same(a.indexes[static_cast<std::size_t>(x)].path.data())) return true;
      }
    }
  }
  return false;
}

namespace {

constexpr Keyword kToWord[] = {{"TO", 2}};

// An ESC waiting in the keyboard while SET ESCAPE is on; the key is taken.
bool EscapeWaiting(Run& run) {
  if (!run.escape_on) return false;
  auto k = PeekKey(run);
  if (!k.ok() || *k != kEscKey) return false;
  (void)TakeKey(run);
  return true;
}

// Text to the caller's screen alone, whatever SET CONSOLE, PRINTER and
// ALTERNATE say.
void ToScreen(Run& run, std::string_view text) { (void)screen_glue::TerminalOf(run).Send(text); }

// Text to the line's printer alone.
Status ToPrinter(Run& run, std::string_view text) {
  screen::ScreenLine& line = screen_glue::LineOf(run);
  const bool console = run.console_on;
  const bool printer = line.printer_on;
  const bool alternate = line.alternate.on();
  run.console_on = false;
  line.printer_on = true;
  line.alternate.SetOn(false);
  Status s = screen_glue::Emit(run, text);
  run.console_on = console;
  line.printer_on = printer;
  line.alternate.SetOn(alternate);
  return s;
}

// "name TO name": both resolved without default extension.
Status TwoNames(Run& run, const ValueList& v, FileSpec& from, FileSpec& to) {
  if (v.count < 3 || KeywordOf(run, Ref(v, 1), kToWord) != 1) {
    return data::code::kClauseSyntax;
  }
  TRY_ASSIGN(a, OperandText(run, Ref(v, 0)));
  Status s = ResolvePath(run, a, "", from);
  if (!s.ok()) return s;
  TRY_ASSIGN(b, OperandText(run, Ref(v, 2)));
  return ResolvePath(run, b, "", to);
}

void PollHost(void* context) { HostPoll(*static_cast<Run*>(context)); }

// COPY FILE name TO name
Status VerbCopyFile(Run& run, const ValueList& v) {
  FileSpec from, to;
  Status s = TwoNames(run, v, from, to);
  if (!s.ok()) return s;
  // Copying over a file that a work area holds open (a table, its memo
  // file, an index) would leave the area writing its own header and
  // records into the copied bytes: refused as in use.
  if (OpenInArea(run, to.full.view())) return data::code::kFileInUse;
  std::array<std::uint8_t, 8 * data::kCopyBlock> buffer{};
  return data::CopyWholeFile(dataeng::DosOf(run), from.full.view(), to.full.view(), buffer,
                             PollHost, &run);
}

// RENAME name TO name
Status VerbRename(Run& run, const ValueList& v) {
  FileSpec from, to;
  Status s = TwoNames(run, v, from, to);
  if (!s.ok()) return s;
  // A file that a work area holds open (a table, its memo file, an index)
  // keeps its name while it is open, as DOS keeps an open shared file's:
  // under another name the area's own file would no longer be seen by the
  // checks of COPY TO, COPY FILE, INDEX ON, SAVE TO and the rest, which
  // would then write over it. Refused as in use.
  if (OpenInArea(run, from.full.view())) return data::code::kFileInUse;
  return data::RenameFile(dataeng::DosOf(run), from.full.view(), to.full.view());
}

// ERASE name; DELETE FILE name
Status VerbErase(Run& run, const ValueList& v) {
  if (v.count < 1) return Status();
  auto name = OperandText(run, Ref(v, 0));
  if (!name.ok()) return Status();
  FileSpec spec;
  if (!ResolvePath(run, *name, "", spec).ok()) return Status();  // reports nothing
  data::EraseFile(dataeng::DosOf(run), spec.full.view(), OpenInArea(run, spec.full.view()));
  return Status();
}

class RunTypeOutput : public data::TypeOutput {
 public:
  RunTypeOutput(Run& run, bool printer) : run_(run), printer_(printer) {}
  void Text(std::string_view text) override { Send(text); }
  void LineEnd() override { Send(printer_ ? "\r\n" : "\r"); }
  bool EscapePending() override { return EscapeWaiting(run_); }
  Status status() const { return status_; }

 private:
  void Send(std::string_view text) {
    if (!printer_) {
      ToScreen(run_, text);
    } else if (status_.ok()) {
      status_ = ToPrinter(run_, text);
    }
  }
  Run& run_;
  bool printer_;
  Status status_;
};

// TYPE name [TO PRINTER]
Status VerbType(Run& run, const ValueList& v) {
  static constexpr Keyword kPrinter[] = {{"PRINTER", 4}};
  if (v.count < 1) return data::code::kClauseSyntax;
  bool printer = false;
  if (v.count >= 2) {
    if (KeywordOf(run, Ref(v, 1), kToWord) != 1 || v.count < 3 ||
        KeywordOf(run, Ref(v, 2), kPrinter) != 1) {
      return data::code::kClauseSyntax;
    }
    printer = true;
  }
  TRY_ASSIGN(name, OperandText(run, Ref(v, 0)));
  FileSpec spec;
  Status s = ResolvePath(run, name, "", spec);
  if (!s.ok()) return s;
  RunTypeOutput out(run, printer);
  s = data::TypeFile(dataeng::DosOf(run), spec.full.view(), out);
  if (!s.ok()) return s;
  return out.status();
}

class RunDirOutput : public data::DirOutput {
 public:
  explicit RunDirOutput(Run& run) : run_(run), date_(screen_glue::SettingsOf(run).date) {}
  void Text(std::string_view text) override { ToScreen(run_, text); }
  void LineEnd() override { ToScreen(run_, "\r"); }
  int WaitKey() override {
    auto k = runtime::WaitKey(run_);
    return k.ok() ? *k : data::kEscKey;  // a dropped caller ends the listing
  }
  bool EscapePending() override { return EscapeWaiting(run_); }
  std::size_t FormatDate(int year, int month, int day, std::span<char> out) override {
    screen::DateMark mark;
    const double d = screen::DateFromCalendar(year, month, day, mark);
    const screen::DateText text = screen::DateToText(d, date_, mark);
    const std::size_t n = std::min(text.view().size(), out.size());
    std::memcpy(out.data(), text.view().data(), n);
    return n;
  }
  bool century() const override { return date_.century; }

 private:
  Run& run_;
  screen::DateSettings date_;
};

// DIR [name]
Status VerbDir(Run& run, const ValueList& v) {
  std::string_view name;
  if (v.count >= 1) {
    auto t = OperandText(run, Ref(v, 0));
    if (t.ok()) name = *t;
  }
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // A directory (or nothing): resolve a table pattern in it, then list the
  // directory's tables.
  const bool directory = name.empty() || name.back() == '\\' || name.back() == ':';
  std::array<char, 96> text{};
  std::size_t n = std::min(name.size(), text.size() - 8);
  if (n > 0) std::memcpy(text.data(), name.data(), n);
  if (directory) {
    std::memcpy(text.data() + n, "*.DBF", 5);
    n += 5;
  }
  FileSpec spec;
  RunDirOutput out(run);
  if (!ResolvePath(run, std::string_view(text.data(), n), "", spec).ok()) {
    data::ListDirectory(dataeng::DosOf(run), std::nullopt, out);
    return Status();
  }
  std::string_view full = spec.full.view();
  if (directory) full = full.substr(0, full.find_last_of('\\') + 1);
  data::ListDirectory(dataeng::DosOf(run), full, out);
  return Status();
}

}  // namespace

void InstallFileCommands(Dispatch& d) {
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kCopyFile), VerbCopyFile);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kRename), VerbRename);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kErase), VerbErase);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kType), VerbType);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kDir), VerbDir);
}

}  // namespace runtime::transfer_glue
