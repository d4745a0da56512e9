#include "runtime/data/page_cache.h"

#include <gtest/gtest.h>

#include "runtime/data/data_errors.h"

namespace runtime::data {
namespace {

// A page file that fills page p with the byte p and counts its reads.
class FakePages : public PageFile {
 public:
  explicit FakePages(std::uint16_t id) : id_(id) {}
  std::uint16_t file_id() const override { return id_; }
  format::Status ReadPage(std::uint32_t page, std::span<std::uint8_t, kNdxPageSize> out) override {
    ++reads;
    for (auto& b : out) b = static_cast<std::uint8_t>(page);
    return format::Status();
  }
  format::Status WritePage(std::uint32_t, std::span<const std::uint8_t, kNdxPageSize>) override {
    ++writes;
    return fail_writes ? format::Status(code::kShortWrite) : format::Status();
  }
  int reads = 0;
  int writes = 0;
  bool fail_writes = false;

 private:
  std::uint16_t id_;
};

// Pins and unpins each page in turn, as one step of an index operation.
void Touch(PageCache& cache, PageFile& f, std::initializer_list<std::uint32_t> pages) {
  for (std::uint32_t p : pages) {
    auto b = cache.Pin(f, p);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ((*b)[0], static_cast<std::uint8_t>(p));
    cache.Unpin(f, p);
  }
  cache.ReleasePins();
}

TEST(PageCacheTest, PagesStayCachedAcrossOperationsUntilDropped) {
  PageCache cache;
  FakePages f(1), g(2);
  Touch(cache, f, {1, 2, 3});
  Touch(cache, f, {1, 2, 3});
  EXPECT_EQ(f.reads, 3);
  EXPECT_EQ(cache.hits(), 3);
  // Another file's page 1 is another page.
  Touch(cache, g, {1});
  EXPECT_EQ(g.reads, 1);
  // The file changed elsewhere: its pages are read again.
  cache.DropFile(1);
  Touch(cache, f, {2, 3});
  EXPECT_EQ(f.reads, 5);
}

TEST(PageCacheTest, ReplacementIsRoundRobinFromTheLastSlotTaken) {
  // Three fixed buffers: pages 1, 2, 3 fill them; page 4 replaces the slot
  // after the last one taken (wrapping to the first), page 5 the next.
  PageCache cache;
  FakePages f(1);
  Touch(cache, f, {1, 2, 3, 4, 5});
  EXPECT_EQ(f.reads, 5);
  // 3 is still there; 1 and 2 were replaced by 4 and 5.
  Touch(cache, f, {3, 4, 5});
  EXPECT_EQ(f.reads, 5);
  Touch(cache, f, {1});
  EXPECT_EQ(f.reads, 6);
  Touch(cache, f, {4, 5});  // 1 went into 3's slot
  EXPECT_EQ(f.reads, 6);
}

TEST(PageCacheTest, DynamicBuffersComeAndGoWithTheBalance) {
  PageCache cache;
  FakePages f(1);
  // Room for two more buffers (and a little): five pages fit.
  EXPECT_EQ(cache.AdjustDynamicBuffers(2 * 512 + 100), 2 * 512);
  EXPECT_EQ(cache.dynamic_buffers(), 2);
  Touch(cache, f, {1, 2, 3, 4, 5});
  Touch(cache, f, {1, 2, 3, 4, 5});
  EXPECT_EQ(f.reads, 5);
  // Pinned buffers are kept when memory runs short; the others go, from the
  // highest slot down, with their pages.
  auto pinned = cache.Pin(f, 5);
  ASSERT_TRUE(pinned.ok());
  EXPECT_EQ(cache.AdjustDynamicBuffers(-2 * 512), -512);
  EXPECT_EQ(cache.dynamic_buffers(), 1);
  cache.ReleasePins();
  EXPECT_EQ(cache.AdjustDynamicBuffers(-1), -512);
  EXPECT_EQ(cache.dynamic_buffers(), 0);
  // Four pages in three buffers: once the buffers are taken, every round
  // of the four misses four times.
  Touch(cache, f, {1, 2, 3, 4});
  f.reads = 0;
  Touch(cache, f, {1, 2, 3, 4});
  Touch(cache, f, {1, 2, 3, 4});
  EXPECT_EQ(f.reads, 8);
  // The limit: 27 dynamic buffers at most, whatever the balance.
  EXPECT_EQ(cache.AdjustDynamicBuffers(1 << 20), 27 * 512);
  EXPECT_EQ(cache.dynamic_buffers(), 27);
  cache.DropFile(1);
  f.reads = 0;
  for (std::uint32_t p = 1; p <= 30; ++p) {
    auto b = cache.Pin(f, p);
    ASSERT_TRUE(b.ok()) << p;
  }
  EXPECT_EQ(f.reads, 30);
  EXPECT_EQ(cache.Pin(f, 31).status().code(), code::kNoPageBuffer);
  cache.ReleasePins();
  Touch(cache, f, {1, 30});
  EXPECT_EQ(f.reads, 30);
}

TEST(PageCacheTest, AllFixedBuffersPinnedIs1149) {
  PageCache cache;
  FakePages f(1);
  for (std::uint32_t p = 1; p <= 3; ++p) ASSERT_TRUE(cache.Pin(f, p).ok());
  EXPECT_EQ(cache.pinned_count(), 3);
  EXPECT_EQ(cache.Pin(f, 4).status().code(), code::kNoPageBuffer);
  EXPECT_EQ(cache.PinNew(f, 4).status().code(), code::kNoPageBuffer);
  // A page already held is found while everything is pinned.
  EXPECT_TRUE(cache.Pin(f, 2).ok());
  cache.ReleasePins();
  EXPECT_EQ(cache.pinned_count(), 0);
  EXPECT_TRUE(cache.Pin(f, 4).ok());
}

TEST(PageCacheTest, APageWhoseWriteFailedIsReadAgain) {
  PageCache cache;
  FakePages f(1);
  auto b = cache.Pin(f, 7);
  ASSERT_TRUE(b.ok());
  (*b)[0] = 0xEE;  // a change that never reached the file
  f.fail_writes = true;
  EXPECT_FALSE(cache.Write(f, 7).ok());
  cache.ReleasePins();
  auto again = cache.Pin(f, 7);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)[0], 7);
  EXPECT_EQ(f.reads, 2);
}

}  // namespace
}  // namespace runtime::data
