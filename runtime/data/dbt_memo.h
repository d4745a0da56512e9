// One memo file (.DBT) beside a table: reading a memo text, appending new
// texts and copying texts block by block between memo files. Blocks are
// never reused: every new text goes to the next free block.
//
// Memo file layout, in 512-byte blocks; integers little-endian.
//   BLOCK  OFFSET  SIZE  FIELD
//     0       0      4   next free block number (1 in a new file)
//     0       4    508   zero
//     n       0     ..   a text: its bytes, 0x1A 0x1A, zeros to the end of
//                        the block; a text runs over whole blocks from the
//                        block its field names
//
// A text ends at its first 0x1A. It is written with two: other dBASE III
// programs read up to a pair and would take a single 0x1A and the zeros
// after it as part of the text. When the first 0x1A is the last byte of a
// block, the second opens one more block (copies add that block too).
//
// Write order (crash consistency): the text's blocks first, then the next
// free block number, and only then does the caller write the record that
// names the text. An interrupted append leaves blocks past the next free
// number that nothing names; they are written over by the next append.
#ifndef RUNTIME_DATA_DBT_MEMO_H_
#define RUNTIME_DATA_DBT_MEMO_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/data/limits.h"

namespace runtime::data {

inline constexpr std::size_t kMemoNextFreeAt = 0;
inline constexpr std::uint8_t kMemoEnd = 0x1A;

class MemoFile {
 public:
  // Writes the header block of a new, empty memo file through `handle`.
  static format::Status Create(platform::Dos& dos, int handle);
  // Reads the next free block number of an open memo file.
  static format::Result<MemoFile> Open(platform::Dos& dos, int handle);

  std::uint32_t next_free() const { return next_free_; }
  int handle() const { return handle_; }

  // The text that starts at `block`, without its 0x1A. Block 0 is the empty
  // text. A file that ends before a block with 0x1A is 1207.
  format::Result<std::string> ReadText(std::uint32_t block);

  // Appends `text` (ended at a 0x1A inside it) at the next free block;
  // returns the block number the field must name.
  format::Result<std::uint32_t> AppendText(std::string_view text);

  // Copies the text at `block` of `from` whole blocks at a time to this
  // file's next free block, up to and with the block that holds 0x1A (and
  // a block opening with the second 0x1A when the first ends its block).
  // Returns the new first block; 0 for block 0.
  format::Result<std::uint32_t> CopyTextFrom(MemoFile& from, std::uint32_t block);

 private:
  MemoFile(platform::Dos& dos, int handle, std::uint32_t next_free)
      : dos_(&dos), handle_(handle), next_free_(next_free) {}
  format::Status WriteNextFree(std::uint32_t next);

  platform::Dos* dos_;
  int handle_;
  std::uint32_t next_free_;
};

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DBT_MEMO_H_
