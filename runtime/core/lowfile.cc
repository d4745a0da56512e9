/*
 * Gives a program numbered files: block files moved straight between the caller's bytes and DOS,
 * line files read and written through a window, and buffers with no file behind them. An operation
 * looks its slot up by number, checks the mode flags and then works from the slot's own position,
 * seeking before it transfers. Line operations go through ReadWindow, Refill and WriteOut; text
 * marked unwritten must pass WriteOut before the window is emptied or moved, or it is lost. Files
 * without a buffer of their own share the line's default buffer, so they give it up after each
 * line operation. Errors are kept in the slot and in the line for Error to report.
 */
#include "runtime/core/lowfile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace runtime {

using format::ErrorCode;
using format::Result;
using format::Status;
using platform::DosError;

namespace {

constexpr bool IsLineMode(int mode) { return mode >= 10 && mode <= 13; }
constexpr std::uint8_t Upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}
constexpr bool IsLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

// A program's range of bytes: the 1-based start (0 counting as 1) and the
// count when one is given; 1085 for a negative start or count.
struct ByteRange {
  std::int64_t start = 1;
  std::optional<std::int64_t> count;
};
// The start never comes out below 1, so callers index with start - 1 without another check. The
// upper end is left to them, since only they know the size of the buffer.
Result<ByteRange> RangeOf(std::int64_t start, std::optional<std::int64_t> count) {
  if (start < 0) return lowfile::kOutOfRange;
  if (count && *count < 0) return lowfile::kOutOfRange;
  return ByteRange{start == 0 ? 1 : start, count};
}

}  // namespace

// 0 to 3 are the block modes, 10 to 13 the line modes, and 255 is a buffer with no file behind it.
bool IsLowFileMode(int mode) { return (mode >= 0 && mode <= 3) || IsLineMode(mode) || mode == 255; }

// Holds only for a mode that IsLowFileMode accepts: a number outside those sets, such as 77, would
// count as writing.
bool ModeHasWrite(int mode) { return mode != 0 && mode != 10 && mode != 255; }

// Slots are numbered from 1 and element 0 of the array stays unused, so the array index is the
// file number. A number out of range and a slot not in use both give null, which leaves callers a
// single check.
const LowFileSlot* LowFiles::slot(int number) const {
  if (number < 1 || number > kLowFileSlots) return nullptr;
  const LowFileSlot& f = line_.slots[static_cast<std::size_t>(number)];
  return (f.flags & kLowInUse) != 0 ? &f : nullptr;
}

// The writable twin of slot(). Casting const away is sound here because this method is itself
// non-const.
LowFileSlot* LowFiles::Used(int number) { return const_cast<LowFileSlot*>(slot(number)); }

bool LowFiles::HasFreeSlot() const {
  for (int n = kLowFileSlots; n >= 1; --n)
    if (slot(n) == nullptr) return true;
  return false;
}

// The line's error is set even when the number names no slot in use; the slot's own copy is set
// only when it does.
void LowFiles::Record(int number, ErrorCode code) {
  const auto n = static_cast<std::uint16_t>(code);
  line_.last_error = n;
  if (LowFileSlot* f = Used(number)) f->last_error = n;
}

// The span is worked out anew on each call and not stored, because a slot keeps only an offset and
// a size into the pool. Files with the default flag all get the same bytes, so only one of them
// may have a live window at a time.
std::span<std::uint8_t> LowFiles::BufferOf(LowFileSlot& f) {
  if ((f.flags & kLowDefaultBuffer) != 0) return line_.default_buffer;
  const std::span<std::uint8_t> pool = host_.pool();
  // Invariant 2; a pool that shrank under a buffer gives an empty one.
  if (std::size_t{f.buffer} + f.buffer_size > pool.size()) return {};
  return pool.subspan(f.buffer, f.buffer_size);
}

// --- Buffers of the run pool -------------------------------------------------

namespace {
// A stretch of the run pool in use, as an offset and a length.
struct Taken {
  std::size_t at, size;
};
}  // namespace

// Sorts the stretches in use by offset and walks them with `from` as the end of what is covered so
// far. The last kBufferReserve bytes of the pool are never offered. With a limit of 1,000 and
// buffers at [0, 300) and [500, 600), the gaps are 200 and 400, so the result is 400.
std::size_t LowFiles::LargestGap() const {
  const std::size_t region = host_.pool().size();
  if (region <= kBufferReserve) return 0;
  const std::size_t limit = region - kBufferReserve;
  std::array<Taken, kLowFileSlots + 1> taken{};
  std::size_t n = 0;
  for (int i = 1; i <= kLowFileSlots; ++i) {
    const LowFileSlot* f = slot(i);
    if (f != nullptr && (f->flags & kLowDefaultBuffer) == 0 && f->buffer_size > 0)
      taken[n++] = {f->buffer, f->buffer_size};
  }
  if (line_.temp_size > 0) taken[n++] = {line_.temp_buffer, line_.temp_size};
  std::sort(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(n),
            [](const Taken& a, const Taken& b) { return a.at < b.at; });
  std::size_t best = 0, from = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (taken[i].at > from)
      best = std::max(best, std::min(taken[i].at, limit) - std::min(from, limit));
    // The maximum matters when two entries overlap: while LineFind borrows a buffer, both the slot
    // and the temporary entry name the same bytes, and `from` must not move back.
    from = std::max(from, taken[i].at + taken[i].size);
  }
  if (limit > from) best = std::max(best, limit - from);
  return best;
}

// Finds and clears a stretch but does not reserve it: until the caller stores the offset and size
// in a slot or in the temporary entry, a second call can return the same bytes. Size 0 is refused
// like one that is too large.
Result<std::uint16_t> LowFiles::TakeBuffer(std::size_t size) {
  const std::size_t region = host_.pool().size();
  if (size == 0 || region <= kBufferReserve || size > region - kBufferReserve)
    return lowfile::kNoRoom;
  const std::size_t limit = region - kBufferReserve;
  // First fit: try the start and the end of every buffer in use.
  std::array<std::size_t, kLowFileSlots + 2> candidates{};
  std::size_t nc = 0;
  candidates[nc++] = 0;
  for (int i = 1; i <= kLowFileSlots; ++i) {
    const LowFileSlot* f = slot(i);
    if (f != nullptr && (f->flags & kLowDefaultBuffer) == 0 && f->buffer_size > 0)
      candidates[nc++] = std::size_t{f->buffer} + f->buffer_size;
  }
  if (line_.temp_size > 0) candidates[nc++] = std::size_t{line_.temp_buffer} + line_.temp_size;
  // Sorted so that the lowest fitting offset wins. With buffers at [0, 300) and [500, 600) and a
  // size of 250, offset 0 clashes, 300 would run to 550 and clash with the second buffer, and 600
  // is taken if the limit is at least 850.
  std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(nc));
  for (std::size_t c = 0; c < nc; ++c) {
    const std::size_t at = candidates[c];
    if (at + size > limit) continue;
    bool clash = false;
    for (int i = 1; i <= kLowFileSlots && !clash; ++i) {
      const LowFileSlot* f = slot(i);
      if (f == nullptr || (f->flags & kLowDefaultBuffer) != 0 || f->buffer_size == 0) continue;
      clash = at < std::size_t{f->buffer} + f->buffer_size && f->buffer < at + size;
    }
    if (!clash && line_.temp_size > 0)
      clash =
          at < std::size_t{line_.temp_buffer} + line_.temp_size && line_.temp_buffer < at + size;
    if (!clash) {
      std::memset(host_.pool().data() + at, 0, size);
      return static_cast<std::uint16_t>(at);
    }
  }
  return lowfile::kNoRoom;
}

// Rounded down to whole 256-byte units, as Open does for line files, unless the gap is smaller
// than one unit: a gap of 700 gives 512, a gap of 200 stays 200.
std::uint32_t LowFiles::MaxLength() const {
  const std::size_t gap = LargestGap();
  return static_cast<std::uint32_t>(gap >= 256 ? gap / 256 * 256 : gap);
}

// --- Opening and closing -------------------------------------------------------

Result<int> LowFiles::Open(const OpenRequest& r) {
  // Slots are handed out from the highest number down. With none free the error is returned as a
  // status; failures after this point return -1 instead and leave their code in the line.
  int number = 0;
  for (int n = kLowFileSlots; n >= 1 && number == 0; --n)
    if (slot(n) == nullptr) number = n;
  if (number == 0) return lowfile::kNoSlot;
  LowFileSlot& f = line_.slots[static_cast<std::size_t>(number)];
  f = LowFileSlot{};
  // Clears the slot again, which also frees a pool buffer already given to it, since buffers count
  // as taken only through slots in use. The code goes to the line alone, as the slot no longer
  // stands for a file.
  auto fail = [&](ErrorCode code) -> Result<int> {
    f = LowFileSlot{};
    line_.last_error = static_cast<std::uint16_t>(code);
    return -1;
  };
  const bool line_mode = IsLineMode(r.mode);
  if (r.mode == 255 && !r.buffer_size) return fail(lowfile::kNoBufferSize);
  f.flags = kLowInUse;
  f.mode = static_cast<std::uint8_t>(r.mode);
  if (line_mode) f.flags |= kLowLineMode;
  if (r.mode == 0 || r.mode == 2 || r.mode == 3 || r.mode == 10 || r.mode == 12 || r.mode == 13)
    f.flags |= kLowRead;
  if (ModeHasWrite(r.mode)) f.flags |= kLowWrite;
  if (r.read_only_attribute) f.flags |= kLowReadOnlyAttribute;
  if (r.buffer_size) {
    std::int64_t size = *r.buffer_size;
    // A line file's window is made of whole 256-byte units, at least one: a request for 700 gives
    // 512, and one for 100 gives 256.
    if (line_mode) size = std::max<std::int64_t>(size / 256 * 256, 256);
    if (size > 0xFFFF) return fail(lowfile::kNoRoom);
    // A zero size is refused by TakeBuffer, and so is a negative one, which turns into a huge
    // unsigned value in the cast.
    auto at = TakeBuffer(static_cast<std::size_t>(size));
    if (!at.ok()) return fail(at.status().code());
    f.buffer = *at;
    f.buffer_size = static_cast<std::uint16_t>(size);
  } else {
    f.flags |= kLowDefaultBuffer;
    f.buffer_size = static_cast<std::uint16_t>(kDefaultFileBuffer);
  }
  // A buffer-only file is complete here and keeps no handle, which is why the transfers and Seek
  // test for kNoHandle.
  if (r.mode == 255) return number;

  platform::Dos& dos = host_.dos();
  platform::DosResult<int> h = DosError::kOk;
  if (r.create) {
    h = dos.Create(r.path, r.read_only_attribute ? platform::attr::kReadOnly : std::uint8_t{0});
  } else {
    // The access follows from the flags set above, so mode 1 opens for writing only and mode 3 for
    // both.
    const platform::Access access = (f.flags & kLowRead) == 0    ? platform::Access::kWrite
                                    : (f.flags & kLowWrite) == 0 ? platform::Access::kRead
                                                                 : platform::Access::kReadWrite;
    h = dos.Open(r.path, access);
  }
  if (!h.ok()) return fail(host_.MapDos(h.error()));
  f.handle = static_cast<std::uint16_t>(*h);
  // The appending modes start at the end of the file. kLowAtEnd makes each later write look for
  // the end again, until a read, seek or search calls StopAppending. If the seek fails, the handle
  // has to be closed here, because clearing the slot would lose its number.
  if (r.mode == 1 || r.mode == 3 || r.mode == 11 || r.mode == 13) {
    auto end = dos.Seek(*h, 0, platform::SeekOrigin::kEnd);
    if (!end.ok()) {
      (void)dos.Close(*h);
      return fail(host_.MapDos(end.error()));
    }
    f.position = *end;
    f.flags |= kLowAtEnd;
  }
  return number;
}

// The handle is closed and the slot cleared even when the last text cannot be written, so a
// failing disk does not keep the slot occupied. The first error is the one returned. Closing a
// number that is not in use succeeds.
Status LowFiles::CloseSlot(int number) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return Status();
  Status s = WriteOut(*f);
  if (f->handle != kNoHandle) {
    const DosError e = host_.dos().Close(f->handle);
    if (s.ok() && e != DosError::kOk) s = host_.MapDos(e);
  }
  *f = LowFileSlot{};
  return s;
}

void LowFiles::Close(int number) {
  Status s = CloseSlot(number);
  // Only the line can hold this error, since CloseSlot has already cleared the slot.
  if (!s.ok()) line_.last_error = static_cast<std::uint16_t>(s.code());
}

void LowFiles::CloseAll() {
  for (int n = kLowFileSlots; n >= 1; --n) Close(n);
}

// --- Window ------------------------------------------------------------------

Status LowFiles::SeekTo(const LowFileSlot& f, std::uint32_t pos) {
  if (pos > kMaxFilePosition) return lowfile::kNegativeSeek;
  auto r = host_.dos().Seek(f.handle, static_cast<std::int32_t>(pos), platform::SeekOrigin::kStart);
  if (!r.ok()) return host_.MapDos(r.error());
  return Status();
}

// Writes the window's valid bytes at window_start. For an appending file the text may first move:
// with window_start 100, 20 bytes held, position 120 and a file that has grown to 150, the window
// moves to 150 and the position to 170; after the write the window is empty at 170.
Status LowFiles::WriteOut(LowFileSlot& f) {
  if ((f.flags & kLowUnwritten) == 0) return Status();
  host_.Poll();
  // Cleared before the write, so text that fails to reach the file is not tried again by a later
  // call; the caller learns of it from the status.
  f.flags &= static_cast<std::uint8_t>(~kLowUnwritten);
  const std::span<std::uint8_t> buf = BufferOf(f);
  const std::size_t n = f.valid == kWindowEmpty ? 0 : std::min<std::size_t>(f.valid, buf.size());
  if ((f.flags & kLowAtEnd) != 0) {
    // Appending: the window holds only this file's new text, which goes
    // after whatever another line or file added since (the poll above may
    // have let one write).
    auto end = AppendPosition(f, f.window_start);
    if (!end.ok()) return end.status();
    f.position += *end - f.window_start;
    f.window_start = *end;
  }
  Status s = SeekTo(f, f.window_start);
  if (!s.ok()) return s;
  auto w = host_.dos().Write(f.handle, buf.first(n));
  if (!w.ok()) return host_.MapDos(w.error());
  if (*w != n) return lowfile::kShortWrite;
  if ((f.flags & kLowAtEnd) != 0) {
    // The window starts again, empty, at the new end: text written out is
    // never written a second time over what others append after it.
    f.window_start += static_cast<std::uint32_t>(n);
    f.valid = 0;
    f.window_short = false;
  }
  return Status();
}

// Takes the later of the file's size and `pos`, so an append follows what others have added but
// never falls back before its own place.
Result<std::uint32_t> LowFiles::AppendPosition(const LowFileSlot& f, std::uint32_t pos) {
  auto size = host_.dos().FileSize(f.handle);
  if (!size.ok()) return host_.MapDos(size.error());
  return std::max(pos, static_cast<std::uint32_t>(*size));
}

void LowFiles::StopAppending(LowFileSlot& f, int number) {
  if ((f.flags & kLowAtEnd) == 0) return;
  // WriteOut must run while kLowAtEnd is still set, because that flag sends the held text to the
  // current end of the file. A failure is recorded and the flag is cleared all the same, so the
  // caller's operation goes on.
  Status s = WriteOut(f);
  if (!s.ok()) Record(number, s.code());
  f.flags &= static_cast<std::uint8_t>(~kLowAtEnd);
}

// Drops unwritten text without a trace; call WriteOut first when it must survive. kWindowEmpty
// differs from a valid count of 0: a window of 0 bytes still has a start and can take text there,
// while an emptied one covers no position.
void LowFiles::EmptyWindow(LowFileSlot& f) {
  f.valid = kWindowEmpty;
  f.window_short = false;
  f.flags &= static_cast<std::uint8_t>(~kLowUnwritten);
}

// Moves the window so that it covers `pos`, after writing out what it held. If that write fails,
// the old text is dropped and nothing is read.
Status LowFiles::Refill(LowFileSlot& f, std::uint32_t pos) {
  Status s = WriteOut(f);
  if (!s.ok()) {
    EmptyWindow(f);
    return s;
  }
  host_.Poll();
  EmptyWindow(f);
  const std::span<std::uint8_t> buf = BufferOf(f);
  // Files that cannot read, and files still appending, get an empty window exactly at `pos`, ready
  // for new text.
  if ((f.flags & kLowRead) == 0 || (f.flags & kLowAtEnd) != 0) {
    f.window_start = pos;
    f.valid = 0;
    return Status();
  }
  std::uint32_t start = pos;
  if (buf.size() >= kAlignedWindowMinimum) start = pos / kWindowAlign * kWindowAlign;
  std::size_t got = 0;
  // Runs at most twice. If a read from the rounded-down start comes up short, the file may end
  // before `pos`, and the window would then not reach it. Reading again from `pos` gives
  // window_start equal to `pos`, even when no bytes come back.
  for (;;) {
    s = SeekTo(f, start);
    if (!s.ok()) return s;
    auto r = host_.dos().Read(f.handle, buf);
    if (!r.ok()) return host_.MapDos(r.error());
    got = std::min(*r, buf.size());
    if (got == buf.size() || start == pos) break;
    start = pos;  // a short file: read again from the position itself
  }
  f.window_start = start;
  f.valid = static_cast<std::uint16_t>(got);
  // A short window means the file ended within it. ReadWindow uses this to place its end mark, and
  // Search to know that there is nothing further to look at.
  f.window_short = got < buf.size();
  return Status();
}

// Gives the window's bytes from `pos` on, refilling when fewer than `need` remain, unless the
// window already reaches the end of the file. Fewer than `need` can still come back near that end
// or from a small buffer. The span points into the file's buffer, so it has to be used before the
// next operation that changes the window.
Result<std::span<const std::uint8_t>> LowFiles::ReadWindow(LowFileSlot& f, std::uint32_t pos,
                                                           std::size_t need) {
  std::span<std::uint8_t> buf = BufferOf(f);
  const bool inside =
      f.valid != kWindowEmpty && pos >= f.window_start && pos - f.window_start <= f.valid;
  const bool room = inside && (pos - f.window_start + need <= f.valid ||
                               (f.window_short && f.valid < buf.size()));
  if (!room) {
    Status s = Refill(f, pos);
    if (!s.ok()) {
      EmptyWindow(f);
      return s;
    }
  }
  // The mark goes just behind the valid bytes and is not counted in `valid`, so WriteOut does not
  // put it in the file and the next text written there replaces it.
  if (f.window_short && f.valid < buf.size()) buf[f.valid] = kEndOfText;
  const std::size_t from = pos - f.window_start;
  std::size_t to = f.valid;
  if (f.window_short && f.valid < buf.size()) ++to;  // the end mark
  if (from > to) return std::span<const std::uint8_t>();
  return std::span<const std::uint8_t>(buf).subspan(from, to - from);
}

// Lets the next file use the shared default buffer. A file with its own buffer keeps its window,
// so successive short lines need no new read.
void LowFiles::AfterLineOp(LowFileSlot& f) {
  if ((f.flags & kLowDefaultBuffer) == 0) return;
  Status s = WriteOut(f);
  // Slots are indexed by file number, so the distance from the start of the array is the number.
  if (!s.ok()) Record(static_cast<int>(&f - line_.slots.data()), s.code());
  EmptyWindow(f);
}

// --- Seeking -----------------------------------------------------------------

Result<std::uint32_t> LowFiles::TextEnd(LowFileSlot& f) {
  auto size = host_.dos().FileSize(f.handle);
  if (!size.ok()) return host_.MapDos(size.error());
  const std::uint32_t end = *size;
  if ((f.flags & (kLowLineMode | kLowRead)) != (kLowLineMode | kLowRead)) return end;
  std::array<std::uint8_t, kWindowAlign> tail{};
  const std::uint32_t from = end > kWindowAlign ? end - kWindowAlign : 0;
  Status s = SeekTo(f, from);
  if (!s.ok()) return s;
  auto r = host_.dos().Read(f.handle, std::span(tail).first(end - from));
  if (!r.ok()) return host_.MapDos(r.error());
  const std::size_t got = std::min<std::size_t>(*r, tail.size());
  for (std::size_t i = 0; i < got; ++i)
    if (tail[i] == kEndOfText) return from + static_cast<std::uint32_t>(i);
  return end;
}

// Origins 0, 1 and 2 count from the start, the current position and the end; 10, 11 and 12 do the
// same and also set the file's length to the target. With an end at 500, origin 12 and offset -1
// cut the file to 499 bytes.
Result<std::uint32_t> LowFiles::Seek(int number, std::int64_t offset, int origin) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return lowfile::kBadNumber;
  f->last_error = 0;
  const bool line_mode = (f->flags & kLowLineMode) != 0;
  const bool truncate = origin >= 10 && origin <= 12;
  if (!(origin >= 0 && origin <= 2) && !truncate) return lowfile::kWrongMode;
  if (truncate && (f->flags & kLowWrite) == 0) return lowfile::kWrongMode;
  if (!truncate && line_mode && (f->flags & kLowRead) == 0) return lowfile::kWrongMode;
  if (f->handle == kNoHandle) return lowfile::kWrongMode;  // a buffer-only file has no position
  // A seek places the next transfer itself: the file appends no longer.
  StopAppending(*f, number);
  const int base_kind = origin % 10;
  // The end counts what the window still holds, so it is written out first.
  if (truncate || base_kind == 2) {
    Status s = WriteOut(*f);
    if (!s.ok()) {
      Record(number, s.code());
      return s;
    }
  }
  std::int64_t base = 0;
  if (base_kind == 1) base = f->position;
  if (base_kind == 2) {
    auto end = TextEnd(*f);
    if (!end.ok()) return end.status();
    base = *end;
  }
  const std::int64_t target = base + offset;
  if (target < 0 || target > kMaxFilePosition) return lowfile::kNegativeSeek;
  const auto pos = static_cast<std::uint32_t>(target);
  if (truncate) {
    Status s = SeekTo(*f, pos);
    if (!s.ok()) return s;
    // In DOS a write of no bytes sets the file's length to the current position, so this cuts the
    // file or extends it.
    auto w = host_.dos().Write(f->handle, {});
    if (!w.ok()) {
      Record(number, host_.MapDos(w.error()));
      return host_.MapDos(w.error());
    }
    // The window may still show bytes from behind the cut. Text ahead of the cut is not lost, as
    // it was written out above.
    if (line_mode) EmptyWindow(*f);
  }
  f->position = pos;
  return pos;
}

// --- Block transfers -------------------------------------------------------------

Result<std::uint32_t> LowFiles::BlockRead(int number, std::span<std::uint8_t> buffer,
                                          std::int64_t start_in,
                                          std::optional<std::int64_t> count_in) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return lowfile::kBadNumber;
  if ((f->flags & kLowLineMode) != 0 || (f->flags & kLowRead) == 0 || f->handle == kNoHandle)
    return lowfile::kWrongMode;
  auto range = RangeOf(start_in, count_in);
  if (!range.ok()) return range.status();
  StopAppending(*f, number);
  const std::int64_t start = range->start;
  const std::optional<std::int64_t> count = range->count;
  const std::int64_t room =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(buffer.size()) - (start - 1));
  const std::int64_t want = count.value_or(room);
  // `want` is what the program asked for and `moved` what its buffer can take. With 100 bytes,
  // start 91 and count 50, `moved` is 10, yet the position advances by 50.
  const auto moved = static_cast<std::size_t>(std::min(want, room));
  if (f->position + want > kMaxFilePosition) return lowfile::kNegativeSeek;
  std::size_t got = 0;
  if (moved > 0) {
    Status s = SeekTo(*f, f->position);
    if (!s.ok()) return s;
    auto r =
        host_.dos().Read(f->handle, buffer.subspan(static_cast<std::size_t>(start - 1), moved));
    if (!r.ok()) return host_.MapDos(r.error());
    got = std::min(*r, moved);
    // No bytes at all is recorded as the end of the file, but the call still succeeds with 0 and
    // the position still advances by `want`. A partial read records nothing; the caller sees it
    // from the count.
    if (got == 0) Record(number, ErrorCode::kEndOfFile);
  }
  f->position += static_cast<std::uint32_t>(want);
  return static_cast<std::uint32_t>(got);
}

Result<std::uint32_t> LowFiles::BlockWrite(int number, std::span<const std::uint8_t> buffer,
                                           std::int64_t start_in,
                                           std::optional<std::int64_t> count_in) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return lowfile::kBadNumber;
  if ((f->flags & kLowLineMode) != 0 || (f->flags & kLowWrite) == 0 || f->handle == kNoHandle)
    return lowfile::kWrongMode;
  auto range = RangeOf(start_in, count_in);
  if (!range.ok()) return range.status();
  const std::int64_t start = range->start;
  const std::optional<std::int64_t> count = range->count;
  const std::int64_t room =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(buffer.size()) - (start - 1));
  const std::int64_t want = count.value_or(room);
  if (f->position + want > kMaxFilePosition) return lowfile::kNegativeSeek;
  platform::Dos& dos = host_.dos();
  auto fail = [&](ErrorCode code) -> Result<std::uint32_t> {
    Record(number, code);
    return code;
  };
  // A request for no bytes commits the file to disk. That also happens without a count when the
  // start lies past the buffer, since `want` is then 0.
  if (want == 0) {
    const DosError e = dos.Commit(f->handle);
    if (e != DosError::kOk) return fail(host_.MapDos(e));
    return 0u;
  }
  if ((f->flags & kLowAtEnd) != 0) {
    // Appending: after whatever another line or file added since.
    auto end = AppendPosition(*f, f->position);
    if (!end.ok()) return fail(end.status().code());
    if (*end + want > kMaxFilePosition) return lowfile::kNegativeSeek;
    f->position = *end;
  }
  Status s = SeekTo(*f, f->position);
  if (!s.ok()) return s;
  const auto moved = static_cast<std::size_t>(std::min(want, room));
  if (moved > 0) {
    auto w = dos.Write(f->handle, buffer.subspan(static_cast<std::size_t>(start - 1), moved));
    if (!w.ok()) return fail(host_.MapDos(w.error()));
    if (*w != moved) return fail(lowfile::kShortWrite);
  }
  // The rest as zero bytes, in pieces that end on multiples of 512.
  static constexpr std::array<std::uint8_t, kWindowAlign> kZeros{};
  // Say the position is 1,000, the count 100, and the buffer supplies 10 bytes: `at` is 1,010 and
  // `left` is 90. The first piece is 14 bytes, up to 1,024, and the second the remaining 76.
  std::uint64_t at = std::uint64_t{f->position} + moved;
  std::uint64_t left = static_cast<std::uint64_t>(want) - moved;
  while (left > 0) {
    const std::uint64_t piece = std::min<std::uint64_t>(left, kWindowAlign - at % kWindowAlign);
    auto w = dos.Write(f->handle, std::span(kZeros).first(static_cast<std::size_t>(piece)));
    if (!w.ok()) return fail(host_.MapDos(w.error()));
    if (*w != piece) return fail(lowfile::kShortWrite);
    at += piece;
    left -= piece;
  }
  // Moved only once everything is written. After a failure part of the data may be in the file
  // while the position still names the start of the transfer.
  f->position += static_cast<std::uint32_t>(want);
  return static_cast<std::uint32_t>(want);
}

// --- Lines ----------------------------------------------------------------------

Result<std::size_t> LowFiles::LineRead(int number, std::span<std::uint8_t, 256> out) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return lowfile::kBadNumber;
  if ((f->flags & kLowLineMode) == 0 || (f->flags & kLowRead) == 0) return lowfile::kWrongMode;
  f->last_error = 0;
  StopAppending(*f, number);
  auto data = ReadWindow(*f, f->position, kLineRoom);
  if (!data.ok()) {
    Record(number, data.status().code());
    EmptyWindow(*f);
    return std::size_t{0};
  }
  const std::span<const std::uint8_t> d = *data;
  // The position stays on the end mark, so reading again reports the end of file again.
  if (d.empty() || d[0] == kEndOfText) {
    Record(number, ErrorCode::kEndOfFile);
    AfterLineOp(*f);
    return std::size_t{0};
  }
  std::size_t c = 0;
  const std::size_t scan = std::min(d.size(), kMaxLinePiece);
  while (c < scan && !IsLineEnd(d[c]) && d[c] != kEndOfText) ++c;
  std::size_t n = c;
  // Two different end characters count as one line end, two equal ones as two. For "AB\r\nC", c is
  // 2 and n becomes 4, while "AB\n\nC" gives 3 and leaves an empty line for the next call.
  if (c < scan && IsLineEnd(d[c])) {
    n = c + 1;
    if (n < d.size() && IsLineEnd(d[n]) && d[n] != d[c]) ++n;
  }
  // Copied before AfterLineOp gives up the default buffer, since `d` points into it.
  std::memcpy(out.data(), d.data(), n);
  f->position += static_cast<std::uint32_t>(n);
  AfterLineOp(*f);
  return n;
}

// Puts the text into the window and leaves the writing to a later WriteOut, except with the
// default buffer, which is written at once. Failures past the mode checks return 0 with the code
// recorded, and drop the window with any text it still held.
Result<std::uint32_t> LowFiles::LineWrite(int number, std::span<const std::uint8_t> text) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return lowfile::kBadNumber;
  if ((f->flags & kLowLineMode) == 0 || (f->flags & kLowWrite) == 0) return lowfile::kWrongMode;
  f->last_error = 0;
  auto failed = [&](ErrorCode code) -> Result<std::uint32_t> {
    Record(number, code);
    EmptyWindow(*f);
    return 0u;
  };
  // An empty text means flush: the window is written out first, because Commit can only cover what
  // DOS has already been given.
  if (text.empty()) {
    Status s = WriteOut(*f);
    if (!s.ok()) return failed(s.code());
    const DosError e = host_.dos().Commit(f->handle);
    if (e != DosError::kOk) return failed(host_.MapDos(e));
    AfterLineOp(*f);
    return 0u;
  }
  std::span<std::uint8_t> buf = BufferOf(*f);
  std::uint32_t pos = f->position;
  if (pos + text.size() > kMaxFilePosition) return failed(lowfile::kNegativeSeek);
  // The position may lie at most at the end of the valid bytes; starting beyond it would leave a
  // gap of stale buffer bytes that WriteOut would send to the file.
  const bool inside = f->valid != kWindowEmpty && pos >= f->window_start &&
                      pos - f->window_start <= f->valid &&
                      pos - f->window_start + text.size() <= buf.size();
  if (!inside) {
    if ((f->flags & kLowAtEnd) != 0) {
      // An appending file's text moves with the end it is written at.
      Status s = WriteOut(*f);
      if (!s.ok()) return failed(s.code());
      pos = f->position;
      if (pos + text.size() > kMaxFilePosition) return failed(lowfile::kNegativeSeek);
    }
    Status s = Refill(*f, pos);
    if (!s.ok()) return failed(s.code());
    if (pos - f->window_start + text.size() > buf.size()) {
      // Only a window start rounded down can leave less room than a text;
      // start the window at the position itself.
      f->window_start = pos;
      f->valid = 0;
      f->window_short = true;
    }
  }
  const std::size_t at = pos - f->window_start;
  std::memcpy(buf.data() + at, text.data(), text.size());
  // Writing over the middle keeps the bytes behind it: with 100 valid, 10 bytes at 40 leave 100,
  // and 10 bytes at 95 make it 105.
  f->valid = static_cast<std::uint16_t>(std::max<std::size_t>(f->valid, at + text.size()));
  f->flags |= kLowUnwritten;
  f->position = pos + static_cast<std::uint32_t>(text.size());
  if ((f->flags & kLowDefaultBuffer) != 0) {
    Status s = WriteOut(*f);
    EmptyWindow(*f);
    if (!s.ok()) return failed(s.code());
  }
  return static_cast<std::uint32_t>(text.size());
}

// Looks back from a match for the last line end and returns the position behind it. The distance
// is limited so that the match still fits in the piece a LineRead from there would return. With a
// match at 50 and a line end at 39, the result is 40.
Result<std::uint32_t> LowFiles::LineStart(LowFileSlot& f, std::uint32_t match,
                                          std::size_t text_size) {
  const std::uint32_t distance =
      text_size >= kMaxLinePiece ? 0 : static_cast<std::uint32_t>(kMaxLinePiece - text_size);
  const std::uint32_t from = match > distance ? match - distance : 0;
  std::array<std::uint8_t, kMaxLinePiece> back{};
  const std::size_t n = match - from;
  const std::span<std::uint8_t> buf = BufferOf(f);
  // The bytes before the match are taken from the window if it holds them all. Otherwise they are
  // read from the file into `back`, and the window's own contents stay as they are for the search.
  if (from >= f.window_start && match - f.window_start <= f.valid) {
    std::memcpy(back.data(), buf.data() + (from - f.window_start), n);
  } else if (n > 0) {
    Status s = WriteOut(f);
    if (!s.ok()) return s;
    s = SeekTo(f, from);
    if (!s.ok()) return s;
    auto r = host_.dos().Read(f.handle, std::span(back).first(n));
    if (!r.ok()) return host_.MapDos(r.error());
    if (*r != n) return ErrorCode::kEndOfFile;
  }
  for (std::size_t i = n; i > 0; --i)
    if (IsLineEnd(back[i - 1])) return from + static_cast<std::uint32_t>(i);
  return from;  // the file's start, or the farthest look-back
}

// Returns the match's 1-based column in its line and sets the position to the line's start, so the
// next LineRead gives that line; 0 means not found and -1 a failure. Windows overlap by one byte
// less than the text: with 512 bytes and a text of 5, the search goes on 508 further, so a match
// across the border is found.
Result<std::int32_t> LowFiles::Search(LowFileSlot& f, std::span<const std::uint8_t> text,
                                      bool ignore_case) {
  std::array<std::uint8_t, 256> want{};
  const std::size_t len = std::min(text.size(), want.size());
  // The text is folded once here, and the file's bytes only as they are compared.
  for (std::size_t i = 0; i < len; ++i) want[i] = ignore_case ? Upper(text[i]) : text[i];
  const int number = static_cast<int>(&f - line_.slots.data());
  std::uint32_t p = f.position;
  for (bool first = true;; first = false) {
    // Escape is looked at between windows, not before the first, so a match in the first window is
    // found regardless. A stopped search looks like one that reached the end, but its position
    // stays where it had got to.
    if (!first && host_.EscapePending()) {
      f.position = p;
      Record(number, ErrorCode::kEndOfFile);
      return 0;
    }
    auto data = ReadWindow(f, p, len);
    if (!data.ok()) {
      Record(number, data.status().code());
      EmptyWindow(f);
      return -1;
    }
    const std::span<const std::uint8_t> d = *data;
    std::size_t end = 0;
    while (end < d.size() && d[end] != kEndOfText) ++end;
    for (std::size_t i = 0; i + len <= end; ++i) {
      std::size_t k = 0;
      while (k < len && (ignore_case ? Upper(d[i + k]) : d[i + k]) == want[k]) ++k;
      if (k == len) {
        const std::uint32_t match = p + static_cast<std::uint32_t>(i);
        auto start = LineStart(f, match, len);
        if (!start.ok()) {
          Record(number, start.status().code());
          EmptyWindow(f);
          return -1;
        }
        f.position = *start;
        return static_cast<std::int32_t>(match - *start + 1);
      }
    }
    // An end mark or a short window means there is no more text. The position is left at that end.
    if (end < d.size() || f.window_short) {
      f.position = p + static_cast<std::uint32_t>(end);
      Record(number, ErrorCode::kEndOfFile);
      return 0;
    }
    // Go on where a match could still begin.
    p += static_cast<std::uint32_t>(end + 1 - len);
  }
}

// A file on the default buffer borrows a larger stretch of the pool for the length of the search,
// up to kMaxSearchBuffer, and falls back to the default buffer if none larger is free. Its held
// text is written out before the switch, because the window does not move along.
Result<std::int32_t> LowFiles::LineFind(int number, std::span<const std::uint8_t> text,
                                        bool ignore_case) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return lowfile::kBadNumber;
  if ((f->flags & kLowLineMode) == 0 || (f->flags & kLowRead) == 0) return lowfile::kWrongMode;
  f->last_error = 0;
  StopAppending(*f, number);
  if ((f->flags & kLowDefaultBuffer) == 0) return Search(*f, text, ignore_case);
  // The default buffer: search through a larger one of the pool when there is one.
  Status s = WriteOut(*f);
  EmptyWindow(*f);
  if (!s.ok()) {
    Record(number, s.code());
    return -1;
  }
  const std::size_t size = std::min<std::size_t>(MaxLength(), kMaxSearchBuffer);
  if (size <= kDefaultFileBuffer) {
    auto r = Search(*f, text, ignore_case);
    EmptyWindow(*f);
    return r;
  }
  auto at = TakeBuffer(size);
  if (!at.ok()) {
    auto r = Search(*f, text, ignore_case);
    EmptyWindow(*f);
    return r;
  }
  // The temporary entry keeps the borrowed stretch marked as taken in its own right, apart from
  // the slot.
  line_.temp_buffer = *at;
  line_.temp_size = static_cast<std::uint16_t>(size);
  f->flags &= static_cast<std::uint8_t>(~kLowDefaultBuffer);
  f->buffer = *at;
  f->buffer_size = static_cast<std::uint16_t>(size);
  auto r = Search(*f, text, ignore_case);
  // The window lies in the borrowed stretch, so it is emptied before the slot returns to the
  // default buffer; otherwise its valid count would describe bytes that are not there. Search
  // reports failures through its result, so they pass through this restoring too.
  EmptyWindow(*f);
  f->flags |= kLowDefaultBuffer;
  f->buffer = 0;
  f->buffer_size = static_cast<std::uint16_t>(kDefaultFileBuffer);
  line_.temp_buffer = 0;
  line_.temp_size = 0;
  return r;
}

// --- Functions ----------------------------------------------------------------

std::uint16_t LowFiles::Error(std::optional<int> number) const {
  if (!number) return line_.last_error & 0x0FFF;
  if (*number < 1 || *number > kLowFileSlots)
    return static_cast<std::uint16_t>(lowfile::kBadNumber) & 0x0FFF;
  return line_.slots[static_cast<std::size_t>(*number)].last_error & 0x0FFF;
}

// -1 for a number not in use, 0 for a file on the default buffer, since that buffer does not
// belong to it.
std::int32_t LowFiles::Length(int number) const {
  const LowFileSlot* f = slot(number);
  if (f == nullptr) return -1;
  return (f->flags & kLowDefaultBuffer) != 0 ? 0 : f->buffer_size;
}

// Gate for the buffer functions below. Line files are refused because their buffer is the window,
// and changing its bytes directly would bypass the bookkeeping of valid and unwritten text.
Result<std::span<std::uint8_t>> LowFiles::OwnBuffer(int number) {
  LowFileSlot* f = Used(number);
  if (f == nullptr) return lowfile::kBadNumber;
  if ((f->flags & (kLowDefaultBuffer | kLowLineMode)) != 0) return lowfile::kNoOwnBuffer;
  return BufferOf(*f);
}

// Clips instead of failing: with 100 bytes, start 91 and count 50, the 10 bytes from 91 on come
// back, and a start past the end gives an empty span. The result is a view of the buffer, not a
// copy.
Result<std::span<const std::uint8_t>> LowFiles::Extract(int number, std::int64_t start_in,
                                                        std::optional<std::int64_t> count_in) {
  auto buf = OwnBuffer(number);
  if (!buf.ok()) return buf.status();
  auto range = RangeOf(start_in, count_in);
  if (!range.ok()) return range.status();
  const std::int64_t start = range->start;
  const std::optional<std::int64_t> count = range->count;
  const auto size = static_cast<std::int64_t>(buf->size());
  if (start > size) return std::span<const std::uint8_t>();
  const std::int64_t n = std::min(count.value_or(size), size - start + 1);
  return std::span<const std::uint8_t>(*buf).subspan(static_cast<std::size_t>(start - 1),
                                                     static_cast<std::size_t>(n));
}

// Overwrites bytes in place and returns the position behind them, so calls can be chained. Text
// that does not fit is cut and gives -1: with 10 bytes and start 8, three bytes return 11, while
// five store three and return -1.
Result<std::int64_t> LowFiles::Insert(int number, std::int64_t start_in,
                                      std::span<const std::uint8_t> text,
                                      std::optional<std::int64_t> count_in) {
  auto buf = OwnBuffer(number);
  if (!buf.ok()) return buf.status();
  auto range = RangeOf(start_in, count_in);
  if (!range.ok()) return range.status();
  const std::int64_t start = range->start;
  const std::optional<std::int64_t> count = range->count;
  const auto size = static_cast<std::int64_t>(buf->size());
  if (start > size) return std::int64_t{-1};
  const std::int64_t k = std::min(count.value_or(static_cast<std::int64_t>(text.size())),
                                  static_cast<std::int64_t>(text.size()));
  const std::int64_t room = size - start + 1;
  const std::int64_t n = std::min(k, room);
  std::memcpy(buf->data() + (start - 1), text.data(), static_cast<std::size_t>(n));
  return k > room ? -1 : start + k;
}

Result<std::int64_t> LowFiles::Fill(int number, std::int64_t start_in,
                                    std::span<const std::uint8_t> text,
                                    std::optional<std::int64_t> count_in) {
  auto buf = OwnBuffer(number);
  if (!buf.ok()) return buf.status();
  auto range = RangeOf(start_in, count_in);
  if (!range.ok()) return range.status();
  const std::int64_t start = range->start;
  const std::optional<std::int64_t> count = range->count;
  const auto size = static_cast<std::int64_t>(buf->size());
  if (start > size) return size + 1;
  const std::int64_t room = size - start + 1;
  std::uint8_t* at = buf->data() + (start - 1);
  // With one byte or none the count is a number of bytes, and an empty text fills with zeros. In a
  // buffer of 10, start 4 and count 3 fill positions 4 to 6 and return 7.
  if (text.size() <= 1) {
    const std::uint8_t b = text.empty() ? 0 : text[0];
    const std::int64_t n = std::min(count.value_or(room), room);
    std::memset(at, b, static_cast<std::size_t>(n));
    return start + n;
  }
  const auto len = static_cast<std::int64_t>(text.size());
  // count copies of the text; no count: until the end.
  const std::optional<std::int64_t> copies = *count;
  const std::int64_t total = copies ? std::min(*copies, room / len + 1) * len : room;
  const std::int64_t n = std::min(total, room);
  // The pattern begins afresh at the start position and its last copy may be cut: "AB" over 5
  // bytes gives "ABABA".
  for (std::int64_t i = 0; i < n; ++i) at[i] = text[static_cast<std::size_t>(i % len)];
  return start + n;
}

// Returns the target position behind the moved bytes, or -1 when the target could not take them
// all, though those that fit are still moved.
Result<std::int64_t> LowFiles::Move(int target, std::int64_t target_start_in, int source,
                                    std::int64_t source_start_in,
                                    std::optional<std::int64_t> count_in) {
  auto to = OwnBuffer(target);
  if (!to.ok()) return to.status();
  auto from = OwnBuffer(source);
  if (!from.ok()) return from.status();
  auto target_range = RangeOf(target_start_in, std::nullopt);
  if (!target_range.ok()) return target_range.status();
  auto source_range = RangeOf(source_start_in, count_in);
  if (!source_range.ok()) return source_range.status();
  const std::int64_t ts = target_range->start;
  const std::int64_t ss = source_range->start;
  const std::optional<std::int64_t> count = source_range->count;
  const auto tsize = static_cast<std::int64_t>(to->size());
  const auto ssize = static_cast<std::int64_t>(from->size());
  // Tested before the target, so an empty source leaves the target position as it is even when
  // that lies past the target's end.
  if (ss > ssize) return ts;
  if (ts > tsize) return std::int64_t{-1};
  const std::int64_t k = std::min(count.value_or(ssize - ss + 1), ssize - ss + 1);
  const std::int64_t room = tsize - ts + 1;
  const std::int64_t n = std::min(k, room);
  // Target and source may be the same file with overlapping ranges, which memcpy does not allow.
  std::memmove(to->data() + (ts - 1), from->data() + (ss - 1), static_cast<std::size_t>(n));
  return k > room ? -1 : ts + k;
}

}  // namespace runtime
