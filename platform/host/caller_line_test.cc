#include "platform/host/caller_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Writes `bytes` to the non-blocking `fd` from `at` on until the reader
// stops taking them (nothing goes in for a while); returns where it got.
std::size_t WriteUntilStalled(int fd, const std::string& bytes, std::size_t at) {
  int refused = 0;
  for (const auto until = Clock::now() + std::chrono::seconds(20);
       at < bytes.size() && refused < 50 && Clock::now() < until;) {
    const ssize_t n = write(fd, bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at));
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      refused = 0;
    } else {
      ++refused;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return at;
}

// A caller line over a pipe, with a host whose module is never entered:
// the reader thread takes the keys as they come, up to the typed-ahead
// limit; then the caller's link holds the rest until the program takes
// keys, and every key comes in the order typed.
TEST(CallerLine, KeysTypedAheadAreBoundedAndKeptInOrder) {
  NaloomHeader header{};
  Host host(header, nullptr, false);
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(keys[1], F_SETFL, O_NONBLOCK), 0);
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto line = std::make_unique<CallerLine>(
      host, LineSettings{}, std::make_unique<FdConnection>(keys[0], out), CallerOptions{});

  std::string typed(1 << 18, '\0');
  for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = static_cast<char>(i % 251);
  std::size_t written = WriteUntilStalled(keys[1], typed, 0);
  // The line's limit, one read of the reader and the pipe's own buffer
  // (64 KiB): far less than what was typed.
  EXPECT_GE(written, kMaxTypedAhead);
  EXPECT_LT(written, typed.size()) << "the line took every key typed ahead";

  host.Lock(*line);
  std::string got;
  for (;;) {
    while (got.size() < written) got.push_back(static_cast<char>(line->ReadKey()));
    if (written == typed.size()) break;
    const std::size_t before = written;
    written = WriteUntilStalled(keys[1], typed, written);
    if (written == before) break;  // taking keys did not let the caller go on
  }
  host.Unlock(*line);
  EXPECT_EQ(got.size(), typed.size());
  EXPECT_TRUE(got == typed);
  close(keys[1]);
  line.reset();  // the reader and writer threads end
  close(keys[0]);
  close(out);
}

// A link whose writes wait until the test lets them go on, and that takes
// nothing without waiting: every byte goes through the writer thread.
class HeldLink : public Connection {
 public:
  bool Receive(int timeout_ms, std::string&, int wake_fd) override {
    pollfd p{wake_fd, POLLIN, 0};
    (void)poll(&p, wake_fd >= 0 ? 1 : 0, timeout_ms);
    return true;
  }
  bool WriteWire(std::string_view wire) override {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [&] { return !held_; });
    sink_.append(wire);
    return true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      held_ = false;
    }
    cv_.notify_all();
  }
  std::string sink() {
    std::lock_guard<std::mutex> lk(mu_);
    return sink_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = true;
  std::string sink_;
};

TEST(CallerLine, TheEndOfARunWaitsForTheOutputOnItsWay) {
  NaloomHeader header{};
  Host host(header, nullptr, false);
  auto link = std::make_unique<HeldLink>();
  HeldLink& held = *link;
  CallerLine line(host, LineSettings{}, std::move(link), CallerOptions{});
  host.Lock(line);
  const std::uint8_t text[] = {'l', 'a', 's', 't', NALOOM_TEXT_END};
  EXPECT_EQ(line.Send(text), 0);
  host.Unlock(line);
  std::atomic<bool> ended{false};
  std::thread end([&] {
    line.RunEnded();
    ended = true;
  });
  // While the link holds the bytes, the end of the run waits for them.
  for (const auto until = Clock::now() + std::chrono::milliseconds(200);
       !ended && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(ended);
  held.Release();
  end.join();
  EXPECT_EQ(held.sink(), "last");
  // The host's last words come after them.
  ASSERT_TRUE(held.SendBytes("\r\n"));
  EXPECT_EQ(held.sink(), "last\r\n");
}

}  // namespace
}  // namespace platform
