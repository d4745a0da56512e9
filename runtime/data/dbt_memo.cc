/*
 * Stores memo texts in whole blocks and reads them back by scanning for the end mark. A MemoFile
 * keeps the next free block number in memory as well as in block 0; both ways of adding a text
 * write its blocks at that number first and move the number on only afterwards. A call that fails
 * while writing the blocks therefore leaves the number as it was.
 */
#include "runtime/data/dbt_memo.h"

#include <algorithm>
#include <array>
#include <vector>

#include "format/bytes.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/file_io.h"

namespace runtime::data {

using format::Result;
using format::Status;

namespace {
// Widens before multiplying: block 0x800000 starts at byte 0x100000000, which would wrap to 0 in
// 32 bits and land on the header block.
constexpr std::uint64_t BlockOffset(std::uint32_t block) {
  return static_cast<std::uint64_t>(block) * kMemoBlockSize;
}
}  // namespace

Status MemoFile::Create(platform::Dos& dos, int handle) {
  std::array<std::uint8_t, kMemoBlockSize> block0{};
  format::StoreU32At(block0, kMemoNextFreeAt, 1);
  Status s = WriteAt(dos, handle, 0, block0);
  if (!s.ok()) return s;
  // Cuts off what an existing file held after the header block, so Create also empties a memo file
  // in use.
  return TruncateAt(dos, handle, kMemoBlockSize);
}

Result<MemoFile> MemoFile::Open(platform::Dos& dos, int handle) {
  std::array<std::uint8_t, 4> word{};
  Status s = ReadAt(dos, handle, kMemoNextFreeAt, word);
  if (!s.ok()) return s;
  std::uint32_t next = format::LoadU32(word);
  // A damaged next free number of 0 would make the next text overwrite the
  // header block; texts go after the header whatever the word says.
  return MemoFile(dos, handle, std::max<std::uint32_t>(next, 1));
}

Result<std::string> MemoFile::ReadText(std::uint32_t block) {
  std::string text;
  if (block == 0) return text;
  std::array<std::uint8_t, kMemoBlockSize> buf{};
  // The 64-bit counter cannot wrap back to block 0 when a text starts near the highest 32-bit
  // block number.
  for (std::uint64_t b = block;; ++b) {
    auto n = ReadSomeAt(*dos_, handle_, b * kMemoBlockSize, buf);
    if (!n.ok()) return n.status();
    auto data = std::span(buf).first(*n);
    // Searches only the bytes just read; after a short read the rest of the buffer still holds the
    // block before.
    auto end = std::find(data.begin(), data.end(), kMemoEnd);
    text.append(data.begin(), end);
    if (end != data.end()) return text;
    // A short block without an end mark is the end of the file, and so is a read of no bytes.
    if (*n < kMemoBlockSize) return code::kMemoPastEnd;
  }
}

Status MemoFile::WriteNextFree(std::uint32_t next) {
  std::array<std::uint8_t, 4> word{};
  format::StoreU32(word, next);
  Status s = WriteAt(*dos_, handle_, kMemoNextFreeAt, word);
  if (!s.ok()) return s;
  // Changed only after the write succeeded, so memory does not run ahead of the file.
  next_free_ = next;
  return Status();
}

Result<std::uint32_t> MemoFile::AppendText(std::string_view text) {
  const std::size_t cut = text.find(static_cast<char>(kMemoEnd));
  if (cut != std::string_view::npos) text = text.substr(0, cut);
  // The text, two end marks, zeros to the end of the block.
  const std::size_t blocks = (text.size() + 2 + kMemoBlockSize - 1) / kMemoBlockSize;
  if (next_free_ + static_cast<std::uint64_t>(blocks) > 0xFFFFFFFFu) return code::kSeekElsewhere;
  // 510 characters and two marks fill one block; 511 need 513 bytes and so two blocks.
  std::vector<std::uint8_t> bytes(blocks * kMemoBlockSize, 0);
  std::copy(text.begin(), text.end(), bytes.begin());
  bytes[text.size()] = kMemoEnd;
  bytes[text.size() + 1] = kMemoEnd;
  const std::uint32_t first = next_free_;
  Status s = WriteAt(*dos_, handle_, BlockOffset(first), bytes);
  if (!s.ok()) return s;
  s = WriteNextFree(first + static_cast<std::uint32_t>(blocks));
  if (!s.ok()) return s;
  return first;
}

Result<std::uint32_t> MemoFile::CopyTextFrom(MemoFile& from, std::uint32_t block) {
  if (block == 0) return std::uint32_t{0};
  // Kept for the result, because WriteNextFree changes next_free_ before the return.
  const std::uint32_t first = next_free_;
  std::uint32_t to = first;
  std::array<std::uint8_t, kMemoBlockSize> buf{};
  for (std::uint64_t b = block;; ++b) {
    auto n = ReadSomeAt(*from.dos_, from.handle_, b * kMemoBlockSize, buf);
    if (!n.ok()) return n.status();
    if (*n < kMemoBlockSize) {
      // A last, short block still ends the text when it holds the 0x1A.
      auto data = std::span(buf).first(*n);
      if (std::find(data.begin(), data.end(), kMemoEnd) == data.end()) return code::kMemoPastEnd;
      // Clears what the previous block left in the buffer, so the copy is a full block with zeros
      // after the file's last byte.
      std::fill(buf.begin() + static_cast<std::ptrdiff_t>(*n), buf.end(), 0);
    }
    if (to == 0xFFFFFFFFu) return code::kSeekElsewhere;
    Status s = WriteAt(*dos_, handle_, BlockOffset(to), buf);
    if (!s.ok()) return s;
    // From here on `to` is the block after the last one written, the value the header needs once
    // the loop ends.
    ++to;
    auto end = std::find(buf.begin(), buf.end(), kMemoEnd);
    if (end == buf.end()) continue;
    if (end + 1 == buf.end()) {
      // The end mark is the block's last byte: the second mark that other
      // programs look for opens one more block.
      buf.fill(0);
      buf[0] = kMemoEnd;
      s = WriteAt(*dos_, handle_, BlockOffset(to), buf);
      if (!s.ok()) return s;
      ++to;
    }
    break;
  }
  Status s = WriteNextFree(to);
  if (!s.ok()) return s;
  return first;
}

}  // namespace runtime::data
