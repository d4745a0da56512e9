/*
 * Supplies the default display of values, several SET verbs, and the number, date, file and system
 * functions that reach the machine through the DOS gate in the module header. Handlers unpack
 * their operands, pass the work to forms, the gate or the run's memory, and return a Status, with
 * a function's result in its FunctionOut. InstallModule ties them together and depends on order:
 * this glue registers first, InstallLayers may then replace entries, and the fallbacks fill only
 * verbs that still await a handler.
 */
#include "runtime/module/module.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "format/function_codes.h"
#include "format/verb_codes.h"
#include "platform/dos/dos.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/expression.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/host_services.h"
#include "runtime/core/memory.h"
#include "runtime/core/memvars.h"
#include "runtime/core/output.h"
#include "runtime/core/run.h"
#include "runtime/core/value_codes.h"
#include "runtime/data/data_errors.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/forms.h"
#include "runtime/module/install_layers.h"
#include "runtime/module/transfer_glue.h"
#include "runtime/screen/number_text.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::FunctionCode;
using format::Status;
using format::VerbCode;
using Args = FunctionArgs;
using Out = FunctionOut;

#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

platform::Dos& DosOf(Run& run) { return *static_cast<platform::Dos*>(run.module->header->dos); }

// --- Display ------------------------------------------------------------------

Status ShowItem(Run& run, const Item& v) {
  RunMemory& m = Memory(run);
  std::array<char, forms::kTextRoom> buf{};
  switch (v.type) {
    case 'B':
      WriteText(run, v.view());
      return Status();
    case 'L':
      WriteText(run, v.logical ? ".T." : ".F.");
      return Status();
    case 'N': {
      const std::size_t n = forms::DisplayNumber(v.num, {m.decimals, m.fixed}, buf);
      WriteText(run, {buf.data(), n});
      return Status();
    }
    case 'D': {
      const std::size_t n = forms::DateText(v.num, 0, m.century, buf);
      WriteText(run, {buf.data(), n});
      return Status();
    }
    default:
      return ErrorCode::kNotYetImplemented;  // memo texts: the data engine's
  }
}

// value.data holds raw bytes: the text for B, one byte that is nonzero for true for L, otherwise
// the eight bytes of a double, copied with memcpy because the buffer need not be aligned. Data too
// short for its type leaves the item's default in place.
Status DisplayValue(Run& run, const Value& value) {
  Item item;
  item.type = value.type;
  if (value.type == 'B') {
    item = Item::Text(value.data.data(), static_cast<int>(value.data.size()));
  } else if (value.type == 'L' && !value.data.empty()) {
    item.logical = value.data[0] != 0;
  } else if (value.data.size() >= 8) {
    std::memcpy(&item.num, value.data.data(), 8);
  }
  return ShowItem(run, item);
}

// Each operand is written as soon as it is resolved, so when the third one fails, the first two
// are already on the output.
Status Print(Run& run, const ValueList& v, bool new_line) {
  if (new_line) WriteText(run, "\r");
  for (int i = 0; i < v.count; ++i) {
    if (i > 0) WriteText(run, " ");
    Item item;
    Status s = ResolveItem(run, v.refs[static_cast<std::size_t>(i)], item);
    if (!s.ok()) return s;
    s = ShowItem(run, item);
    if (!s.ok()) return s;
  }
  return Status();
}
Status VerbPrint(Run& run, const ValueList& v) { return Print(run, v, true); }
Status VerbPrintSameLine(Run& run, const ValueList& v) { return Print(run, v, false); }

// SET <word> ON | OFF
format::Result<bool> OnOff(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"OFF", 3}, {"ON", 2}};
  // The verb without an operand means ON. MatchKeyword answers with the place in the list counted
  // from 1, so the 2 below is ON, and reordering kWords would reverse every switch that uses
  // OnOff.
  if (v.count == 0) return true;
  if (v.count != 1) return codes::kWrongOperands;
  auto k = MatchKeyword(run, v.refs[0], kWords);
  if (!k.ok()) return k.status();
  return *k == 2;
}
Status VerbSetExact(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  Memory(run).settings.exact = on;
  return Status();
}
Status VerbSetTalk(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  Memory(run).talk = on;
  return Status();
}
Status VerbSetCentury(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  Memory(run).century = on;
  return Status();
}
Status VerbSetFixed(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  Memory(run).fixed = on;
  return Status();
}
// SET DIVIDE BY ZERO TO ERROR | INFINITY
Status VerbSetDivide(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"ERROR", 4}, {"INFINITY", 4}};
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  Memory(run).settings.divide_error = k == 1;
  return Status();
}
// SET DECIMALS TO n
Status VerbSetDecimals(Run& run, const ValueList& v) {
  if (v.count != 1) return codes::kWrongOperands;
  Item n;
  Status s = ResolveItem(run, v.refs[0], n);
  if (!s.ok()) return s;
  if (n.type != 'N') return ErrorCode::kWrongInputType;
  TRY_ASSIGN(d, ToSigned16(n.num));
  // A value such as 40000 already fails in ToSigned16 and 16 fails here; either way the old
  // setting stays.
  if (d < 0 || d > 15) return ErrorCode::kInputOutOfRange;
  Memory(run).decimals = d;
  return Status();
}

// --- Functions with the screen forms ----------------------------------------------

Status Str(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  int len = 10, dec = 0;
  if (HasArg(a, 1)) {
    TRY_ASSIGN(l, ArgNumber(a, 1));
    TRY_ASSIGN(li, ToSigned16(l));
    len = li;
  }
  if (HasArg(a, 2)) {
    TRY_ASSIGN(d, ArgNumber(a, 2));
    TRY_ASSIGN(di, ToSigned16(d));
    dec = di;
  }
  // Straight into the result's own room (SetText takes a text that lies
  // there already).
  const std::span<char> room(reinterpret_cast<char*>(o.text.data()), o.text.size());
  TRY_ASSIGN(size, screen::FormatStrInto(n, len, dec, room));
  o.SetText({room.data(), size});
  return Status();
}

Status Round(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  TRY_ASSIGN(d, ArgNumber(a, 1));
  // A digit count that does not fit 16 bits is no error here: the number comes back unrounded.
  auto di = ToSigned16(d);
  o.SetNumber(di.ok() ? forms::Round(n, *di) : n);
  return Status();
}

// Presence is tested before type, so a missing date and a wrong one get different codes. DTOC,
// DTOS, LASTDAY and the three templates below go through it.
format::Result<double> ArgDate(const Args& a, int i) {
  if (!HasArg(a, i)) return codes::kMissingArgument;
  const Item& it = a.items[static_cast<std::size_t>(i)];
  if (it.type != 'D') return ErrorCode::kWrongInputType;
  return it.num;
}

// F is a template argument and not a value kept at run time, so DatePart<forms::Day> is a plain
// function that can be registered without extra data. DateName and DateTest do the same for text
// and logical results.
template <int (*F)(double)>
Status DatePart(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(d, ArgDate(a, 0));
  o.SetNumber(F(d));
  return Status();
}
template <std::string_view (*F)(double)>
Status DateName(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(d, ArgDate(a, 0));
  o.SetText(F(d));
  return Status();
}
template <bool (*F)(double)>
Status DateTest(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(d, ArgDate(a, 0));
  o.SetLogical(F(d));
  return Status();
}
Status Lastday(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(d, ArgDate(a, 0));
  o.SetDate(forms::LastDay(d));
  return Status();
}
Status Dtos(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(d, ArgDate(a, 0));
  std::array<char, forms::kTextRoom> buf{};
  o.SetText({buf.data(), forms::Dtos(d, buf)});
  return Status();
}
Status Dtoc(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(d, ArgDate(a, 0));
  std::array<char, forms::kTextRoom> buf{};
  o.SetText({buf.data(), forms::DateText(d, 0, Memory(run).century, buf)});
  return Status();
}
// Uses date format 0 and the run's century setting, the same pair as Dtoc, so a change in one has
// to be made in the other for text to convert back.
Status Ctod(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  o.SetDate(forms::TextDate(t, 0, Memory(run).century));
  return Status();
}
// Date, Time and Seconds each take their own clock reading, so two calls around midnight can
// belong to different days.
Status Date(Run& run, const Args&, Out& o) {
  const platform::ClockReading c = DosOf(run).Now();
  o.SetDate(forms::FromCalendar(c.year, c.month, c.day));
  return Status();
}
Status Time(Run& run, const Args&, Out& o) {
  const platform::ClockReading c = DosOf(run).Now();
  std::array<char, forms::kTextRoom> buf{};
  o.SetText({buf.data(), forms::Time(c.hour, c.minute, c.second, buf)});
  return Status();
}
Status Seconds(Run& run, const Args&, Out& o) {
  const platform::ClockReading c = DosOf(run).Now();
  o.SetNumber(forms::Seconds(c.hour, c.minute, c.second, c.hundredths));
  return Status();
}

// --- The DOS gate ---------------------------------------------------------------

Status Os(Run& run, const Args&, Out& o) {
  const auto [major, minor] = DosOf(run).Version();
  char buf[32];
  std::snprintf(buf, sizeof buf, "DOS %d.%02d", major % 100, minor % 100);
  o.SetText(buf);
  return Status();
}

Status Getenv(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  char name[256];
  // Trailing spaces are dropped and ASCII letters raised to upper case before the lookup, so "path
  // " asks for PATH. A variable that is not set gives an empty text and no error.
  std::size_t n = t.size();
  while (n > 0 && t[n - 1] == ' ') --n;
  for (std::size_t i = 0; i < n; ++i)
    name[i] = t[i] >= 'a' && t[i] <= 'z' ? static_cast<char>(t[i] - 32) : t[i];
  const auto v = DosOf(run).GetEnv({name, n});
  o.SetText(v ? std::string_view(*v) : std::string_view());
  return Status();
}

Status Diskspace(Run& run, const Args& a, Out& o) {
  // Drives count from 1 here, A being 1 and 0 meaning none, while the gate counts from 0, hence
  // the drive - 1 in the calls below. A text such as "c:" gives 3, as only its first character
  // matters.
  int drive = run.default_drive != 0 ? run.default_drive - 'A' + 1 : 0;
  if (HasArg(a, 0)) {
    const Item& v = a.items[0];
    if (v.type == 'N') {
      TRY_ASSIGN(n, ToSigned16(v.num));
      drive = n;
    } else if (v.type == 'B' && v.len > 0) {
      char c = static_cast<char>(v.text[0]);
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      drive = c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0;
    } else {
      return ErrorCode::kWrongInputType;
    }
  }
  platform::Dos& dos = DosOf(run);
  if (drive < 1 || drive > 26 || !dos.DriveExists(drive - 1)) {
    o.SetNumber(0);
    return Status();
  }
  auto space = dos.FreeSpace(drive - 1);
  o.SetNumber(space.ok() ? static_cast<double>(space->free_bytes()) : 0.0);
  return Status();
}

// The full path of a file operand by the file specification rule.
format::Result<FileSpec> SpecOf(Run& run, std::string_view name) {
  FileSpec spec;
  std::string_view rest;
  Status s = ParseFileSpec(name, SpecDefaults{"", run.default_drive, run.default_directory.view()},
                           DosOf(run), spec, rest);
  if (!s.ok()) return s;
  return spec;
}

// A name that cannot be parsed counts as not found, so FILE answers false and FSIZE 0 instead of
// failing. The mask 0x07 adds read-only, hidden and system files to the search, but not
// directories or volume labels.
bool FindFile(Run& run, std::string_view name, platform::FindData& found) {
  auto spec = SpecOf(run, name);
  if (!spec.ok()) return false;
  return DosOf(run).FindFirst(spec->full.view(), 0x07, found) == platform::DosError::kOk;
}

Status File(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  platform::FindData found;
  o.SetLogical(FindFile(run, t, found));
  return Status();
}

std::size_t StampTime(platform::DosStamp st, forms::TextOut out) {
  // A DOS time holds hours from bit 11 up, minutes in six bits and halved seconds in five. 0x6C21
  // gives 13, 33 and 1 * 2, which is 13:33:02, so an odd second cannot appear.
  return forms::Time(st.time >> 11, (st.time >> 5) & 0x3F, (st.time & 0x1F) * 2, out);
}

Status Fdate(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  platform::FindData found;
  if (!FindFile(run, t, found)) {
    o.SetDate(kBlankDate);
    return Status();
  }
  const platform::DosStamp st = found.stamp();
  // Year, month and day take seven, four and five bits, the year counted from 1980: 0x2A6F gives
  // 21, 3 and 15, which is 15 March 2001.
  o.SetDate(forms::FromCalendar(1980 + (st.date >> 9), (st.date >> 5) & 0x0F, st.date & 0x1F));
  return Status();
}
Status Ftime(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  platform::FindData found;
  if (!FindFile(run, t, found)) {
    o.SetText("");
    return Status();
  }
  std::array<char, forms::kTextRoom> buf{};
  o.SetText({buf.data(), StampTime(found.stamp(), buf)});
  return Status();
}
Status Fsize(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  platform::FindData found;
  // A missing file and an empty one both give 0; FILE tells them apart.
  o.SetNumber(FindFile(run, t, found) ? static_cast<double>(found.size()) : 0.0);
  return Status();
}

// The attribute string of a found entry: archive, directory, volume,
// system, hidden, read-only.
void AttributeText(std::uint8_t attr, char out[6]) {
  // The order of the bits sets the order of the characters: 0x21, archive and read-only, gives
  // X....X. Exactly six are written with no closing zero, so callers have to pass the length.
  static constexpr std::uint8_t kBits[6] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  for (int i = 0; i < 6; ++i) out[i] = (attr & kBits[i]) != 0 ? 'X' : '.';
}

// The search record is stored whether or not the search succeeded. The attribute text is written
// only for a match, so after a failed search infovar keeps its old value, and the function's own
// result is an empty text.
Status StoreFound(Run& run, const Args& a, int state_arg, int info_arg,
                  const platform::FindData& data, bool ok, Out& o) {
  Status s = Assign(run, a.refs[static_cast<std::size_t>(state_arg)],
                    Item::Text(data.bytes.data(), static_cast<int>(data.bytes.size())));
  if (!s.ok()) return s;
  if (ok && info_arg < a.count && a.refs[static_cast<std::size_t>(info_arg)] != 0) {
    char attr[6];
    AttributeText(data.attribute(), attr);
    s = Assign(run, a.refs[static_cast<std::size_t>(info_arg)],
               Item::Text(reinterpret_cast<const std::uint8_t*>(attr), 6));
    if (!s.ok()) return s;
  }
  o.SetText(ok ? std::string_view(data.name()) : std::string_view());
  return Status();
}

// FINDFIRST(var, mask [, attributes [, infovar]])
Status Findfirst(Run& run, const Args& a, Out& o) {
  if (!HasArg(a, 1) || a.refs[0] == 0) return codes::kMissingArgument;
  TRY_ASSIGN(mask, ArgText(a, 1));
  std::uint8_t attributes = 0x01;
  if (HasArg(a, 2)) {
    TRY_ASSIGN(t, ArgText(a, 2));
    static constexpr std::uint8_t kBits[5] = {0x10, 0x08, 0x04, 0x02, 0x01};
    attributes = 0;
    // The last five characters are used and lined up on the right: X alone sets 0x01, XX sets 0x02
    // and 0x01. In a six-character text from AttributeText the archive place falls away, so such a
    // text can be passed back as a mask.
    const std::size_t from = t.size() > 5 ? t.size() - 5 : 0;
    for (std::size_t i = from; i < t.size(); ++i) {
      if (t[i] == 'X' || t[i] == 'x') attributes |= kBits[i - from + (5 - (t.size() - from))];
    }
  }
  platform::FindData data;
  auto spec = SpecOf(run, mask);
  const bool ok = spec.ok() && DosOf(run).FindFirst(spec->full.view(), attributes, data) ==
                                   platform::DosError::kOk;
  return StoreFound(run, a, 0, 3, data, ok, o);
}

// FINDNEXT(var [, infovar])
Status Findnext(Run& run, const Args& a, Out& o) {
  if (!HasArg(a, 0) || a.refs[0] == 0) return codes::kMissingArgument;
  TRY_ASSIGN(state, ArgText(a, 0));
  // The text must hold a whole search record as StoreFound wrote it; a shorter one is refused
  // before the copy reads from it.
  if (state.size() < platform::FindData::kSize) return codes::kSearchState;
  platform::FindData data;
  std::memcpy(data.bytes.data(), state.data(), data.bytes.size());
  const bool ok = DosOf(run).FindNext(data) == platform::DosError::kOk;
  return StoreFound(run, a, 0, 1, data, ok, o);
}

// DOSKAV TYPE n OPTDATA text [NOCLEAR]: hands a command to the host. Unless
// the fourth keyword is given, the tables are closed first (by the data
// engine's CLOSE DATABASES).
Status VerbDoskav(Run& run, const ValueList& v) {
  const NaloomHeader& h = *run.module->header;
  // The host must have set the timer option. This is tested before the operands are looked at, so
  // error 1227 comes ahead of any operand error.
  if ((h.options & NALOOM_OPTION_TIMER) == 0) return format::ErrorCodeFromNumber(1227);
  if (v.count < 3 || v.count > 4) return codes::kWrongOperands;
  Item n;
  Status s = ResolveItem(run, v.refs[0], n);
  if (!s.ok()) return s;
  if (n.type != 'N') return ErrorCode::kWrongInputType;
  TRY_ASSIGN(command, ToUnsigned32(n.num));
  if (command > 255) return ErrorCode::kInputOutOfRange;
  static constexpr Keyword kOptdata[] = {{"OPTDATA", 4}};
  auto k = MatchKeyword(run, v.refs[1], kOptdata);
  if (!k.ok()) return codes::kWrongOperands;
  Item text;
  s = ResolveItem(run, v.refs[2], text);
  if (!s.ok()) return s;
  if (text.type != 'B') return ErrorCode::kWrongInputType;
  // The text is copied before the close handler runs, because text.text points to storage this
  // function does not own and the handler may change it.
  std::array<std::uint8_t, 256> copy{};
  std::memcpy(copy.data(), text.text, text.len);
  if (v.count == 3) {
    const VerbEntry* close =
        FindVerb(*run.module->dispatch, static_cast<std::uint16_t>(VerbCode::kCloseDatabases));
    if (close != nullptr && close->kind == VerbKind::kHandler && close->handler != nullptr) {
      // CLOSE DATABASES is called with an empty operand list. If it fails, the command is not sent
      // to the host.
      s = close->handler(run, ValueList{});
      if (!s.ok()) return s;
    }
  }
  return HostCommand(run, static_cast<std::uint16_t>(command), std::span(copy.data(), text.len));
}

void RegisterIfUnclaimed(Dispatch& d, VerbCode code, VerbHandler h) {
  // A verb is taken over only while its entry still waits for a handler; one that a layer has
  // claimed, or that has no entry, is left alone.
  const VerbEntry* e = FindVerb(d, static_cast<std::uint16_t>(code));
  if (e != nullptr && e->kind == VerbKind::kAwaiting)
    RegisterVerb(d, static_cast<std::uint16_t>(code), h);
}

}  // namespace

void InstallModule(Dispatch& d) {
  // The value layer and this glue's own functions first: a layer installed
  // after them (screen, data, files) replaces what it owns, such as the
  // default display, DTOC and CTOD with the SET DATE forms.
  InstallValueLayer(d);
  d.hooks.display_value = DisplayValue;
  auto V = [](VerbCode c) { return static_cast<std::uint16_t>(c); };
  RegisterVerb(d, V(VerbCode::kSetExact), VerbSetExact);
  RegisterVerb(d, V(VerbCode::kSetDivideByZeroTo), VerbSetDivide);
  RegisterVerb(d, V(VerbCode::kDoskavType), VerbDoskav);
  auto R = [](FunctionCode c, FunctionHandler h) {
    RegisterFunction(static_cast<std::uint16_t>(c), h);
  };
  R(FunctionCode::kStr, Str);
  R(FunctionCode::kRound, Round);
  R(FunctionCode::kDay, DatePart<forms::Day>);
  R(FunctionCode::kMonth, DatePart<forms::Month>);
  R(FunctionCode::kYear, DatePart<forms::Year>);
  R(FunctionCode::kDow, DatePart<forms::Dow>);
  R(FunctionCode::kCdow, DateName<forms::DayName>);
  R(FunctionCode::kCmonth, DateName<forms::MonthName>);
  R(FunctionCode::kIsleap, DateTest<forms::IsLeap>);
  R(FunctionCode::kIslastday, DateTest<forms::IsLastDay>);
  R(FunctionCode::kLastday, Lastday);
  R(FunctionCode::kDtos, Dtos);
  R(FunctionCode::kDtoc, Dtoc);
  R(FunctionCode::kCtod, Ctod);
  R(FunctionCode::kDate, Date);
  R(FunctionCode::kTime, Time);
  R(FunctionCode::kSeconds, Seconds);
  R(FunctionCode::kOs, Os);
  R(FunctionCode::kGetenv, Getenv);
  R(FunctionCode::kDiskspace, Diskspace);
  R(FunctionCode::kFile, File);
  R(FunctionCode::kFdate, Fdate);
  R(FunctionCode::kFtime, Ftime);
  R(FunctionCode::kFsize, Fsize);
  R(FunctionCode::kFindfirst, Findfirst);
  R(FunctionCode::kFindnext, Findnext);

  // Has to come after the functions above, since a later registration replaces an earlier one, and
  // before RegisterIfUnclaimed, which looks at what the layers claimed. The hooks set below
  // override values a layer may have given them.
  InstallLayers(d);

  // Memory files take the data engine's name rules (HOMEPATH, protected
  // names), as every other file a program names.
  d.hooks.resolve_file_name = dataeng::ResolveName;
  d.hooks.name_added = dataeng::MarkAddedName;
  // SAVE TO does not replace a file that a work area has open.
  d.hooks.check_replace = [](Run& run, std::string_view path) -> Status {
    return transfer_glue::OpenInArea(run, path) ? data::code::kFileInUse : Status();
  };

  // Output and display settings belong to the screen layer; until it
  // registers its own, these keep the settings the default display uses.
  RegisterIfUnclaimed(d, VerbCode::kPrint, VerbPrint);
  RegisterIfUnclaimed(d, VerbCode::kPrintSameLine, VerbPrintSameLine);
  RegisterIfUnclaimed(d, VerbCode::kSetTalk, VerbSetTalk);
  RegisterIfUnclaimed(d, VerbCode::kSetCentury, VerbSetCentury);
  RegisterIfUnclaimed(d, VerbCode::kSetFixed, VerbSetFixed);
  RegisterIfUnclaimed(d, VerbCode::kSetDecimalsTo, VerbSetDecimals);
}

}  // namespace runtime
