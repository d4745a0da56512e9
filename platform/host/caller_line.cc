#include "platform/host/caller_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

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

bool FdConnection::Receive(int timeout_ms, std::string& out) {
  if (eof_) return false;
  pollfd p{in_fd_, POLLIN, 0};
  const int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return true;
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

bool FdConnection::SendBytes(std::string_view bytes) { return WriteAll(out_fd_, bytes); }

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
      last_key_(Clock::now()) {}

void CallerLine::TakeKeys(std::string_view bytes) {
  if (!bytes.empty()) last_key_ = Clock::now();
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

void CallerLine::ReadAvailable(int timeout_ms) {
  if (eof_) return;
  std::string got;
  const bool open = connection_->Receive(timeout_ms, got);
  TakeKeys(got);
  if (!open) eof_ = true;
}

void CallerLine::EndSession(const char* reason, std::string_view notice) {
  drop_reason_ = reason;
  (void)connection_->SendBytes(TerminalBytes(notice, options_));
  eof_ = true;
}

bool CallerLine::TimeIsUp() {
  if (!options_.ends_at || Clock::now() < *options_.ends_at) return false;
  EndSession("time", "\rYour time is up. Goodbye.\r");
  return true;
}

void CallerLine::WaitForInput(int ms, bool for_key) {
  if (TimeIsUp()) return;
  const auto now = Clock::now();
  if (for_key && options_.idle_seconds > 0 &&
      now - last_key_ >= std::chrono::seconds(options_.idle_seconds)) {
    EndSession("idle", "\rNo key for too long. Goodbye.\r");
    return;
  }
  host_.Unlock(*this);
  ReadAvailable(ms);
  host_.Lock(*this);
}

std::int32_t CallerLine::WaitForEvents(std::uint16_t mask) {
  const bool keyboard = (mask & NALOOM_EVENT_KEYBOARD) != 0;
  const bool timer = (mask & NALOOM_EVENT_TIMER) != 0 && timer_set_;
  for (;;) {
    if (keyboard && !keys_.empty()) return 0;
    if (timer && static_cast<std::int32_t>(host_.now() - timer_deadline_) >= 0) {
      key_since_timed_wait_ = false;
      return 0;
    }
    if (!keyboard && !timer) return 0;
    if (eof_) {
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
  if (!eof_ && TimeIsUp()) return Drop();
  host_.GiveWay(*this);
  return 0;
}

std::int32_t CallerLine::ReadKey() {
  while (keys_.empty()) {
    if (eof_) return Drop();
    WaitForInput(200, true);
  }
  const std::uint8_t k = keys_.front();
  keys_.pop_front();
  key_since_timed_wait_ = true;
  return k;
}

std::int32_t CallerLine::KeyWaiting() {
  if (!keys_.empty()) return 1;
  if (eof_) return 0;
  // A look at the connection costs a system call: the first look, then
  // every 64th while nothing comes.
  if ((looks_++ & 63) == 0) {
    if (TimeIsUp()) return Drop();
    ReadAvailable(0);
  }
  if (!keys_.empty()) return 1;
  // A caller who hung up while the program was busy: the disconnect path
  // starts here rather than at the next key the program asks for.
  return eof_ && options_.hangup_at_once ? Drop() : 0;
}

bool CallerLine::Deliver(std::string_view bytes) { return connection_->SendBytes(bytes); }

std::int32_t CallerLine::Send(const std::uint8_t* text) {
  const std::string_view bytes(reinterpret_cast<const char*>(text), TextLength(text));
  if (!Deliver(TerminalBytes(bytes, options_))) {
    eof_ = true;
    return Drop();
  }
  return 0;
}

bool CallerLine::WriteHostText(std::string_view text) {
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
    return Deliver(out);
  }
  return Deliver(text);
}

}  // namespace platform
