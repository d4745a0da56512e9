#include "platform/host/output_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
namespace {

// A caller's link for the queue: it takes up to `now_limit` bytes at once
// (WriteNow), and the writer's blocking writes wait while it is stalled.
// `gone_now` fails the next WriteNow; `fail_writes` fails the writer's
// writes.
struct Link {
  std::mutex mu;
  std::condition_variable cv;
  std::string sink;
  bool stalled = false;
  long now_limit = 0;
  bool gone_now = false;
  bool fail_writes = false;
  std::atomic<int> failures{0};

  std::unique_ptr<OutputQueue> MakeQueue() {
    return std::make_unique<OutputQueue>(
        [this](std::string_view bytes) {
          std::unique_lock<std::mutex> lk(mu);
          cv.wait(lk, [&] { return !stalled; });
          if (fail_writes) return false;
          sink.append(bytes);
          return true;
        },
        [this](std::string_view bytes) -> long {
          std::lock_guard<std::mutex> lk(mu);
          if (gone_now) return -1;
          const std::size_t n = std::min<std::size_t>(bytes.size(), now_limit);
          sink.append(bytes.substr(0, n));
          return static_cast<long>(n);
        },
        [this] { ++failures; });
  }
  void Stall(bool on) {
    {
      std::lock_guard<std::mutex> lk(mu);
      stalled = on;
    }
    cv.notify_all();
  }
  std::string Sink() {
    std::lock_guard<std::mutex> lk(mu);
    return sink;
  }
};

std::string Piece(int i) { return "<" + std::to_string(i) + ":" + std::string(i % 300, 'x') + ">"; }

TEST(OutputQueue, BytesGoOutWholeAndInOrderThroughAStall) {
  Link link;
  link.now_limit = 5;
  link.Stall(true);
  auto q = link.MakeQueue();
  // Nothing on its way: the link takes 5 bytes there and then, the writer
  // the rest (and stalls on it).
  std::string want = "hello world";
  ASSERT_EQ(q->TryPut(want), OutputQueue::Put::kQueued);
  EXPECT_EQ(link.Sink(), "hello");
  // The queue fills up to its size, and no further.
  std::size_t held = want.size() - 5;
  int i = 0;
  for (;; ++i) {
    const std::string p = Piece(i);
    const OutputQueue::Put put = q->TryPut(p);
    if (put == OutputQueue::Put::kFull) {
      EXPECT_GT(held + p.size(), kOutputQueueBytes);
      break;
    }
    ASSERT_EQ(put, OutputQueue::Put::kQueued);
    want += p;
    held += p.size();
  }
  EXPECT_LE(held, kOutputQueueBytes);
  // A put that waits for room gets it once the link goes on.
  std::atomic<bool> put_done{false};
  std::thread waiter([&] {
    const std::string p = Piece(i);
    EXPECT_TRUE(q->PutAll(p));
    put_done = true;
  });
  EXPECT_FALSE(put_done);
  want += Piece(i);
  link.Stall(false);
  waiter.join();
  EXPECT_TRUE(q->Drain());
  EXPECT_EQ(link.Sink(), want);
  EXPECT_EQ(link.failures, 0);
}

TEST(OutputQueue, AGoneCallerFailsTheSendAndEveryWaitOnce) {
  {
    // Found by the send itself.
    Link link;
    link.gone_now = true;
    auto q = link.MakeQueue();
    EXPECT_EQ(q->TryPut("x"), OutputQueue::Put::kFailed);
    EXPECT_EQ(q->TryPut("y"), OutputQueue::Put::kFailed);
    EXPECT_TRUE(q->failed());
    EXPECT_FALSE(q->Drain());
    EXPECT_FALSE(q->WaitForRoom(1));
    EXPECT_EQ(link.failures, 1);
  }
  {
    // Found by the writer, while a put waits for room: the wait ends.
    Link link;
    link.Stall(true);
    link.fail_writes = true;
    auto q = link.MakeQueue();
    const std::string big(kOutputQueueBytes, 'z');
    ASSERT_EQ(q->TryPut(big), OutputQueue::Put::kQueued);
    std::atomic<bool> put_failed{false};
    std::thread waiter([&] { put_failed = !q->PutAll("more"); });
    link.Stall(false);
    waiter.join();
    EXPECT_TRUE(put_failed);
    EXPECT_EQ(q->TryPut("again"), OutputQueue::Put::kFailed);
    EXPECT_FALSE(q->Drain());
    EXPECT_EQ(link.Sink(), "");
    EXPECT_EQ(link.failures, 1);
  }
}

TEST(OutputQueue, StoppingWritesWhatIsQueuedFirst) {
  Link link;
  link.Stall(true);
  auto q = link.MakeQueue();
  std::string want;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(q->TryPut(Piece(i)), OutputQueue::Put::kQueued);
    want += Piece(i);
  }
  std::thread release([&] { link.Stall(false); });
  q.reset();
  release.join();
  EXPECT_EQ(link.Sink(), want);
}

}  // namespace
}  // namespace platform
