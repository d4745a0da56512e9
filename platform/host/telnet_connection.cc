#include "platform/host/telnet_connection.h"

#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {
namespace {

// What the board offers (us) and asks of the client (him).
const telnet_telopt_t kBoardOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetConnection::TelnetConnection(int fd, bool negotiate, bool owns) : fd_(fd), owns_(owns) {
  telnet_ = telnet_init(kBoardOptions, &TelnetConnection::OnEvent, 0, this);
  if (negotiate && telnet_ != nullptr) {
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  }
  // The board's requests go out at once: the client answers them while
  // the caller logs in.
  std::string wire;
  TakeReplies(wire);
  if (!wire.empty()) (void)WriteWire(wire);
}

TelnetConnection::~TelnetConnection() {
  if (telnet_ != nullptr) telnet_free(telnet_);
  if (owns_) close(fd_);
}

void TelnetConnection::OnEvent(telnet_t*, ::telnet_event_t* event, void* self) {
  auto& c = *static_cast<TelnetConnection*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (c.sink_ != nullptr) c.sink_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      // Encoded data, or the protocol's own bytes (answers, requests).
      if (c.wire_ != nullptr) {
        c.wire_->append(event->data.buffer, event->data.size);
      } else if (c.replies_.size() + event->data.size > kMaxOwedReplies) {
        // A peer that asks far more than it lets us answer (a flood of
        // requests, none of the answers taken): it is hung up rather than
        // kept in memory.
        c.closed_ = true;
      } else {
        c.replies_.append(event->data.buffer, event->data.size);
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      // NAWS: width and height, 16 bits each, high byte first.
      if (event->sub.telopt == TELNET_TELOPT_NAWS && event->sub.size == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(event->sub.buffer);
        c.width_ = b[0] << 8 | b[1];
        c.height_ = b[2] << 8 | b[3];
        c.naws_answered_ = true;
      }
      break;
    case TELNET_EV_DO:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) c.binary_out_ = true;
      break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) c.binary_in_ = true;
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) c.binary_out_ = false;
      break;
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) c.binary_in_ = false;
      break;
    case TELNET_EV_ERROR:
      c.closed_ = true;  // the peer speaks no telnet we can follow
      break;
    default:
      break;
  }
}

bool TelnetConnection::Receive(int timeout_ms, std::string& out, int wake_fd) {
  if (!early_.empty()) {
    out += early_;
    early_.clear();
    return true;
  }
  if (closed_ || telnet_ == nullptr) return false;
  if (!WaitReadable(fd_, timeout_ms, wake_fd)) return true;
  char buf[4096];
  const ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  // A refusal of the window size (WONT NAWS) answers our request without
  // an event from the protocol library: look for it in the raw bytes.
  for (ssize_t i = 0; i + 2 < n; ++i) {
    const auto b = static_cast<unsigned char>(buf[i]);
    if (b != TELNET_IAC) continue;
    const auto cmd = static_cast<unsigned char>(buf[i + 1]);
    if (cmd == TELNET_WONT && static_cast<unsigned char>(buf[i + 2]) == TELNET_TELOPT_NAWS)
      naws_answered_ = true;
    ++i;  // IAC IAC is a data byte; a command's byte is no IAC
  }
  std::lock_guard<std::mutex> lk(mu_);
  sink_ = &out;
  telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
  sink_ = nullptr;
  return !closed_;
}

void TelnetConnection::TakeReplies(std::string& wire) {
  std::lock_guard<std::mutex> lk(mu_);
  wire += replies_;
  replies_.clear();
}

void TelnetConnection::Encode(std::string_view bytes, std::string& wire) {
  if (telnet_ == nullptr) return;
  std::lock_guard<std::mutex> lk(mu_);
  wire_ = &wire;
  telnet_send(telnet_, bytes.data(), bytes.size());  // doubles 0xFF
  wire_ = nullptr;
}

bool TelnetConnection::WriteWire(std::string_view wire) {
  if (closed_ || send_failed_ || telnet_ == nullptr) return false;
  if (!WriteAll(fd_, wire)) send_failed_ = true;
  return !send_failed_;
}

long TelnetConnection::WriteNow(std::string_view wire) {
  if (closed_ || send_failed_ || telnet_ == nullptr) return -1;
  const ssize_t n = send(fd_, wire.data(), wire.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return n;
  // Not a socket (a door's handle may be another descriptor): the writer
  // thread writes it as it writes the rest.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOTSOCK) return 0;
  send_failed_ = true;
  return -1;
}

void TelnetConnection::AwaitWindowSize(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string got;
  // A caller who floods keys meanwhile gets as many kept as a line keeps
  // typed ahead; the rest waits in the socket.
  while (!naws_answered_ && !closed_ && got.size() < kMaxTypedAhead) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::string keys;
    const bool open = Receive(static_cast<int>(left.count()), keys, -1);
    (void)SendBytes({});  // the answers owed go out now
    if (!open) break;
    got += keys;
  }
  early_ = got + early_;
}

void TelnetConnection::Hangup() { shutdown(fd_, SHUT_RDWR); }

}  // namespace platform
