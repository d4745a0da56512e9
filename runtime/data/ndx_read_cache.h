// The read cache of an open index file: its pages as they are in the file,
// behind the run's 30-slot page cache, so that a page once read is not read
// from the file again when a slot has to take it back. There is one read
// cache per open DOS handle, shared by every index object on that handle:
// the lines that use an index share its handle, so a page that one line
// writes is what the others find here.
//
// Every page write through an index object puts the bytes written here; a
// failed write drops the page (the file may hold either version); emptying,
// creating or building the file on the handle clears it, and so does the
// mark that another line changed the index (its change may have come
// through a handle of its own, and the header and position are read again
// then anyway). Pages are held in
// blocks of 64 that are taken on first use, up to kNdxReadCachePages pages
// of a file; pages beyond are always read from the file.
#ifndef RUNTIME_DATA_NDX_READ_CACHE_H_
#define RUNTIME_DATA_NDX_READ_CACHE_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/dos/dos.h"
#include "runtime/data/ndx_layout.h"

namespace runtime::data {

// 8 MiB of pages per index file at most.
inline constexpr std::uint32_t kNdxReadCachePages = 16384;

class NdxReadCache {
 public:
  // The cache of (dos, handle), made on first use; it lives while some
  // index object holds it.
  static std::shared_ptr<NdxReadCache> Of(platform::Dos& dos, int handle);
  // The file on (dos, handle) was made anew: any cache of it is cleared.
  static void Forget(platform::Dos& dos, int handle);

  NdxReadCache() = default;
  NdxReadCache(const NdxReadCache&) = delete;
  NdxReadCache& operator=(const NdxReadCache&) = delete;

  // The page's bytes, or null when it is not held; `checked` says whether
  // the bytes passed the page check since they were put here.
  const std::uint8_t* Find(std::uint32_t page, bool& checked) const {
    const std::uint32_t b = page / kBlockPages;
    if (b >= blocks_.size() || !blocks_[b]) return nullptr;
    const Block& k = *blocks_[b];
    const std::uint32_t i = page % kBlockPages;
    if (!k.held[i]) return nullptr;
    checked = k.checked[i];
    return k.pages[i].data();
  }
  void Put(std::uint32_t page, std::span<const std::uint8_t, kNdxPageSize> bytes);
  // The held bytes of `page` passed the page check (which depends only on
  // the file's sizes and a page count that never shrinks while it is held).
  void MarkChecked(std::uint32_t page) {
    const std::uint32_t b = page / kBlockPages;
    if (b < blocks_.size() && blocks_[b]) blocks_[b]->checked[page % kBlockPages] = true;
  }
  void Drop(std::uint32_t page);
  void Clear();

  // Pages are held in blocks of this many (page / kBlockPages).
  static constexpr std::uint32_t kBlockPages = 64;

 private:
  struct Block {
    std::array<Page, kBlockPages> pages;
    std::bitset<kBlockPages> held;
    std::bitset<kBlockPages> checked;
  };
  std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace runtime::data

#endif  // RUNTIME_DATA_NDX_READ_CACHE_H_
