// The low-level file commands FOPEN ... FLFIND: operands read and checked
// here, file names resolved, results assigned to the program's variables;
// the files, windows and buffers are runtime/core/lowfile.h's. Every
// command clears the run-wide last low-level error first.
#include "runtime/module/file_verbs.h"

#include <array>
#include <cmath>
#include <optional>

#include "format/verb_codes.h"
#include "platform/dos/dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/expression.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/host_services.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/memvars.h"
#include "runtime/core/value_codes.h"
#include "runtime/data/data_errors.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/layers.h"
#include "runtime/module/transfer_glue.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Result;
using format::Status;
using format::VerbCode;

inline constexpr ErrorCode kProtectedName = format::ErrorCodeFromNumber(1235);

// Protected names: a length byte, then NAME.EXT with the two 4-bit halves
// of every byte swapped; a zero length ends the list. The runtime's own
// message file may not be written by a program.
constexpr std::uint8_t Swap(char c) {
  // The char goes through an unsigned byte first, so b >> 4 shifts zeros in, and the mask drops
  // what b << 4 pushes past eight bits. 'N' is 0x4E and becomes 0xE4; swapping again gives 0x4E
  // back, which is how IsProtectedName reads the table.
  const auto b = static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>((b << 4 | b >> 4) & 0xFF);
}
// 12 is the length of NAME.EXT with the dot counted, 8 + 1 + 3. The length byte and the closing
// zero bring the array to 14, so another name needs its own length byte and a larger size.
constexpr std::array<std::uint8_t, 14> kProtectedNames = {
    12,        Swap('N'), Swap('A'), Swap('L'), Swap('O'), Swap('E'), Swap('M'),
    Swap('S'), Swap('G'), Swap('.'), Swap('T'), Swap('X'), Swap('T'), 0};

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// --- Operands ---------------------------------------------------------------

bool Present(Run& run, const ValueList& v, int i) {
  // Operands past the end and operands that resolve to type '-' both count as left out. The second
  // form lets a later operand follow a gap, such as a start for FBREAD with no buffer before it.
  if (i >= v.count) return false;
  // An operand that cannot be read counts as given: reading it reports why.
  Item it;
  return !ResolveItem(run, v.refs[static_cast<std::size_t>(i)], it).ok() || it.type != '-';
}

Result<Item> Operand(Run& run, const ValueList& v, int i) {
  if (i >= v.count) return codes::kMissingArgument;
  Item it;
  Status s = ResolveItem(run, v.refs[static_cast<std::size_t>(i)], it);
  if (!s.ok()) return s;
  if (it.type == '-') return codes::kMissingArgument;
  return it;
}

Result<std::int64_t> Whole(const Item& it) {
  if (it.type != 'N') return ErrorCode::kWrongInputType;
  auto n = ToSigned32(it.num);
  if (!n.ok()) return n.status();
  return std::int64_t{*n};
}

Result<std::int64_t> NumberOperand(Run& run, const ValueList& v, int i) {
  auto it = Operand(run, v, i);
  if (!it.ok()) return it.status();
  return Whole(*it);
}

// The outer Result carries a failed read, the inner optional an operand that was left out, so each
// caller picks its own default. A wrong type is an error and is not taken as absent.
Result<std::optional<std::int64_t>> OptionalNumber(Run& run, const ValueList& v, int i) {
  if (!Present(run, v, i)) return std::optional<std::int64_t>();
  auto n = NumberOperand(run, v, i);
  if (!n.ok()) return n.status();
  return std::optional<std::int64_t>(*n);
}

// A file number: a value outside the int range is no file (1231 later).
Result<int> FileNumber(Run& run, const ValueList& v, int i) {
  auto it = Operand(run, v, i);
  if (!it.ok()) return it.status();
  if (it->type != 'N') return ErrorCode::kWrongInputType;
  auto n = ToSigned32(it->num);
  return n.ok() ? static_cast<int>(*n) : 0;
}

Status SetNumber(Run& run, const ValueList& v, int i, double value) {
  if (i >= v.count) return codes::kMissingArgument;
  return Assign(run, v.refs[static_cast<std::size_t>(i)], Item::Number(value));
}

// Returns from the enclosing function on a failure, otherwise declares var in the current scope.
// It expands to several statements, so it must not stand as the unbraced body of an if, and one
// name can be used twice only in separate scopes, as n is in BlockVerb.
#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

// --- FOPEN / FCREATE ------------------------------------------------------------

// Both commands after their own operand checks; `r.path` is filled here.
Status OpenInto(Run& run, const ValueList& v, OpenRequest r, std::string_view name) {
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  if (!files.HasFreeSlot()) return lowfile::kNoSlot;
  FileSpec spec;
  // Mode 255 skips name resolution and leaves path unset, although OpenOperands still demands a
  // text operand in that place.
  if (r.mode != 255) {
    Status s = ResolveLowFileName(run, name, ModeHasWrite(r.mode) || r.create, spec);
    // FCREATE replaces the file: one that a work area has open (a table,
    // its memo file, an index) would be emptied under it.
    if (s.ok() && r.create && transfer_glue::OpenInArea(run, spec.full.view())) {
      s = data::code::kFileInUse;
    }
    if (!s.ok()) {
      // A refused name does not stop the program: Record notes the code under number 0, the
      // variable gets -1 and the command itself succeeds. A failure of Open below is different, as
      // its status is returned.
      files.Record(0, s.code());
      return SetNumber(run, v, 0, -1);
    }
    // path only views the text held in spec, so spec has to live until Open has returned; it is
    // declared outside the if for that.
    r.path = spec.full.view();
  }
  TRY_ASSIGN(number, files.Open(r));
  return SetNumber(run, v, 0, number);
}

// FOPEN variable, file name, mode [, buffer size]
Status OpenOperands(Run& run, const ValueList& v, bool create) {
  TRY_ASSIGN(name, Operand(run, v, 1));
  if (name.type != 'B') return ErrorCode::kWrongInputType;
  if (!Present(run, v, 2)) return lowfile::kBadOperand;
  TRY_ASSIGN(mode, NumberOperand(run, v, 2));
  OpenRequest r;
  r.create = create;
  r.mode = static_cast<int>(mode);
  // In FOPEN the buffer size follows the mode as operand 3. FCREATE has the read-only attribute
  // there, 0 or 1, which moves the size to operand 4.
  int size_at = 3;
  if (create) {
    if (mode != 3 && mode != 13 && mode != 255) return lowfile::kBadOperand;
    TRY_ASSIGN(attribute, OptionalNumber(run, v, 3));
    if (attribute && *attribute != 0 && *attribute != 1) return lowfile::kBadOperand;
    r.read_only_attribute = attribute && *attribute == 1;
    size_at = 4;
  } else if (!IsLowFileMode(static_cast<int>(mode))) {
    return lowfile::kBadOperand;
  }
  TRY_ASSIGN(size, OptionalNumber(run, v, size_at));
  if (size && *size <= 0) return lowfile::kBadOperand;
  r.buffer_size = size;
  return OpenInto(run, v, r, name.view());
}

// When the operands or the open fail, the variable is set to -1, so an old file number in it is
// not taken for a new one. The status of that assignment is dropped, which keeps the first error
// as the one returned.
Status OpenVerb(Run& run, const ValueList& v, bool create) {
  FileLineOf(run).last_error = 0;
  if (v.count < 1) return codes::kWrongOperands;
  Status s = OpenOperands(run, v, create);
  if (!s.ok()) (void)SetNumber(run, v, 0, -1);
  return s;
}
Status VerbFopen(Run& run, const ValueList& v) { return OpenVerb(run, v, false); }
Status VerbFcreate(Run& run, const ValueList& v) { return OpenVerb(run, v, true); }

// FCLOSE [number]
Status VerbFclose(Run& run, const ValueList& v) {
  FileLineOf(run).last_error = 0;
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  // An operand that is there but cannot be read counts as present, so it ends in FileNumber's
  // error below and does not close every file.
  if (!Present(run, v, 0)) {
    files.CloseAll();
    return Status();
  }
  TRY_ASSIGN(number, FileNumber(run, v, 0));
  files.Close(number);
  return Status();
}

// FSEEK number, variable, offset [, origin]
Status VerbFseek(Run& run, const ValueList& v) {
  FileLineOf(run).last_error = 0;
  TRY_ASSIGN(number, FileNumber(run, v, 0));
  TRY_ASSIGN(offset, NumberOperand(run, v, 2));
  TRY_ASSIGN(origin, OptionalNumber(run, v, 3));
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  // Operand 1 is the result variable and is written only after Seek has succeeded. An origin that
  // was left out counts as 1.
  TRY_ASSIGN(pos, files.Seek(number, offset, static_cast<int>(origin.value_or(1))));
  return SetNumber(run, v, 1, static_cast<double>(pos));
}

// FBREAD / FBWRITE number, variable [, buffer [, start [, count]]]
Status BlockVerb(Run& run, const ValueList& v, bool write) {
  FileLineOf(run).last_error = 0;
  TRY_ASSIGN(number, FileNumber(run, v, 0));
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  const LowFileSlot* f = files.slot(number);
  if (f == nullptr) return lowfile::kBadNumber;
  const int mode = f->mode;
  // Mode 0 only reads, mode 1 only writes, and 2 and 3 do both. A slot in another mode, such as 13
  // or 255, which FCREATE accepts, is refused in either direction.
  const bool allowed =
      write ? (mode == 1 || mode == 2 || mode == 3) : (mode == 0 || mode == 2 || mode == 3);
  if (!allowed) return lowfile::kWrongMode;
  std::span<std::uint8_t> buffer;
  std::span<const std::uint8_t> text;
  bool is_text = false;
  // The bytes come from one of three places: without an operand the file's own buffer, with a
  // number the buffer of the file so numbered, with a text the text itself. Text works for FBWRITE
  // only, since FBREAD would have to write into it.
  if (!Present(run, v, 2)) {
    TRY_ASSIGN(own, files.OwnBuffer(number));
    buffer = own;
  } else {
    TRY_ASSIGN(b, Operand(run, v, 2));
    if (b.type == 'B' && write) {
      text = std::span<const std::uint8_t>(b.text, b.len);
      is_text = true;
    } else if (b.type == 'N') {
      auto n = ToSigned32(b.num);
      TRY_ASSIGN(other, files.OwnBuffer(n.ok() ? static_cast<int>(*n) : 0));
      buffer = other;
    } else {
      return ErrorCode::kWrongInputType;
    }
  }
  TRY_ASSIGN(start, OptionalNumber(run, v, 3));
  TRY_ASSIGN(count, OptionalNumber(run, v, 4));
  if (write) {
    TRY_ASSIGN(n, files.BlockWrite(number, is_text ? text : buffer, start.value_or(1), count));
    return SetNumber(run, v, 1, n);
  }
  TRY_ASSIGN(n, files.BlockRead(number, buffer, start.value_or(1), count));
  return SetNumber(run, v, 1, n);
}
Status VerbFbread(Run& run, const ValueList& v) { return BlockVerb(run, v, false); }
Status VerbFbwrite(Run& run, const ValueList& v) { return BlockVerb(run, v, true); }

// FLREAD number, length variable, text variable
Status VerbFlread(Run& run, const ValueList& v) {
  FileLineOf(run).last_error = 0;
  TRY_ASSIGN(number, FileNumber(run, v, 0));
  // Checked here because refs[2] is used directly below, without the bounds test that Operand and
  // SetNumber make.
  if (v.count < 3) return codes::kWrongOperands;
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  std::array<std::uint8_t, 256> line{};
  TRY_ASSIGN(n, files.LineRead(number, line));
  Status s = Assign(run, v.refs[2], Item::Text(line.data(), static_cast<int>(n)));
  if (!s.ok()) return s;
  return SetNumber(run, v, 1, static_cast<double>(n));
}

// FLWRITE number, count variable [, text]
Status VerbFlwrite(Run& run, const ValueList& v) {
  FileLineOf(run).last_error = 0;
  TRY_ASSIGN(number, FileNumber(run, v, 0));
  std::span<const std::uint8_t> text;
  if (Present(run, v, 2)) {
    TRY_ASSIGN(t, Operand(run, v, 2));
    if (t.type != 'B') return ErrorCode::kWrongInputType;
    text = std::span<const std::uint8_t>(t.text, t.len);
  }
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  TRY_ASSIGN(n, files.LineWrite(number, text));
  return SetNumber(run, v, 1, n);
}

// FLFIND number, variable, text [, case]
Status VerbFlfind(Run& run, const ValueList& v) {
  FileLineOf(run).last_error = 0;
  TRY_ASSIGN(number, FileNumber(run, v, 0));
  TRY_ASSIGN(t, Operand(run, v, 2));
  if (t.type != 'B') return ErrorCode::kWrongInputType;
  if (t.len == 0) return lowfile::kBadOperand;
  TRY_ASSIGN(ignore, OptionalNumber(run, v, 3));
  if (ignore && *ignore != 0 && *ignore != 1) return lowfile::kBadOperand;
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  // An empty optional does not equal 1, so a case operand that was left out acts like 0.
  TRY_ASSIGN(column,
             files.LineFind(number, std::span<const std::uint8_t>(t.text, t.len), ignore == 1));
  return SetNumber(run, v, 1, column);
}

// At the end of a run every low-level file is closed as by FCLOSE without a
// number, then the line's entry is cleared for the next run of the slot.
// The hook the layers installed before this one runs first.
using CloseHook = void (*)(Run&);
constinit CloseHook g_previous_close = nullptr;

void CloseRunFiles(Run& run) {
  // The earlier hook runs even when the slot number is out of range; only the file part below
  // needs a valid index into the files array.
  if (g_previous_close != nullptr) g_previous_close(run);
  if (run.slot < 1 || run.slot > kRunSlots) return;
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  // Close before Reset, since Reset wipes the entry that tells CloseAll which files are open.
  files.CloseAll();
  LowFiles::Reset(FileLineOf(run));
}

}  // namespace

// The slot is used as an index without a check, so callers need a run that holds a slot;
// CloseRunFiles tests this itself.
FileLine& FileLineOf(Run& run) { return LayersOf(run).files[static_cast<std::size_t>(run.slot)]; }

platform::Dos& RunLowFileHost::dos() {
  return *static_cast<platform::Dos*>(run_.module->header->dos);
}

std::span<std::uint8_t> RunLowFileHost::pool() {
  // Only the part of the pool below glossary_at is lent out. A position of zero or less gives an
  // empty span, and one past the end is cut to the pool's size.
  const std::size_t end = run_.glossary_at > 0 ? static_cast<std::size_t>(run_.glossary_at) : 0;
  return std::span(run_.pool).first(std::min(end, run_.pool.size()));
}

void RunLowFileHost::Poll() { HostPoll(run_); }

bool RunLowFileHost::EscapePending() {
  if (!run_.escape_on) return false;
  auto k = PeekKey(run_);
  return k.ok() && *k == kEscKey;
}

format::ErrorCode RunLowFileHost::MapDos(platform::DosError e) {
  const bool timer = (run_.module->header->options & 0x01) != 0;
  return MapDosError(platform::DosErrorNumber(e), timer);
}

bool IsProtectedName(std::string_view name, std::string_view extension) {
  std::size_t i = 0;
  // i stands on a length byte, and adding 1 + len leads to the next one, here from 0 to 13, where
  // the zero ends the loop. Each entry is swapped back, split at its first dot and compared
  // without regard to case, so the extension is passed without its dot.
  while (i < kProtectedNames.size() && kProtectedNames[i] != 0) {
    const std::size_t len = kProtectedNames[i];
    if (i + 1 + len > kProtectedNames.size()) break;
    std::array<char, 16> entry{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < len && n < entry.size(); ++k)
      entry[n++] = static_cast<char>(Swap(static_cast<char>(kProtectedNames[i + 1 + k])));
    const std::string_view text(entry.data(), n);
    const std::size_t dot = text.find('.');
    const std::string_view ename = text.substr(0, dot);
    const std::string_view eext = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (SameFolded(ename, name) && SameFolded(eext, extension)) return true;
    i += 1 + len;
  }
  return false;
}

bool IsProtectedFile(Run& run, const FileSpec& spec) {
  return IsProtectedName(spec.name.view(), spec.extension.view()) ||
         dataeng::DosOf(run).IsProtected(spec.full.view());
}

Status ResolveLowFileName(Run& run, std::string_view name, bool write_access, FileSpec& out) {
  Status s = dataeng::ResolveName(run, name, "", out);
  if (!s.ok()) return s;
  // ResolveName has refused the host's own files whatever the access.
  if (write_access && IsProtectedName(out.name.view(), out.extension.view())) return kProtectedName;
  return Status();
}

void InstallFileVerbs(Dispatch& d) {
  auto V = [](VerbCode c) { return static_cast<std::uint16_t>(c); };
  RegisterVerb(d, V(VerbCode::kFopen), VerbFopen);
  RegisterVerb(d, V(VerbCode::kFcreate), VerbFcreate);
  RegisterVerb(d, V(VerbCode::kFclose), VerbFclose);
  RegisterVerb(d, V(VerbCode::kFseek), VerbFseek);
  RegisterVerb(d, V(VerbCode::kFbread), VerbFbread);
  RegisterVerb(d, V(VerbCode::kFbwrite), VerbFbwrite);
  RegisterVerb(d, V(VerbCode::kFlread), VerbFlread);
  RegisterVerb(d, V(VerbCode::kFlwrite), VerbFlwrite);
  RegisterVerb(d, V(VerbCode::kFlfind), VerbFlfind);
  // When the hook is already in place it must not be saved as its own predecessor, or
  // CloseRunFiles would call itself without end.
  if (d.hooks.close_run_resources != CloseRunFiles) {
    g_previous_close = d.hooks.close_run_resources;
    d.hooks.close_run_resources = CloseRunFiles;
  }
  RegisterFileFunctions();
}

}  // namespace runtime
