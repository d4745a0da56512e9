// The index page cache: 30 slots of 512-byte page buffers shared by the
// open indexes of a run, looked up by (index file, page number). Three
// buffers are always there; up to 27 more ("dynamic index buffers") come
// and go with free memory. The cache holds no dirty pages: a changed page is
// written to its file at once, so dropping a buffer never loses data.
//
// Slot states: free (no page) / loaded (holds a page) / pinned (loaded and
// in use by the running index operation; never replaced). A slot without a
// buffer is always free.
#ifndef RUNTIME_DATA_PAGE_CACHE_H_
#define RUNTIME_DATA_PAGE_CACHE_H_

#include <array>
#include <cstdint>
#include <span>

#include "format/status.h"
#include "runtime/data/limits.h"
#include "runtime/data/ndx_layout.h"

namespace runtime::data {

// Where a page comes from on a miss and goes on a write.
class PageFile {
 public:
  virtual ~PageFile() = default;
  virtual std::uint16_t file_id() const = 0;
  // Reads page `page` and checks its contents (1163 for a damaged page).
  virtual format::Status ReadPage(std::uint32_t page,
                                  std::span<std::uint8_t, kNdxPageSize> out) = 0;
  virtual format::Status WritePage(std::uint32_t page,
                                   std::span<const std::uint8_t, kNdxPageSize> in) = 0;
};

class PageCache {
 public:
  PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  // The page's buffer, loaded on a miss and pinned until Unpin() or
  // ReleasePins(). 1149 when every slot with a buffer is pinned.
  format::Result<std::uint8_t*> Pin(PageFile& file, std::uint32_t page);
  // A pinned buffer for a page that has never been written (zeroed, not
  // read).
  format::Result<std::uint8_t*> PinNew(PageFile& file, std::uint32_t page);
  // Writes the pinned page's buffer to its file.
  format::Status Write(PageFile& file, std::uint32_t page);
  void Unpin(PageFile& file, std::uint32_t page);
  // The end of an index operation: every pin goes.
  void ReleasePins();

  // Forgets the pages of one file (closed, emptied or changed elsewhere),
  // or one page of it.
  void DropFile(std::uint16_t file_id);
  void DropPage(std::uint16_t file_id, std::uint32_t page);

  // The per-instruction adjustment. `balance` is free memory minus the
  // reserve, in bytes. Adds buffers while the balance allows 512 more and
  // fewer than 27 dynamic buffers exist; gives unpinned dynamic buffers back
  // while the balance is negative. Returns the bytes taken (positive) or
  // given back (negative), for the caller's pool accounting.
  int AdjustDynamicBuffers(long balance);
  int dynamic_buffers() const { return dynamic_; }
  int pinned_count() const;

  // Counters for tests and the benchmark.
  long hits() const { return hits_; }
  long misses() const { return misses_; }

 private:
  struct Slot {
    bool has_buffer = false;
    bool loaded = false;
    bool stale = false;  // its write failed: found by no lookup
    int pins = 0;
    std::uint16_t file_id = 0;
    std::uint32_t page = 0;
  };
  int Find(std::uint16_t file_id, std::uint32_t page) const;
  void SetLimit();
  format::Result<int> TakeSlot();

  std::array<Slot, kPageCacheSlots> slots_{};
  std::array<Page, kPageCacheSlots> buffers_{};
  int dynamic_ = 0;
  // One past the highest slot with a buffer: the slots from here on are
  // free and have no buffer, so no lookup or scan needs to visit them.
  int limit_ = kFixedPageBuffers;
  int last_ = 0;    // round-robin start: the slot last taken for a page
  int pinned_ = 0;  // pins held over all slots
  long hits_ = 0;
  long misses_ = 0;
};

}  // namespace runtime::data

#endif  // RUNTIME_DATA_PAGE_CACHE_H_
