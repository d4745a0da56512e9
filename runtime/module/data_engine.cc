#include "runtime/module/data_engine.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "format/bytes.h"
#include "runtime/core/expression.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/glossary.h"
#include "runtime/core/memvars.h"
#include "runtime/core/output.h"
#include "runtime/core/runtime_compiler.h"
#include "runtime/core/shared_tables.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/field_number.h"
#include "runtime/data/file_identity.h"
#include "runtime/data/file_io.h"
#include "runtime/data/key_of_record.h"
#include "runtime/module/file_verbs.h"
#include "runtime/module/layers.h"
#include "runtime/screen/date.h"
#include "runtime/screen/number_text.h"

namespace runtime::dataeng {
namespace {

using format::ErrorCode;
using format::Status;
namespace code = data::code;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

template <std::size_t N>
void CopyText(std::array<char, N>& to, std::string_view from) {
  const std::size_t n = std::min(from.size(), N - 1);
  std::memcpy(to.data(), from.data(), n);
  to[n] = 0;
}
template <std::size_t N>
std::string_view TextOf(const std::array<char, N>& a) {
  return std::string_view(a.data());
}

SharedTables& SharedOf(Run& run) { return *run.module->shared; }

Status FieldOf(Run& run, WorkArea& a, int field, Item& out);
Status LoadRecord(Run& run, WorkArea& a);

// --- Per-line area entries in the run slots --------------------------------

std::uint8_t* AreaEntry(SharedTables& shared, int slot, int area) {
  return shared.slots[static_cast<std::size_t>(slot - 1)].areas.data() +
         static_cast<std::size_t>(area - 1) * kAreaEntrySize;
}
std::uint16_t EntryFlags(const std::uint8_t* e) {
  return static_cast<std::uint16_t>(e[0] | e[1] << 8);
}
void SetEntryFlags(std::uint8_t* e, std::uint16_t f) {
  e[0] = static_cast<std::uint8_t>(f);
  e[1] = static_cast<std::uint8_t>(f >> 8);
}
[[maybe_unused]] std::uint16_t EntryFile(const std::uint8_t* e) {
  return static_cast<std::uint16_t>(e[kEntryFileAt] | e[kEntryFileAt + 1] << 8);
}
[[maybe_unused]] std::uint32_t EntryU32(const std::uint8_t* e, std::size_t at) {
  return static_cast<std::uint32_t>(e[at] | e[at + 1] << 8 | e[at + 2] << 16) |
         static_cast<std::uint32_t>(e[at + 3]) << 24;
}
void SetEntryU32(std::uint8_t* e, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    e[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Whether the run slot holds a live run whose data state is `line`.
bool SlotLive(Run& run, int slot) {
  const RunSlot& s = SharedOf(run).slots[static_cast<std::size_t>(slot - 1)];
  return s.owner != kFreeSlot && s.run != nullptr &&
         DataLines()[static_cast<std::size_t>(slot)].owner == s.run;
}

// Publishes an area's position, locks and indexes in its entry.
void Publish(Run& run, DataLine& line, int area) {
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  std::uint8_t* e = AreaEntry(SharedOf(run), run.slot, area);
  if (!a.open) {
    std::memset(e, 0, kAreaEntrySize);
    return;
  }
  std::uint16_t f = EntryFlags(e) & (kAreaShared | kAreaSameRecord);
  if (a.exclusive) f |= kAreaExclusive;
  if (a.file_lock) f |= kAreaFileLock;
  if (a.record_lock) f |= kAreaRecordLock;
  if (a.index_count > 0) f |= kAreaIndexOpen;
  if (a.eof) f |= kAreaEof;
  if (a.bof) f |= kAreaBof;
  SetEntryFlags(e, f);
  e[kEntryFileAt] = static_cast<std::uint8_t>(a.file_entry);
  e[kEntryFileAt + 1] = static_cast<std::uint8_t>(a.file_entry >> 8);
  SetEntryU32(e, kEntryRecordAt, a.recno);
  SetEntryU32(e, kEntryLockedAt, a.record_lock ? a.locked_record : 0);
  for (int i = 0; i < data::kMaxIndexesPerArea; ++i)
    e[kEntryIndexesAt + static_cast<std::size_t>(i)] =
        i < a.index_count
            ? static_cast<std::uint8_t>(a.indexes[static_cast<std::size_t>(i)].file_entry)
            : 0;
}

// After a move of an open area: its entry's position alone (the record
// number and the BOF and EOF flags), the rest as Publish left it.
void PublishPosition(Run& run, const WorkArea& a, int area) {
  std::uint8_t* e = AreaEntry(SharedOf(run), run.slot, area);
  std::uint16_t f = EntryFlags(e) & static_cast<std::uint16_t>(~(kAreaEof | kAreaBof));
  if (a.eof) f |= kAreaEof;
  if (a.bof) f |= kAreaBof;
  SetEntryFlags(e, f);
  SetEntryU32(e, kEntryRecordAt, a.recno);
}

// Calls `f(slot, area, WorkArea&, entry)` for every area of another live
// line that has the open-file entry `file` open: the locks and exclusive
// use, which areas of one line do not hold against each other.
template <typename F>
void ForOthers(Run& run, int file, F&& f) {
  for (int s = 1; s <= kRunSlots; ++s) {
    if (s == run.slot || !SlotLive(run, s)) continue;
    DataLine& other = DataLines()[static_cast<std::size_t>(s)];
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
      WorkArea& oa = other.areas[static_cast<std::size_t>(ar)];
      if (oa.open && oa.file_entry == file) f(s, ar, oa, AreaEntry(SharedOf(run), s, ar));
    }
  }
}

// Calls `f(slot, area, WorkArea&, entry)` for every area on the open-file
// entry `file` but `self`: those of other live lines and the other areas of
// this line. What keeps an area's view of the file current (record bytes,
// the header's count, index change marks) goes to all of them alike; two
// areas of one line on one table are two openers of it.
template <typename F>
void ForOtherAreas(Run& run, int file, const WorkArea* self, F&& f) {
  for (int s = 1; s <= kRunSlots; ++s) {
    if (s != run.slot && !SlotLive(run, s)) continue;
    DataLine& l = DataLines()[static_cast<std::size_t>(s)];
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
      WorkArea& oa = l.areas[static_cast<std::size_t>(ar)];
      if (&oa != self && oa.open && oa.file_entry == file)
        f(s, ar, oa, AreaEntry(SharedOf(run), s, ar));
    }
  }
}

int UsersOf(Run& run, int file) {
  int n = 0;
  for (int s = 1; s <= kRunSlots; ++s) {
    if (!SlotLive(run, s)) continue;
    DataLine& l = DataLines()[static_cast<std::size_t>(s)];
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
      const WorkArea& oa = l.areas[static_cast<std::size_t>(ar)];
      if (oa.open && oa.file_entry == file) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// Tells every area on `file` whether more than one line uses it now.
void TellSharing(Run& run, int file) {
  const bool shared = UsersOf(run, file) > 1;
  for (int s = 1; s <= kRunSlots; ++s) {
    if (!SlotLive(run, s)) continue;
    DataLine& l = DataLines()[static_cast<std::size_t>(s)];
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
      if (!l.areas[static_cast<std::size_t>(ar)].open ||
          l.areas[static_cast<std::size_t>(ar)].file_entry != file)
        continue;
      std::uint8_t* e = AreaEntry(SharedOf(run), s, ar);
      std::uint16_t fl = EntryFlags(e);
      fl = shared ? (fl | kAreaShared) : (fl & ~kAreaShared & 0xFFFF);
      SetEntryFlags(e, static_cast<std::uint16_t>(fl));
    }
  }
}

// --- Shared open-file entries ---------------------------------------------

SharedFileEntry& FileEntry(Run& run, int file) {
  return SharedOf(run).files[static_cast<std::size_t>(file - 1)];
}

struct MarkPlace {
  std::uint64_t handle_at;
  std::uint64_t stamp_at;
};
constexpr MarkPlace kDbfMarks{data::kDbfMarkHandleAt, data::kDbfMarkStampAt};
constexpr MarkPlace kNdxMarks{508, 510};

Status WriteMarkWords(platform::Dos& dos, int handle, MarkPlace at, std::uint16_t h,
                      std::uint16_t stamp) {
  std::array<std::uint8_t, 2> w{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
  Status s = data::WriteKeepingStamp(dos, handle, at.handle_at, w);
  if (!s.ok()) return s;
  w = {static_cast<std::uint8_t>(stamp), static_cast<std::uint8_t>(stamp >> 8)};
  return data::WriteKeepingStamp(dos, handle, at.stamp_at, w);
}

// Opens a file for sharing: an entry already open elsewhere is shared
// (the new DOS handle closed again), else a new entry is taken and marked.
// Returns the 1-based entry; `*was_open` tells whether it was shared.
format::Result<int> OpenShared(Run& run, std::string_view path, bool read_only, bool exclusive,
                               MarkPlace marks, bool& was_open) {
  platform::Dos& dos = DosOf(run);
  SharedTables& shared = SharedOf(run);
  was_open = false;
  auto h = dos.Open(path, read_only ? platform::Access::kRead : platform::Access::kReadWrite);
  if (!h.ok()) return data::MapDosError(h.error());
  const int handle = *h;
  auto fail = [&](ErrorCode c) -> format::Result<int> {
    (void)dos.Close(handle);
    return c;
  };
  if (read_only) {
    auto st = dos.GetStamp(handle);
    if (!st.ok()) return fail(data::MapDosError(st.error()));
    const std::uint16_t id = data::ReadOnlyIdentity(path, *st);
    for (int i = 0; i < kSharedFiles; ++i) {
      SharedFileEntry& e = shared.files[static_cast<std::size_t>(i)];
      if (e.handle != 0 && (e.flags & kFileReadOnly) != 0 && e.identity == id && e.dos == &dos &&
          EqualsNoCase(e.path.view(), path)) {
        if (e.open_count == 255) return fail(code::kTooManyOpeners);
        (void)dos.Close(handle);
        ++e.open_count;
        was_open = true;
        return i + 1;
      }
    }
    for (int i = 0; i < kSharedFiles; ++i) {
      SharedFileEntry& e = shared.files[static_cast<std::size_t>(i)];
      if (e.handle != 0) continue;
      e = SharedFileEntry{};
      e.flags = kFileReadOnly;
      e.open_count = 1;
      e.identity = id;
      e.handle = static_cast<std::uint16_t>(handle);
      e.dos = &dos;
      e.path.assign(path);
      return i + 1;
    }
    return fail(code::kFileTableFull);
  }
  std::array<std::uint8_t, 2> hw{}, sw{};
  Status s = data::ReadAt(dos, handle, marks.handle_at, hw);
  if (s.ok()) s = data::ReadAt(dos, handle, marks.stamp_at, sw);
  if (!s.ok()) return fail(s.code());
  const std::uint16_t mh = static_cast<std::uint16_t>(hw[0] | hw[1] << 8);
  const std::uint16_t ms = static_cast<std::uint16_t>(sw[0] | sw[1] << 8);
  if (mh != 0 || ms != 0) {
    for (int i = 0; i < kSharedFiles; ++i) {
      SharedFileEntry& e = shared.files[static_cast<std::size_t>(i)];
      if (e.handle == mh && e.identity == ms && e.dos == &dos && (e.flags & kFileReadOnly) == 0 &&
          (e.flags & kFileProgram) == 0) {
        if (exclusive) return fail(code::kFileInUse);
        if (e.open_count == 255) return fail(code::kTooManyOpeners);
        (void)dos.Close(handle);
        ++e.open_count;
        was_open = true;
        return i + 1;
      }
    }
  }
  for (int i = 0; i < kSharedFiles; ++i) {
    SharedFileEntry& e = shared.files[static_cast<std::size_t>(i)];
    if (e.handle != 0) continue;
    // A stamp of 0 would read as "no marks": the next tenth is taken.
    std::uint16_t stamp = data::OpenStamp(dos.Now());
    if (stamp == 0) stamp = 1;
    s = WriteMarkWords(dos, handle, marks, static_cast<std::uint16_t>(handle), stamp);
    if (!s.ok()) return fail(s.code());
    e = SharedFileEntry{};
    e.open_count = 1;
    e.identity = stamp;
    e.handle = static_cast<std::uint16_t>(handle);
    e.dos = &dos;
    e.path.assign(path);
    return i + 1;
  }
  return fail(code::kFileTableFull);
}

// Drops one user of an entry; the last one clears the marks and closes. A
// failed write of the marks is returned (the file is closed all the same):
// marks left set make the next open take the file for shared by a line that
// is gone, so the command that closed it must not report success.
Status CloseShared(platform::Dos& dos, SharedTables& shared, int file, MarkPlace marks) {
  if (file <= 0) return Status();
  SharedFileEntry& e = shared.files[static_cast<std::size_t>(file - 1)];
  if (e.handle == 0) return Status();
  if (e.open_count > 1) {
    --e.open_count;
    return Status();
  }
  Status s;
  if ((e.flags & kFileReadOnly) == 0) s = WriteMarkWords(dos, e.handle, marks, 0, 0);
  (void)dos.Close(e.handle);
  e = SharedFileEntry{};
  return s;
}

// --- Field marks -----------------------------------------------------------

void MarkFields(Run& run, WorkArea& a, bool on) {
  if (!a.open) return;
  for (int i = 0; i < a.table->field_count(); ++i) {
    const data::FieldInfo& f = a.table->field(i);
    if (f.type == 'U') continue;
    auto ref = FindName(run, f.name, false);
    if (!ref.ok()) continue;
    auto e = EntryAt(run, *ref);
    if (!e.ok() || e->size() < 2 || (*e)[0] != 'V') continue;
    (*e)[1] = on ? static_cast<std::uint8_t>(i + 1) : 0;
  }
}

// --- Records ----------------------------------------------------------------

std::span<std::uint8_t> Buffer(WorkArea& a) {
  return std::span<std::uint8_t>(a.buffer.data(),
                                 static_cast<std::size_t>(a.table->record_length()));
}

// Whether `file` has one opener only (this area): no other area, of this
// line or another, can hold a lock on it, a read block of it or a record
// of it, so the write-through has nobody to tell.
bool SoleOpener(Run& run, int file) { return FileEntry(run, file).open_count <= 1; }

// Another line's lock that blocks writing record `r` of `file`: 108 for a
// file lock, 109 for a record lock on r (LockConflict below).
[[gnu::noinline]] Status SharedLockConflict(Run& run, int file, std::uint32_t r) {
  Status out;
  ForOthers(run, file, [&](int, int, WorkArea& oa, std::uint8_t*) {
    if (!out.ok()) return;
    if (oa.file_lock)
      out = code::kFileInUse;
    else if (oa.record_lock && oa.locked_record == r)
      out = code::kRecordLocked;
  });
  return out;
}

// Nearly every write is to a file with one opener: the look at the other
// lines stays out of line.
inline Status LockConflict(Run& run, int file, std::uint32_t r) {
  if (SoleOpener(run, file)) [[likely]]
    return Status();
  return SharedLockConflict(run, file, r);
}

// Every area on the file (this line's too) whose read block holds record r
// takes its new bytes.
void UpdateBlocks(Run& run, WorkArea& a, std::uint32_t r) {
  const std::size_t n = static_cast<std::size_t>(a.table->record_length());
  if (SoleOpener(run, a.file_entry)) {
    if (a.block_first != 0 && r >= a.block_first && r < a.block_first + a.block_count)
      std::memcpy(a.block.data() + static_cast<std::size_t>(r - a.block_first) * n, a.buffer.data(),
                  n);
    return;
  }
  for (int s = 1; s <= kRunSlots; ++s) {
    if (s != run.slot && !SlotLive(run, s)) continue;
    DataLine& l = DataLines()[static_cast<std::size_t>(s)];
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
      WorkArea& oa = l.areas[static_cast<std::size_t>(ar)];
      if (!oa.open || oa.file_entry != a.file_entry || oa.block_first == 0) continue;
      if (r < oa.block_first || r >= oa.block_first + oa.block_count) continue;
      std::memcpy(oa.block.data() + static_cast<std::size_t>(r - oa.block_first) * n,
                  a.buffer.data(), n);
    }
  }
}

// Gives the other areas standing on record r (of other lines and of this
// one) the new bytes. An area of this line whose own change of the record
// is still to be written keeps it (it is written after this one); the mark
// that another line changed the record is for other lines' writes only.
void PushRecord(Run& run, WorkArea& a, std::uint32_t r) {
  UpdateBlocks(run, a, r);
  if (SoleOpener(run, a.file_entry)) return;
  ForOtherAreas(run, a.file_entry, &a, [&](int s, int, WorkArea& oa, std::uint8_t*) {
    if (oa.recno != r || oa.eof) return;
    if (s == run.slot && oa.buffer_dirty) return;
    oa.walk_record = 0;
    const std::size_t n = static_cast<std::size_t>(a.table->record_length());
    std::memcpy(oa.buffer.data(), a.buffer.data(), n);
    oa.buffer_valid = true;
    oa.buffer_dirty = false;
    oa.deleted = a.buffer[0] == data::kDeletedFlag;
    if (s != run.slot) oa.changed_elsewhere = true;
    // The expression keys saved at its positioning are the record's old
    // ones; the indexes hold the new ones now (the writer put them in).
    for (int i = 0; i < oa.index_count; ++i)
      oa.indexes[static_cast<std::size_t>(i)].saved_valid = false;
  });
}

// The other areas on the file (of other lines and of this one) take over
// the new count and date.
void PushHeader(Run& run, WorkArea& a) {
  const std::uint32_t count = a.table->record_count();
  const data::DbfDate date = a.table->header().last_update;
  if (SoleOpener(run, a.file_entry)) return;
  ForOtherAreas(run, a.file_entry, &a, [&](int, int, WorkArea& oa, std::uint8_t*) {
    oa.table->AdoptHeader(count, date);
    if (oa.eof && oa.recno <= count) {
      oa.eof = false;
      oa.buffer_valid = false;
    }
    if (oa.bof && count > 0 && oa.eof) oa.bof = false;
  });
}

// Writes a dirty buffer (lock check, MAILBOX deferral, write-through).
Status WriteRecordOf(Run& run, WorkArea& a) {
  if (!a.buffer_dirty) return Status();
  a.buffer_dirty = false;
  SharedFileEntry& fe = FileEntry(run, a.file_entry);
  Status s = LockConflict(run, a.file_entry, a.recno);
  if (s.ok() && (fe.flags & kFileReadOnly) != 0) s = code::kReadOnlyEntry;
  if (s.ok()) {
    if ((fe.flags & kFileMailbox) != 0 && (fe.flags & kFileJournal) == 0) {
      fe.flags |= kFileDeferredWrite;
      s = Status();
    } else {
      s = a.table->WriteRecord(a.recno, Buffer(a));
      if (s.ok()) fe.flags |= kFileWritten;
    }
  }
  if (!s.ok()) {
    a.buffer_valid = false;  // the change is dropped with the buffer
    return s;
  }
  PushRecord(run, a, a.recno);
  return Status();
}

Status FlushHeaderOf(Run& run, WorkArea& a) {
  if (!a.table->header_dirty()) return Status();
  SharedFileEntry& fe = FileEntry(run, a.file_entry);
  if ((fe.flags & kFileMailbox) != 0 && (fe.flags & kFileJournal) == 0) {
    fe.flags |= kFileDeferredWrite;
    return Status();
  }
  Status s = a.table->FlushHeader(Today(run));
  if (!s.ok()) return s;
  PushHeader(run, a);
  return Status();
}

Status WriteArea(Run& run, WorkArea& a) {
  if (!a.open) return Status();
  Status s = WriteRecordOf(run, a);
  Status h = FlushHeaderOf(run, a);
  return s.ok() ? h : s;
}

// Evaluates an expression text (an index key, a filter, a relation) in the
// middle of a command: the command's own record view, function calls and
// temporaries are kept, and the result is copied out before the compiled
// record goes (text into `text`).
Status EvaluateText(Run& run, std::string_view source, Item& out, TextScratch& text) {
  std::array<std::uint8_t, kMacroRecordSize> buf{};
  auto view = CompileText(run, source, buf, CompileContext::kValue);
  if (!view.ok()) return view.status();
  RunMemory& m = Memory(run);
  const auto saved_calls = m.calls;
  const int saved_count = m.call_count;
  const int saved_temp = m.temp_used, saved_operands = m.operand_used, saved_top = m.eval_top;
  const RecordView saved = SwapView(run, *view);
  ValueList values;
  Status s = EvaluateRecord(run, *view, values);
  if (s.ok() && values.count != 1) s = ErrorCode::kInvalidInstructionFormat;
  if (s.ok()) s = ResolveItem(run, values.refs[0], out);
  if (s.ok() && out.type == 'B') {
    std::memcpy(text.data(), out.text, out.len);
    out.text = text.data();
  }
  SwapView(run, saved);
  m.calls = saved_calls;
  m.call_count = saved_count;
  m.temp_used = saved_temp;
  m.operand_used = saved_operands;
  m.eval_top = saved_top;
  return s;
}

// --- Index keys --------------------------------------------------------------

// The key of the current record for index slot `x` into `out`.
Status KeyOf(Run& run, WorkArea& a, data::IndexSlot& x, std::span<std::uint8_t> out) {
  Status s = LoadRecord(run, a);
  if (!s.ok()) return s;
  const data::NdxHeader& h = x.index->header();
  if (x.key_field >= 0) {
    if (!data::KeyOfFieldInto(h, a.table->field(x.key_field), Buffer(a), out))
      return code::kKeyValueType;
    return Status();
  }
  // The key is read with its area current, as its fields are named.
  DataLine& line = LineOf(run);
  const int area = static_cast<int>(&a - line.areas.data());
  const int saved = line.current;
  if (saved != area) SelectArea(run, area);
  Item v;
  TextScratch text{};
  s = EvaluateText(run, h.expression, v, text);
  if (saved != area) SelectArea(run, saved);
  if (!s.ok()) return s;
  if (h.key_type == data::KeyType::kCharacter) {
    if (v.type != 'B') return code::kKeyValueType;
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = i < v.len ? v.text[i] : static_cast<std::uint8_t>(' ');
  } else {
    if (v.type != 'N' && v.type != 'D') return code::kKeyValueType;
    format::StoreF64(out.first<8>(), v.num);
  }
  return Status();
}

// Puts the controlling index on the current record's entry (after a change
// or a switch of order). When the record has no entry under its key, an
// index that does not match its table (changed by another program, or a
// key left stale by a crash) may hold it under another key: the entries
// are searched for it, so that a walk goes on from where the record
// stands in the index and never comes back to an earlier entry (which
// would walk without end). `past` is set when the record has no entry at
// all and the index stands on the first entry of a greater key, which is
// then the next one.
Status AlignIndex(Run& run, WorkArea& a, bool* past = nullptr) {
  if (past != nullptr) *past = false;
  if (a.order == 0 || a.eof || a.bof) return Status();
  data::IndexSlot& x = a.indexes[static_cast<std::size_t>(a.order - 1)];
  const auto n = static_cast<std::size_t>(x.index->key_length());
  std::array<std::uint8_t, data::kMaxCharKeyLength> key{};
  if (x.key_field < 0 && x.saved_valid && x.saved_record == a.recno) {
    std::memcpy(key.data(), x.saved_key.data(), n);
  } else {
    Status s = KeyOf(run, a, x, std::span(key.data(), n));
    if (!s.ok()) return s;
  }
  // Already on the record's entry (the key may have changed, here or on
  // another line, while the record number stayed).
  if (x.index->position() == data::Position::kOnEntry && x.index->record() == a.recno &&
      std::memcmp(x.index->key().data(), key.data(), n) == 0)
    return Status();
  auto r = x.index->Locate(std::span<const std::uint8_t>(key.data(), n), a.recno);
  if (!r.ok()) return r.status();
  if (*r) return Status();
  // A sound index holds each record once (a UNIQUE one at most once), so
  // the search ends within the record count's steps.
  const std::uint64_t bound = std::uint64_t{a.table->record_count()} + 1;
  auto on = x.index->First();
  for (std::uint64_t steps = 0; on.ok() && *on && steps <= bound; ++steps) {
    if (x.index->record() == a.recno) return Status();
    on = x.index->Next();
  }
  if (!on.ok()) return on.status();
  r = x.index->Locate(std::span<const std::uint8_t>(key.data(), n), a.recno);
  if (!r.ok()) return r.status();
  if (past != nullptr && x.index->position() == data::Position::kOnEntry)
    *past = std::memcmp(x.index->key().data(), key.data(), n) != 0;
  return Status();
}

void SaveKeys(Run& run, WorkArea& a) {
  for (int i = 0; i < a.index_count; ++i) {
    data::IndexSlot& x = a.indexes[static_cast<std::size_t>(i)];
    x.saved_valid = false;
    if (a.eof || x.key_field >= 0) continue;
    if (KeyOf(run, a, x,
              std::span(x.saved_key.data(), static_cast<std::size_t>(x.index->key_length())))
            .ok()) {
      x.saved_valid = true;
      x.saved_record = a.recno;
    }
  }
}

// Tells the other handles on an index file (of other lines, and of other
// areas of this line) that it changed, so that each reads the header and
// its pages again before its next use. Called after every
// change that was tried, also one that failed part-way:
// a split cut short may already have counted its new pages in the header,
// and a handle that kept the old count would hand the same page numbers out
// again.
void IndexChanged(Run& run, const data::IndexSlot& x) {
  for (int s = 1; s <= kRunSlots && !SoleOpener(run, x.file_entry); ++s) {
    if (s != run.slot && !SlotLive(run, s)) continue;
    DataLine& other = DataLines()[static_cast<std::size_t>(s)];
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
      WorkArea& oa = other.areas[static_cast<std::size_t>(ar)];
      for (int i = 0; i < oa.index_count; ++i) {
        data::IndexSlot& ox = oa.indexes[static_cast<std::size_t>(i)];
        if (&ox != &x && ox.file_entry == x.file_entry) {
          ox.index->MarkChangedElsewhere();
          oa.walk_record = 0;
        }
      }
    }
  }
  SharedFileEntry& fe = FileEntry(run, x.file_entry);
  fe.flags |= kFileWritten;
}

data::DbfDate DateOfStamp(const platform::ClockReading& c) { return {c.year, c.month, c.day}; }

std::uint16_t FieldMarkOf(Run& run, std::uint16_t ref) {
  auto e = EntryAt(run, ref);
  if (!e.ok() || e->size() < 2) return 0;
  return (*e)[1];
}

Status ResolveField(Run& run, std::uint16_t ref, Item& out) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(line.current)];
  if (!a.open) return ReadVariable(run, ref, out);
  const int f = FieldMarkOf(run, ref);
  return FieldOf(run, a, f - 1, out);
}

// An alias and a field name: the field of that area; the alias "M" names
// a memory variable.
Status AliasAndField(Run& run, std::string_view alias, std::string_view field, Item& out) {
  while (!alias.empty() && alias.back() == ' ') alias.remove_suffix(1);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (EqualsNoCase(alias, "M")) {
    auto ref = FindName(run, field, false);
    if (!ref.ok()) return ref.status();
    return ReadVariable(run, *ref, out);
  }
  const int area = AreaOfAlias(run, alias);
  if (area == 0) return code::kNoTable;
  WorkArea& a = LineOf(run).areas[static_cast<std::size_t>(area)];
  if (!a.open) return code::kNoTable;
  const int f = a.table->FindField(field);
  if (f < 0) return format::ErrorCodeFromNumber(12);
  return FieldOf(run, a, f, out);
}

Status ResolveAliasField(Run& run, std::uint16_t ref, Item& out) {
  auto e = EntryAt(run, ref);
  if (!e.ok()) return e.status();
  if ((*e)[0] == 'Z') {
    // "ALIAS->FIELD" as text, zero-ended.
    std::string_view text(reinterpret_cast<const char*>(e->data() + 1), e->size() - 1);
    text = text.substr(0, text.find('\0'));
    const std::size_t arrow = text.find("->");
    if (arrow == std::string_view::npos) return format::ErrorCodeFromNumber(12);
    return AliasAndField(run, text.substr(0, arrow), text.substr(arrow + 2), out);
  }
  if ((*e)[0] != 'A' || e->size() < 5) return ErrorCode::kInvalidElementType;
  const std::uint16_t alias = static_cast<std::uint16_t>((*e)[1] | (*e)[2] << 8);
  const std::uint16_t name = static_cast<std::uint16_t>((*e)[3] | (*e)[4] << 8);
  return AliasAndField(run, AliasWordText(run, alias), GlossaryNameOf(run, name), out);
}

}  // namespace

// --- Line state ----------------------------------------------------------------

platform::Dos& DosOf(Run& run) { return *static_cast<platform::Dos*>(run.module->header->dos); }

namespace {
// Closes what a finished run left in a line entry (the run's end has no
// data hook of its own yet: see the module glue).
void ReleaseLeftovers(Run& run, DataLine& line, int slot) {
  SharedTables& shared = SharedOf(run);
  for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
    WorkArea& a = line.areas[static_cast<std::size_t>(ar)];
    if (!a.open) continue;
    const int file = a.file_entry;
    SharedFileEntry& fe = shared.files[static_cast<std::size_t>(file - 1)];
    // Only entries that are still this table's are released: an entry of
    // another module's tables (a different host in the same process) is
    // left alone, and so are its handles.
    const bool ours = fe.handle != 0 && fe.handle == a.table->handle() && fe.dos != nullptr &&
                      EqualsNoCase(fe.path.view(), TextOf(a.path));
    platform::Dos* dos = fe.dos;
    for (int i = 0; i < a.index_count; ++i) {
      data::IndexSlot& x = a.indexes[static_cast<std::size_t>(i)];
      line.cache.DropFile(x.index->file_id());
      x.index.reset();
      if (ours && x.file_entry > 0 &&
          shared.files[static_cast<std::size_t>(x.file_entry - 1)].handle == x.handle)
        (void)CloseShared(*dos, shared, x.file_entry, kNdxMarks);
      x = data::IndexSlot{};
    }
    if (ours && a.memo_handle != 0) (void)dos->Close(a.memo_handle);
    a.table.reset();
    a.memo.reset();
    if (ours) (void)CloseShared(*dos, shared, file, kDbfMarks);
    a = WorkArea{};
  }
  if (slot > 0 && slot <= kRunSlots) {
    std::memset(shared.slots[static_cast<std::size_t>(slot - 1)].areas.data(), 0,
                shared.slots[static_cast<std::size_t>(slot - 1)].areas.size());
  }
  line.open_areas = 0;
  ++line.area_changes;
  line.owner = nullptr;
}
}  // namespace

namespace {
// A new run in the line's slot: what runs that ended left in their lines
// is let go, and this line starts afresh.
[[gnu::noinline]] void StartLine(Run& run, std::array<DataLine, kRunSlots + 1>& lines,
                                 DataLine& line) {
  // Entries of runs that ended: their files are closed now.
  for (int s = 1; s <= kRunSlots; ++s) {
    DataLine& l = lines[static_cast<std::size_t>(s)];
    if (l.owner == nullptr || s == run.slot) continue;
    const RunSlot& rs = SharedOf(run).slots[static_cast<std::size_t>(s - 1)];
    if (rs.owner == kFreeSlot || rs.run != l.owner) ReleaseLeftovers(run, l, 0);
  }
  if (line.owner != nullptr) ReleaseLeftovers(run, line, 0);
  line.last_steps = run.steps;
  line.current = 1;
  line.scope = data::PendingScope{};
  line.relations = {};
  line.related_parents = 0;
  line.set_deleted = line.set_softseek = line.set_unique = line.set_exclusive = false;
  line.suspend_visibility = false;
  line.owner = &run;
  // From now on the write-through looks at this line's marks.
  run.write_pending_mark = &line.write_pending;
  run.fitted_buffers = &line.dynamic_buffers;
}
}  // namespace

DataLine& SetUpLine(Run& run) {
  std::array<DataLine, kRunSlots + 1>& lines = DataLines();
  DataLine& line = lines[static_cast<std::size_t>(run.slot)];
  // A new run in this slot: another Run, a step count that went back, or
  // open areas whose entries the slot no longer has (a slot is cleared
  // when a run takes it).
  bool fresh = line.owner != &run || run.steps < line.last_steps;
  // (Checked once per instruction: within one the entries are being set.)
  if (!fresh && run.steps != line.last_steps) {
    for (unsigned m = line.open_areas; m != 0; m &= m - 1) {
      const std::uint8_t* e = AreaEntry(SharedOf(run), run.slot, std::countr_zero(m));
      if (e[kEntryFileAt] == 0 && e[kEntryFileAt + 1] == 0) {
        fresh = true;
        break;
      }
    }
  }
  line.last_steps = run.steps;
  if (fresh) [[unlikely]]
    StartLine(run, lines, line);
  return line;
}

WorkArea& Current(Run& run) {
  DataLine& line = LineOf(run);
  return line.areas[static_cast<std::size_t>(line.current)];
}

format::Result<WorkArea*> OpenArea(Run& run) {
  WorkArea& a = Current(run);
  if (!a.open) return code::kNoTable;
  return &a;
}

data::DbfDate Today(Run& run) { return DateOfStamp(DosOf(run).Now()); }

// --- Names -----------------------------------------------------------------------

Status ResolveName(Run& run, std::string_view text, std::string_view extension, FileSpec& out) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return code::kNameTooLong;
  SpecDefaults d;
  d.extension = extension;
  d.drive = run.program.drive;
  d.directory = run.program.directory.view();
  std::string_view rest;
  Status s = ParseFileSpec(text, d, DosOf(run), out, rest);
  if (!s.ok()) return s;
  if (out.full.size() > data::kMaxPathLength) return code::kNameTooLong;
  // Files the module keeps from programs, whatever the access: the
  // protected-name table and the host's own files (its configuration, its
  // users file with the password hashes, the message file).
  if (IsProtectedFile(run, out)) return code::kProtectedName;
  if (run.switches.homepath_messages && run.program.drive != 0) {
    const bool home = (out.drive & ~0x20) == (run.program.drive & ~0x20) &&
                      EqualsNoCase(out.directory.view(), run.program.directory.view());
    if (!home) {
      WriteText(run, "\r\rFile [");
      WriteText(run, out.full.view());
      WriteText(run, "] not in HOMEPATH area.");
      return code::kOutsideHomepath;
    }
  }
  return Status();
}

// --- Opening and closing -----------------------------------------------------------

// USING_BOX: when the program has a variable of that name, every USE and
// every close of a table sets it from the table's users: a string gets the
// USING() map, a logical whether two or more lines are counted, a number
// the count. `without_self` leaves this line out (a close).
void SetUsingBox(Run& run, int area, bool without_self) {
  auto ref = FindName(run, "USING_BOX", false);
  if (!ref.ok()) return;
  Item current;
  if (!ReadVariable(run, *ref, current).ok()) return;
  std::array<char, 65> map{};
  UsingMap(run, area, without_self, map);
  int count = 0;
  for (char c : map) count += c == 'X' ? 1 : 0;
  Item v;
  if (current.type == 'B') {
    v = Item::Text(reinterpret_cast<const std::uint8_t*>(map.data()), static_cast<int>(map.size()));
  } else if (current.type == 'L') {
    v = Item::Logical(count >= 2);
  } else if (current.type == 'N') {
    v = Item::Number(count);
  } else {
    return;
  }
  (void)Assign(run, *ref, v);
}

Status OpenTable(Run& run, const FileSpec& spec, std::string_view alias, std::uint16_t mode) {
  DataLine& line = LineOf(run);
  const int area = line.current;
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  const bool read_only = (mode & kModeReadOnly) != 0;
  const bool exclusive = (mode & kModeExclusive) != 0;
  const bool mailbox = (mode & kModeMailbox) != 0;
  if ((mailbox || (mode & kModeJournal) != 0) && read_only) return code::kWriteRefused;
  bool was_open = false;
  auto file = OpenShared(run, spec.full.view(), read_only, exclusive, kDbfMarks, was_open);
  if (!file.ok()) return file.status();
  SharedFileEntry& fe = FileEntry(run, *file);
  platform::Dos& dos = DosOf(run);
  auto undo = [&](Status s) {
    a.table.reset();
    a = WorkArea{};
    (void)CloseShared(dos, SharedOf(run), *file, kDbfMarks);
    return s;
  };
  auto t = data::DbfTable::Open(dos, fe.handle);
  if (!t.ok()) return undo(t.status());
  if (mailbox && t->record_count() != 1) return undo(code::kMailboxCount);
  if (was_open) {
    if (mailbox && (fe.flags & kFileMailbox) == 0) return undo(code::kMailboxExpected);
    if (!mailbox && (fe.flags & kFileMailbox) != 0) return undo(code::kMailboxOpenElsewhere);
    bool other_exclusive = false;
    ForOthers(run, *file, [&](int, int, WorkArea& oa, std::uint8_t*) {
      if (oa.exclusive) other_exclusive = true;
    });
    if (other_exclusive || exclusive) return undo(code::kFileInUse);
  } else {
    fe.flags = static_cast<std::uint8_t>(fe.flags | (mode & (kModeMailbox | kModeJournal)));
  }
  if ((mode & kModeJournal) != 0) fe.flags |= kFileJournal;
  a.table.emplace(std::move(*t));
  a.table->set_read_only(read_only || mailbox ? read_only : false);
  a.field_names = {};  // the names REPLACE found are the last table's
  a.field_names_next = 0;
  a.open = true;
  line.open_areas |= data::AreaBit(area);
  ++line.area_changes;
  a.file_entry = *file;
  a.read_only = read_only;
  a.exclusive = exclusive;
  a.mailbox = mailbox;
  CopyText(a.path, spec.full.view());
  if (alias.empty()) alias = spec.name.view();
  std::array<char, data::kMaxAliasLength + 1> up{};
  std::size_t n = 0;
  for (char c : alias) {
    if (c == '.' || n == data::kMaxAliasLength) break;
    up[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  up[n] = 0;
  a.alias = up;
  if (a.table->has_memo()) {
    std::string memo_path(spec.full.view());
    const std::size_t dot = memo_path.rfind('.');
    if (dot != std::string::npos) memo_path.resize(dot);
    memo_path += ".DBT";
    auto mh =
        dos.Open(memo_path, read_only ? platform::Access::kRead : platform::Access::kReadWrite);
    if (mh.ok()) {
      auto m = data::MemoFile::Open(dos, *mh);
      if (m.ok()) {
        a.memo.emplace(std::move(*m));
        a.memo_handle = *mh;
      } else {
        (void)dos.Close(*mh);
      }
    }
  }
  Publish(run, line, area);
  TellSharing(run, *file);
  MarkFields(run, a, true);
  SetUsingBox(run, area, false);
  Status s = GoTop(run, area);
  return s;
}

Status CloseIndexes(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  Status first;
  for (int i = 0; i < a.index_count; ++i) {
    data::IndexSlot& x = a.indexes[static_cast<std::size_t>(i)];
    line.cache.DropFile(x.index->file_id());
    x.index.reset();
    Status c = CloseShared(DosOf(run), SharedOf(run), x.file_entry, kNdxMarks);
    if (first.ok()) first = c;
    x = data::IndexSlot{};
  }
  a.index_count = 0;
  a.order = 0;
  Publish(run, line, area);
  return first;
}

Status CloseArea(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return Status();
  Status s = WriteArea(run, a);
  SharedFileEntry& fe = FileEntry(run, a.file_entry);
  // The deferred MAILBOX write reaches the file when the table closes.
  if ((fe.flags & kFileDeferredWrite) != 0 && a.buffer_valid && !a.eof) {
    fe.flags |= kFileForcedWrite;
    Status w = a.table->WriteRecord(a.recno, Buffer(a));
    if (w.ok()) w = a.table->FlushHeader(Today(run));
    if (s.ok()) s = w;
    fe.flags = static_cast<std::uint8_t>(fe.flags & ~(kFileDeferredWrite | kFileForcedWrite));
  }
  if (area == line.current) MarkFields(run, a, false);
  SetUsingBox(run, area, true);
  Status ix = CloseIndexes(run, area);
  if (s.ok()) s = ix;
  if (a.memo_handle != 0) (void)DosOf(run).Close(a.memo_handle);
  const int file = a.file_entry;
  a.table.reset();
  a.memo.reset();
  a = WorkArea{};
  line.open_areas &= static_cast<std::uint16_t>(~data::AreaBit(area));
  ++line.area_changes;
  Publish(run, line, area);
  Status marks = CloseShared(DosOf(run), SharedOf(run), file, kDbfMarks);
  if (s.ok()) s = marks;
  TellSharing(run, file);
  for (data::Relation& r : line.relations)
    if (r.in_use && (r.parent == area || r.child == area)) r = data::Relation{};
  data::NoteRelations(line);
  return s;
}

Status CloseAllAreas(Run& run) {
  Status first;
  for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
    Status s = CloseArea(run, ar);
    if (first.ok()) first = s;
  }
  LineOf(run).current = 1;
  return first;
}

void SelectArea(Run& run, int area) {
  DataLine& line = LineOf(run);
  if (area == line.current) return;
  MarkFields(run, line.areas[static_cast<std::size_t>(line.current)], false);
  line.current = area;
  MarkFields(run, line.areas[static_cast<std::size_t>(area)], true);
}

std::string_view AliasWordText(Run& run, std::uint16_t alias) {
  constexpr std::string_view kNumbered = "MABCDEFGHIJ";  // alias numbers 0..10
  constexpr std::uint16_t kFirstReference = 0x100;
  if (alias >= kFirstReference) return GlossaryName(run, alias);
  return alias < kNumbered.size() ? kNumbered.substr(alias, 1) : std::string_view();
}

bool AliasEntryOf(Run& run, std::uint16_t ref, int& area, std::string_view& field) {
  auto e = EntryAt(run, ref);
  if (!e.ok() || e->size() < 5 || (*e)[0] != 'A') return false;
  area = AreaOfAlias(run, AliasWordText(run, format::LoadU16At(*e, 1)));
  if (area != 0 && !LineOf(run).areas[static_cast<std::size_t>(area)].open) area = 0;
  field = GlossaryName(run, format::LoadU16At(*e, 3));
  return true;
}

int AreaOfAlias(Run& run, std::string_view alias) {
  while (!alias.empty() && alias.back() == ' ') alias.remove_suffix(1);
  DataLine& line = LineOf(run);
  if (alias.size() == 1 &&
      ((alias[0] >= 'A' && alias[0] <= 'J') || (alias[0] >= 'a' && alias[0] <= 'j')))
    return (alias[0] & ~0x20) - 'A' + 1;
  for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
    const WorkArea& a = line.areas[static_cast<std::size_t>(ar)];
    if (a.open &&
        EqualsNoCase(TextOf(a.alias), alias.substr(0, std::min<std::size_t>(alias.size(), 10))))
      return ar;
  }
  return 0;
}

// --- Indexes ---------------------------------------------------------------------

Status OpenIndex(Run& run, int area, const FileSpec& spec) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (a.index_count == data::kMaxIndexesPerArea) return code::kTooManyUseIndexes;
  bool was_open = false;
  auto file = OpenShared(run, spec.full.view(), a.read_only, false, kNdxMarks, was_open);
  if (!file.ok()) return file.status();
  bool repeat = false;
  for (int i = 0; i < a.index_count; ++i)
    if (a.indexes[static_cast<std::size_t>(i)].file_entry == *file) repeat = true;
  if (was_open && a.exclusive && !repeat) {
    (void)CloseShared(DosOf(run), SharedOf(run), *file, kNdxMarks);
    return code::kFileInUse;
  }
  SharedFileEntry& fe = FileEntry(run, *file);
  const std::uint16_t id = static_cast<std::uint16_t>(area * 8 + a.index_count + 1);
  auto x = data::NdxIndex::Open(DosOf(run), fe.handle, line.cache, id);
  if (!x.ok()) {
    (void)CloseShared(DosOf(run), SharedOf(run), *file, kNdxMarks);
    return x.status();
  }
  data::IndexSlot& slot = a.indexes[static_cast<std::size_t>(a.index_count)];
  slot.index = std::move(*x);
  slot.handle = fe.handle;
  slot.file_entry = *file;
  slot.repeat = repeat;
  CopyText(slot.path, spec.full.view());
  // A key that is one field name of the table is read from the field.
  std::string_view key = std::string_view(slot.index->header().expression);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  slot.key_field = a.table->FindField(key);
  if (slot.key_field >= 0 && a.table->field(slot.key_field).type == 'U') slot.key_field = -1;
  if (slot.key_field < 0) {
    std::array<std::uint8_t, kMacroRecordSize> buf{};
    auto view = CompileText(run, key, buf, CompileContext::kValue);
    if (!view.ok()) {
      WriteText(run, "\r\r[");
      WriteText(run, key);
      WriteText(run, "]");
      line.cache.DropFile(id);
      slot.index.reset();
      (void)CloseShared(DosOf(run), SharedOf(run), *file, kNdxMarks);
      slot = data::IndexSlot{};
      return view.status();
    }
    if (area == line.current) MarkFields(run, a, true);  // names the compile added
  }
  ++a.index_count;
  if (a.order == 0) a.order = 1;
  Publish(run, line, area);
  return Status();
}

Status CreateIndex(Run& run, std::string_view key_text, const FileSpec& spec, bool unique,
                   const Item* probe) {
  DataLine& line = LineOf(run);
  const int area = line.current;
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return code::kNoTable;
  if (!a.exclusive) return code::kNotExclusive;
  while (!key_text.empty() && key_text.back() == ' ') key_text.remove_suffix(1);
  while (!key_text.empty() && key_text.front() == ' ') key_text.remove_prefix(1);
  Status s = WriteArea(run, a);
  if (!s.ok()) return s;
  // The key of the current record gives the index type and length.
  const int field = a.table->FindField(key_text);
  char type = 0;
  int length = 0;
  if (field >= 0) {
    const data::FieldInfo& f = a.table->field(field);
    type = f.type == 'C' ? 'C' : (f.type == 'N' ? 'N' : (f.type == 'D' ? 'D' : f.type));
    length = f.length;
  } else {
    Item v;
    TextScratch text{};
    if (probe != nullptr) {
      v = *probe;
    } else {
      s = EvaluateText(run, key_text, v, text);
      if (!s.ok()) return s;
    }
    type = v.type == 'B' ? 'C' : static_cast<char>(v.type);
    length = v.len;
  }
  auto header = data::HeaderForKey(type, length, unique, key_text);
  if (!header.ok()) return header.status();
  s = CloseIndexes(run, area);
  if (!s.ok()) return s;
  platform::Dos& dos = DosOf(run);
  (void)dos.Delete(spec.full.view());
  auto h = dos.Create(spec.full.view());
  if (!h.ok()) return data::MapDosError(h.error());
  s = data::NdxIndex::Create(dos, *h, *header);
  (void)dos.Close(*h);
  if (!s.ok()) return s;
  s = OpenIndex(run, area, spec);
  if (!s.ok()) return s;
  data::IndexSlot& x = a.indexes[0];
  const std::uint32_t count = a.table->record_count();
  const int rl = a.table->record_length();
  // Records are read in runs of many at a time for field keys.
  constexpr std::uint32_t kRun = 512;
  std::vector<std::uint8_t> chunk;
  std::uint32_t r = 0, chunk_first = 0, chunk_n = 0;
  Status feed_status;
  auto feed = [&](std::uint32_t& record, std::span<std::uint8_t> key) -> format::Result<bool> {
    if (r >= count) return false;
    ++r;
    record = r;
    if (x.key_field >= 0) {
      if (r >= chunk_first + chunk_n || chunk_n == 0) {
        chunk_first = r;
        chunk_n = std::min(kRun, count - r + 1);
        chunk.resize(static_cast<std::size_t>(chunk_n) * static_cast<std::size_t>(rl));
        Status rs = a.table->ReadRecords(r, chunk);
        if (!rs.ok()) return rs;
      }
      const auto rec = std::span<const std::uint8_t>(
          chunk.data() + static_cast<std::size_t>(r - chunk_first) * static_cast<std::size_t>(rl),
          static_cast<std::size_t>(rl));
      if (!data::KeyOfFieldInto(x.index->header(), a.table->field(x.key_field), rec, key))
        return code::kKeyValueType;
      return true;
    }
    a.recno = r;
    a.bof = a.eof = false;
    a.buffer_valid = false;
    Status ks = KeyOf(run, a, x, key);
    if (!ks.ok()) return ks;
    return true;
  };
  s = x.index->Build(feed);
  IndexChanged(run, x);
  if (!s.ok()) return s;
  return GoTop(run, area);
}

// --- Positioning -------------------------------------------------------------------

Status EnsureRecord(Run& run, WorkArea& a) {
  // Every change of a record buffer comes after this (or after APPEND
  // BLANK): the write-through looks at the areas again (DataLine 5.).
  LineOf(run).write_pending = true;
  a.walk_record = 0;  // the record may change from here on
  return LoadRecord(run, a);
}

namespace {
// The record of the pointer into the buffer, when it is not there yet. Reads
// that change nothing (a field's value, an index key, the deleted flag)
// come here straight, without the write-through's mark: nothing of theirs
// is left to write at the next instruction.
Status LoadRecord(Run& run, WorkArea& a) {
  if (a.buffer_valid) return Status();
  const std::size_t n = static_cast<std::size_t>(a.table->record_length());
  if (a.eof || a.table->record_count() == 0 || a.recno > a.table->record_count()) {
    std::fill(a.buffer.begin(), a.buffer.begin() + static_cast<std::ptrdiff_t>(n), ' ');
    a.deleted = false;
    a.buffer_valid = true;
    return Status();
  }
  const std::uint32_t r = a.recno;
  // A MAILBOX write may still be deferred: the file is behind the buffers
  // of the lines that stand on the record, so the record comes from one.
  if ((FileEntry(run, a.file_entry).flags & kFileDeferredWrite) != 0) {
    bool copied = false;
    for (int s = 1; s <= kRunSlots && !copied; ++s) {
      if (s != run.slot && !SlotLive(run, s)) continue;
      DataLine& l = DataLines()[static_cast<std::size_t>(s)];
      for (int ar = 1; ar <= data::kMaxWorkAreas && !copied; ++ar) {
        const WorkArea& oa = l.areas[static_cast<std::size_t>(ar)];
        if (&oa == &a || !oa.open || oa.file_entry != a.file_entry || oa.eof || oa.recno != r ||
            !oa.buffer_valid)
          continue;
        std::memcpy(a.buffer.data(), oa.buffer.data(), n);
        copied = true;
      }
    }
    if (copied) {
      a.buffer_valid = true;
      a.deleted = a.buffer[0] == data::kDeletedFlag;
      return Status();
    }
  }
  if (a.block_first == 0 || r < a.block_first || r >= a.block_first + a.block_count) {
    // A record away from the last one read (index order, SEEK, GO) is read
    // alone: a block would copy a hundred records to use one. A scan that
    // goes on from the last record read takes a block from there.
    if (r != a.last_read + 1) {
      Status s = a.table->ReadRecord(r, Buffer(a));
      if (!s.ok()) return s;
      a.last_read = r;
      a.buffer_valid = true;
      a.deleted = a.buffer[0] == data::kDeletedFlag;
      return Status();
    }
    // The block starts at the record asked for: scans go forward.
    const std::uint32_t fit = static_cast<std::uint32_t>(data::kReadBlockSize / n);
    const std::uint32_t left = a.table->record_count() - r + 1;
    const std::uint32_t count = fit < left ? fit : left;
    a.block_first = 0;
    if (count == 0) return a.table->ReadRecord(r, Buffer(a));
    Status s =
        a.table->ReadRecords(r, std::span(a.block.data(), static_cast<std::size_t>(count) * n));
    if (!s.ok()) return s;
    a.block_first = r;
    a.block_count = count;
  }
  std::memcpy(a.buffer.data(), a.block.data() + static_cast<std::size_t>(r - a.block_first) * n, n);
  a.last_read = r;
  a.buffer_valid = true;
  a.deleted = a.buffer[0] == data::kDeletedFlag;
  return Status();
}

// The positioning below finds the line once per command and hands it on.

// Moves the pointer to r without visibility tests (the positioning rule).
Status Position(Run& run, WorkArea& a, std::uint32_t r) {
  Status s = WriteRecordOf(run, a);
  if (!s.ok()) return s;
  const std::uint32_t count = a.table->record_count();
  const std::uint32_t from = a.recno;
  a.buffer_valid = false;
  if (count == 0) {
    a.bof = a.eof = true;
    a.recno = 1;
  } else if (r == 0) {
    a.bof = true;
    a.eof = false;
    a.recno = 1;
  } else if (r > count) {
    a.eof = true;
    a.bof = false;
    a.recno = count + 1;
  } else {
    a.bof = a.eof = false;
    a.recno = r;
  }
  // The mark that another line changed the record stood on goes with the
  // record; a MAILBOX area keeps it for NEWMAIL(), which takes it.
  if (a.changed_elsewhere && a.recno != from &&
      (FileEntry(run, a.file_entry).flags & kFileMailbox) == 0)
    a.changed_elsewhere = false;
  return Status();
}

// After the controlling index found the entry of the record just moved
// to: the next step may go on from that entry (WorkArea::walk_record).
void NoteWalk(WorkArea& a) {
  if (a.eof || a.bof) return;
  a.walk_record = a.recno;
  a.walk_order = a.order;
}

Status GoRecordIn(Run& run, DataLine& line, int area, std::uint32_t r);
Status SeekIn(Run& run, DataLine& line, int area, const Item& value, bool from_find);

// Relations: the children of `area` follow it to its record.
Status MoveChildren(Run& run, DataLine& line, int area);

Status Settle(Run& run, DataLine& line, int area) {
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (a.index_count > 0) SaveKeys(run, a);
  PublishPosition(run, a, area);
  if ((line.related_parents & data::AreaBit(area)) == 0) return Status();
  return MoveChildren(run, line, area);
}

Status MoveChildren(Run& run, DataLine& line, int area) {
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if ((line.settling & data::AreaBit(area)) != 0) return Status();
  // Relations: children follow their parent.
  struct Settling {
    DataLine& line;
    std::uint16_t bit;
    ~Settling() { line.settling = static_cast<std::uint16_t>(line.settling & ~bit); }
  } settling{line, data::AreaBit(area)};
  line.settling = static_cast<std::uint16_t>(line.settling | settling.bit);
  for (data::Relation& rel : line.relations) {
    if (!rel.in_use || rel.parent != area) continue;
    WorkArea& child = line.areas[static_cast<std::size_t>(rel.child)];
    if (!child.open) continue;
    const bool saved_vis = line.suspend_visibility, saved_soft = line.set_softseek;
    line.suspend_visibility = true;
    line.set_softseek = false;
    Status s;
    if (rel.by_recno) {
      s = GoRecordIn(run, line, rel.child, a.eof ? child.table->record_count() + 1 : a.recno);
      if (s.code() == code::kGoOutOfRange) s = Status();
    } else {
      // The key is read with the parent current, as its fields are named:
      // a child that is itself a parent (a chain of relations) moves its
      // own children while another area is current.
      Item v;
      TextScratch text{};
      const int saved = line.current;
      if (saved != area) SelectArea(run, area);
      s = EvaluateText(run, TextOf(rel.expression), v, text);
      if (saved != area) SelectArea(run, saved);
      if (s.ok()) s = SeekIn(run, line, rel.child, v, false);
    }
    line.suspend_visibility = saved_vis;
    line.set_softseek = saved_soft;
    if (!s.ok()) return s;
  }
  return Status();
}

// One step in the area's order: +1 or -1.
Status StepOnce(Run& run, WorkArea& a, int dir) {
  if (a.order == 0) {
    if (dir > 0) return Position(run, a, a.eof ? a.recno : a.recno + 1);
    if (a.eof) return Position(run, a, a.table->record_count());
    return Position(run, a, a.recno - 1);
  }
  data::NdxIndex& x = *a.indexes[static_cast<std::size_t>(a.order - 1)].index;
  format::Result<bool> moved = false;
  if (a.eof) {
    if (dir > 0) return Position(run, a, a.table->record_count() + 1);
    moved = x.Last();
  } else if (a.bof && dir < 0) {
    return Position(run, a, 0);
  } else {
    // Straight on from the entry the last step of this order found, when
    // the record has not changed since; else the index is put on the
    // record's current key first.
    const bool walking = a.walk_record == a.recno && a.walk_order == a.order && !a.buffer_dirty &&
                         x.position() == data::Position::kOnEntry && x.record() == a.recno;
    bool past = false;
    if (!walking) {
      Status s = AlignIndex(run, a, &past);
      if (!s.ok()) return s;
    }
    if (past && dir > 0)
      moved = true;  // already on the next entry
    else
      moved = dir > 0 ? x.Next() : x.Prev();
  }
  if (!moved.ok()) return moved.status();
  if (!*moved) {
    if (dir > 0) return Position(run, a, a.table->record_count() + 1);
    Status s = Position(run, a, 0);
    if (!s.ok()) return s;
    auto f = x.First();
    if (!f.ok()) return f.status();
    if (*f) a.recno = x.record();
    return Status();
  }
  Status s = Position(run, a, x.record());
  if (!s.ok()) return s;
  NoteWalk(a);
  // Index order visits the file out of order: the record is asked for
  // while the next instructions run, before its fields are read.
  if (a.block_first == 0 || a.recno < a.block_first || a.recno >= a.block_first + a.block_count)
    a.table->PrefetchRecord(a.recno);
  return Status();
}

bool Visible(Run& run, DataLine& line, int area) {
  if (line.suspend_visibility) return true;
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (a.eof || a.bof) return true;
  if (line.set_deleted) {
    if (!LoadRecord(run, a).ok()) return true;
    if (a.deleted) return false;
  }
  if (a.filter[0] != 0) {
    // A filter may read the fields of related areas: they stand on this
    // record's children first.
    if ((line.related_parents & data::AreaBit(area)) != 0 && !MoveChildren(run, line, area).ok())
      return true;
    // The filter is read with this area current, as its fields are named.
    const int saved = line.current;
    if (saved != area) SelectArea(run, area);
    Item v;
    TextScratch text{};
    Status s = EvaluateText(run, TextOf(a.filter), v, text);
    if (saved != area) SelectArea(run, saved);
    if (s.ok() && v.type == 'L') return v.logical;
    return true;  // a filter that does not give a logical value hides nothing
  }
  return true;
}

// One step over an invisible record. Passing over invisible records visits
// each record at most once in a sound index; a damaged one can lead back to
// the record the step started from, or round a loop of several, and the
// command would never end: 1163 instead. `passed` counts the steps of one
// pass.
Status StepChecked(Run& run, WorkArea& a, int dir, std::uint64_t& passed) {
  const bool on_record = a.order != 0 && !a.eof && !a.bof;
  const std::uint32_t from = a.recno;
  Status s = StepOnce(run, a, dir);
  if (!s.ok()) return s;
  if (on_record && !a.eof && !a.bof &&
      (a.recno == from || ++passed > std::uint64_t{a.table->record_count()} + 1))
    return code::kPageDamaged;
  return Status();
}

Status GoRecordIn(Run& run, DataLine& line, int area, std::uint32_t r) {
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  Status s = Position(run, a, r);
  if (!s.ok()) return s;
  const bool out = a.eof || (r == 0);
  if (a.order > 0 && !a.eof) (void)AlignIndex(run, a);
  s = Settle(run, line, area);
  if (!s.ok()) return s;
  return out ? Status(code::kGoOutOfRange) : Status();
}

Status GoTopIn(Run& run, DataLine& line, int area) {
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  Status s;
  if (a.order > 0) {
    auto f = a.indexes[static_cast<std::size_t>(a.order - 1)].index->First();
    if (!f.ok()) return f.status();
    s = Position(run, a,
                 *f ? a.indexes[static_cast<std::size_t>(a.order - 1)].index->record()
                    : a.table->record_count() + 1);
    if (s.ok() && *f) NoteWalk(a);
    if (s.ok() && !*f && a.table->record_count() > 0) a.bof = true;
  } else {
    s = Position(run, a, 1);
  }
  if (!s.ok()) return s;
  std::uint64_t passed = 0;
  while (!a.eof && !Visible(run, line, area)) {
    s = StepChecked(run, a, 1, passed);
    if (!s.ok()) return s;
  }
  if (a.eof && a.table->record_count() > 0) a.bof = true;
  return Settle(run, line, area);
}

Status SeekIn(Run& run, DataLine& line, int area, const Item& value, bool from_find) {
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (a.order == 0) return code::kNoIndex;
  data::IndexSlot& x = a.indexes[static_cast<std::size_t>(a.order - 1)];
  std::array<std::uint8_t, data::kMaxCharKeyLength> key;
  data::SearchKey sk;
  sk.exact = Memory(run).settings.exact;
  if (x.index->key_type() == data::KeyType::kCharacter) {
    if (value.type != 'B') return code::kSeekWrongType;
    const std::size_t n =
        std::min<std::size_t>(value.len, static_cast<std::size_t>(x.index->key_length()));
    if (n > 0) std::memcpy(key.data(), value.text, n);
    sk.bytes = std::span<const std::uint8_t>(key.data(), n);
  } else {
    double d = value.num;
    if (from_find && value.type == 'B') {
      d = data::ReadNumber(value.view());
    } else if (value.type != 'N' && value.type != 'D') {
      return code::kSeekWrongType;
    }
    format::StoreF64(std::span<std::uint8_t, 8>(key.data(), 8), d);
    sk.bytes = std::span<const std::uint8_t>(key.data(), 8);
  }
  Status s = WriteRecordOf(run, a);
  if (!s.ok()) return s;
  auto out = x.index->Seek(sk, line.set_softseek);
  if (!out.ok()) return out.status();
  if (out->eof) {
    s = Position(run, a, a.table->record_count() + 1);
  } else {
    s = Position(run, a, x.index->record());
    if (s.ok()) NoteWalk(a);
  }
  if (!s.ok()) return s;
  a.found = out->found && !a.eof;
  if (!a.eof && !Visible(run, line, area)) {
    std::uint64_t passed = 0;
    while (!a.eof && !Visible(run, line, area)) {
      s = StepChecked(run, a, 1, passed);
      if (!s.ok()) return s;
    }
    bool match = false;
    if (!a.eof) {
      std::array<std::uint8_t, data::kMaxCharKeyLength> now;
      if (KeyOf(run, a, x, std::span(now.data(), static_cast<std::size_t>(x.index->key_length())))
              .ok())
        match =
            data::CompareToSearch(x.index->key_type(), now.data(), x.index->key_length(), sk) == 0;
    }
    a.found = match;
    if (!match && !line.set_softseek) {
      s = Position(run, a, a.table->record_count() + 1);
      if (!s.ok()) return s;
    }
  }
  return Settle(run, line, area);
}

}  // namespace

bool IsVisible(Run& run, int area) { return Visible(run, LineOf(run), area); }

Status GoRecord(Run& run, int area, std::uint32_t r) {
  return GoRecordIn(run, LineOf(run), area, r);
}

Status GoTop(Run& run, int area) { return GoTopIn(run, LineOf(run), area); }

Status GoBottom(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  Status s;
  if (a.order > 0) {
    auto f = a.indexes[static_cast<std::size_t>(a.order - 1)].index->Last();
    if (!f.ok()) return f.status();
    s = Position(run, a,
                 *f ? a.indexes[static_cast<std::size_t>(a.order - 1)].index->record()
                    : a.table->record_count() + 1);
    if (s.ok() && *f) NoteWalk(a);
  } else {
    s = Position(run, a, a.table->record_count());
  }
  if (!s.ok()) return s;
  std::uint64_t passed = 0;
  while (!a.bof && !a.eof && !Visible(run, line, area)) {
    s = StepChecked(run, a, -1, passed);
    if (!s.ok()) return s;
  }
  return Settle(run, line, area);
}

Status Skip(Run& run, int area, std::int32_t n) {
  if (n == 0) return Status();
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (n == 1 && a.order == 0 && !a.eof && !line.set_deleted && a.filter[0] == 0) [[likely]] {
    // The step of a scan in record order where every record is visible:
    // what the loop below does for it, without the loop.
    Status s = Position(run, a, a.recno + 1);
    if (!s.ok()) return s;
    return Settle(run, line, area);
  }
  const bool was_eof = a.eof, was_bof = a.bof;
  const int dir = n > 0 ? 1 : -1;
  std::int64_t left = n > 0 ? n : -static_cast<std::int64_t>(n);
  while (left-- > 0) {
    std::uint64_t passed = 0;
    do {
      if (dir > 0 && a.eof) break;
      if (dir < 0 && a.bof) break;
      Status s = StepChecked(run, a, dir, passed);
      if (!s.ok()) return s;
    } while (!a.eof && !a.bof && !Visible(run, line, area));
    if ((dir > 0 && a.eof) || (dir < 0 && a.bof)) break;
  }
  Status s = Settle(run, line, area);
  if (!s.ok()) return s;
  if (dir > 0 && a.eof && was_eof) return code::kSkipAtEof;
  if (dir < 0 && a.bof && was_bof) return code::kSkipAtBof;
  return Status();
}

Status Seek(Run& run, int area, const Item& value, bool from_find) {
  return SeekIn(run, LineOf(run), area, value, from_find);
}

// --- Changes -------------------------------------------------------------------------

Status AppendBlank(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return code::kNoTable;
  // A mail file holds exactly one record; a second one would make every
  // later MAILBOX open of it fail (1130).
  if (a.read_only || a.mailbox) return code::kWriteRefused;
  Status s = WriteRecordOf(run, a);
  if (!s.ok()) return s;
  const std::uint32_t r = a.table->record_count() + 1;
  s = LockConflict(run, a.file_entry, 0);
  if (s.code() == code::kFileInUse) return s;
  line.write_pending = true;
  // The buffer has room past the record for the end-of-data byte.
  s = a.table->AppendBlank(std::span<std::uint8_t>(
      a.buffer.data(), static_cast<std::size_t>(a.table->record_length()) + 1));
  if (!s.ok()) return s;
  FileEntry(run, a.file_entry).flags |= kFileWritten;
  a.recno = r;
  a.bof = a.eof = false;
  a.buffer_valid = true;
  a.deleted = false;
  // Keys of the new record go into every index.
  for (int i = 0; i < a.index_count; ++i) {
    data::IndexSlot& x = a.indexes[static_cast<std::size_t>(i)];
    if (x.repeat) continue;
    std::array<std::uint8_t, data::kMaxCharKeyLength> key{};
    const auto k = std::span(key.data(), static_cast<std::size_t>(x.index->key_length()));
    s = KeyOf(run, a, x, k);
    if (!s.ok()) return s;
    s = x.index->Insert(k, r);
    IndexChanged(run, x);
    if (!s.ok()) return s;
  }
  s = FlushHeaderOf(run, a);
  if (!s.ok()) return s;
  return Settle(run, line, area);
}

int FieldNumber(WorkArea& a, std::string_view name) {
  if (name.empty() || name.size() > data::kMaxAliasLength) return a.table->FindField(name);
  // At most ten characters: compared here, without a library call.
  for (const data::FieldNameMemo& m : a.field_names) {
    if (m.size != name.size() || m.name[0] != name[0]) continue;
    std::size_t i = 1;
    while (i < name.size() && m.name[i] == name[i]) ++i;
    if (i == name.size()) return m.field;
  }
  const int f = a.table->FindField(name);
  data::FieldNameMemo& m = a.field_names[static_cast<std::size_t>(a.field_names_next)];
  a.field_names_next = (a.field_names_next + 1) % data::kFieldNameMemo;
  std::memcpy(m.name.data(), name.data(), name.size());
  m.size = static_cast<std::uint8_t>(name.size());
  m.field = static_cast<std::int16_t>(f);
  return f;
}

Status FieldItem(Run& run, int area, int field, Item& out) {
  return FieldOf(run, LineOf(run).areas[static_cast<std::size_t>(area)], field, out);
}

namespace {
Status FieldOf(Run& run, WorkArea& a, int field, Item& out) {
  if (!a.open || field < 0 || field >= a.table->field_count())
    return format::ErrorCodeFromNumber(12);
  Status s = LoadRecord(run, a);
  if (!s.ok()) return s;
  const data::FieldInfo& f = a.table->field(field);
  const std::string_view text = data::FieldBytes(Buffer(a), f);
  switch (f.type) {
    case 'C':
      out = Item::Text(a.buffer.data() + f.offset, f.length);
      return Status();
    case 'N':
      out = Item::Number(data::ReadNumber(text));
      return Status();
    case 'M':
      out = Item{};
      out.type = 'M';
      out.num = static_cast<double>(data::ReadMemoBlock(text));
      return Status();
    case 'D':
      out = Item::Date(data::JulianDayOfText(text));
      return Status();
    case 'L':
      out = Item::Logical(data::ReadLogical(text));
      return Status();
    default:
      out = Item{};
      out.type = 'U';
      return Status();
  }
}
}  // namespace

namespace {
Status StoreField(WorkArea& a, const data::FieldInfo& f, const Item& v) {
  std::span<std::uint8_t> rec = Buffer(a);
  switch (f.type) {
    case 'C': {
      if (v.type != 'B') return code::kReplaceType;
      data::PutCharField(rec, f, v.view());
      return Status();
    }
    case 'N': {
      if (v.type != 'N') return code::kReplaceType;
      // Most values take the quick digits; the rest the full formatter.
      std::array<char, data::kQuickNumberText> quick;  // its first n bytes are written
      const std::size_t n = data::QuickFieldNumber(v.num, f.length, f.decimals, quick);
      if (n > 0) {
        data::PutNumericText(rec, f, std::string_view(quick.data(), n));
        return Status();
      }
      auto t = screen::FormatNumericField(v.num, f.length, f.decimals);
      if (!t.ok()) {
        data::PutNumericText(rec, f, std::string(f.length + 1u, '9'));
        return Status();
      }
      data::PutNumericText(rec, f, t->view());
      return Status();
    }
    case 'D': {
      if (v.type != 'D') return code::kReplaceType;
      screen::DateMark mark = format::ErrorCode::kOk;
      const screen::CalendarDate c = screen::CalendarFromDate(v.num, mark);
      if (c.year == 0) {
        data::PutDateField(rec, f, std::string_view());
        return Status();
      }
      if (c.year > 0 && c.year <= 9999) {
        // YYYYMMDD straight from the calendar date, as the field text of
        // the date formatter has it; into the field itself when it has the
        // usual eight places (the digits hold no NUL and fill it).
        std::array<char, 8> d;
        char* const out =
            f.length == d.size() ? reinterpret_cast<char*>(rec.data() + f.offset) : d.data();
        for (int i = 3, y = c.year; i >= 0; --i, y /= 10) out[i] = static_cast<char>('0' + y % 10);
        out[4] = static_cast<char>('0' + c.month / 10);
        out[5] = static_cast<char>('0' + c.month % 10);
        out[6] = static_cast<char>('0' + c.day / 10);
        out[7] = static_cast<char>('0' + c.day % 10);
        if (out == d.data()) data::PutDateField(rec, f, std::string_view(d.data(), d.size()));
        return Status();
      }
      auto t = screen::DateToFieldText(v.num, mark);
      data::PutDateField(rec, f, t.view());
      return Status();
    }
    case 'L':
      if (v.type != 'L') return code::kReplaceType;
      data::PutLogicalField(rec, f, v.logical);
      return Status();
    case 'M':
      return v.type == 'M' ? Status(data::code::kInvalidElementType) : Status(code::kReplaceType);
    default:
      return code::kReplaceType;
  }
}
}  // namespace

namespace {
Status ReplaceIndexedField(Run& run, WorkArea& a, int field, const Item& value);
}  // namespace

Status ReplaceField(Run& run, int area, int field, const Item& value) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return code::kNoTable;
  if (a.read_only) return code::kWriteRefused;
  if (a.eof) return Status();
  // Refused before anything changes: the write would be refused at the
  // next instruction and the buffer dropped, but the index keys replaced
  // here would stay, naming a key the record does not hold.
  Status s = LockConflict(run, a.file_entry, a.recno);
  if (s.ok() && (FileEntry(run, a.file_entry).flags & kFileReadOnly) != 0) s = code::kReadOnlyEntry;
  if (!s.ok()) return s;
  if (a.buffer_valid) {
    line.write_pending = true;  // as EnsureRecord marks it before a change
  } else {
    s = EnsureRecord(run, a);
    if (!s.ok()) return s;
  }
  if (a.index_count == 0) {
    s = StoreField(a, a.table->field(field), value);
    if (s.ok()) a.buffer_dirty = true;
    return s;
  }
  return ReplaceIndexedField(run, a, field, value);
}

namespace {
// REPLACE's store into a record of an area with indexes: the keys follow.
// Out of line: the common store (no index) keeps a small frame.
[[gnu::noinline]] Status ReplaceIndexedField(Run& run, WorkArea& a, int field, const Item& value) {
  Status s;
  // Field keys: the old key before the store, the new one after. An
  // expression key saved at the last positioning is the old key when it is
  // this record's; otherwise it is taken before the store too.
  std::array<std::array<std::uint8_t, data::kMaxCharKeyLength>, data::kMaxIndexesPerArea> old{};
  std::array<bool, data::kMaxIndexesPerArea> have_old{};
  for (int i = 0; i < a.index_count; ++i) {
    data::IndexSlot& x = a.indexes[static_cast<std::size_t>(i)];
    if (x.repeat) continue;
    const bool saved = x.key_field < 0 && x.saved_valid && x.saved_record == a.recno;
    if (x.key_field == field || (x.key_field < 0 && !saved))
      have_old[static_cast<std::size_t>(i)] =
          KeyOf(run, a, x,
                std::span(old[static_cast<std::size_t>(i)].data(),
                          static_cast<std::size_t>(x.index->key_length())))
              .ok() ||
          x.key_field == field;
  }
  s = StoreField(a, a.table->field(field), value);
  if (!s.ok()) return s;
  a.buffer_dirty = true;
  for (int i = 0; i < a.index_count; ++i) {
    data::IndexSlot& x = a.indexes[static_cast<std::size_t>(i)];
    if (x.repeat) {
      // Its key saved at the positioning may be the old one: the next step
      // puts it on the record's key as it is now.
      x.saved_valid = false;
      continue;
    }
    const auto n = static_cast<std::size_t>(x.index->key_length());
    std::array<std::uint8_t, data::kMaxCharKeyLength> now{};
    std::span<const std::uint8_t> before;
    if (have_old[static_cast<std::size_t>(i)]) {
      before = std::span(old[static_cast<std::size_t>(i)].data(), n);
    } else if (x.key_field < 0 && x.saved_valid && x.saved_record == a.recno) {
      before = std::span(x.saved_key.data(), n);
    } else {
      continue;
    }
    s = KeyOf(run, a, x, std::span(now.data(), n));
    if (!s.ok()) return s;
    if (std::memcmp(before.data(), now.data(), n) == 0) continue;
    s = x.index->ReplaceKey(before, std::span(now.data(), n), a.recno);
    IndexChanged(run, x);
    if (s.code() == code::kKeyNotFound && x.index->unique()) s = Status();
    if (!s.ok()) return s;
    if (x.key_field < 0) {
      std::memcpy(x.saved_key.data(), now.data(), n);
      x.saved_valid = true;
      x.saved_record = a.recno;
    }
    // The controlling index stands on the record's new entry.
    if (i == a.order - 1) {
      auto r = x.index->Locate(std::span<const std::uint8_t>(now.data(), n), a.recno);
      if (!r.ok()) return r.status();
    }
  }
  return Status();
}
}  // namespace

Status SetDeleted(Run& run, int area, bool deleted) {
  WorkArea& a = LineOf(run).areas[static_cast<std::size_t>(area)];
  if (!a.open) return code::kNoTable;
  if (a.eof || a.bof) return Status();
  if (a.read_only) return code::kWriteRefused;
  Status s = EnsureRecord(run, a);
  if (!s.ok()) return s;
  a.buffer[0] = deleted ? data::kDeletedFlag : data::kLiveFlag;
  a.deleted = deleted;
  a.buffer_dirty = true;
  return Status();
}

Status Zap(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return code::kNoTable;
  if (!a.exclusive) return code::kFileInUse;
  // Emptied, a mail file could not be opened as one again (1130).
  if (a.read_only || a.mailbox) return code::kWriteRefused;
  a.buffer_dirty = false;
  line.write_pending = true;  // the header, when its write fails
  for (int i = 0; i < a.index_count; ++i) {
    data::IndexSlot& x = a.indexes[static_cast<std::size_t>(i)];
    if (x.repeat) {
      x.index->MarkChangedElsewhere();
      continue;
    }
    Status s = x.index->Zap(line.set_unique);
    if (!s.ok()) return s;
  }
  a.block_first = 0;
  Status s = a.table->Zap(Today(run));
  if (!s.ok()) return s;
  if (a.memo) {
    s = data::TruncateAt(DosOf(run), a.memo_handle, 0);
    if (s.ok()) s = data::MemoFile::Create(DosOf(run), a.memo_handle);
    if (!s.ok()) return s;
    auto m = data::MemoFile::Open(DosOf(run), a.memo_handle);
    if (!m.ok()) return m.status();
    a.memo.emplace(std::move(*m));
  }
  return GoTop(run, area);
}

// --- Write-through ---------------------------------------------------------------

namespace {
inline bool AnyPending(const DataLine& line) {
  for (unsigned m = line.open_areas; m != 0; m &= m - 1) {
    const WorkArea& a = line.areas[static_cast<std::size_t>(std::countr_zero(m))];
    if (a.open && (a.buffer_dirty || a.table->header_dirty())) return true;
  }
  return false;
}

// The writes of WritePending. What is still dirty after them (a header a
// MAILBOX defers, one whose write failed) keeps the line's mark.
[[gnu::noinline]] Status WriteAreas(Run& run, DataLine& line) {
  Status first;
  for (unsigned m = line.open_areas; m != 0; m &= m - 1) {
    WorkArea& a = line.areas[static_cast<std::size_t>(std::countr_zero(m))];
    if (!a.open || (!a.buffer_dirty && !a.table->header_dirty())) continue;
    Status s = WriteArea(run, a);
    if (first.ok()) first = s;
  }
  line.write_pending = AnyPending(line);
  return first;
}

// The page cache follows the dynamic index buffers the run keeps.
[[gnu::noinline]] void FollowDynamicBuffers(Run& run, DataLine& line) {
  const long want = run.dynamic_buffer_count > data::kMaxDynamicPageBuffers
                        ? data::kMaxDynamicPageBuffers
                        : run.dynamic_buffer_count;
  (void)line.cache.AdjustDynamicBuffers(static_cast<long>(data::kNdxPageSize) *
                                        (want - line.cache.dynamic_buffers()));
  line.dynamic_buffers = line.cache.dynamic_buffers();
}

// The look at the areas and the writes of WritePending, once the line's
// mark or a change of the dynamic buffers asks for them.
[[gnu::noinline]] Status SettleLine(Run& run, DataLine& line) {
  if (line.dynamic_buffers != run.dynamic_buffer_count) FollowDynamicBuffers(run, line);
  if (!line.write_pending) return Status();
  // Set by a read as well: a look at the open areas before the writer.
  if (AnyPending(line)) return WriteAreas(run, line);
  line.write_pending = false;
  return Status();
}
}  // namespace

namespace {
// The data lines as the write-through finds them: noted when the field
// resolvers are installed (with the hooks that call it), so that the check
// of every instruction does without DataLines()'s guard of its first use.
std::array<DataLine, kRunSlots + 1>* noted_lines = nullptr;

[[gnu::noinline, gnu::cold]] std::array<DataLine, kRunSlots + 1>& NoteLines() {
  noted_lines = &DataLines();
  return *noted_lines;
}
}  // namespace

// Called at every instruction: nearly always nothing is pending, and the
// line's mark says so without a look at the areas.
Status WritePending(Run& run) {
  std::array<DataLine, kRunSlots + 1>& lines = noted_lines != nullptr ? *noted_lines : NoteLines();
  DataLine& line = lines[static_cast<std::size_t>(run.slot)];
  if (run.slot == 0 || line.owner != &run) {
    // A run outside the lines (tests, tools), or one that has not used its
    // line yet, has nothing to write through: its marks say so (StartLine
    // hands over the line's own when it starts the line).
    static constexpr bool kNeverPending = false;
    run.write_pending_mark = &kNeverPending;
    run.fitted_buffers = &run.dynamic_buffer_count;
    return Status();
  }
  // The run may look at the two marks itself from now on and leave out the
  // calls that would find nothing to do (the loop drops them at each entry).
  run.write_pending_mark = &line.write_pending;
  run.fitted_buffers = &line.dynamic_buffers;
  if (!line.write_pending && line.dynamic_buffers == run.dynamic_buffer_count) [[likely]] {
    assert(!AnyPending(line));  // DataLine 5.
    assert(line.dynamic_buffers == line.cache.dynamic_buffers());
    return Status();
  }
  return SettleLine(run, line);
}

// --- Locks ------------------------------------------------------------------------

bool FileLock(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return false;
  Unlock(run, area);
  bool blocked = false;
  ForOthers(run, a.file_entry, [&](int, int, WorkArea& oa, std::uint8_t*) {
    if (oa.file_lock || oa.record_lock) blocked = true;
  });
  if (blocked) return false;
  a.file_lock = true;
  Publish(run, line, area);
  return true;
}

bool RecordLock(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return false;
  Unlock(run, area);
  if (a.eof || a.table->record_count() == 0) return false;
  bool blocked = false;
  ForOthers(run, a.file_entry, [&](int, int, WorkArea& oa, std::uint8_t*) {
    if (oa.file_lock || (oa.record_lock && oa.locked_record == a.recno)) blocked = true;
  });
  if (blocked) return false;
  a.record_lock = true;
  a.locked_record = a.recno;
  Publish(run, line, area);
  return true;
}

void Unlock(Run& run, int area) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  if (!a.open) return;
  a.file_lock = false;
  a.record_lock = false;
  a.locked_record = 0;
  Publish(run, line, area);
}

bool TakeNewMail(Run& run, int area) {
  WorkArea& a = LineOf(run).areas[static_cast<std::size_t>(area)];
  if (!a.open || (FileEntry(run, a.file_entry).flags & kFileMailbox) == 0) return false;
  const bool mail = a.changed_elsewhere;
  a.changed_elsewhere = false;
  return mail;
}

void UsingMap(Run& run, int area, bool without_self, std::span<char, 65> out) {
  for (char& c : out) c = '.';
  WorkArea& a = LineOf(run).areas[static_cast<std::size_t>(area)];
  if (!a.open) return;
  for (int s = 1; s <= kRunSlots; ++s) {
    if (!SlotLive(run, s) || (without_self && s == run.slot)) continue;
    DataLine& l = DataLines()[static_cast<std::size_t>(s)];
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) {
      const WorkArea& oa = l.areas[static_cast<std::size_t>(ar)];
      if (oa.open && oa.file_entry == a.file_entry) {
        const int node = SharedOf(run).slots[static_cast<std::size_t>(s - 1)].owner;
        if (node >= 0 && node < 65) out[static_cast<std::size_t>(node)] = 'X';
      }
    }
  }
}

// A name the run added to the glossary area after the current area's table
// opened: marked as that table's field when it names one.
void MarkAddedName(Run& run, std::uint16_t ref) {
  DataLine& line = LineOf(run);
  WorkArea& a = line.areas[static_cast<std::size_t>(line.current)];
  if (!a.open) return;
  const int f = a.table->FindField(GlossaryName(run, ref));
  if (f < 0 || a.table->field(f).type == 'U') return;
  auto e = EntryAt(run, ref);
  if (!e.ok() || e->size() < 2 || (*e)[0] != 'V') return;
  (*e)[1] = static_cast<std::uint8_t>(f + 1);
}

void InstallFieldResolvers() {
  SetFieldResolvers(ResolveField, ResolveAliasField);
  (void)NoteLines();
}

std::string_view GlossaryNameOf(Run& run, std::uint16_t ref) {
  std::string_view n = GlossaryName(run, ref);
  return n;
}

}  // namespace runtime::dataeng
