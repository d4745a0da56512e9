/*
 * Opens the program file, lays out its glossary in the run's pool and serves its records to the
 * interpreter. Lines running the same path share one file entry and handle, counted by open_count.
 * OpenProgram must come first, then LoadProgram, which sets the instruction area that record
 * fetches are checked against; ReleaseProgram drops the share. Fetches go through two windows of
 * file bytes, and decoded record heads are cached until a window is refilled.
 */
#include "runtime/core/loader.h"

#include <algorithm>
#include <cstring>

#include "format/bytes.h"
#include "format/nax_layout.h"
#include "platform/dos/dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/glossary.h"
#include "runtime/core/shared_tables.h"

namespace runtime {
namespace {

// Every decoded head goes stale when the bytes of a window change.
void ForgetDecoded(Run& run) {
  // Raising the generation makes all cached heads stale without touching them. When the counter
  // wraps, stamps from long ago could match again, so the heads are wiped and counting restarts at
  // 1.
  if (++run.window_generation == 0) {
    run.decoded = {};
    run.window_generation = 1;
  }
}

using format::ErrorCode;
using format::Status;

platform::Dos& DosOf(Run& run) { return *static_cast<platform::Dos*>(run.module->header->dos); }
bool TimerOption(const Run& run) {
  return (run.module->header->options & NALOOM_OPTION_TIMER) != 0;
}

ErrorCode DosCode(const Run& run, platform::DosError e) {
  return MapDosError(platform::DosErrorNumber(e), TimerOption(run));
}

// Reads up to out.size() bytes at `position`; returns the count read.
format::Result<std::size_t> ReadAt(Run& run, std::uint32_t position, std::span<std::uint8_t> out) {
  platform::Dos& dos = DosOf(run);
  // The handle is shared by the lines running this program, and another run may have moved its
  // file pointer, so each read seeks first.
  auto sought = dos.Seek(run.program_handle, static_cast<std::int32_t>(position),
                         platform::SeekOrigin::kStart);
  if (!sought.ok()) return DosCode(run, sought.error());
  // A seek that lands elsewhere counts as reading nothing, which callers see as a short read.
  if (*sought != position) return std::size_t{0};
  std::size_t total = 0;
  // One read may deliver less than was asked for, so it repeats until the span is full or a read
  // returns 0 at the end of the file.
  while (total < out.size()) {
    auto got = dos.Read(run.program_handle, out.subspan(total));
    if (!got.ok()) return DosCode(run, got.error());
    if (*got == 0) break;
    total += *got;
  }
  return total;
}

// Copies file bytes [position, position + out.size()) that lie in the
// header buffer from it, the rest by reads. False when the read fails or
// comes up short.
bool CopyFromFile(Run& run, std::uint32_t position, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  if (position < kHeaderBuffer) {
    // For 20 bytes at position 500, 12 come from the buffer and the other 8 are read from the file
    // at 512.
    done = std::min<std::size_t>(out.size(), kHeaderBuffer - position);
    std::memcpy(out.data(), run.header.data() + position, done);
  }
  if (done == out.size()) return true;
  auto got = ReadAt(run, position + static_cast<std::uint32_t>(done), out.subspan(done));
  return got.ok() && *got == out.size() - done;
}

bool SamePath(std::string_view a, std::string_view b) { return a == b; }

}  // namespace

Status OpenProgram(Run& run) {
  SharedTables& shared = *run.module->shared;
  platform::Dos* dos = &DosOf(run);
  const std::string_view path = run.program.full.view();
  // The checksum is a quick filter before the full path comparison. An entry must also belong to
  // the same DOS object, because its handle means something only there.
  const std::uint16_t identity = PathCrc(path);
  for (std::size_t i = 0; i < shared.files.size(); ++i) {
    SharedFileEntry& e = shared.files[i];
    // The identity word alone could match another path: the path is
    // compared too, so that a line never runs another line's program.
    if (e.handle != 0 && (e.flags & kFileProgram) != 0 && e.identity == identity && e.dos == dos &&
        SamePath(e.path.view(), path)) {
      if (e.open_count >= kMaxOpenCount) return ErrorCode::kTooManyOpeners;
      ++e.open_count;
      // Entry numbers are the index plus 1, so that 0 can mean no program is open.
      run.program_entry = static_cast<int>(i + 1);
      run.program_handle = e.handle;
      return Status();
    }
  }
  std::size_t free_at = shared.files.size();
  for (std::size_t i = 0; i < shared.files.size(); ++i) {
    if (shared.files[i].handle == 0) {
      free_at = i;
      break;
    }
  }
  auto opened = dos->Open(path, platform::Access::kRead);
  if (!opened.ok()) return DosCode(run, opened.error());
  // Tested after the open, so a path that cannot be opened gives its DOS error even when the table
  // is full. The new handle is closed again because no entry would own it.
  if (free_at == shared.files.size()) {
    (void)dos->Close(*opened);
    return format::Trappable(ErrorCode::kFileTableFull);
  }
  SharedFileEntry& e = shared.files[free_at];
  e = SharedFileEntry{};
  e.flags = kFileProgram;
  e.open_count = 1;
  e.identity = identity;
  e.handle = static_cast<std::uint16_t>(*opened);
  e.dos = dos;
  e.path.assign(path);
  run.program_entry = static_cast<int>(free_at + 1);
  run.program_handle = *opened;
  return Status();
}

void ReleaseProgram(Run& run) {
  if (run.program_entry == 0) return;
  SharedFileEntry& e = run.module->shared->files[static_cast<std::size_t>(run.program_entry - 1)];
  // Clearing the number first makes a second call do nothing. The file is closed only when its
  // last user leaves, and the blank entry with handle 0 can then be taken again.
  run.program_entry = 0;
  run.program_handle = 0;
  if (e.open_count > 0) --e.open_count;
  if (e.open_count == 0 && e.handle != 0) {
    (void)e.dos->Close(e.handle);
    e = SharedFileEntry{};
  }
}

Status LoadProgram(Run& run) {
  // 1. The header buffer: the first 512 bytes, zeros past a short file.
  run.header.fill(0);
  auto got = ReadAt(run, 0, run.header);
  if (!got.ok()) return got.status();
  const std::span<const std::uint8_t> h = run.header;
  if (h[format::kSignatureAt] != format::kSignature0 ||
      h[format::kSignatureAt + 1] != format::kSignature1) {
    return ErrorCode::kInvalidNaxHeader;
  }
  // 2. Header size by the release marker.
  const bool long_header = format::LoadU16At(h, format::kReleaseMarkerAt) == format::kReleaseMarker;
  const std::uint32_t header_size = long_header ? format::kHeaderSize : format::kRel11HeaderSize;

  // 3. GETPOOL.
  int getpool = kDefaultGetpool;
  if (long_header) {
    const std::uint16_t request = format::LoadU16At(h, format::kGetpoolRequestAt);
    // Requests of 1 to 9 are raised to 10; a request of 0 keeps the default of 2,248.
    if (request == format::kGetpoolSmallest || (request != 0 && request < kMinGetpool)) {
      getpool = kMinGetpool;
    } else if (request != 0) {
      getpool = std::min<int>(request, kRunPoolFree + kGetpoolSlack);
    }
  }
  run.getpool_size = getpool;
  run.getpool_at = static_cast<int>(kRunPoolSize) - getpool;
  // GETPOOL sits at the top of the pool of 17,438 bytes and what lies below it is free. A request
  // of 3,000 puts it at 14,438 and leaves the same number of bytes free, 752 fewer than the
  // default.
  run.pool_free = kRunPoolFree - (getpool - kDefaultGetpool);

  // 4. The instruction area.
  run.first_instruction = format::LoadU32At(h, format::kFirstRecordAt);
  // The end is the size stated in the header, not the file's real one; fetches at or beyond it
  // report the end of the file.
  run.instruction_end = format::LoadU32At(h, format::kFileSizeAt);

  // 5. Dynamic index buffers and the extra glossary request.
  const std::uint16_t dynamic = format::LoadU16At(h, format::kDynamicBuffersAt);
  run.dynamic_buffers = (dynamic & format::kDynamicBuffersOn) != 0;
  run.free_glossary_minimum = dynamic & 0x7FFF;
  if (run.free_glossary_minimum == 0)
    run.free_glossary_minimum = format::kDefaultFreeGlossaryMinimum;
  int extra = format::LoadI16(h.subspan(format::kGlossaryRequestAt).first<2>());

  // 6. Sizes.
  std::array<std::uint8_t, 2> word{};
  if (!CopyFromFile(run, header_size, word)) return ErrorCode::kGlobalGlossaryReadError;
  const int global_length = format::LoadU16(word);
  const int g = global_length + 2;
  // For a global block of 998 bytes, g is 1,000 with its length word, so the default extra is
  // 3,300 and the area 4,300. For g of 4,000 the 300 left over are raised to 1,024.
  if (extra == 0) extra = std::max(kDefaultGlossaryTotal - g, kMinDefaultExtra);
  const int available = run.pool_free - kPoolReserve - g;
  if (available < 0) return ErrorCode::kGlobalGlossaryTooLarge;
  extra = std::min(extra, available);
  if (extra < kMinExtraGlossary) return ErrorCode::kGlobalGlossaryTooLarge;
  int area = g + extra;
  const int remaining = run.pool_free - area;
  // At most 16,384 bytes stay outside the glossary and the surplus is added to it. With a GETPOOL
  // of 10 and an area of 228, 17,200 bytes would remain, so the area grows by 816 to 1,044.
  if (remaining > kMaxPoolRemainder) area += remaining - kMaxPoolRemainder;
  run.glossary_size = area;
  // The area ends exactly where GETPOOL begins. DynamicBuffer depends on this, as it counts its
  // buffers down from the same point.
  run.glossary_at = run.getpool_at - area;
  run.global_glossary_size = g;

  // 7. The global glossary block, length word included.
  std::span<std::uint8_t> glossary = std::span(run.pool).subspan(
      static_cast<std::size_t>(run.glossary_at), static_cast<std::size_t>(area));
  if (!CopyFromFile(run, header_size, glossary.first(static_cast<std::size_t>(g)))) {
    return ErrorCode::kGlobalGlossaryReadError;
  }
  // 8. The procedure name table follows it.
  const std::uint32_t table_at = header_size + static_cast<std::uint32_t>(g);
  if (!CopyFromFile(run, table_at, std::span(run.procedures).first<2>())) {
    return ErrorCode::kGlobalGlossaryReadError;
  }
  const std::size_t table_bytes = format::LoadU16At(run.procedures, 0);
  // Checked before the copy, because the table goes into a store of fixed size.
  if (table_bytes > kMaxProcTableBytes) return ErrorCode::kProcedureTableTooLarge;
  if (!CopyFromFile(run, table_at + 2, std::span(run.procedures).subspan(2, table_bytes))) {
    return ErrorCode::kProcedureTableReadError;
  }

  // 9. The empty operand and one free function-result slot.
  if (g + 4 > area) return ErrorCode::kEndOfGlossary;
  const std::size_t end = static_cast<std::size_t>(g);
  glossary[end] = '-';
  glossary[end + 1] = 'I';
  glossary[end + 2] = 0;
  glossary[end + 3] = 0;
  // The length word must take in the four bytes just added: 998 becomes 1,002, so they count as
  // used glossary. global_glossary_size keeps the size without them.
  format::StoreU16At(glossary, 0, static_cast<std::uint16_t>(global_length + 4));

  // Empty windows and a new generation keep records of an earlier load from being served.
  run.window_state = {};
  run.window_last = 0;
  ForgetDecoded(run);
  run.started = false;
  return Status();
}

namespace {

// Whether window w holds the whole record at `position`; sets `at`.
bool Holds(const Run& run, int w, std::uint32_t position, std::uint32_t& at) {
  const Window& win = run.window_state[static_cast<std::size_t>(w)];
  if (position < win.position) return false;
  const std::uint64_t offset = position - win.position;
  // The length word must itself be inside the window before it is read. In a window of 2,048
  // bytes, a record at offset 2,040 with length 10 would end at 2,052, so it is not held and the
  // caller refills from its position.
  if (offset + 2 > win.valid) return false;
  const std::uint32_t base = w == 0 ? 0 : static_cast<std::uint32_t>(kWindowSize);
  const std::uint32_t length = format::LoadU16At(run.windows, base + offset);
  if (offset + 2 + length > win.valid) return false;
  at = base + static_cast<std::uint32_t>(offset);
  return true;
}

format::Result<std::uint32_t> Fill(Run& run, int w, std::uint32_t position, std::size_t size) {
  const std::size_t limit = run.instruction_end - position;  // position < end here
  const std::size_t n = std::min(size, limit);
  const std::size_t base = w == 0 ? 0 : kWindowSize;
  ForgetDecoded(run);  // before the read: a failed read may leave half the bytes
  auto got = ReadAt(run, position, std::span(run.windows).subspan(base, n));
  if (!got.ok()) return got.status();
  Window& win = run.window_state[static_cast<std::size_t>(w)];
  win.position = position;
  win.valid = static_cast<std::uint32_t>(*got);
  if (w == 1) {
    Window& first = run.window_state[0];
    // Window 0 may have held one span across both windows; its second half has just been
    // overwritten, so only the first 2,048 bytes still count.
    first.valid = std::min<std::uint32_t>(first.valid, kWindowSize);
  } else if (size > kWindowSize) {
    run.window_state[1].valid = 0;  // both windows now hold one span
  }
  return static_cast<std::uint32_t>(*got);
}

Status DecodeHead(Run& run, std::uint32_t position, std::uint32_t at) {
  CurrentRecord& r = run.record;
  const std::uint16_t length = format::LoadU16At(run.windows, at);
  // The position is stored before any check, so that a rejected record can still be located.
  r = CurrentRecord{};
  r.position = position;
  r.length = length;
  r.at = at;
  if (length == 0) return ErrorCode::kNormalEnd;
  // The minimum length guarantees that the fixed fields read below lie inside the record.
  if (length < format::kMinRecordLength) return ErrorCode::kInvalidInstructionFormat;
  const std::span<const std::uint8_t> w = run.windows;
  r.label = format::LoadU32At(w, at + format::kLabelWordAt);
  r.line = format::LoadU16At(w, at + format::kLineNumberAt);
  r.flags = w[at + format::kSectionFlagsAt];
  r.verb = format::LoadU16At(w, at + format::kVerbCodeAt);
  // The length does not include its own two bytes: a record at 100 with length 20 ends at 122. The
  // sections follow each other in a fixed order, each starting where the one before it ended, so
  // they have to be walked in this order.
  const std::uint32_t end = at + 2 + length;
  std::uint32_t p = at + static_cast<std::uint32_t>(format::kSectionsAt);
  // Each present section must start inside the record and fit in it.
  if ((r.flags & format::kHasSourceText) != 0) {
    if (p >= end) return ErrorCode::kInvalidInstructionFormat;
    const std::uint32_t t = w[p];
    if (p + 1 + t > end) return ErrorCode::kInvalidInstructionFormat;
    r.source_at = p + 1;
    // The text without its zero byte (and never past one inside it).
    std::uint32_t n = 0;
    while (n < t && w[p + 1 + n] != 0) ++n;
    r.source_size = n;
    // Moves on by the stored size, not by the shortened text, or the next section would be read
    // from the wrong place.
    p += 1 + t;
  }
  // Reads a section that starts with a two-byte size, unlike the source text with its single byte,
  // and moves p past it. On false p and the outputs stay unchanged.
  auto sized = [&](std::uint32_t& sec_at, std::uint32_t& sec_size) -> bool {
    if (p >= end || p + 2 > end) return false;
    const std::uint32_t n = format::LoadU16At(w, p);
    if (p + 2 + n > end) return false;
    sec_at = p + 2;
    sec_size = n;
    p += 2 + n;
    return true;
  };
  if ((r.flags & format::kHasLocalGlossary) != 0 && !sized(r.glossary_at, r.glossary_size)) {
    return ErrorCode::kInvalidInstructionFormat;
  }
  if ((r.flags & format::kHasFunctionList) != 0 && !sized(r.functions_at, r.functions_size)) {
    return ErrorCode::kInvalidInstructionFormat;
  }
  if ((r.flags & format::kHasOperandList) != 0) {
    // An operand list that is present must not be empty, while an empty glossary or function list
    // is accepted.
    if (!sized(r.operands_at, r.operands_size) || r.operands_size == 0) {
      return ErrorCode::kInvalidInstructionFormat;
    }
  }
  return Status();
}

// Decodes the head at `at`, or takes it from the decoded heads when the
// same bytes of the same filling were decoded before.
inline Status Decode(Run& run, std::uint32_t position, std::uint32_t at) {
  // The lowest bit is dropped, so offsets 88, 89 and 600 all share slot 44. The comparison of
  // offset and position below tells them apart, and the latest one decoded replaces the other.
  const std::size_t slot = (at >> 1) & (kDecodedRecords - 1);
  DecodedRecord& d = run.decoded[slot];
  if (d.generation == run.window_generation && d.record.at == at && d.record.position == position) {
    run.record = d.record;
    return Status::FromRaw(d.code);
  }
  Status s = DecodeHead(run, position, at);
  // Set before the record is copied into the cache, so that a later hit also brings the right
  // slot. Error codes are cached too, and a bad head fails the same way again without being
  // decoded.
  run.record.slot = static_cast<std::uint16_t>(slot);
  d.generation = run.window_generation;
  d.code = s.raw();
  d.record = run.record;
  // The compact form belonged to the record that was in this slot before.
  d.compact.state = CompactState::kUnknown;
  return s;
}

}  // namespace

Status FetchRecordFromWindows(Run& run, std::uint32_t position) {
  if (position >= run.instruction_end) {
    run.record = CurrentRecord{};
    run.record.position = position;
    return ErrorCode::kEndOfFile;
  }
  std::uint32_t at = 0;
  const int last = run.window_last;
  const int other = 1 - last;
  if (Holds(run, last, position, at)) return Decode(run, position, at);
  if (Holds(run, other, position, at)) {
    run.window_last = other;
    return Decode(run, position, at);
  }
  // Refills the window not used last, so the one just left stays in memory and a short jump back
  // needs no read.
  auto filled = Fill(run, other, position, kWindowSize);
  if (!filled.ok()) return filled.status();
  run.window_last = other;
  if (Holds(run, other, position, at)) return Decode(run, position, at);
  // One record over 2,048 bytes: both windows as one.
  filled = Fill(run, 0, position, kWindowsSize);
  if (!filled.ok()) return filled.status();
  run.window_last = 0;
  if (Holds(run, 0, position, at)) return Decode(run, position, at);
  // Even the double window does not hold it: the record is longer than that, or is cut off by the
  // end of the instruction area or of the file.
  run.record = CurrentRecord{};
  run.record.position = position;
  return ErrorCode::kInstructionTooBig;
}

format::Result<std::uint32_t> FindProcedure(const Run& run, std::span<const std::uint8_t, 8> name) {
  const std::size_t bytes = format::LoadU16At(run.procedures, 0);
  // The first match wins, and an incomplete entry at the end of the table is not looked at. All 8
  // name bytes are compared, so the caller must pad the name as the table does.
  for (std::size_t at = 2; at + format::kProcEntrySize <= 2 + bytes; at += format::kProcEntrySize) {
    if (std::memcmp(run.procedures.data() + at, name.data(), format::kProcNameSize) == 0) {
      return format::LoadU32At(run.procedures, at + format::kProcOffsetAt);
    }
  }
  return ErrorCode::kProcedureNotFound;
}

void KeepDynamicBuffers(Run& run) {
  if (!run.dynamic_buffers) return;
  auto free_space = [&] { return run.glossary_size - 2 - GlossaryUsed(run); };
  // A buffer is taken only if the minimum is still free afterwards, so the second loop does not
  // undo the first. With 2,000 bytes free and a minimum of 700, two are taken and 976 stay free.
  // If the glossary then grows by 300, the 676 left are too few and one buffer is given back.
  while (run.dynamic_buffer_count < kMaxDynamicBuffers &&
         free_space() - run.free_glossary_minimum >= static_cast<int>(kDynamicBufferSize)) {
    run.glossary_size -= static_cast<int>(kDynamicBufferSize);
    ++run.dynamic_buffer_count;
  }
  while (run.dynamic_buffer_count > 0 && free_space() < run.free_glossary_minimum) {
    run.glossary_size += static_cast<int>(kDynamicBufferSize);
    --run.dynamic_buffer_count;
  }
}

std::span<std::uint8_t> DynamicBuffer(Run& run, int i) {
  if (i < 1 || i > run.dynamic_buffer_count) return {};
  // Buffers are numbered from 1 downwards from GETPOOL: with getpool_at at 15,190, buffer 1 starts
  // at 14,678 and buffer 2 at 14,166. The last one taken thus borders the glossary, which can grow
  // straight into it when it is given back.
  const std::size_t at =
      static_cast<std::size_t>(run.getpool_at) - kDynamicBufferSize * static_cast<std::size_t>(i);
  return std::span(run.pool).subspan(at, kDynamicBufferSize);
}

}  // namespace runtime
