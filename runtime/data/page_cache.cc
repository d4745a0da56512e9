#include "runtime/data/page_cache.h"

#include <cassert>

#include "runtime/data/data_errors.h"

namespace runtime::data {

using format::Result;
using format::Status;

PageCache::PageCache() {
  for (int i = 0; i < kFixedPageBuffers; ++i) slots_[static_cast<std::size_t>(i)].has_buffer = true;
}

void PageCache::SetLimit() {
  limit_ = kPageCacheSlots;
  while (limit_ > kFixedPageBuffers && !slots_[static_cast<std::size_t>(limit_ - 1)].has_buffer)
    --limit_;
}

int PageCache::Find(std::uint16_t file_id, std::uint32_t page) const {
  for (int i = 0; i < limit_; ++i) {
    const Slot& s = slots_[static_cast<std::size_t>(i)];
    if (s.loaded && !s.stale && s.file_id == file_id && s.page == page) return i;
  }
  return -1;
}

Result<int> PageCache::TakeSlot() {
  // A free slot with a buffer first.
  for (int i = 0; i < limit_; ++i) {
    const Slot& s = slots_[static_cast<std::size_t>(i)];
    if (s.has_buffer && !s.loaded) return i;
  }
  // Otherwise round-robin from the last slot taken, for one not pinned
  // (the slots past limit_ have no buffer and are passed over).
  int i = last_ + 1 >= limit_ ? 0 : last_ + 1;
  for (int k = 0; k < limit_; ++k, i = i + 1 == limit_ ? 0 : i + 1) {
    const Slot& s = slots_[static_cast<std::size_t>(i)];
    if (s.has_buffer && s.pins == 0) return i;
  }
  return code::kNoPageBuffer;
}

Result<std::uint8_t*> PageCache::Pin(PageFile& file, std::uint32_t page) {
  int i = Find(file.file_id(), page);
  if (i >= 0) {
    ++hits_;
  } else {
    ++misses_;
    auto t = TakeSlot();
    if (!t.ok()) return t.status();
    i = *t;
    Slot& s = slots_[static_cast<std::size_t>(i)];
    s.loaded = false;
    s.stale = false;
    Status st = file.ReadPage(page, buffers_[static_cast<std::size_t>(i)]);
    if (!st.ok()) return st;
    s.loaded = true;
    s.file_id = file.file_id();
    s.page = page;
    last_ = i;
  }
  ++slots_[static_cast<std::size_t>(i)].pins;
  ++pinned_;
  return buffers_[static_cast<std::size_t>(i)].data();
}

Result<std::uint8_t*> PageCache::PinNew(PageFile& file, std::uint32_t page) {
  int i = Find(file.file_id(), page);
  if (i < 0) {
    auto t = TakeSlot();
    if (!t.ok()) return t.status();
    i = *t;
    last_ = i;
  }
  Slot& s = slots_[static_cast<std::size_t>(i)];
  buffers_[static_cast<std::size_t>(i)].fill(0);
  s.stale = false;
  s.loaded = true;
  s.file_id = file.file_id();
  s.page = page;
  ++s.pins;
  ++pinned_;
  return buffers_[static_cast<std::size_t>(i)].data();
}

Status PageCache::Write(PageFile& file, std::uint32_t page) {
  const int i = Find(file.file_id(), page);
  assert(i >= 0 && slots_[static_cast<std::size_t>(i)].pins > 0);
  Slot& slot = slots_[static_cast<std::size_t>(i)];
  Status s = file.WritePage(page, buffers_[static_cast<std::size_t>(i)]);
  // A page whose write failed may differ from the file: no lookup finds it
  // again, and the slot is free once the operation lets go of it.
  if (!s.ok()) slot.stale = true;
  return s;
}

void PageCache::Unpin(PageFile& file, std::uint32_t page) {
  for (int i = 0; i < limit_; ++i) {
    Slot& s = slots_[static_cast<std::size_t>(i)];
    if (s.loaded && s.file_id == file.file_id() && s.page == page && s.pins > 0) {
      --pinned_;
      if (--s.pins == 0 && s.stale) s = Slot{.has_buffer = true};
      return;
    }
  }
}

void PageCache::ReleasePins() {
  // Nothing pinned: no slot is stale either (a slot turns stale only
  // while pinned, and is freed when its last pin goes).
  if (pinned_ == 0) return;
  pinned_ = 0;
  for (int i = 0; i < limit_; ++i) {
    Slot& s = slots_[static_cast<std::size_t>(i)];
    s.pins = 0;
    if (s.stale) s = Slot{.has_buffer = s.has_buffer};
  }
}

int PageCache::pinned_count() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.pins > 0 ? 1 : 0;
  return n;
}

void PageCache::DropFile(std::uint16_t file_id) {
  for (Slot& s : slots_) {
    if (s.loaded && s.file_id == file_id && s.pins == 0) s.loaded = false;
  }
}

void PageCache::DropPage(std::uint16_t file_id, std::uint32_t page) {
  const int i = Find(file_id, page);
  if (i >= 0 && slots_[static_cast<std::size_t>(i)].pins == 0)
    slots_[static_cast<std::size_t>(i)].loaded = false;
}

int PageCache::AdjustDynamicBuffers(long balance) {
  int bytes = 0;
  while (balance >= static_cast<long>(kNdxPageSize) && dynamic_ < kMaxDynamicPageBuffers) {
    int i = kFixedPageBuffers;
    while (slots_[static_cast<std::size_t>(i)].has_buffer) ++i;  // dynamic_ < 27: one is free
    Slot& s = slots_[static_cast<std::size_t>(i)];
    s = Slot{};
    s.has_buffer = true;
    ++dynamic_;
    balance -= static_cast<long>(kNdxPageSize);
    bytes += static_cast<int>(kNdxPageSize);
  }
  // Give back from the highest dynamic slot down, skipping pinned ones.
  for (int i = kPageCacheSlots - 1; i >= kFixedPageBuffers && balance < 0; --i) {
    Slot& s = slots_[static_cast<std::size_t>(i)];
    if (!s.has_buffer || s.pins > 0) continue;
    s = Slot{};
    --dynamic_;
    balance += static_cast<long>(kNdxPageSize);
    bytes -= static_cast<int>(kNdxPageSize);
  }
  SetLimit();
  return bytes;
}

}  // namespace runtime::data
