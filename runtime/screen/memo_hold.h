// The pending memo texts of one READ: texts kept with Ctrl-W in the editor
// wait in the line's hold file until the READ ends, and are then written
// into their tables' memo files (or dropped when the READ ends with Esc).
//
// Hold file: 512-byte blocks; each text starts on a block boundary and runs
// over whole blocks: its bytes, 0x1A 0x1A, zeros to the end of the block
// (the second 0x1A opens one more block when the first ends its block).
//
// Pending entry, 5 bytes where it lives in the GET pool:
//   OFFSET  SIZE  FIELD
//      0      1   area number
//      1      2   field reference
//      3      2   first hold-file block
// Five entries are built in; more are taken from the room the READ lends
// out of its GET pool; beyond that the code is 1203.
#ifndef RUNTIME_SCREEN_MEMO_HOLD_H_
#define RUNTIME_SCREEN_MEMO_HOLD_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/screen/editor_text.h"

namespace runtime::screen {

inline constexpr int kBuiltInPending = 5;
inline constexpr std::size_t kPendingEntrySize = 5;
inline constexpr std::uint32_t kMemoBlock = 512;

// No room for another pending text (built-in entries and GET pool used up).
inline constexpr format::ErrorCode kNoPendingRoom = format::ErrorCodeFromNumber(1203);
// A memo text runs past the end of its file.
inline constexpr format::ErrorCode kMemoPastEnd = format::ErrorCodeFromNumber(1207);
// The memo file of a table cannot be found.
inline constexpr format::ErrorCode kMemoFileNotFound = format::ErrorCodeFromNumber(41);

struct PendingEntry {
  std::uint8_t area = 0;
  std::uint16_t field = 0;
  std::uint16_t block = 0;
};

// The work and hold file names of a line: "NLC$MEnn.$$$" and "NLC$MHnn.$$$"
// with the line number as two digits. A DOS name keeps 8 characters, so
// lines 100 and up would cut to the names of lines 10 to 25; they get
// "NLC$Ennn.$$$" and "NLC$Hnnn.$$$" instead, which no two-digit line uses.
void WorkFileName(int line, std::array<char, 13>& out);
void HoldFileName(int line, std::array<char, 13>& out);

class HoldFile {
 public:
  // A READ starts: no pending texts. `overflow` is the room the READ lends
  // out of its GET pool for entries past the built-in five (may be empty).
  void BeginRead(std::span<std::uint8_t> overflow);
  void Bind(platform::Dos* dos, DosCodeFn dos_code, std::string_view path);

  int count() const { return count_; }
  PendingEntry entry(int i) const;
  // The pending entry of a field, or -1.
  int Find(std::uint8_t area, std::uint16_t field) const;
  // Byte offset of a pending text in the hold file.
  static std::uint32_t OffsetOf(const PendingEntry& e) {
    return e.block * std::uint32_t{kMemoBlock};
  }
  int handle() const { return handle_; }

  // Ctrl-W: keeps `text` as the field's pending text. The entry is found
  // or made (1203 when there is no room); a text that is the last one in
  // the file is overwritten in place, any other is written at the end.
  format::Status Keep(std::uint8_t area, std::uint16_t field, TextStore& text);

  // Writes one pending text into a memo file open for reading and writing:
  // at its next free block (from its first 4 bytes), block by block from
  // the hold file up to the block holding the end mark, then the new next
  // free block. Returns the text's first block, which the field must name.
  // Old blocks are never reused.
  format::Result<std::uint32_t> WriteToMemo(const PendingEntry& e, int memo_handle);

  // The READ ends: the hold file is emptied and the list cleared.
  format::Status EndRead();
  // The program ends: the hold file is closed and deleted.
  void Close();

 private:
  void Store(int i, const PendingEntry& e);
  format::Status Open();

  platform::Dos* dos_ = nullptr;
  DosCodeFn dos_code_ = nullptr;
  std::array<char, 96> path_{};
  int handle_ = 0;
  std::uint16_t blocks_ = 0;  // blocks of the hold file in use
  std::array<PendingEntry, kBuiltInPending> built_in_{};
  std::uint8_t* overflow_ = nullptr;
  int overflow_entries_ = 0;
  int count_ = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_MEMO_HOLD_H_
