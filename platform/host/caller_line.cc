#include "platform/host/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/terminal_keys.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::size_t TextLength(const std::uint8_t* text) {
  std::size_t n = 0;
  while (n < NALOOM_MAX_SEND && text[n] != NALOOM_TEXT_END) ++n;
  return n;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WaitReadable(int fd, int timeout_ms, int wake_fd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int r = poll(p, wake_fd >= 0 ? 2 : 1, timeout_ms);
  return r > 0 && p[0].revents != 0;
}

bool Connection::SendBytes(std::string_view bytes) {
  std::string wire;
  TakeReplies(wire);
  Encode(bytes, wire);
  return WriteWire(wire);
}

bool FdConnection::Receive(int timeout_ms, std::string& out, int wake_fd) {
  if (eof_) return false;
  if (!WaitReadable(in_fd_, timeout_ms, wake_fd)) return true;
  char buf[4096];
  const ssize_t n = read(in_fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  out.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool FdConnection::WriteWire(std::string_view wire) { return WriteAll(out_fd_, wire); }

long FdConnection::WriteNow(std::string_view wire) {
  if (!look_first_.load(std::memory_order_relaxed)) {
    // A write that never waits (pipes take it, /dev/null, sockets): one
    // system call a send.
    iovec v{const_cast<char*>(wire.data()), wire.size()};
    const ssize_t n = pwritev2(out_fd_, &v, 1, -1, RWF_NOWAIT);
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EINTR) return 0;
    if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) return -1;
    look_first_.store(true, std::memory_order_relaxed);  // a terminal, a file
  }
  // A descriptor that is ready takes a small write whole without waiting
  // (a terminal's room is more than this); one whose reader is gone
  // reports an error or a hang-up, and the write fails.
  constexpr std::size_t kSmallWrite = 512;
  pollfd p{out_fd_, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) return 0;
  if ((p.revents & POLLNVAL) != 0) return -1;
  const ssize_t n = write(out_fd_, wire.data(), std::min(wire.size(), kSmallWrite));
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  return n;
}

std::string TerminalBytes(std::string_view cp437, const CallerOptions& options) {
  std::string out;
  out.reserve(cp437.size() + 8);
  for (char c : cp437) {
    if (options.line_ends && (c == '\r' || c == '\n')) {
      out += "\r\n";
    } else if (options.charset == Charset::kUtf8) {
      AppendCp437AsUtf8(std::string_view(&c, 1), out);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

CallerLine::CallerLine(Host& host, LineSettings settings, std::unique_ptr<Connection> connection,
                       CallerOptions options)
    : Line(host, std::move(settings)),
      connection_(std::move(connection)),
      options_(options),
      last_key_(Clock::now()) {
  wire_.reserve(kOutputQueueBytes);
  out_ = std::make_unique<OutputQueue>(
      [this](std::string_view wire) { return connection_->WriteWire(wire); },
      [this](std::string_view wire) { return connection_->WriteNow(wire); },
      [this] {
        // The caller cannot be written to: gone, as if it had hung up.
        std::lock_guard<std::mutex> lk(in_mu_);
        eof_ = true;
        news_.store(true, std::memory_order_release);
        in_cv_.notify_all();
      });
  if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  reader_ = std::thread([this] { ReadLoop(); });
}

CallerLine::~CallerLine() {
  StopReading();
  out_.reset();  // writes what is queued, then stops
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void CallerLine::StopReading() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(in_mu_);
    stop_reading_ = true;
  }
  in_cv_.notify_all();
  if (wake_[1] >= 0) {
    const char b = 0;
    (void)!write(wake_[1], &b, 1);
  }
  reader_.join();
}

void CallerLine::RunEnded() {
  (void)out_->Drain();
  StopReading();
}

void CallerLine::ReadLoop() {
  std::string got;
  std::string replies;
  for (;;) {
    {
      // The program has not taken the keys typed ahead: the caller waits
      // (the end of the call's time still comes).
      std::unique_lock<std::mutex> lk(in_mu_);
      while (!stop_reading_ && keys_.size() >= kMaxTypedAhead) {
        if (!options_.ends_at) {
          in_cv_.wait(lk);
        } else if (Clock::now() < *options_.ends_at) {
          in_cv_.wait_until(lk, *options_.ends_at);
        } else {
          time_up_ = true;
          UpdateNews();
          in_cv_.notify_all();
          return;
        }
      }
      if (stop_reading_) return;
    }
    int ms = 200;
    if (options_.ends_at) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*options_.ends_at - Clock::now());
      ms = static_cast<int>(std::clamp<long>(left.count() + 1, 0, ms));
    }
    got.clear();
    const bool open = connection_->Receive(ms, got, wake_[0]);
    replies.clear();
    connection_->TakeReplies(replies);
    // The answers to the caller's negotiations, in turn with the program's
    // output. While the queue is full the reader waits, and the caller's
    // keys wait with it; a caller who reads nothing meanwhile is hung up
    // by the send limit, which ends the wait.
    if (!replies.empty()) (void)out_->PutAll(replies);
    bool stop = false;
    {
      std::lock_guard<std::mutex> lk(in_mu_);
      TakeKeys(got);
      if (!open) eof_ = true;
      if (options_.ends_at && Clock::now() >= *options_.ends_at) time_up_ = true;
      UpdateNews();
      in_cv_.notify_all();
      stop = eof_ || time_up_;
    }
    if (stop) return;
    if (wake_[0] >= 0) {
      pollfd p{wake_[0], POLLIN, 0};
      if (poll(&p, 1, 0) > 0) return;  // the run is over
    }
  }
}

bool CallerLine::GoneNow() const {
  return eof_ && (options_.hangup_at_once || hung_up_ || out_->failed());
}

void CallerLine::UpdateNews() {
  news_.store(!keys_.empty() || time_up_ || GoneNow(), std::memory_order_release);
}

void CallerLine::HangUp() {
  std::lock_guard<std::mutex> lk(in_mu_);
  eof_ = true;
  hung_up_ = true;
  UpdateNews();
  in_cv_.notify_all();
}

void CallerLine::TakeKeys(std::string_view bytes) {
  if (!bytes.empty()) last_key_ = Clock::now();
  // A UTF-8 caller has a terminal of today: its editing keys as a BBS
  // terminal sends them.
  if (options_.charset == Charset::kUtf8) {
    translated_.clear();
    TranslateTerminalKeys(bytes, translated_);
    bytes = translated_;
  }
  for (char ch : bytes) {
    auto b = static_cast<std::uint8_t>(ch);
    if (options_.telnet_keys) {
      // Enter arrives as CR LF or CR NUL (or a bare LF): one CR.
      const bool follows_cr = after_cr_;
      after_cr_ = b == '\r';
      if (follows_cr && (b == '\n' || b == 0)) continue;
      if (b == '\n') b = '\r';
    }
    if (options_.charset == Charset::kUtf8) {
      std::uint8_t key = 0;
      if (utf8_.Feed(b, key)) keys_.push_back(key);
    } else {
      keys_.push_back(b);
    }
  }
}

bool CallerLine::Queue(std::string_view wire, bool holding_lock) {
  while (!wire.empty()) {
    const std::string_view piece = wire.substr(0, kOutputQueueBytes);
    for (;;) {
      const OutputQueue::Put put = out_->TryPut(piece);
      if (put == OutputQueue::Put::kQueued) break;
      if (put == OutputQueue::Put::kFailed) return false;
      // The caller reads slower than the program writes: the line waits
      // for room as a key wait waits for a key, and the other lines go on.
      if (holding_lock) host_.Unlock(*this);
      const bool room = out_->WaitForRoom(piece.size());
      if (holding_lock) host_.Lock(*this);
      if (!room) return false;
    }
    wire.remove_prefix(piece.size());
  }
  return true;
}

bool CallerLine::Deliver(std::string_view bytes, bool holding_lock) {
  wire_.clear();
  connection_->Encode(bytes, wire_);
  return Queue(wire_, holding_lock);
}

void CallerLine::EndSession(const char* reason, std::string_view notice) {
  drop_reason_ = reason;
  (void)Deliver(TerminalBytes(notice, options_), true);
  std::lock_guard<std::mutex> lk(in_mu_);
  eof_ = true;
  time_up_ = false;
  UpdateNews();
}

bool CallerLine::TimeIsUp() {
  {
    std::lock_guard<std::mutex> lk(in_mu_);
    if (!time_up_ || eof_) return false;
  }
  EndSession("time", "\rYour time is up. Goodbye.\r");
  return true;
}

void CallerLine::WaitForInput(int ms, bool for_key) {
  if (TimeIsUp()) return;
  bool idle = false;
  {
    std::lock_guard<std::mutex> lk(in_mu_);
    idle = for_key && options_.idle_seconds > 0 &&
           Clock::now() - last_key_ >= std::chrono::seconds(options_.idle_seconds);
  }
  if (idle) {
    EndSession("idle", "\rNo key for too long. Goodbye.\r");
    return;
  }
  host_.Unlock(*this);
  {
    std::unique_lock<std::mutex> lk(in_mu_);
    // A wait for the timer alone is not ended by keys typed ahead, which
    // would make it spin until the timer runs out.
    in_cv_.wait_for(lk, std::chrono::milliseconds(ms),
                    [&] { return (for_key && !keys_.empty()) || eof_ || time_up_; });
  }
  host_.Lock(*this);
}

std::int32_t CallerLine::WaitForEvents(std::uint16_t mask) {
  const bool keyboard = (mask & NALOOM_EVENT_KEYBOARD) != 0;
  const bool timer = (mask & NALOOM_EVENT_TIMER) != 0 && timer_set_;
  for (;;) {
    bool have_key = false;
    bool ended = false;
    {
      std::lock_guard<std::mutex> lk(in_mu_);
      have_key = !keys_.empty();
      ended = eof_;
    }
    if (keyboard && have_key) return 0;
    if (timer && static_cast<std::int32_t>(host_.now() - timer_deadline_) >= 0) {
      key_since_timed_wait_ = false;
      return 0;
    }
    if (!keyboard && !timer) return 0;
    if (ended) {
      // Nothing more will come. A timed wait right after a key is still
      // answered as its timer would answer it, with no key: a lone ESC at
      // the end of the input waits out the ESC wait and becomes the Escape
      // key, and the keys before it are used. The next wait drops the
      // caller, so a program that keeps waiting cannot outlive the input.
      if (timer && key_since_timed_wait_) {
        key_since_timed_wait_ = false;
        return 0;
      }
      return Drop();
    }
    WaitForInput(keyboard ? 200 : 55, keyboard);
  }
}

std::int32_t CallerLine::Poll() {
  // Once dropped, the disconnect routine runs on, and polls give way.
  if (!dropped_ && news_.load(std::memory_order_acquire)) {
    if (TimeIsUp()) return Drop();
    bool gone = false;
    {
      std::lock_guard<std::mutex> lk(in_mu_);
      gone = GoneNow();
    }
    // A program that never looks for keys still learns that its caller
    // is gone.
    if (gone) return Drop();
  }
  host_.GiveWay(*this);
  return 0;
}

std::int32_t CallerLine::ReadKey() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(in_mu_);
      if (!keys_.empty()) {
        const std::uint8_t k = keys_.front();
        keys_.pop_front();
        if (keys_.size() + 1 == kMaxTypedAhead) in_cv_.notify_all();  // the reader goes on
        UpdateNews();
        key_since_timed_wait_ = true;
        return k;
      }
      if (eof_) break;
    }
    WaitForInput(200, true);
  }
  return Drop();
}

std::int32_t CallerLine::KeyWaiting() {
  // The look before nearly every instruction: one load while nothing is
  // new. The reader thread raises the flag for a key, the end of the input
  // and the end of the call's time.
  if (!news_.load(std::memory_order_acquire)) return 0;
  if (TimeIsUp()) return Drop();
  bool drop = false;
  {
    std::lock_guard<std::mutex> lk(in_mu_);
    if (!keys_.empty()) return 1;
    // A caller who hung up while the program was busy: the disconnect path
    // starts here rather than at the next key the program asks for.
    drop = GoneNow();
  }
  return drop ? Drop() : 0;
}

std::int32_t CallerLine::Send(const std::uint8_t* text) {
  const std::string_view bytes(reinterpret_cast<const char*>(text), TextLength(text));
  if (!Deliver(TerminalBytes(bytes, options_), true)) {
    {
      std::lock_guard<std::mutex> lk(in_mu_);
      eof_ = true;
      UpdateNews();
    }
    return Drop();
  }
  return 0;
}

bool CallerLine::WriteHostText(std::string_view text) {
  // A host command's output comes while its line has given up the host
  // lock.
  if (options_.line_ends) {
    // The host's text has Linux line ends: LF alone.
    std::string out;
    for (char c : text) {
      if (c == '\n') {
        out += "\r\n";
      } else if (c != '\r') {
        out.push_back(c);
      }
    }
    return Deliver(out, false);
  }
  return Deliver(text, false);
}

}  // namespace platform
