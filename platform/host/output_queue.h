// Bytes on their way to one caller. The line puts what it sends and goes
// on: while nothing is on its way, the bytes that the caller's link takes
// at once are written there and then (so a caller who is gone is found
// out by the send itself), and the rest waits in the queue for the queue's
// own writer thread. So a caller whose link is slow or stalled holds up
// its own line only, and only once the queue is full; a full queue waits
// for room, which the caller's link gives or a failed write ends (a
// socket's send limit bounds every write).
//
// The bytes go out whole and in the order they were put. The queue never
// holds more than kOutputQueueBytes (queued and being written together).
//
// Locks: the queue's mutex is the innermost lock of a line: it is taken
// with a line's input mutex held (never the other way round), and neither
// `write`, `write_now` nor `failed` runs with it held.
#ifndef PLATFORM_HOST_OUTPUT_QUEUE_H_
#define PLATFORM_HOST_OUTPUT_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// A screen of output and then some: a caller's terminal takes a screen in
// one go, and a caller who stops reading is found out no later than by the
// socket's send limit.
inline constexpr std::size_t kOutputQueueBytes = 16384;

class OutputQueue {
 public:
  // `write` writes bytes to the caller and may block; false when they
  // cannot be delivered. It runs on the writer thread only. `write_now`
  // writes what the caller's link takes without waiting and returns how
  // many bytes that was, or -1 when the caller is gone; it runs on the
  // thread that puts, while nothing else is being written. `failed` runs
  // once, after the first failed write, on the thread that found it: from
  // then on the queue takes nothing more.
  OutputQueue(std::function<bool(std::string_view)> write,
              std::function<long(std::string_view)> write_now, std::function<void()> failed);
  // Stops the writer once what is queued is written (or a write failed).
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  enum class Put { kQueued, kFull, kFailed };
  // Takes all of `bytes` (kQueued), or nothing when they do not fit now
  // (kFull) or a write has failed (kFailed). Never waits for the caller.
  // REQUIRES: bytes.size() <= kOutputQueueBytes.
  Put TryPut(std::string_view bytes);
  // Takes all of `bytes`, waiting for room as often as needed; false when
  // a write has failed.
  bool PutAll(std::string_view bytes);
  // Waits until `n` bytes fit (true) or a write has failed (false).
  bool WaitForRoom(std::size_t n);
  // Waits until every byte put is written (true) or a write has failed
  // (false).
  bool Drain();
  bool failed() const;

 private:
  void WriteLoop();
  // Marks the queue failed and, the first time, says so. Takes `lk`
  // (holding mu_) and returns with mu_ free.
  void Fail(std::unique_lock<std::mutex>& lk);

  std::function<bool(std::string_view)> write_;
  std::function<long(std::string_view)> write_now_;
  std::function<void()> on_failure_;
  mutable std::mutex mu_;
  std::condition_variable work_cv_;  // the writer waits for bytes
  std::condition_variable room_cv_;  // puts and drains wait for the writer
  std::string queued_;   // under mu_: waiting for the writer
  std::string writing_;  // the writer's alone while `in_flight_` is set
  // Bytes being written, by the writer or by a putting thread (`direct_`).
  std::size_t in_flight_ = 0;
  bool direct_ = false;
  bool failed_ = false;
  bool stop_ = false;
  std::thread writer_;
};

}  // namespace platform

#endif  // PLATFORM_HOST_OUTPUT_QUEUE_H_
