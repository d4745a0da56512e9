#include "platform/host/output_queue.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace platform {

OutputQueue::OutputQueue(std::function<bool(std::string_view)> write,
                         std::function<long(std::string_view)> write_now,
                         std::function<void()> failed)
    : write_(std::move(write)), write_now_(std::move(write_now)), on_failure_(std::move(failed)) {
  // Both buffers are sized once; they trade places and never grow.
  queued_.reserve(kOutputQueueBytes);
  writing_.reserve(kOutputQueueBytes);
  writer_ = std::thread([this] { WriteLoop(); });
}

OutputQueue::~OutputQueue() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  work_cv_.notify_all();
  writer_.join();
}

void OutputQueue::Fail(std::unique_lock<std::mutex>& lk) {
  const bool first = !failed_;
  failed_ = true;
  queued_.clear();
  lk.unlock();
  work_cv_.notify_all();
  room_cv_.notify_all();
  if (first) on_failure_();
}

OutputQueue::Put OutputQueue::TryPut(std::string_view bytes) {
  assert(bytes.size() <= kOutputQueueBytes);
  std::unique_lock<std::mutex> lk(mu_);
  if (failed_) return Put::kFailed;
  if (queued_.size() + in_flight_ + bytes.size() > kOutputQueueBytes) return Put::kFull;
  if (!queued_.empty() || in_flight_ != 0) {
    // A writer that has bytes already is not waiting: it comes back for
    // these without a wake-up.
    queued_.append(bytes);
    return Put::kQueued;
  }
  // Nothing on its way: what the link takes now goes straight out.
  direct_ = true;
  in_flight_ = bytes.size();
  lk.unlock();
  const long n = write_now_(bytes);
  lk.lock();
  direct_ = false;
  in_flight_ = 0;
  if (n < 0) {
    Fail(lk);
    return Put::kFailed;
  }
  // Bytes put meanwhile (by another thread) come after the rest of these.
  const std::size_t done = std::min(static_cast<std::size_t>(n), bytes.size());
  queued_.insert(0, bytes.substr(done));
  const bool rest = !queued_.empty();
  lk.unlock();
  // The writer only when there is something for it: a send that went out
  // whole costs no thread switch.
  if (rest) work_cv_.notify_one();
  room_cv_.notify_all();  // a drain waiting for the end
  return Put::kQueued;
}

bool OutputQueue::PutAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kOutputQueueBytes);
    for (;;) {
      const Put put = TryPut(piece);
      if (put == Put::kQueued) break;
      if (put == Put::kFailed || !WaitForRoom(piece.size())) return false;
    }
    bytes.remove_prefix(piece.size());
  }
  return true;
}

bool OutputQueue::WaitForRoom(std::size_t n) {
  std::unique_lock<std::mutex> lk(mu_);
  room_cv_.wait(lk,
                [&] { return failed_ || queued_.size() + in_flight_ + n <= kOutputQueueBytes; });
  return !failed_;
}

bool OutputQueue::Drain() {
  std::unique_lock<std::mutex> lk(mu_);
  room_cv_.wait(lk, [&] { return failed_ || (queued_.empty() && in_flight_ == 0); });
  return !failed_;
}

bool OutputQueue::failed() const {
  std::lock_guard<std::mutex> lk(mu_);
  return failed_;
}

void OutputQueue::WriteLoop() {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    work_cv_.wait(lk, [&] { return !direct_ && (!queued_.empty() || stop_ || failed_); });
    if (failed_ || queued_.empty()) return;  // stopped, and everything is out
    writing_.swap(queued_);
    in_flight_ = writing_.size();
    lk.unlock();
    const bool ok = write_(writing_);
    writing_.clear();
    lk.lock();
    in_flight_ = 0;
    if (!ok) {
      Fail(lk);
      return;
    }
    room_cv_.notify_all();  // room for a line waiting for it, or the end of a drain
  }
}

}  // namespace platform
