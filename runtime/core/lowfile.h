// Low-level file access: the five numbered files of a line (FOPEN ...
// FLFIND) and the FB buffer functions, on a FileLine. Block mode moves byte
// ranges between a file and a buffer; line mode reads, writes and searches
// text through a buffer holding a window of the file; a buffer-only file
// (mode 255) is a scratch area.
//
// Buffers of their own come from the run pool's buffer region, which the
// caller hands in (LowFileHost::pool); the 256-byte default buffer lives in
// the FileLine. Everything here works on offsets checked against those
// sizes: a program's starts, counts and sizes and any file contents give a
// result or a code, never an access outside a buffer.
//
// It does not evaluate operands or resolve names: the module's glue does,
// and hands in resolved paths and plain numbers.
//
// Line-mode window (per slot):
//   empty (valid = kWindowEmpty) --Refill--> holding [window_start,
//   window_start + valid) --FLWRITE--> unwritten (kLowUnwritten)
//   --WriteOut--> holding. A file on the default buffer goes back to empty
//   after every line read, write and search.
#ifndef RUNTIME_CORE_LOWFILE_H_
#define RUNTIME_CORE_LOWFILE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/error_codes.h"
#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/core/file_line.h"

namespace runtime {

namespace lowfile {
using format::ErrorCode;
// Codes of the low-level file layer the shared numbering writes only as numbers.
inline constexpr ErrorCode kBadOperand = format::ErrorCodeFromNumber(10);  // mode, size, case, text
inline constexpr ErrorCode kNoRoom = format::ErrorCodeFromNumber(43);      // run pool full
inline constexpr ErrorCode kNegativeSeek = format::ErrorCodeFromNumber(75);
inline constexpr ErrorCode kNoSlot = format::ErrorCodeFromNumber(1230);
inline constexpr ErrorCode kBadNumber = format::ErrorCodeFromNumber(1231);
inline constexpr ErrorCode kWrongMode = format::ErrorCodeFromNumber(1232);  // or FSEEK origin
inline constexpr ErrorCode kNoOwnBuffer = format::ErrorCodeFromNumber(1233);
inline constexpr ErrorCode kNoBufferSize = format::ErrorCodeFromNumber(1234);
// A write that DOS took only in part (a full disk), as the data engine names it.
inline constexpr ErrorCode kShortWrite = format::ErrorCodeFromNumber(4030);
inline constexpr ErrorCode kOutOfRange = ErrorCode::kInputOutOfRange;  // 1085
}  // namespace lowfile

// The line-mode read window needs this much room: a line of 254
// characters and its two line-end characters.
inline constexpr std::size_t kLineRoom = 256;
inline constexpr std::size_t kMaxLinePiece = 254;
// A line-mode buffer of at least this size starts its window on a multiple
// of 512, which still leaves room for a line or a search text after the
// position.
inline constexpr std::size_t kAlignedWindowMinimum = 767;
inline constexpr std::uint32_t kWindowAlign = 512;
// Bytes of the pool's buffer region never handed out (FMAXLEN's reserve).
inline constexpr std::size_t kBufferReserve = 1004;
// A search on the default buffer borrows at most this much.
inline constexpr std::size_t kMaxSearchBuffer = 8192;
inline constexpr std::uint8_t kEndOfText = 0x1A;
// The last positions a file may have: DOS seeks take a signed 32-bit offset.
inline constexpr std::int64_t kMaxFilePosition = 0x7FFFFFFF;

// What the layer needs of its run.
class LowFileHost {
 public:
  virtual ~LowFileHost() = default;
  virtual platform::Dos& dos() = 0;
  // The run pool's region for buffers taken while running.
  virtual std::span<std::uint8_t> pool() = 0;
  // The run's poll, before every refill and write-out.
  virtual void Poll() = 0;
  // An ESC key is waiting while SET ESCAPE is on (ends a search).
  virtual bool EscapePending() = 0;
  virtual format::ErrorCode MapDos(platform::DosError e) = 0;
};

struct OpenRequest {
  int mode = 0;                             // 0-3, 10-13, 255
  std::optional<std::int64_t> buffer_size;  // checked by the caller: > 0
  bool create = false;                      // FCREATE
  bool read_only_attribute = false;
  std::string_view path;  // resolved; unused for mode 255
};

// REQUIRES: `mode` given; true for the modes of the table.
bool IsLowFileMode(int mode);
bool ModeHasWrite(int mode);

class LowFiles {
 public:
  LowFiles(FileLine& line, LowFileHost& host) : line_(line), host_(host) {}

  // Clears a line's state for a new run (nothing is closed).
  static void Reset(FileLine& line) { line = FileLine{}; }

  bool HasFreeSlot() const;
  // Records `code` as the run-wide last error (and the file's, for 1..5).
  void Record(int number, format::ErrorCode code);
  void ClearRunError() { line_.last_error = 0; }

  // FOPEN / FCREATE after the operands are checked: the file number, or -1
  // with the code recorded; 1230 (no free slot) is raised.
  format::Result<int> Open(const OpenRequest& r);

  // FCLOSE: failures are only recorded.
  void Close(int number);
  void CloseAll();

  // FSEEK; the new position.
  format::Result<std::uint32_t> Seek(int number, std::int64_t offset, int origin);

  // FBREAD / FBWRITE. `buffer` is the bytes transferred (a file's own
  // buffer, or the text of FBWRITE); start and count as the program gave
  // them (start 0 counts as 1; no count: to the buffer's end).
  format::Result<std::uint32_t> BlockRead(int number, std::span<std::uint8_t> buffer,
                                          std::int64_t start, std::optional<std::int64_t> count);
  format::Result<std::uint32_t> BlockWrite(int number, std::span<const std::uint8_t> buffer,
                                           std::int64_t start, std::optional<std::int64_t> count);

  // FLREAD: the next line (with its line end) in `out`; its length. A line
  // piece holds at most 254 characters before its line end.
  format::Result<std::size_t> LineRead(int number, std::span<std::uint8_t, 256> out);
  // FLWRITE: the count written (0 after a recorded failure). An empty text
  // writes the window out and commits the file.
  format::Result<std::uint32_t> LineWrite(int number, std::span<const std::uint8_t> text);
  // FLFIND: the match's 1-based column in its line, 0 not found, -1 for a
  // recorded failure. REQUIRES: text not empty and at most 255 bytes.
  format::Result<std::int32_t> LineFind(int number, std::span<const std::uint8_t> text,
                                        bool ignore_case);

  // Functions.
  std::uint16_t Error(std::optional<int> number) const;
  std::int32_t Length(int number) const;
  std::uint32_t MaxLength() const;
  // A file's own buffer (block or buffer-only file): 1231, 1233.
  format::Result<std::span<std::uint8_t>> OwnBuffer(int number);
  // FBEXTRACT: the bytes in the buffer (the caller shows a result of 255
  // or more bytes as "****").
  format::Result<std::span<const std::uint8_t>> Extract(int number, std::int64_t start,
                                                        std::optional<std::int64_t> count);
  format::Result<std::int64_t> Insert(int number, std::int64_t start,
                                      std::span<const std::uint8_t> text,
                                      std::optional<std::int64_t> count);
  format::Result<std::int64_t> Fill(int number, std::int64_t start,
                                    std::span<const std::uint8_t> text,
                                    std::optional<std::int64_t> count);
  format::Result<std::int64_t> Move(int target, std::int64_t target_start, int source,
                                    std::int64_t source_start, std::optional<std::int64_t> count);

  const LowFileSlot* slot(int number) const;

 private:
  LowFileSlot* Used(int number);
  std::span<std::uint8_t> BufferOf(LowFileSlot& f);
  // Takes `size` bytes of the buffer region; the offset or 43.
  format::Result<std::uint16_t> TakeBuffer(std::size_t size);
  std::size_t LargestGap() const;
  format::Status SeekTo(const LowFileSlot& f, std::uint32_t pos);
  format::Status WriteOut(LowFileSlot& f);
  // A file opened at its end (modes 1, 3, 11 and 13) appends until a seek
  // or a read places its transfers: its writes go to the file's end as it
  // is when they are made, not as it was when the file was opened, so that
  // lines logging to one file at once keep every line. The end for a write
  // meant for `pos`; the file's present size when that is larger.
  format::Result<std::uint32_t> AppendPosition(const LowFileSlot& f, std::uint32_t pos);
  // A seek or read on an appending file: its pending text is written out
  // at the end (a failure recorded), and it appends no longer.
  void StopAppending(LowFileSlot& f, int number);
  void EmptyWindow(LowFileSlot& f);
  format::Status Refill(LowFileSlot& f, std::uint32_t pos);
  // Makes the window hold `need` bytes at `pos` for reading, or the file's
  // end; places the end mark after a short window's data. The bytes from
  // `pos` to the end of the data (a 0x1A included).
  format::Result<std::span<const std::uint8_t>> ReadWindow(LowFileSlot& f, std::uint32_t pos,
                                                           std::size_t need);
  format::Result<std::int32_t> Search(LowFileSlot& f, std::span<const std::uint8_t> text,
                                      bool ignore_case);
  format::Result<std::uint32_t> LineStart(LowFileSlot& f, std::uint32_t match,
                                          std::size_t text_size);
  format::Result<std::uint32_t> TextEnd(LowFileSlot& f);
  void AfterLineOp(LowFileSlot& f);
  format::Status CloseSlot(int number);

  FileLine& line_;
  LowFileHost& host_;
};

}  // namespace runtime

#endif  // RUNTIME_CORE_LOWFILE_H_
