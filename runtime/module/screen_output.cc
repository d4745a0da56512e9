// The screen layer in the running system: the line's terminal, printer and
// alternate file; ?, ??, @ SAY / CLEAR / TO, CLEAR, colours, devices, the
// formatting settings and the output functions. Every byte a run sends to
// the caller passes through the terminal model here (the write_text hook
// and the verbs below), so that ROW(), COL() and the short cursor moves of
// @ stay right.
#include <array>
#include <cstring>
#include <optional>

#include "format/function_codes.h"
#include "format/verb_codes.h"
#include "platform/dos/dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/expression.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/glossary.h"
#include "runtime/core/host_services.h"
#include "runtime/core/memory.h"
#include "runtime/core/memvars.h"
#include "runtime/core/value_codes.h"
#include "runtime/data/data_errors.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/editor_verbs.h"
#include "runtime/module/layers.h"
#include "runtime/module/screen_glue.h"
#include "runtime/module/transfer_glue.h"
#include "runtime/screen/screen_codes.h"

namespace runtime::screen_glue {
namespace {

using format::ErrorCode;
using format::FunctionCode;
using format::Status;
using format::VerbCode;
using screen::Datum;
using screen::FormatMode;
using screen::ScreenLine;

#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

platform::Dos& DosOf(Run& run) { return *static_cast<platform::Dos*>(run.module->header->dos); }

Status SendToHost(void* context, std::string_view bytes) {
  HostSend(*static_cast<Run*>(context),
           std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return Status();  // the host's send failures are ignored (its slot 36)
}

// The host's poll and timer for the printer's busy wait.
class RunWaits : public screen::PrinterWaits {
 public:
  explicit RunWaits(Run& run) : run_(run) {}
  Status HostPoll() override {
    runtime::HostPoll(run_);
    return Status();
  }
  Status TimerWait(int units) override {
    HostStartTimer(run_, static_cast<std::uint16_t>(units));
    return WaitForEvents(run_, NALOOM_EVENT_TIMER);
  }

 private:
  Run& run_;
};

// The alternate file's handle operations through the DOS gate.
Status MapDos(platform::DosError e) {
  return e == platform::DosError::kOk ? Status() : MapDosError(static_cast<int>(e), false);
}
// A short write (a full disk) answers as the DOS write fault.
constexpr int kDosWriteFault = 29;
const screen::HandleFile::Ops kDosOps = {
    [](void* ctx, int h, std::span<const std::uint8_t> b) -> Status {
      auto r = static_cast<platform::Dos*>(ctx)->Write(h, b);
      if (!r.ok()) return MapDos(r.error());
      return r.value() == b.size() ? Status() : Status(MapDosError(kDosWriteFault, false));
    },
    [](void* ctx, int h, std::span<std::uint8_t> out) -> format::Result<std::size_t> {
      auto r = static_cast<platform::Dos*>(ctx)->Read(h, out);
      if (!r.ok()) return MapDos(r.error());
      return r.value();
    },
    [](void* ctx, int h) -> format::Result<std::uint32_t> {
      auto r = static_cast<platform::Dos*>(ctx)->FileSize(h);
      if (!r.ok()) return MapDos(r.error());
      return r.value();
    },
    [](void* ctx, int h, std::uint32_t offset) -> Status {
      auto r = static_cast<platform::Dos*>(ctx)->Seek(h, static_cast<std::int32_t>(offset),
                                                      platform::SeekOrigin::kStart);
      return r.ok() ? Status() : MapDos(r.error());
    },
    [](void* ctx, int h) -> Status { return MapDos(static_cast<platform::Dos*>(ctx)->Close(h)); },
};

// The caller's screen width; a user record without one (0) has the
// common 80 columns, not one column that every character would wrap.
constexpr int kDefaultWidth = 80;
int WidthOf(const Run& run) { return run.screen_width == 0 ? kDefaultWidth : run.screen_width; }

// --- Hooks ------------------------------------------------------------------

// Text the core shows (banner, error reports, exit line) and every other
// WriteText: routed like program output, but a printer or alternate
// failure is ignored, so that an error message is always shown.
void HookWriteText(Run& run, std::string_view text) { (void)Emit(run, text); }

Status HookDisplayValue(Run& run, const Value& value);

// The hooks of the layers installed before this one, called after ours.
// Set once while the module's dispatch is built, read-only afterwards.
void (*g_previous_close_redirection)(Run&) = nullptr;
void (*g_previous_close_run)(Run&) = nullptr;

void HookCloseRedirection(Run& run) {
  if (g_previous_close_redirection != nullptr) g_previous_close_redirection(run);
  if (run.slot == 0) return;
  ScreenLine& line = LineOf(run);
  line.printer_on = false;
  line.device_printer = false;
  (void)CloseAlternate(run);  // the run is ending: nothing is left to report it to
}

void HookCloseRun(Run& run) {
  CloseScreen(run);
  if (g_previous_close_run != nullptr) g_previous_close_run(run);
}

// --- Display ----------------------------------------------------------------

// `memo_area` is the work area whose memo file holds a memo's text.
Status Show(Run& run, const Item& item, int memo_area) {
  if (item.type == 'M') {  // the memo text, through the memo editor's printing
    return PrintMemoField(run, memo_area, item.num > 0 ? static_cast<std::uint32_t>(item.num) : 0);
  }
  auto text =
      screen::FormatValue(DatumOf(item), FormatMode::kDisplay, screen::Picture(), SettingsOf(run));
  if (!text.ok()) return text.status();
  return Emit(run, text->view());
}

Status HookDisplayValue(Run& run, const Value& value) {
  Item item;
  item.type = value.type;
  if (value.type == 'B' || value.type == 'C') {
    item = Item::Text(value.data.data(), static_cast<int>(value.data.size()));
  } else if (value.type == 'L' && !value.data.empty()) {
    item.logical = value.data[0] != 0;
  } else if (value.data.size() >= 8) {
    std::memcpy(&item.num, value.data.data(), 8);
  }
  return Show(run, item, dataeng::LineOf(run).current);
}

// The area of a memo operand: the one its alias names (NOTES->BODY, B->BODY),
// otherwise the current one, whose fields plain names read.
int MemoAreaOf(Run& run, std::uint16_t ref) {
  int area = 0;
  std::string_view field;
  if (dataeng::AliasEntryOf(run, ref, area, field) && area != 0) return area;
  return dataeng::LineOf(run).current;
}

// ? [list] and ?? [list]
Status Print(Run& run, const ValueList& v, bool new_line) {
  if (new_line) {
    Status s = Emit(run, "\r");
    if (!s.ok()) return s;
  }
  for (int i = 0; i < v.count; ++i) {
    Item item;
    Status s = ItemAt(run, v, i, item);
    if (!s.ok()) return s;
    if (i > 0) {
      s = Emit(run, " ");
      if (!s.ok()) return s;
    }
    s = Show(run, item,
             item.type == 'M' ? MemoAreaOf(run, v.refs[static_cast<std::size_t>(i)]) : 0);
    if (!s.ok()) return s;
  }
  return Status();
}
Status VerbPrint(Run& run, const ValueList& v) { return Print(run, v, true); }
Status VerbPrintSameLine(Run& run, const ValueList& v) { return Print(run, v, false); }

// --- @ ----------------------------------------------------------------------

enum AtWord {
  kSay = 1,
  kGet,
  kPicture,
  kTo,
  kClear,
  kDouble,
  kRange,
  kFunction,
  kReadonly,
  kEdit,
  kNoedit,
  kNoenhance,
  kShared
};
constexpr Keyword kAtWords[] = {{"SAY", 3},      {"GET", 3},    {"PICTURE", 4}, {"TO", 2},
                                {"CLEAR", 4},    {"DOUBLE", 4}, {"RANGE", 4},   {"FUNCTION", 4},
                                {"READONLY", 4}, {"EDIT", 4},   {"NOEDIT", 4},  {"NOENHANCE", 4},
                                {"SHARED", 4}};

struct AtCommand {
  int row = 0, col = 0;
  int say = -1;  // operand index of the SAY value
  int picture = -1, function = -1;
  bool clear = false;
  int to = -1;  // operand index of the second corner's row
  bool double_line = false;
  bool noedit = false;
  int get = -1;  // operand index of GET: it and the clauses after it are the input layer's
};

Status ParseAt(Run& run, const ValueList& v, AtCommand& at) {
  if (v.count < 2) return codes::kWrongOperands;
  TRY_ASSIGN(r, IntAt(run, v, 0));
  TRY_ASSIGN(c, IntAt(run, v, 1));
  at.row = r;
  at.col = c;
  for (int i = 2; i < v.count;) {
    auto k = MatchKeyword(run, v.refs[static_cast<std::size_t>(i)], kAtWords);
    if (!k.ok()) return codes::kWrongOperands;
    ++i;
    auto value = [&](int& slot) -> Status {
      if (i >= v.count) return codes::kWrongOperands;
      slot = i++;
      return Status();
    };
    Status s;
    switch (*k) {
      case kSay:
        s = value(at.say);
        break;
      case kPicture:
        s = value(at.picture);
        break;
      case kFunction:
        s = value(at.function);
        break;
      case kClear:
        at.clear = true;
        break;
      case kTo:
        if (i + 1 >= v.count) return codes::kWrongOperands;
        at.to = i;
        i += 2;
        break;
      case kDouble:
        at.double_line = true;
        break;
      case kNoedit:
      case kShared:
        at.noedit = true;
        break;
      case kGet:
        at.get = i - 1;
        return Status();
      default:
        return codes::kWrongOperands;  // a GET clause without GET
    }
    if (!s.ok()) return s;
  }
  return Status();
}

format::Result<screen::Picture> PictureOf(Run& run, const ValueList& v, const AtCommand& at) {
  Item p, f;
  std::optional<Datum> pd, fd;
  if (at.picture >= 0) {
    Status s = ItemAt(run, v, at.picture, p);
    if (!s.ok()) return s;
    pd = DatumOf(p);
  }
  if (at.function >= 0) {
    Status s = ItemAt(run, v, at.function, f);
    if (!s.ok()) return s;
    fd = DatumOf(f);
  }
  return screen::PictureFromClauses(pd ? &*pd : nullptr, fd ? &*fd : nullptr);
}

// `width` receives the width of the text said.
Status Say(Run& run, const ValueList& v, const AtCommand& at, int& width) {
  Item item;
  Status s = ItemAt(run, v, at.say, item);
  if (!s.ok()) return s;
  TRY_ASSIGN(picture, PictureOf(run, v, at));
  ScreenLine& line = LineOf(run);
  const FormatMode mode = at.noedit ? FormatMode::kGetDisplay : FormatMode::kSay;
  auto text = item.type == 'M'
                  ? format::Result<screen::FormattedText>(screen::FormattedText(screen::kMemoMark))
                  : screen::FormatValue(DatumOf(item), mode, picture, SettingsOf(run));
  if (!text.ok()) return text.status();
  width = static_cast<int>(text->size());
  if (line.device_printer) {
    RunWaits waits(run);
    s = line.printer.MoveTo(line.ports, waits, at.row, at.col);
    if (!s.ok()) return s;
    return line.printer.Write(line.ports, waits, text->view());
  }
  screen::TerminalOutput& t = TerminalOf(run);
  if (!at.noedit) return t.Say(at.row, at.col, text->view());
  s = t.UseEnhancedColour();
  if (s.ok()) s = t.Say(at.row, at.col, text->view());
  if (s.ok()) s = t.UseStandardColour();
  return s;
}

// @ row,col [SAY ...] | CLEAR [TO ...] | TO ... [DOUBLE] | alone. GET
// clauses are registered by the input layer's handler, which calls this
// for the rest.
Status VerbAt(Run& run, const ValueList& v) {
  AtCommand at;
  Status s = ParseAt(run, v, at);
  if (!s.ok()) return s;
  screen::TerminalOutput& t = TerminalOf(run);
  if (at.say >= 0) {
    int width = 0;
    s = Say(run, v, at, width);
    if (!s.ok() || at.get < 0) return s;
    // The GET follows the SAY text after one blank; on the screen also when
    // the text went to the printer.
    if (LineOf(run).device_printer) return AtGet(run, v, at.get, at.row, at.col + width + 1);
    return AtGet(run, v, at.get, t.row(), t.col() + 1);
  }
  if (at.get >= 0) return AtGet(run, v, at.get, at.row, at.col);
  if (at.to >= 0) {
    TRY_ASSIGN(r2, IntAt(run, v, at.to));
    TRY_ASSIGN(c2, IntAt(run, v, at.to + 1));
    if (at.clear) return t.ClearRect(at.row, at.col, r2, c2);
    return t.Box(at.row, at.col, r2, c2, at.double_line);
  }
  if (at.clear) return t.ClearToEnd(at.row, at.col);
  return t.ClearToEndOfLine(at.row, at.col);
}

// CLEAR and CLEAR ALL's screen part: the screen cleared (the pending GETs
// are the input layer's).
Status VerbClear(Run& run, const ValueList&) {
  ReleaseForm(run);
  return TerminalOf(run).Clear();
}

// --- Settings ---------------------------------------------------------------

// SET <word> ON | OFF: no operand is ON.
format::Result<bool> OnOff(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"OFF", 3}, {"ON", 2}};
  if (v.count == 0) return true;
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  return k == 2;
}

Status VerbSetColorTo(Run& run, const ValueList& v) {
  if (v.count > 2) return codes::kWrongOperands;
  std::string_view standard = screen::kDefaultStandardColour;
  std::optional<std::string_view> enhanced;
  if (v.count == 0) enhanced = screen::kDefaultEnhancedColour;
  if (v.count >= 1) {
    TRY_ASSIGN(s, TextAt(run, v, 0));
    standard = s;
  }
  if (v.count == 2) {
    TRY_ASSIGN(e, TextAt(run, v, 1));
    enhanced = e;
  }
  return TerminalOf(run).SetColours(standard, enhanced);
}
Status VerbSetColorOnOff(Run& run, const ValueList& v) { return OnOff(run, v).status(); }
Status VerbSetIntensity(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  TerminalOf(run).set_intensity(on);
  return Status();
}
Status VerbSetConsole(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  run.console_on = on;
  return Status();
}
Status VerbSetCentury(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  LineOf(run).date.century = on;
  Memory(run).century = on;  // the value layer's date functions read it there
  return Status();
}
Status VerbSetFixed(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  Memory(run).fixed = on;
  return Status();
}
// SET DECIMALS TO n | DEFAULT (DEFAULT: the start value)
Status VerbSetDecimals(Run& run, const ValueList& v) {
  if (v.count != 1) return codes::kWrongOperands;
  if (!GlossaryName(run, v.refs[0]).empty()) {
    static constexpr Keyword kDefault[] = {{"DEFAULT", 4}};
    if (MatchKeyword(run, v.refs[0], kDefault).ok()) {
      Memory(run).decimals = screen::kDefaultSetDecimals;
      return Status();
    }
  }
  Item n;
  Status s = ItemAt(run, v, 0, n);
  if (!s.ok()) return s;
  if (n.type != 'N') return ErrorCode::kWrongInputType;
  TRY_ASSIGN(d, ToSigned16(n.num));
  if (d < 0 || d > screen::kMaxSetDecimals) return ErrorCode::kInputOutOfRange;
  Memory(run).decimals = d;
  return Status();
}
// SET DATE AMERICAN | ANSI | BRITISH | ITALIAN | FRENCH | GERMAN
Status VerbSetDate(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"AMERICAN", 4}, {"ANSI", 4},   {"BRITISH", 4},
                                       {"ITALIAN", 4},  {"FRENCH", 4}, {"GERMAN", 4}};
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  LineOf(run).date.format = static_cast<screen::DateFormat>(k - 1);
  return Status();
}
Status VerbSetDisplayRules(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"NALO", 4}, {"STD1", 4}, {"STD2", 4}};
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  LineOf(run).rules = static_cast<screen::DisplayRules>(k - 1);
  return Status();
}
// SET DEVICE TO SCREEN | PRINTER
Status VerbSetDevice(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"SCREEN", 4}, {"PRINTER", 4}};
  if (v.count > 1) return codes::kWrongOperands;
  int k = 1;
  if (v.count == 1) {
    TRY_ASSIGN(m, MatchKeyword(run, v.refs[0], kWords));
    k = m;
  }
  LineOf(run).device_printer = k == 2;
  return Status();
}

// --- Printer ----------------------------------------------------------------

Status VerbSetPrinterOnOff(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  LineOf(run).printer_on = on;
  return Status();
}
// SET PRINTER TO [LPT1 | LPT2 | LPT3 | LPT4]
Status VerbSetPrinterTo(Run& run, const ValueList& v) {
  static constexpr Keyword kPorts[] = {{"LPT1", 4}, {"LPT2", 4}, {"LPT3", 4}, {"LPT4", 4}};
  if (v.count > 1) return codes::kWrongOperands;
  int port = 0;
  if (v.count == 1) {
    auto k = MatchKeyword(run, v.refs[0], kPorts);
    if (!k.ok()) return screen::kBadPrinterPort;
    port = *k;
  }
  ScreenLine& line = LineOf(run);
  return line.printer.Select(line.ports, port);
}
Status VerbEject(Run& run, const ValueList& v) {
  if (v.count != 0) return codes::kWrongOperands;
  ScreenLine& line = LineOf(run);
  RunWaits waits(run);
  return line.printer.Eject(line.ports, waits);
}
Status VerbSetMargin(Run& run, const ValueList& v) {
  if (v.count > 1) return codes::kWrongOperands;
  int n = 0;
  if (v.count == 1) {
    Item item;
    Status s = ItemAt(run, v, 0, item);
    if (!s.ok()) return s;
    if (item.type != 'N') return codes::kWrongOperands;
    auto m = ToSigned32(item.num);
    if (!m.ok() || *m < 0 || *m > screen::kMaxMargin) return ErrorCode::kInputOutOfRange;
    n = *m;
  }
  return LineOf(run).printer.SetMargin(n);
}

// --- Alternate file ---------------------------------------------------------

// SET ALTERNATE TO [file [APPEND]]
Status VerbSetAlternateTo(Run& run, const ValueList& v) {
  // A text that could not be written to the file being closed is an error
  // of this command, not something to drop silently.
  Status closed = CloseAlternate(run);
  if (!closed.ok()) return closed;
  if (v.count == 0) return Status();
  if (v.count > 2) return codes::kWrongOperands;
  Item name;
  Status s = ItemAt(run, v, 0, name);
  if (!s.ok()) return s;
  if (name.type != 'B') return codes::kWrongOperands;
  bool append = false;
  if (v.count == 2) {
    static constexpr Keyword kAppend[] = {{"APPEND", 4}};
    if (!MatchKeyword(run, v.refs[1], kAppend).ok()) return codes::kWrongOperands;
    append = true;
  }
  platform::Dos& dos = DosOf(run);
  // The run's file name rule: default extension, drive and directory, and
  // the HOMEPATH check.
  FileSpec spec;
  s = dataeng::ResolveName(run, name.view(), "TXT", spec);
  if (!s.ok()) return s;
  // Not into a file a work area has open (a table, its memo file, an
  // index): the text would replace it or run on past its end under the
  // area, as COPY TO, FCREATE and SAVE TO refuse it.
  if (transfer_glue::OpenInArea(run, spec.full.view())) return data::code::kFileInUse;
  std::optional<int> handle;
  if (append) {
    auto h = dos.Open(spec.full.view(), platform::Access::kReadWrite);
    if (h.ok()) handle = h.value();
  }
  if (!handle) {
    auto h = dos.Create(spec.full.view());
    if (!h.ok()) return MapDos(h.error());
    handle = h.value();
  }
  ScreenLine& line = LineOf(run);
  line.alternate_handle.Bind(&kDosOps, &dos, *handle);
  return line.alternate.Open(line.alternate_handle, append);
}
// SET ALTERNATE ON | OFF
Status VerbSetAlternateOnOff(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"OFF", 3}, {"ON", 2}};
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  LineOf(run).alternate.SetOn(k == 2);
  return Status();
}
Status VerbCloseAlternate(Run& run, const ValueList& v) {
  if (v.count != 0) return codes::kWrongOperands;
  return CloseAlternate(run);
}

// --- Functions --------------------------------------------------------------

Status FnTransform(Run& run, const FunctionArgs& a, FunctionOut& o) {
  if (!HasArg(a, 1)) return codes::kMissingArgument;
  const Item& value = a.items[0];
  auto text = value.type == 'M'
                  ? format::Result<screen::FormattedText>(screen::FormattedText(screen::kMemoMark))
                  : screen::Transform(DatumOf(value), DatumOf(a.items[1]), SettingsOf(run));
  if (!text.ok()) return text.status();
  o.SetText(text->view());
  return Status();
}
Status FnRow(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetNumber(TerminalOf(run).row());
  return Status();
}
Status FnCol(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetNumber(TerminalOf(run).col());
  return Status();
}
Status FnProw(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetNumber(LineOf(run).printer.row());
  return Status();
}
Status FnPcol(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetNumber(LineOf(run).printer.col());
  return Status();
}
// SETPRC(row, col): row cut to 66, column to 255; false.
Status FnSetprc(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(r, ArgNumber(a, 0));
  TRY_ASSIGN(c, ArgNumber(a, 1));
  TRY_ASSIGN(ri, ToSigned32(r));
  TRY_ASSIGN(ci, ToSigned32(c));
  LineOf(run).printer.SetPosition(ri, ci);
  o.SetLogical(false);
  return Status();
}
format::Result<int> PortArg(const FunctionArgs& a) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  auto p = ToSigned16(n);
  if (!p.ok() || *p < 1 || *p > screen::kPrinterPortCount) return screen::kBadPrinterPort;
  return *p;
}
Status FnGetlpt(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(port, PortArg(a));
  ScreenLine& line = LineOf(run);
  TRY_ASSIGN(taken, line.printer.TryTake(line.ports, port));
  o.SetLogical(taken);
  return Status();
}
// WAIT4LPT(n [, t]): GETLPT retried with a wait of 50 timer units between
// tries, at most 2t waits (t = 0: no limit); a key ends the waiting, and so
// does the type-ahead buffer being off. A port that does not exist never
// comes to exist, so it is not waited for.
Status FnWait4lpt(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(port, PortArg(a));
  std::uint32_t limit = 0;
  if (HasArg(a, 1)) {
    TRY_ASSIGN(t, ArgNumber(a, 1));
    TRY_ASSIGN(n, UnsignedCount(t));
    limit = n;
  }
  ScreenLine& line = LineOf(run);
  TRY_ASSIGN(taken, line.printer.TryTake(line.ports, port));
  for (std::uint32_t waits = 0;
       !taken && line.ports.exists(port) && line.keys.size > 0 && (limit == 0 || waits < 2 * limit);
       ++waits) {
    auto key = HostKeyWaiting(run);
    if (!key.ok()) return key.status();
    if (*key) break;
    HostStartTimer(run, 50);
    Status s = WaitForEvents(run, NALOOM_EVENT_TIMER | NALOOM_EVENT_KEYBOARD);
    if (!s.ok()) return s;
    TRY_ASSIGN(again, line.printer.TryTake(line.ports, port));
    taken = again;
  }
  o.SetLogical(taken);
  return Status();
}

// Date functions that read SET DATE.
Status FnDtoc(Run& run, const FunctionArgs& a, FunctionOut& o) {
  if (!HasArg(a, 0)) return codes::kMissingArgument;
  if (a.items[0].type != 'D') return screen::kNotADate;
  screen::DateMark mark{};
  o.SetText(screen::DateToText(a.items[0].num, LineOf(run).date, mark).view());
  return Status();
}
Status FnCtod(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  screen::DateMark mark{};
  o.SetDate(screen::TextToDate(t, LineOf(run).date, mark));
  return Status();
}

}  // namespace

// --- Shared entries ---------------------------------------------------------

ScreenLine& LineOf(Run& run) {
  ScreenLine& line = LayersOf(run).screen[static_cast<std::size_t>(run.slot)];
  if (!line.active) {
    line.active = true;
    line.sink.Bind(SendToHost, &run);
    line.terminal.emplace(line.sink,
                          screen::TerminalInfo{WidthOf(run), run.screen_length, run.ansi});
    line.date = screen::DateSettings{};
    line.date.century = Memory(run).century;
    line.rules = screen::DisplayRules::kNalo;
    line.printer_on = false;
    line.device_printer = false;
    line.printer = screen::LinePrinter{};
    line.alternate = screen::AlternateFile{};
    line.keys = screen::KeyboardState{};
    line.input = screen::InputSettings{};
    screen::ReleaseGets(line.gets);
    line.format_routine = 0;
    line.format_collected = false;
    // A READ that an earlier run on this line left unfinished (its caller
    // hung up) is no part of this run.
    line.resume_at = -1;
    line.memos_begun = false;
    line.read_stored = false;
    // The value layer registers its own DTOC and CTOD after the layers,
    // without SET DATE; these take their place once a run uses the screen.
    RegisterFunction(static_cast<std::uint16_t>(FunctionCode::kDtoc), FnDtoc);
    RegisterFunction(static_cast<std::uint16_t>(FunctionCode::kCtod), FnCtod);
  }
  line.sink.Bind(SendToHost, &run);  // the data area may move between entries
  // ULREPLACE may change the caller's ANSI flag and screen size: the model
  // starts again from the new terminal, the cursor at home.
  const screen::TerminalModel& m = line.terminal->model();
  const screen::TerminalModel fresh(WidthOf(run), run.screen_length);
  if (line.terminal->ansi() != run.ansi || m.width() != fresh.width() ||
      m.height() != fresh.height()) {
    line.terminal.emplace(line.sink,
                          screen::TerminalInfo{WidthOf(run), run.screen_length, run.ansi});
  }
  return line;
}

screen::TerminalOutput& TerminalOf(Run& run) { return *LineOf(run).terminal; }

Status Emit(Run& run, std::string_view text) {
  if (run.slot == 0) {  // before the run slot is taken and after it is left
    if (run.console_on)
      HostSend(run, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return Status();
  }
  ScreenLine& line = LineOf(run);
  Status result;
  if (run.console_on) (void)line.terminal->Send(text);
  if (line.printer_on) {
    // The screen's line end is one carriage return (the host makes the
    // terminal's); paper needs the line feed too, as the alternate file
    // gets it, or every line of ? would print over the one before.
    RunWaits waits(run);
    std::size_t from = 0;
    while (result.ok() && from < text.size()) {
      const std::size_t cr = text.find('\r', from);
      const std::size_t end = cr == std::string_view::npos ? text.size() : cr + 1;
      result = line.printer.Write(line.ports, waits, text.substr(from, end - from));
      if (result.ok() && cr != std::string_view::npos)
        result = line.printer.Write(line.ports, waits, "\n");
      from = end;
    }
  }
  if (line.alternate.on()) {
    Status s = line.alternate.Write(text);
    if (result.ok()) result = s;
  }
  return result;
}

screen::FormatSettings SettingsOf(Run& run) {
  ScreenLine& line = LineOf(run);
  const RunMemory& m = Memory(run);
  screen::FormatSettings s;
  s.date = line.date;
  s.date.century = m.century;
  s.number.decimals = m.decimals;
  s.number.fixed = m.fixed;
  s.number.rules = line.rules;
  return s;
}

Datum DatumOf(const Item& item) {
  switch (item.type) {
    case 'N':
      return Datum::Number(item.num);
    case 'D':
      return Datum::Date(item.num);
    case 'L':
      return Datum::Logical(item.logical);
    case 'B':
    case 'C':
      return Datum::Text(item.view());
    case 'M':
      return Datum::Memo(item.num);
    default: {
      Datum d;
      d.type = static_cast<char>(item.type);
      return d;
    }
  }
}

Status ItemAt(Run& run, const ValueList& v, int i, Item& out) {
  if (i < 0 || i >= v.count) return codes::kWrongOperands;
  return ResolveItem(run, v.refs[static_cast<std::size_t>(i)], out);
}

format::Result<int> IntAt(Run& run, const ValueList& v, int i) {
  Item item;
  Status s = ItemAt(run, v, i, item);
  if (!s.ok()) return s;
  if (item.type != 'N') return ErrorCode::kWrongInputType;
  return ToSigned16(item.num);
}

format::Result<std::string_view> TextAt(Run& run, const ValueList& v, int i) {
  Item item;
  Status s = ItemAt(run, v, i, item);
  if (!s.ok()) return s;
  if (item.type != 'B') return screen::kNotCharacter;
  return item.view();
}

Status CloseAlternate(Run& run) { return LineOf(run).alternate.Close(); }

void CloseScreen(Run& run) {
  if (run.slot == 0) return;
  ScreenLine& line = LayersOf(run).screen[static_cast<std::size_t>(run.slot)];
  if (!line.active) return;
  (void)line.alternate.Close();
  line.printer.Release(line.ports);
  screen::ReleaseGets(line.gets);
  line.terminal.reset();
  line.active = false;
}

void InstallOutput(Dispatch& d) {
  auto V = [&](VerbCode c, VerbHandler h) { RegisterVerb(d, static_cast<std::uint16_t>(c), h); };
  V(VerbCode::kPrint, VerbPrint);
  V(VerbCode::kPrintSameLine, VerbPrintSameLine);
  V(VerbCode::kAtSayGet, VerbAt);
  V(VerbCode::kClear, VerbClear);
  V(VerbCode::kSetColorTo, VerbSetColorTo);
  V(VerbCode::kSetColorOnOff, VerbSetColorOnOff);
  V(VerbCode::kSetIntensity, VerbSetIntensity);
  V(VerbCode::kSetConsole, VerbSetConsole);
  V(VerbCode::kSetCentury, VerbSetCentury);
  V(VerbCode::kSetFixed, VerbSetFixed);
  V(VerbCode::kSetDecimalsTo, VerbSetDecimals);
  V(VerbCode::kSetDate, VerbSetDate);
  V(VerbCode::kSetDisplayRulesTo, VerbSetDisplayRules);
  V(VerbCode::kSetDeviceTo, VerbSetDevice);
  V(VerbCode::kSetPrinterOnOff, VerbSetPrinterOnOff);
  V(VerbCode::kSetPrinterTo, VerbSetPrinterTo);
  V(VerbCode::kEject, VerbEject);
  V(VerbCode::kSetMarginTo, VerbSetMargin);
  V(VerbCode::kSetAlternateTo, VerbSetAlternateTo);
  V(VerbCode::kSetAlternateOnOff, VerbSetAlternateOnOff);
  V(VerbCode::kCloseAlternate, VerbCloseAlternate);
  d.hooks.write_text = HookWriteText;
  d.hooks.display_value = HookDisplayValue;
  if (d.hooks.close_redirection != HookCloseRedirection) {
    g_previous_close_redirection = d.hooks.close_redirection;
    d.hooks.close_redirection = HookCloseRedirection;
  }
  if (d.hooks.close_run_resources != HookCloseRun) {
    g_previous_close_run = d.hooks.close_run_resources;
    d.hooks.close_run_resources = HookCloseRun;
  }

  auto F = [](FunctionCode c, FunctionHandler h) {
    RegisterFunction(static_cast<std::uint16_t>(c), h);
  };
  F(FunctionCode::kTransform, FnTransform);
  F(FunctionCode::kRow, FnRow);
  F(FunctionCode::kCol, FnCol);
  F(FunctionCode::kProw, FnProw);
  F(FunctionCode::kPcol, FnPcol);
  F(FunctionCode::kSetprc, FnSetprc);
  F(FunctionCode::kGetlpt, FnGetlpt);
  F(FunctionCode::kWait4lpt, FnWait4lpt);
  F(FunctionCode::kDtoc, FnDtoc);
  F(FunctionCode::kCtod, FnCtod);
}

}  // namespace runtime::screen_glue
