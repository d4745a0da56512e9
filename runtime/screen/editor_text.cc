/*
 * Holds one text as a sequence of bytes closed by an end mark, in a fixed buffer while it fits and
 * otherwise in a work file of linked fixed-size blocks. Load picks the form, and an insert that
 * finds the buffer full moves the text to the file. Byte positions are turned into block and
 * offset by Locate, and file blocks pass through two cached slots that are written back when
 * replaced or flushed. The first error recorded during editing sticks: later edits and block
 * accesses fail until Clear resets it. Bind has to come before anything that touches a file.
 */
#include "runtime/screen/editor_text.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "format/bytes.h"

namespace runtime::screen {

namespace {

constexpr format::ErrorCode kTextPastEnd = format::ErrorCodeFromNumber(1207);

// Block header words are stored low byte first, so the bytes 34 12 (hex) read as 0x1234.
std::uint16_t Word(const std::array<std::uint8_t, kWorkBlock>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void SetWord(std::array<std::uint8_t, kWorkBlock>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// The path is copied, cut if needed to leave room for the closing zero that Create and Delete rely
// on to find its end. The gate is kept only as a pointer and must outlive its use here.
void TextStore::Bind(platform::Dos* dos, DosCodeFn dos_code, std::string_view work_path) {
  dos_ = dos;
  dos_code_ = dos_code;
  const std::size_t n = std::min(work_path.size(), work_path_.size() - 1);
  std::memcpy(work_path_.data(), work_path.data(), n);
  work_path_[n] = 0;
}

// Only the first error is kept, so failures that follow from it cannot hide the cause.
void TextStore::Fail(platform::DosError e) {
  if (error_.ok()) error_ = dos_code_(e);
}

void TextStore::Fail(format::Status s) {
  if (error_.ok()) error_ = s;
}

// An empty text has size 1, because the end mark is counted. The work file and its handle are left
// alone; dirty slots are dropped without being written.
void TextStore::Clear() {
  size_ = 1;
  memory_[0] = kTextEnd;
  in_work_file_ = false;
  first_block_ = kNoBlock;
  block_count_ = 0;
  for (Slot& s : slots_) s = Slot{};
  hint_block_ = kNoBlock;
  hint_start_ = 0;
  error_ = format::Status();
}

// A handle above 0 means the file is already open; it is reused from one text to the next until
// Close.
format::Status TextStore::OpenWork() {
  if (work_handle_ > 0) return format::Status();
  auto h = dos_->Create(std::string_view(work_path_.data()));
  if (!h.ok()) return dos_code_(h.error());
  work_handle_ = *h;
  return format::Status();
}

format::Status TextStore::Load(int handle, std::uint32_t offset) {
  Clear();
  auto pos = dos_->Seek(handle, static_cast<std::int32_t>(offset), platform::SeekOrigin::kStart);
  if (!pos.ok()) return dos_code_(pos.error());
  auto got = dos_->Read(handle, std::span<std::uint8_t>(memory_.data(), memory_.size()));
  if (!got.ok()) return dos_code_(got.error());
  // The size includes the mark: two characters followed by the mark give size 3. Bytes read beyond
  // the mark are ignored.
  const auto* end = std::find(memory_.begin(), memory_.begin() + static_cast<long>(*got), kTextEnd);
  if (end != memory_.begin() + static_cast<long>(*got)) {
    size_ = static_cast<std::uint32_t>(end - memory_.begin()) + 1;
    return format::Status();
  }
  // A read shorter than the buffer means the file ended before an end mark turned up.
  if (*got < memory_.size()) return kTextPastEnd;
  // Longer than memory: the whole text goes to the work file, block by block.
  format::Status s = OpenWork();
  if (!s.ok()) return s;
  auto cut = dos_->Seek(work_handle_, 0, platform::SeekOrigin::kStart);
  if (!cut.ok()) return dos_code_(cut.error());
  // In DOS, writing zero bytes cuts the file at the current position, so no blocks of an earlier
  // text remain.
  auto w0 = dos_->Write(work_handle_, {});
  if (!w0.ok()) return dos_code_(w0.error());
  // The bytes already read are consumed first; the source handle stands just behind them, so the
  // next Read continues without a gap. The array then serves as the read buffer.
  std::array<std::uint8_t, kMemoryText> in = memory_;
  std::size_t in_size = in.size(), in_at = 0;
  std::uint32_t total = 0;
  std::array<std::uint8_t, kWorkBlock> block{};
  std::uint16_t n = 0;
  bool done = false;
  while (!done) {
    if (n >= kMaxWorkBlocks) return kTextPastEnd;
    // The array is reused for each block; clearing it keeps the previous block's text out of the
    // unused tail of a short last block.
    block.fill(0);
    std::size_t used = 0;
    while (used < kWorkBlockText && !done) {
      if (in_at == in_size) {
        auto r = dos_->Read(handle, std::span<std::uint8_t>(in.data(), in.size()));
        if (!r.ok()) return dos_code_(r.error());
        if (*r == 0) return kTextPastEnd;
        in_size = *r;
        in_at = 0;
      }
      const std::uint8_t c = in[in_at++];
      block[kWorkBlockHead + used++] = c;
      if (c == kTextEnd) done = true;
    }
    SetWord(block, kPrevAt, n == 0 ? kNoBlock : static_cast<std::uint16_t>(n - 1));
    // Linking to n + 1 before that block exists is sound, because the loop ends only once the mark
    // has been stored: without it another block follows or the load fails.
    SetWord(block, kNextAt, done ? kNoBlock : static_cast<std::uint16_t>(n + 1));
    SetWord(block, kUsedAt, static_cast<std::uint16_t>(used));
    auto w = dos_->Write(work_handle_, block);
    if (!w.ok()) return dos_code_(w.error());
    // DOS reports a full disk as a short count, not as an error.
    if (*w != block.size()) return dos_code_(platform::DosError::kDiskFull);
    total += static_cast<std::uint32_t>(used);
    ++n;
  }
  // The store switches to the file form only after every block is written. Blocks went out in
  // order, so block 0 is the first.
  in_work_file_ = true;
  first_block_ = 0;
  block_count_ = n;
  size_ = total;
  return format::Status();
}

format::Status TextStore::WriteSlot(Slot& s) {
  auto p = dos_->Seek(work_handle_, static_cast<std::int32_t>(s.block * kWorkBlock),
                      platform::SeekOrigin::kStart);
  if (!p.ok()) return dos_code_(p.error());
  auto w = dos_->Write(work_handle_, s.bytes);
  if (!w.ok()) return dos_code_(w.error());
  if (*w != s.bytes.size()) return dos_code_(platform::DosError::kDiskFull);
  s.dirty = false;
  return format::Status();
}

// Returns the cached block or loads it over the slot with the older stamp: with stamps 5 and 8,
// the slot stamped 5 goes. The block used last therefore survives one further load, but a second
// load of a different block can invalidate its pointer.
TextStore::Slot* TextStore::Block(std::uint16_t block) {
  if (!error_.ok()) return nullptr;
  for (Slot& s : slots_) {
    if (s.block == block) {
      s.stamp = ++clock_;
      return &s;
    }
  }
  Slot& victim = slots_[0].stamp <= slots_[1].stamp ? slots_[0] : slots_[1];
  if (victim.block != kNoBlock && victim.dirty) {
    format::Status w = WriteSlot(victim);
    if (!w.ok()) {
      Fail(w);
      return nullptr;
    }
  }
  // The slot is disowned before the read, so a failed read cannot leave half-loaded bytes that
  // pass for a cached block.
  victim.block = kNoBlock;
  auto p = dos_->Seek(work_handle_, static_cast<std::int32_t>(block * kWorkBlock),
                      platform::SeekOrigin::kStart);
  if (!p.ok()) {
    Fail(p.error());
    return nullptr;
  }
  auto r = dos_->Read(work_handle_, victim.bytes);
  if (!r.ok()) {
    Fail(r.error());
    return nullptr;
  }
  // Bounding the stored count keeps later copies and moves inside the block's text area.
  if (*r != victim.bytes.size() || Word(victim.bytes, kUsedAt) > kWorkBlockText) {
    Fail(format::Status(kTextPastEnd));
    return nullptr;
  }
  victim.block = block;
  victim.dirty = false;
  victim.stamp = ++clock_;
  return &victim;
}

// The new block exists only in its slot, marked dirty, until it is replaced or flushed. The caller
// must fill in its links and count. Numbers only grow within a text, so unlinked blocks still
// count toward the limit.
TextStore::Slot* TextStore::NewBlock() {
  if (!error_.ok()) return nullptr;
  if (block_count_ >= kMaxWorkBlocks) {
    Fail(format::Status(kTextPastEnd));
    return nullptr;
  }
  Slot& victim = slots_[0].stamp <= slots_[1].stamp ? slots_[0] : slots_[1];
  if (victim.block != kNoBlock && victim.dirty) {
    format::Status w = WriteSlot(victim);
    if (!w.ok()) {
      Fail(w);
      return nullptr;
    }
  }
  victim.bytes.fill(0);
  victim.block = block_count_++;
  victim.dirty = true;
  victim.stamp = ++clock_;
  return &victim;
}

// Walks the chain from the last block found, which makes nearby accesses cheap. hint_start_ must
// be the text position of that block's first byte; code that breaks this has to set hint_block_ to
// kNoBlock.
bool TextStore::Locate(std::uint32_t pos, std::uint16_t& block, std::uint32_t& offset) {
  assert(pos < size_);
  // Starting at the front is shorter for the first half: with the hint at 3000, position 1000
  // restarts from 0, while 2000 walks backward.
  if (hint_block_ == kNoBlock || pos < hint_start_ / 2) {
    hint_block_ = first_block_;
    hint_start_ = 0;
  }
  for (;;) {
    Slot* s = Block(hint_block_);
    if (s == nullptr) return false;
    const std::uint16_t used = Word(s->bytes, kUsedAt);
    if (pos < hint_start_) {
      const std::uint16_t prev = Word(s->bytes, kPrevAt);
      Slot* p = prev == kNoBlock ? nullptr : Block(prev);
      if (p == nullptr) {
        Fail(format::Status(kTextPastEnd));
        return false;
      }
      hint_block_ = prev;
      hint_start_ -= Word(p->bytes, kUsedAt);
      continue;
    }
    if (pos < hint_start_ + used) {
      block = hint_block_;
      offset = pos - hint_start_;
      return true;
    }
    // The chain ended although pos is below size_, so links and size disagree.
    const std::uint16_t next = Word(s->bytes, kNextAt);
    if (next == kNoBlock) {
      Fail(format::Status(kTextPastEnd));
      return false;
    }
    hint_start_ += used;
    hint_block_ = next;
  }
}

// The last position and those after it give the end mark without file access. A failed block
// access gives it too, so a scan stops there and the recorded error tells the two apart.
std::uint8_t TextStore::At(std::uint32_t pos) {
  if (pos + 1 >= size_) return kTextEnd;
  if (!in_work_file_) return memory_[pos];
  std::uint16_t b = 0;
  std::uint32_t off = 0;
  if (!Locate(pos, b, off)) return kTextEnd;
  Slot* s = Block(b);
  return s == nullptr ? kTextEnd : s->bytes[kWorkBlockHead + off];
}

format::Status TextStore::MoveToWorkFile() {
  format::Status s = OpenWork();
  if (!s.ok()) return s;
  auto cut = dos_->Seek(work_handle_, 0, platform::SeekOrigin::kStart);
  if (!cut.ok()) return dos_code_(cut.error());
  auto w0 = dos_->Write(work_handle_, {});
  if (!w0.ok()) return dos_code_(w0.error());
  for (Slot& slot : slots_) slot = Slot{};
  block_count_ = 0;
  std::uint32_t at = 0;
  Slot* prev = nullptr;
  while (at < size_) {
    Slot* b = NewBlock();
    if (b == nullptr) return error_;
    const std::uint32_t n = std::min<std::uint32_t>(size_ - at, kWorkBlockText);
    std::memcpy(b->bytes.data() + kWorkBlockHead, memory_.data() + at, n);
    SetWord(b->bytes, kUsedAt, static_cast<std::uint16_t>(n));
    SetWord(b->bytes, kNextAt, kNoBlock);
    SetWord(b->bytes, kPrevAt, prev == nullptr ? kNoBlock : prev->block);
    // The previous block can be written only now that its successor's number is known. Its pointer
    // is still good, since NewBlock replaces the slot used longer ago. The last block stays dirty
    // in its slot.
    if (prev != nullptr) {
      SetWord(prev->bytes, kNextAt, b->block);
      format::Status w = WriteSlot(*prev);
      if (!w.ok()) return w;
    }
    prev = b;
    at += n;
  }
  first_block_ = 0;
  hint_block_ = kNoBlock;
  in_work_file_ = true;
  return format::Status();
}

// The byte goes before the one at pos, so the end mark stays last. A full buffer first moves to
// the work file, and the insert then continues there.
format::Status TextStore::InsertOne(std::uint32_t pos, std::uint8_t byte) {
  if (!in_work_file_ && size_ < kMemoryText) {
    std::memmove(memory_.data() + pos + 1, memory_.data() + pos, size_ - pos);
    memory_[pos] = byte;
    ++size_;
    return format::Status();
  }
  if (!in_work_file_) {
    format::Status s = MoveToWorkFile();
    if (!s.ok()) return s;
  }
  std::uint16_t b = 0;
  std::uint32_t off = 0;
  if (!Locate(pos, b, off)) return error_;
  Slot* s = Block(b);
  if (s == nullptr) return error_;
  std::uint16_t used = Word(s->bytes, kUsedAt);
  if (used == kWorkBlockText) {
    // Full: the tail from the insert point moves to a new block after it.
    const std::uint16_t old_next = Word(s->bytes, kNextAt);
    const std::uint16_t here = s->block;
    Slot* nb = NewBlock();
    if (nb == nullptr) return error_;
    s = Block(here);  // still cached: NewBlock replaced the other slot
    if (s == nullptr) return error_;
    // With off at 100, the old block keeps bytes 0 to 99, the rest moves to the new block, and the
    // inserted byte becomes byte 100 of the old one.
    const std::uint32_t tail = used - off;
    std::memcpy(nb->bytes.data() + kWorkBlockHead, s->bytes.data() + kWorkBlockHead + off, tail);
    SetWord(nb->bytes, kUsedAt, static_cast<std::uint16_t>(tail));
    SetWord(nb->bytes, kPrevAt, here);
    SetWord(nb->bytes, kNextAt, old_next);
    SetWord(s->bytes, kNextAt, nb->block);
    SetWord(s->bytes, kUsedAt, static_cast<std::uint16_t>(off));
    s->dirty = true;
    if (old_next != kNoBlock) {
      // The number is saved because loading old_next evicts the new block, whose slot now has the
      // older stamp; nb must not be used after that.
      const std::uint16_t new_block = nb->block;
      Slot* n = Block(old_next);
      if (n == nullptr) return error_;
      SetWord(n->bytes, kPrevAt, new_block);
      n->dirty = true;
      s = Block(here);
      if (s == nullptr) return error_;
    }
    used = static_cast<std::uint16_t>(off);
    if (off == kWorkBlockText) {
      // Nothing moved: the byte opens the new block.
      s = Block(Word(s->bytes, kNextAt));
      if (s == nullptr) return error_;
      off = 0;
      used = Word(s->bytes, kUsedAt);
      hint_block_ = kNoBlock;
    }
  }
  std::uint8_t* text = s->bytes.data() + kWorkBlockHead;
  std::memmove(text + off + 1, text + off, used - off);
  text[off] = byte;
  SetWord(s->bytes, kUsedAt, static_cast<std::uint16_t>(used + 1));
  s->dirty = true;
  ++size_;
  if (hint_block_ != kNoBlock && pos < hint_start_) hint_block_ = kNoBlock;
  return format::Status();
}

// The caller must not pass the position of the end mark; Erase checks this.
format::Status TextStore::EraseOne(std::uint32_t pos) {
  if (!in_work_file_) {
    std::memmove(memory_.data() + pos, memory_.data() + pos + 1, size_ - pos - 1);
    --size_;
    return format::Status();
  }
  std::uint16_t b = 0;
  std::uint32_t off = 0;
  if (!Locate(pos, b, off)) return error_;
  Slot* s = Block(b);
  if (s == nullptr) return error_;
  const std::uint16_t used = Word(s->bytes, kUsedAt);
  std::uint8_t* text = s->bytes.data() + kWorkBlockHead;
  std::memmove(text + off, text + off + 1, used - off - 1);
  SetWord(s->bytes, kUsedAt, static_cast<std::uint16_t>(used - 1));
  s->dirty = true;
  --size_;
  if (hint_block_ != kNoBlock && pos < hint_start_) hint_block_ = kNoBlock;
  if (used == 1) {
    // Emptied: unlink it (the last block always keeps the 0x1A, so an
    // emptied block has a next one).
    const std::uint16_t prev = Word(s->bytes, kPrevAt);
    const std::uint16_t next = Word(s->bytes, kNextAt);
    if (prev == kNoBlock) {
      first_block_ = next;
    } else {
      Slot* p = Block(prev);
      if (p == nullptr) return error_;
      SetWord(p->bytes, kNextAt, next);
      p->dirty = true;
    }
    if (next != kNoBlock) {
      Slot* n = Block(next);
      if (n == nullptr) return error_;
      SetWord(n->bytes, kPrevAt, prev);
      n->dirty = true;
    }
    hint_block_ = kNoBlock;
  }
  return format::Status();
}

// Bytes go in one at a time at rising positions: two bytes inserted at 5 land at 5 and 6, and the
// old byte 5 moves to 7. If one fails, those before it stay inserted.
format::Status TextStore::Insert(std::uint32_t pos, std::span<const std::uint8_t> bytes) {
  assert(pos < size_);
  if (!error_.ok()) return error_;
  for (std::uint8_t c : bytes) {
    format::Status s = InsertOne(pos++, c);
    if (!s.ok()) {
      Fail(s);
      return s;
    }
  }
  return format::Status();
}

format::Status TextStore::Erase(std::uint32_t pos, std::uint32_t count) {
  if (!error_.ok()) return error_;
  // pos stays put because the text closes up behind each erased byte. A count that is too large
  // stops at the end mark: three characters plus mark, erased from 1 with count 10, leave size 2.
  while (count-- > 0 && pos + 1 < size_) {
    format::Status s = EraseOne(pos);
    if (!s.ok()) {
      Fail(s);
      return s;
    }
  }
  return format::Status();
}

// Needed before the work file's blocks are read other than through the slots; the blocks stay
// cached.
format::Status TextStore::Flush() {
  if (!error_.ok()) return error_;
  for (Slot& s : slots_) {
    if (s.block != kNoBlock && s.dirty) {
      format::Status w = WriteSlot(s);
      if (!w.ok()) {
        Fail(w);
        return w;
      }
    }
  }
  return format::Status();
}

// Discards the text and empties the work file but keeps it open for the next one. The error is
// copied first because Clear resets it.
format::Status TextStore::EndEdit() {
  for (Slot& s : slots_) s = Slot{};
  format::Status result = error_;
  if (work_handle_ > 0) {
    auto p = dos_->Seek(work_handle_, 0, platform::SeekOrigin::kStart);
    if (!p.ok()) {
      if (result.ok()) result = dos_code_(p.error());
    } else {
      auto w = dos_->Write(work_handle_, {});
      if (!w.ok() && result.ok()) result = dos_code_(w.error());
    }
  }
  Clear();
  return result;
}

void TextStore::Close() {
  if (work_handle_ > 0 && dos_ != nullptr) {
    (void)dos_->Close(work_handle_);
    (void)dos_->Delete(std::string_view(work_path_.data()));
  }
  // Zero makes the next OpenWork create the file again.
  work_handle_ = 0;
  Clear();
}

}  // namespace runtime::screen
