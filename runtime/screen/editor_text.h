// The text the memo editor works on: a byte string that ends with 0x1A,
// held in one 1024-byte buffer while it fits there and in the line's work
// file beyond. The text never grows in memory past that buffer, whatever
// its size.
//
// Work file layout: a chain of 512-byte blocks at offsets block x 512;
// integers little-endian.
//   OFFSET  SIZE  FIELD
//      0      2   number of the previous block (0xFFFF in the first)
//      2      2   number of the next block (0xFFFF in the last)
//      4      2   number of text bytes used in this block (0..506)
//      6    506   text bytes
// Two blocks are cached; a changed block is written back when its cache
// slot is needed or the text is flushed. Inserting into a full block moves
// its tail into a new block linked in after it; a block emptied by deleting
// is unlinked (its space stays in the file until the file is emptied).
//
// I/O errors are sticky: the first failed DOS request is kept in status()
// and every later access reads 0x1A, so a command in progress ends at once
// and the editor ends the edit with the code.
#ifndef RUNTIME_SCREEN_EDITOR_TEXT_H_
#define RUNTIME_SCREEN_EDITOR_TEXT_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "platform/dos/dos.h"

namespace runtime::screen {

inline constexpr std::uint8_t kTextEnd = 0x1A;
inline constexpr std::size_t kMemoryText = 1024;  // bytes held in memory, 0x1A included
inline constexpr std::size_t kWorkBlock = 512;
inline constexpr std::size_t kWorkBlockHead = 6;
inline constexpr std::size_t kWorkBlockText = kWorkBlock - kWorkBlockHead;  // 506
inline constexpr std::uint16_t kNoBlock = 0xFFFF;
inline constexpr std::size_t kPrevAt = 0, kNextAt = 2, kUsedAt = 4;
// Block numbers are 16-bit, so a text in the work file holds at most this
// many blocks (about 33 MB), far beyond any memo.
inline constexpr std::uint32_t kMaxWorkBlocks = 0xFFFE;

// Maps a DOS error to the runtime's code (the host's error table).
using DosCodeFn = format::ErrorCode (*)(platform::DosError);

class TextStore {
 public:
  // Binds the store to the DOS gate for this edit. `work_path` is the
  // resolved work-file name; the file is created at first need.
  void Bind(platform::Dos* dos, DosCodeFn dos_code, std::string_view work_path);

  // Starts an empty text (just 0x1A).
  void Clear();
  // Loads a text from an open file at `offset`: up to two 512-byte blocks
  // are read; when a 0x1A is among them the text stays in memory, otherwise
  // the whole text up to its 0x1A is copied into the work file. A file
  // that ends before a 0x1A is 1207.
  format::Status Load(int handle, std::uint32_t offset);

  std::uint32_t size() const { return size_; }  // bytes, the 0x1A included
  bool in_memory() const { return !in_work_file_; }
  format::Status status() const { return error_; }

  // The byte at `pos` (0x1A at size() - 1 and beyond).
  std::uint8_t At(std::uint32_t pos);
  // Inserts bytes before `pos`. REQUIRES: pos < size().
  format::Status Insert(std::uint32_t pos, std::span<const std::uint8_t> bytes);
  // Erases up to `count` bytes at `pos`; the end mark is never erased.
  format::Status Erase(std::uint32_t pos, std::uint32_t count);

  // Writes changed cached blocks back to the work file.
  format::Status Flush();
  // Ends the edit: the work file is emptied (cut to length 0), it stays open.
  format::Status EndEdit();
  // Ends the program: the work file is closed and deleted.
  void Close();
  bool work_open() const { return work_handle_ > 0; }

 private:
  struct Slot {
    std::uint16_t block = kNoBlock;
    bool dirty = false;
    std::uint32_t stamp = 0;
    std::array<std::uint8_t, kWorkBlock> bytes{};
  };

  void Fail(platform::DosError e);
  void Fail(format::Status s);
  format::Status OpenWork();
  // The cached block, read when needed; nullptr after an error.
  Slot* Block(std::uint16_t block);
  Slot* NewBlock();
  format::Status WriteSlot(Slot& s);
  // Finds the block holding `pos`. REQUIRES: pos < size_.
  bool Locate(std::uint32_t pos, std::uint16_t& block, std::uint32_t& offset);
  format::Status MoveToWorkFile();
  format::Status InsertOne(std::uint32_t pos, std::uint8_t byte);
  format::Status EraseOne(std::uint32_t pos);

  platform::Dos* dos_ = nullptr;
  DosCodeFn dos_code_ = nullptr;
  std::array<char, 96> work_path_{};
  int work_handle_ = 0;

  std::uint32_t size_ = 1;
  bool in_work_file_ = false;
  std::array<std::uint8_t, kMemoryText> memory_{kTextEnd};

  std::uint16_t first_block_ = kNoBlock;
  std::uint16_t block_count_ = 0;  // blocks in the file (linked or not)
  std::array<Slot, 2> slots_{};
  std::uint32_t clock_ = 0;
  // Where the last lookup ended: a block and the text position of its first byte.
  std::uint16_t hint_block_ = kNoBlock;
  std::uint32_t hint_start_ = 0;

  format::Status error_;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_EDITOR_TEXT_H_
