// A line whose caller is on a connection: a terminal, pipes, a socket of a
// door or of the telnet board. The line turns the module's CP437 output into
// what the caller's terminal shows (raw CP437, or UTF-8) and the caller's
// keys back into CP437 bytes, and keeps the session's limits: the caller's
// time left and how long the caller may stay silent while the program
// waits for a key. A caller who hangs up, or whose time is up, is dropped:
// the pending service fails and the run goes down its disconnect path.
//
// Services run with the host lock held; every wait for input gives it up.
#ifndef PLATFORM_HOST_CALLER_LINE_H_
#define PLATFORM_HOST_CALLER_LINE_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/cp437.h"
#include "platform/host/host.h"

namespace platform {

// The caller's side of a line.
class Connection {
 public:
  virtual ~Connection() = default;
  // Waits up to `timeout_ms` for the caller's bytes and appends them to
  // `out` (protocol bytes already taken out). False once the caller has
  // hung up and nothing more will come.
  virtual bool Receive(int timeout_ms, std::string& out) = 0;
  // False when the bytes cannot be delivered (the caller is gone).
  virtual bool SendBytes(std::string_view bytes) = 0;
};

// Plain file descriptors: standard input and output, pipes, a socket that
// carries no protocol.
class FdConnection : public Connection {
 public:
  FdConnection(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  bool Receive(int timeout_ms, std::string& out) override;
  bool SendBytes(std::string_view bytes) override;

 private:
  int in_fd_;
  int out_fd_;
  bool eof_ = false;
};

// Writes all of `bytes` to `fd`; false on failure.
bool WriteAll(int fd, std::string_view bytes);

enum class Charset : std::uint8_t { kCp437, kUtf8 };

struct CallerOptions {
  Charset charset = Charset::kCp437;
  // Every CR and LF of the output goes out as CR LF: the runtime's line
  // end (0x0D) and 0x0A both start the next row of its terminal model.
  bool line_ends = false;
  // Telnet's line ends: CR LF and CR NUL come in as one CR, a lone LF too.
  bool telnet_keys = false;
  // A hang-up is noticed while the program is busy (at its look for a
  // waiting key), not only when it asks for a key. Off for pipes, whose
  // end is only the end of the typed keys.
  bool hangup_at_once = false;
  // The caller is dropped after this many seconds without a key while
  // the program waits for one; 0 = no limit.
  int idle_seconds = 0;
  // The caller is dropped at this time (time left, connection limit).
  std::optional<std::chrono::steady_clock::time_point> ends_at;
};

class CallerLine : public Line {
 public:
  CallerLine(Host& host, LineSettings settings, std::unique_ptr<Connection> connection,
             CallerOptions options);

  std::int32_t WaitForEvents(std::uint16_t mask) override;
  std::int32_t Poll() override;
  std::int32_t ReadKey() override;
  std::int32_t KeyWaiting() override;
  std::int32_t Send(const std::uint8_t* text) override;
  std::int32_t Flush() override { return 0; }
  bool WriteHostText(std::string_view text) override;

  Connection& connection() { return *connection_; }
  // Why the caller was dropped by the host, if it was ("idle", "time").
  const std::string& drop_reason() const { return drop_reason_; }

 private:
  // Waits (without the host lock) up to `ms` for keys; `for_key` when the
  // program waits for a key (the idle limit counts).
  void WaitForInput(int ms, bool for_key);
  void ReadAvailable(int timeout_ms);
  void TakeKeys(std::string_view bytes);
  bool Deliver(std::string_view bytes);
  // Ends the session from the host's side with a notice to the caller.
  void EndSession(const char* reason, std::string_view notice);
  // The call's time is up (ends_at passed): the caller is told and the
  // session ends. Checked at every wait and while a busy program looks for
  // keys, so a program that never waits cannot outlast the call.
  bool TimeIsUp();

  std::unique_ptr<Connection> connection_;
  CallerOptions options_;
  std::deque<std::uint8_t> keys_;
  bool eof_ = false;
  // A key was taken since the last timed wait: at the end of the input one
  // timed wait is still answered (see WaitForEvents).
  bool key_since_timed_wait_ = false;
  bool after_cr_ = false;  // the last byte typed was CR (telnet line ends)
  Utf8KeyDecoder utf8_;
  std::uint32_t looks_ = 0;
  std::chrono::steady_clock::time_point last_key_;
  std::string drop_reason_;
};

// Turns module output into the bytes for the caller's terminal.
std::string TerminalBytes(std::string_view cp437, const CallerOptions& options);

}  // namespace platform

#endif  // PLATFORM_HOST_CALLER_LINE_H_
