#include "runtime/data/ndx_read_cache.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace runtime::data {

namespace {

struct Holder {
  const platform::Dos* dos;
  int handle;
  std::weak_ptr<NdxReadCache> cache;
};

// The caches of the open handles. Lines open and close indexes on threads
// of their own, so the list has a lock; a cache's pages are read and
// written only by the line that runs.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::vector<Holder>& Holders() {
  static std::vector<Holder> h;
  return h;
}

}  // namespace

std::shared_ptr<NdxReadCache> NdxReadCache::Of(platform::Dos& dos, int handle) {
  std::lock_guard<std::mutex> g(Lock());
  std::vector<Holder>& all = Holders();
  std::erase_if(all, [](const Holder& h) { return h.cache.expired(); });
  for (const Holder& h : all) {
    if (h.dos == &dos && h.handle == handle) return h.cache.lock();
  }
  auto made = std::make_shared<NdxReadCache>();
  all.push_back(Holder{&dos, handle, made});
  return made;
}

void NdxReadCache::Forget(platform::Dos& dos, int handle) {
  std::lock_guard<std::mutex> g(Lock());
  for (const Holder& h : Holders()) {
    if (h.dos != &dos || h.handle != handle) continue;
    if (auto c = h.cache.lock()) c->Clear();
  }
}

void NdxReadCache::Put(std::uint32_t page, std::span<const std::uint8_t, kNdxPageSize> bytes) {
  if (page >= kNdxReadCachePages) return;
  const std::uint32_t b = page / kBlockPages;
  if (b >= blocks_.size()) blocks_.resize(b + 1);
  if (!blocks_[b]) blocks_[b] = std::make_unique<Block>();
  Block& k = *blocks_[b];
  const std::uint32_t i = page % kBlockPages;
  std::memcpy(k.pages[i].data(), bytes.data(), kNdxPageSize);
  k.held[i] = true;
  k.checked[i] = false;
}

void NdxReadCache::Drop(std::uint32_t page) {
  const std::uint32_t b = page / kBlockPages;
  if (b < blocks_.size() && blocks_[b]) blocks_[b]->held[page % kBlockPages] = false;
}

void NdxReadCache::Clear() {
  for (auto& b : blocks_) {
    if (b) {
      b->held.reset();
      b->checked.reset();
    }
  }
}

}  // namespace runtime::data
