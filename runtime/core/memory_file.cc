/*
 * Turns live memory variables into the bytes of a MEM file and back. Saving walks the glossary,
 * takes the value of each selected name's visible definition and streams it through a fixed buffer
 * to the file. Restoring slides a window over the file and decodes one entry at a time in
 * RestoreOne, which hands the value to FindName and Assign like an ordinary assignment;
 * RestoreEntries runs the same decoder over bytes already in memory. Nothing is rolled back, so a
 * failure midway leaves the entries restored before it in place.
 */
#include "runtime/core/memory_file.h"

#include <array>
#include <cstring>

#include "format/bytes.h"
#include "format/operators.h"
#include "format/verb_codes.h"
#include "platform/dos/dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/expression.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/glossary.h"
#include "runtime/core/memvars.h"
#include "runtime/core/run.h"
#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

platform::Dos& DosOf(Run& run) { return *static_cast<platform::Dos*>(run.module->header->dos); }

Status DosStatus(Run& run, platform::DosError e) {
  return MapDosError(static_cast<int>(e), (run.module->header->options & NALOOM_OPTION_TIMER) != 0);
}

// The operand must yield a character value. A resolve_file_name hook, when one is set, decides
// alone; otherwise the text is parsed with extension MEM and the run's default drive and directory
// filling the gaps.
format::Result<FileSpec> MemFileSpec(Run& run, std::uint16_t ref) {
  Item name;
  Status s = ResolveItem(run, ref, name);
  if (!s.ok()) return s;
  if (name.type != 'B') return codes::kWrongOperands;
  FileSpec spec;
  const auto resolve = run.module->dispatch->hooks.resolve_file_name;
  if (resolve != nullptr) {
    s = resolve(run, name.view(), "MEM", spec);
    if (!s.ok()) return s;
    return spec;
  }
  std::string_view rest;
  s = ParseFileSpec(name.view(),
                    SpecDefaults{"MEM", run.default_drive, run.default_directory.view()},
                    DosOf(run), spec, rest);
  if (!s.ok()) return s;
  return spec;
}

// Writes through a 512-byte buffer.
class BufferedFile {
 public:
  BufferedFile(Run& run, int handle) : run_(run), handle_(handle) {}
  // A full buffer is written out only when one more byte arrives, so the tail of the output stays
  // in memory until Flush is called. There is no flush on destruction: VerbSave must call it
  // before closing.
  Status Put(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
      if (used_ == buffer_.size()) {
        Status s = Flush();
        if (!s.ok()) return s;
      }
      buffer_[used_++] = b;
    }
    return Status();
  }
  Status Flush() {
    if (used_ == 0) return Status();
    auto n = DosOf(run_).Write(handle_, std::span(buffer_).first(used_));
    if (!n.ok()) return DosStatus(run_, n.error());
    // DOS reports a full disk as a short count without an error, so the count has to be compared.
    // The buffer is emptied only after a complete write.
    if (*n != used_) return ErrorCode::kWriteErrorDiskFull;
    used_ = 0;
    return Status();
  }

 private:
  Run& run_;
  int handle_;
  std::array<std::uint8_t, kMemBuffer> buffer_{};
  std::size_t used_ = 0;
};

// `value` points at the type byte of a pool value and `def` is the definition that holds it. A
// type outside the switch writes nothing and still counts as success.
Status WriteEntry(Run& run, BufferedFile& out, std::string_view name, std::uint16_t def,
                  const std::uint8_t* value) {
  // Starts all zero, so the fields not set below need no code. At most 10 name bytes are copied,
  // which keeps the 11th zero as the terminator RestoreOne looks for.
  std::array<std::uint8_t, kMemEntryHeader> h{};
  // A damaged compiled file can hold a name entry of no letters: its view
  // has no bytes to copy (and may have no address).
  if (!name.empty()) std::memcpy(h.data(), name.data(), name.size() < 10 ? name.size() : 10);
  const std::uint8_t type = value[0];
  switch (type) {
    case 'B':
      h[kMemTypeAt] = 0xC3;
      // The count includes the closing zero byte: "ABC" is stored as 4.
      format::StoreU16At(h, kMemLengthAt, static_cast<std::uint16_t>(value[1] + 1));
      break;
    case 'N':
    // Both numeric types are written alike, so an 'M' value comes back from the file as 'N'.
    case 'M':
      h[kMemTypeAt] = 0xCE;
      h[kMemLengthAt] = 12;
      h[kMemLengthAt + 1] = 1;
      break;
    case 'D':
      h[kMemTypeAt] = 0xC4;
      break;
    case 'L':
      h[kMemTypeAt] = 0xCC;
      h[kMemLengthAt] = 1;
      break;
    default:
      return Status();
  }
  if (def < 0x8000)
    h[kMemDepthAt] = static_cast<std::uint8_t>(Memory(run).stack[def - 1 + kRecordDepthAt] + 1);
  Status s = out.Put(h);
  if (!s.ok()) return s;
  if (type == 'B') {
    // A pool text is the type byte, the length byte and then the characters, so these start at
    // offset 2. The closing zero is not in the pool and is added here.
    s = out.Put(std::span(value + 2, value[1]));
    const std::uint8_t zero = 0;
    if (s.ok()) s = out.Put(std::span(&zero, 1));
    return s;
  }
  if (type == 'L') return out.Put(std::span(value + 1, 1));
  return out.Put(std::span(value + 1, 8));
}

// SAVE TO file [ALL [LIKE | EXCEPT pattern]]
Status VerbSave(Run& run, const ValueList& v) {
  // The accepted counts are the file alone, one word after it, or a mode word with its pattern.
  // Three operands would be a mode word without a pattern.
  if (v.count < 1 || v.count == 3 || v.count > 4) return codes::kWrongOperands;
  std::array<char, 10> pattern{};
  std::size_t pattern_length = 0;
  int mode = 0;  // 0 all, 1 like, 2 except
  if (v.count == 4) {
    Item k;
    Status s = ResolveItem(run, v.refs[2], k);
    if (!s.ok()) return s;
    std::string_view word = GlossaryName(run, v.refs[2]);
    if (word.empty() && k.type == 'B') word = k.view();
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    // Two letters decide the mode, in either case: "like" and "LI" both select mode 1.
    if (word.size() >= 2 && up(word[0]) == 'L' && up(word[1]) == 'I')
      mode = 1;
    else if (word.size() >= 2 && up(word[0]) == 'E' && up(word[1]) == 'X')
      mode = 2;
    else
      return codes::kWrongOperands;
    Item p;
    s = ResolveItem(run, v.refs[3], p);
    if (!s.ok()) return s;
    if (p.type != 'B') return codes::kWrongOperands;
    pattern_length = p.len < 10 ? p.len : 10;
    for (std::size_t i = 0; i < pattern_length; ++i) pattern[i] = up(static_cast<char>(p.text[i]));
  }
  // The operands are checked and the replace hook is asked before Create, so a refused command
  // does not touch an existing file.
  auto spec = MemFileSpec(run, v.refs[0]);
  if (!spec.ok()) return spec.status();
  if (const auto check = run.module->dispatch->hooks.check_replace; check != nullptr) {
    Status s = check(run, spec->full.view());
    if (!s.ok()) return s;
  }
  platform::Dos& dos = DosOf(run);
  auto handle = dos.Create(spec->full.view());
  if (!handle.ok()) return DosStatus(run, handle.error());
  BufferedFile out(run, *handle);
  Status s;
  const std::string_view pat(pattern.data(), pattern_length);
  const int used = GlossaryUsed(run);
  for (int i = 0; i < used && s.ok();) {
    std::span<std::uint8_t> e = GlossaryArea(run).subspan(static_cast<std::size_t>(i));
    const std::size_t size = RuntimeEntrySize(e);
    // An entry that cannot be measured gives no position for the next one, so the walk ends there.
    if (size == 0) break;
    if (e[0] == 'V') {
      const std::uint16_t name_ref = format::GlobalRef(static_cast<std::uint16_t>(i));
      const std::string_view name = GlossaryName(run, name_ref);
      // For LIKE the right side is true and a match selects; for EXCEPT it is false and a mismatch
      // selects.
      const bool selected = mode == 0 || (PatternMatches(pat, name) == (mode == 1));
      const std::uint16_t def = VisibleDefinition(run, name_ref);
      // The visible definition is taken, so a private value is saved instead of the one it hides,
      // and a reference parameter saves the value it refers to. Undefined names and whole arrays
      // ('W') are passed over.
      const std::uint16_t ptr = def == 0 ? kNoValue : DefinitionValue(run, def);
      if (selected && ptr != kNoValue && ptr < Memory(run).pool_used &&
          Memory(run).pool[ptr] != 'W') {
        s = WriteEntry(run, out, name, def, Memory(run).pool.data() + ptr);
      }
    }
    i += static_cast<int>(size);
  }
  const std::uint8_t end = kMemEnd;
  if (s.ok()) s = out.Put(std::span(&end, 1));
  if (s.ok()) s = out.Flush();
  // The handle is closed after a failure too. The first failure is the one returned; an error from
  // Close counts only when all else succeeded.
  const platform::DosError closed = dos.Close(*handle);
  if (s.ok() && closed != platform::DosError::kOk) s = DosStatus(run, closed);
  return s;
}

format::Result<std::size_t> RestoreOne(Run& run, std::span<const std::uint8_t> b);

// RESTORE FROM file [ADDITIVE]
Status VerbRestore(Run& run, const ValueList& v) {
  if (v.count < 1 || v.count > 2) return codes::kWrongOperands;
  auto spec = MemFileSpec(run, v.refs[0]);
  if (!spec.ok()) return spec.status();
  platform::Dos& dos = DosOf(run);
  auto handle = dos.Open(spec->full.view(), platform::Access::kRead);
  if (!handle.ok()) return DosStatus(run, handle.error());
  // Clearing waits until the file is open, so a missing file leaves the variables as they were. A
  // second operand keeps them.
  if (v.count == 1) ClearMemory(run);
  // A window over the file that always holds one whole entry (a header
  // and at most 255 value bytes) unless the file ends first.
  std::array<std::uint8_t, 2 * kMemBuffer> window{};
  std::size_t have = 0;
  bool eof = false;
  Status s;
  for (;;) {
    // Refills below 32 + 255 = 287 bytes. At most 286 are held then, so at least 738 of the 1024
    // are free and a read of 0 bytes can only mean the end of the file.
    while (have < kMemEntryHeader + 255 && !eof) {
      auto n = dos.Read(*handle, std::span(window).subspan(have));
      if (!n.ok()) {
        s = DosStatus(run, n.error());
        // Leaves only the refill loop; the test of `s` after it stops the restore before the
        // partial window is decoded.
        break;
      }
      if (*n == 0) eof = true;
      have += *n;
    }
    // A file that ends exactly between two entries is accepted even without its end byte.
    if (!s.ok() || have == 0 || window[0] == kMemEnd) break;
    auto used = RestoreOne(run, std::span(window).first(have));
    if (!used.ok()) {
      s = used.status();
      break;
    }
    // The ranges may overlap, hence memmove. After a 33-byte logical entry, 600 bytes held become
    // 567, with the next header at offset 0.
    std::memmove(window.data(), window.data() + *used, have - *used);
    have -= *used;
  }
  (void)dos.Close(*handle);
  return s;
}

// One entry at the start of `b`: its size, or a failure.
format::Result<std::size_t> RestoreOne(Run& run, std::span<const std::uint8_t> b) {
  // The whole entry is checked before FindName runs, so a bad entry neither adds a name nor
  // changes a variable.
  if (b.size() < kMemEntryHeader) return codes::kBadMemoryFile;
  std::size_t n = 0;
  while (n < kMemNameSize && b[n] != 0) {
    const std::uint8_t c = b[n];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return codes::kBadMemoryFile;
    ++n;
  }
  // 11 letters without a zero, or none at all, is no name.
  if (n == kMemNameSize || n == 0) return codes::kBadMemoryFile;
  const std::uint8_t type = b[kMemTypeAt];
  const int length = b[kMemLengthAt] | (b[kMemLengthAt + 1] << 8);
  std::size_t value_size = 0;
  Item item;
  const std::uint8_t* v = b.data() + kMemEntryHeader;
  const std::size_t room = b.size() - kMemEntryHeader;
  switch (type) {
    case 0xC3:
      // The stored length counts the closing zero, so 1 is an empty text and 0 is invalid.
      if (length < 1 || length > 255) return codes::kBadMemoryFile;
      value_size = static_cast<std::size_t>(length);
      if (room < value_size) return codes::kBadMemoryFile;
      item = Item::Text(v, length - 1);
      break;
    case 0xCE:
    case 0xC4:
      if (type == 0xC4 && length != 0) return codes::kBadMemoryFile;
      value_size = 8;
      if (room < value_size) return codes::kBadMemoryFile;
      item.type = type == 0xCE ? 'N' : 'D';
      std::memcpy(&item.num, v, 8);
      break;
    case 0xCC:
      if (length != 1) return codes::kBadMemoryFile;
      value_size = 1;
      if (room < value_size) return codes::kBadMemoryFile;
      item = Item::Logical(v[0] != 0);
      break;
    default:
      return codes::kBadMemoryFile;
  }
  // A name the program does not have yet is added to the glossary, which fails when there is no
  // room. The depth byte of the header is not read: Assign chooses the definition by the current
  // depth.
  auto name = FindName(run, std::string_view(reinterpret_cast<const char*>(b.data()), n), true);
  if (!name.ok()) return name.status();
  Status s = Assign(run, *name, item);
  if (!s.ok()) return s;
  return kMemEntryHeader + value_size;
}

}  // namespace

Status RestoreEntries(Run& run, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  // Progress is certain, as the smallest entry takes 33 bytes. Running out of bytes between
  // entries ends the restore like the end mark does.
  while (at < bytes.size() && bytes[at] != kMemEnd) {
    auto n = RestoreOne(run, bytes.subspan(at));
    if (!n.ok()) return n.status();
    at += *n;
  }
  return Status();
}

void RegisterMemoryFileVerbs(Dispatch& d) {
  RegisterVerb(d, static_cast<std::uint16_t>(format::VerbCode::kSaveTo), VerbSave);
  RegisterVerb(d, static_cast<std::uint16_t>(format::VerbCode::kRestoreFrom), VerbRestore);
}

}  // namespace runtime
