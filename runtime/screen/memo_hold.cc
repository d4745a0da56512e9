/*
 * Holds edited memo texts in a work file during a READ and copies them into a memo file on
 * request. Keep writes a text in whole blocks and records its area, field and start block in a
 * pending list, which begins in a built-in array and continues in a buffer lent by the caller.
 * WriteToMemo appends one held text to the memo file. Bind must come before Keep, and BeginRead
 * sets the room for entries; EndRead empties the file for reuse, while Close deletes it.
 */
#include "runtime/screen/memo_hold.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace runtime::screen {

namespace {

void NameOf(char kind, int line, std::array<char, 13>& out) {
  if (line >= 0 && line <= 99) {
    std::snprintf(out.data(), out.size(), "NLC$M%c%02d.$$$", kind, line);
  } else {
    std::snprintf(out.data(), out.size(), "NLC$%c%03u.$$$", kind,
                  static_cast<unsigned>(line) % 1000u);
  }
}

}  // namespace

void WorkFileName(int line, std::array<char, 13>& out) { NameOf('E', line, out); }
void HoldFileName(int line, std::array<char, 13>& out) { NameOf('H', line, out); }

// The buffer is borrowed, so it must stay valid while entries are in use. Bytes too few for a
// whole entry at its end are not counted.
void HoldFile::BeginRead(std::span<std::uint8_t> overflow) {
  count_ = 0;
  blocks_ = 0;
  overflow_ = overflow.empty() ? nullptr : overflow.data();
  overflow_entries_ = static_cast<int>(overflow.size() / kPendingEntrySize);
}

// A path too long for the buffer is cut. The path must not change while the file is open, because
// Close deletes by it.
void HoldFile::Bind(platform::Dos* dos, DosCodeFn dos_code, std::string_view path) {
  dos_ = dos;
  dos_code_ = dos_code;
  const std::size_t n = std::min(path.size(), path_.size() - 1);
  std::memcpy(path_.data(), path.data(), n);
  path_[n] = 0;
}

PendingEntry HoldFile::entry(int i) const {
  if (i < kBuiltInPending) return built_in_[static_cast<std::size_t>(i)];
  const std::uint8_t* p =
      overflow_ + static_cast<std::size_t>(i - kBuiltInPending) * kPendingEntrySize;
  return PendingEntry{p[0], static_cast<std::uint16_t>(p[1] | p[2] << 8),
                      static_cast<std::uint16_t>(p[3] | p[4] << 8)};
}

// Overflow entries are packed bytes, low byte first, so the lent buffer needs no alignment: field
// 0x0102 is stored as 0x02, 0x01. entry() reads the same layout.
void HoldFile::Store(int i, const PendingEntry& e) {
  if (i < kBuiltInPending) {
    built_in_[static_cast<std::size_t>(i)] = e;
    return;
  }
  std::uint8_t* p = overflow_ + static_cast<std::size_t>(i - kBuiltInPending) * kPendingEntrySize;
  p[0] = e.area;
  p[1] = static_cast<std::uint8_t>(e.field & 0xFF);
  p[2] = static_cast<std::uint8_t>(e.field >> 8);
  p[3] = static_cast<std::uint8_t>(e.block & 0xFF);
  p[4] = static_cast<std::uint8_t>(e.block >> 8);
}

int HoldFile::Find(std::uint8_t area, std::uint16_t field) const {
  for (int i = 0; i < count_; ++i) {
    const PendingEntry e = entry(i);
    if (e.area == area && e.field == field) return i;
  }
  return -1;
}

format::Status HoldFile::Open() {
  if (handle_ > 0) return format::Status();
  auto h = dos_->Create(std::string_view(path_.data()));
  if (!h.ok()) return dos_code_(h.error());
  handle_ = *h;
  blocks_ = 0;
  return format::Status();
}

format::Status HoldFile::Keep(std::uint8_t area, std::uint16_t field, TextStore& text) {
  int i = Find(area, field);
  if (i < 0) {
    // Checked before the file is created or written, so a refused text leaves everything as it
    // was.
    if (count_ >= kBuiltInPending + overflow_entries_) return kNoPendingRoom;
  }
  format::Status s = Open();
  if (!s.ok()) return s;
  std::uint16_t start = blocks_;
  bool in_place = false;
  // A field kept again reuses its blocks only if no other entry starts after it, since a longer
  // text would run into the next one. Otherwise the new text goes to the end and the old blocks
  // lie unused until the READ ends.
  if (i >= 0) {
    const PendingEntry old = entry(i);
    bool last = true;
    for (int j = 0; j < count_; ++j) {
      if (entry(j).block > old.block) last = false;
    }
    if (last) {
      start = old.block;
      in_place = true;
    }
  }
  // A text written at the end leaves the entry's old text whole when a write
  // fails. A text written over the old one in place cannot: the blocks
  // written so far are the new text's, the rest the old one's. Then the
  // entry is dropped, so that the field keeps its memo-file text and no
  // mixed text can reach the memo file at the end of the READ.
  auto failed = [&](format::Status why) {
    if (in_place) {
      for (int j = i; j + 1 < count_; ++j) Store(j, entry(j + 1));
      --count_;
      blocks_ = start;
    }
    return why;
  };
  // The text's bytes, then 0x1A 0x1A, zeros to the end of the last block.
  const std::uint32_t content = text.size() - 1;
  const std::uint32_t total = content + 2;
  // Rounds up to whole blocks. A content of kMemoBlock - 2 bytes fills one block with its two
  // marks; one byte more puts the second mark into a block of its own.
  const std::uint32_t nblocks = (total + kMemoBlock - 1) / kMemoBlock;
  // Block numbers are kept in 16 bits.
  if (start + nblocks > 0xFFFF) return kNoPendingRoom;
  auto p = dos_->Seek(handle_, static_cast<std::int32_t>(start * kMemoBlock),
                      platform::SeekOrigin::kStart);
  // Nothing has been overwritten yet, so the old entry may stay.
  if (!p.ok()) return dos_code_(p.error());
  std::array<std::uint8_t, kMemoBlock> block{};
  std::uint32_t at = 0;
  for (std::uint32_t b = 0; b < nblocks; ++b) {
    block.fill(0);
    for (std::size_t k = 0; k < kMemoBlock && at < total; ++k, ++at) {
      block[k] = at < content ? text.At(at) : kTextEnd;
    }
    // Reading the text can fail, so its status is checked before the block goes out.
    if (!text.status().ok()) return failed(text.status());
    auto w = dos_->Write(handle_, block);
    if (!w.ok()) return failed(dos_code_(w.error()));
    if (*w != block.size()) return failed(dos_code_(platform::DosError::kDiskFull));
  }
  // Either at the end or over the last text in place: the file's texts
  // end where this one ends.
  blocks_ = static_cast<std::uint16_t>(start + nblocks);
  // The entry is recorded only after all blocks are written, so it never points at an unfinished
  // text.
  const PendingEntry e{area, field, start};
  if (i < 0) {
    i = count_++;
  }
  Store(i, e);
  return format::Status();
}

// Returns the memo block where the text now starts. The header's first four bytes hold the next
// free block number, low byte first: with 8 there and a text of two blocks, 8 is returned and 10
// written back.
format::Result<std::uint32_t> HoldFile::WriteToMemo(const PendingEntry& e, int memo_handle) {
  std::array<std::uint8_t, kMemoBlock> block{};
  auto p = dos_->Seek(memo_handle, 0, platform::SeekOrigin::kStart);
  if (!p.ok()) return dos_code_(p.error());
  std::array<std::uint8_t, 4> head{};
  auto r = dos_->Read(memo_handle, head);
  if (!r.ok()) return dos_code_(r.error());
  if (*r != head.size()) return kMemoPastEnd;
  const std::uint32_t first =
      static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
      static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  // A next free number of 0 would overwrite the header block itself.
  if (first == 0 || first > 0x7FFFFFFFu / kMemoBlock) return kMemoPastEnd;
  std::uint32_t next = first;
  std::uint32_t from = OffsetOf(e);
  bool more = true;
  bool extra = false;
  while (more) {
    auto hp = dos_->Seek(handle_, static_cast<std::int32_t>(from), platform::SeekOrigin::kStart);
    if (!hp.ok()) return dos_code_(hp.error());
    block.fill(0);
    auto hr = dos_->Read(handle_, block);
    if (!hr.ok()) return dos_code_(hr.error());
    if (*hr == 0) return kMemoPastEnd;
    if (extra) {
      more = false;
    } else {
      // Only the bytes actually read are searched, and the copy ends at the first mark found.
      const auto* mark = std::find(block.begin(), block.begin() + static_cast<long>(*hr), kTextEnd);
      if (mark != block.begin() + static_cast<long>(*hr)) {
        // Zeros after the mark pair; a first mark that ends its block is
        // followed by one more block that opens with the second.
        const std::size_t at = static_cast<std::size_t>(mark - block.begin());
        if (at + 1 < kMemoBlock) {
          block[at + 1] = kTextEnd;
          std::fill(block.begin() + static_cast<long>(at) + 2, block.end(), std::uint8_t{0});
          more = false;
        } else {
          extra = true;
        }
      }
    }
    // Reached one pass after a mark that ended its block; that block went out unchanged, and this
    // one holds just the second mark.
    if (extra && !more) {
      block.fill(0);
      block[0] = kTextEnd;
    }
    auto mp = dos_->Seek(memo_handle, static_cast<std::int32_t>(next * kMemoBlock),
                         platform::SeekOrigin::kStart);
    if (!mp.ok()) return dos_code_(mp.error());
    auto w = dos_->Write(memo_handle, block);
    if (!w.ok()) return dos_code_(w.error());
    if (*w != block.size()) return dos_code_(platform::DosError::kDiskFull);
    ++next;
    from += kMemoBlock;
  }
  // The header is updated last: if a write above fails, it still names the old free block and the
  // partial copy is not claimed.
  head[0] = static_cast<std::uint8_t>(next & 0xFF);
  head[1] = static_cast<std::uint8_t>(next >> 8 & 0xFF);
  head[2] = static_cast<std::uint8_t>(next >> 16 & 0xFF);
  head[3] = static_cast<std::uint8_t>(next >> 24);
  auto hp = dos_->Seek(memo_handle, 0, platform::SeekOrigin::kStart);
  if (!hp.ok()) return dos_code_(hp.error());
  auto hw = dos_->Write(memo_handle, head);
  if (!hw.ok()) return dos_code_(hw.error());
  if (*hw != head.size()) return dos_code_(platform::DosError::kDiskFull);
  return first;
}

format::Status HoldFile::EndRead() {
  count_ = 0;
  blocks_ = 0;
  if (handle_ <= 0) return format::Status();
  auto p = dos_->Seek(handle_, 0, platform::SeekOrigin::kStart);
  if (!p.ok()) return dos_code_(p.error());
  // A DOS write of no bytes cuts the file at the current position, here the start. The handle
  // stays open for the next READ.
  auto w = dos_->Write(handle_, {});
  if (!w.ok()) return dos_code_(w.error());
  return format::Status();
}

// Results are ignored, as the file is only a work file. A second call finds handle_ at 0 and
// touches no file.
void HoldFile::Close() {
  if (handle_ > 0 && dos_ != nullptr) {
    (void)dos_->Close(handle_);
    (void)dos_->Delete(std::string_view(path_.data()));
  }
  handle_ = 0;
  count_ = 0;
  blocks_ = 0;
}

}  // namespace runtime::screen
