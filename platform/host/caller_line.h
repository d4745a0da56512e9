// A line whose caller is on a connection: a terminal, pipes, a socket of a
// door or of the telnet board. The line turns the module's CP437 output into
// what the caller's terminal shows (raw CP437, or UTF-8) and the caller's
// keys back into CP437 bytes, and keeps the session's limits: the caller's
// time left and how long the caller may stay silent while the program
// waits for a key. A caller who hangs up, or whose time is up, is dropped:
// the pending service fails and the run goes down its disconnect path.
//
// Services run with the host lock held; every wait for input gives it up,
// and so does a send that finds the caller's output queue full. The
// caller's bytes are read by a reader thread of the line and written by
// the writer thread of its output queue (or at once, when the link takes
// them without waiting), so that neither a look for a key nor a send ever
// waits on the caller's link with the lock held.
//
// Lock order: the host lock, then the line's input mutex (in_mu_), then
// its output queue's mutex. A line waits for room in its queue or for
// input only with in_mu_ and the queue's mutex free, and gives the host
// lock up while it waits; the reader and writer threads never take the
// host lock. A connection's own lock (the telnet protocol's state) is
// taken with neither of the line's mutexes held, and held across no wait.
#ifndef PLATFORM_HOST_CALLER_LINE_H_
#define PLATFORM_HOST_CALLER_LINE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/host/cp437.h"
#include "platform/host/host.h"
#include "platform/host/output_queue.h"

namespace platform {

// The caller's side of a line.
//
// Threads: a line reads on its reader thread (Receive, TakeReplies),
// encodes its output on its own thread (Encode), writes on the writer
// thread of its output queue (WriteWire) and, while nothing is queued, on
// the thread that sends (WriteNow; never at the same time as WriteWire); a
// connection keeps its protocol state safe between them. Before and after
// a run (the board's login, its last words) one thread does everything,
// with SendBytes.
class Connection {
 public:
  virtual ~Connection() = default;
  // Waits up to `timeout_ms` for the caller's bytes and appends them to
  // `out` (protocol bytes already taken out). Returns early, with nothing,
  // once `wake_fd` (when >= 0) is readable. False once the caller has hung
  // up and nothing more will come.
  virtual bool Receive(int timeout_ms, std::string& out, int wake_fd) = 0;
  // Moves the protocol's replies owed to the caller (its negotiations
  // answered during Receive) to the end of `wire`, as wire bytes.
  virtual void TakeReplies(std::string& wire) { (void)wire; }
  // Appends the wire form of the caller's bytes `bytes` to `wire` (telnet
  // doubles 0xFF).
  virtual void Encode(std::string_view bytes, std::string& wire) { wire.append(bytes); }
  // Writes wire bytes; may block. False when they cannot be delivered (the
  // caller is gone).
  virtual bool WriteWire(std::string_view wire) = 0;
  // Writes what of `wire` the caller's link takes without waiting: the
  // number of bytes written (0 when it takes none now), or -1 when the
  // caller is gone.
  virtual long WriteNow(std::string_view wire) {
    (void)wire;
    return 0;
  }
  // The replies owed and then `bytes`, written at once.
  bool SendBytes(std::string_view bytes);
};

// Plain file descriptors: standard input and output, pipes, a socket that
// carries no protocol.
class FdConnection : public Connection {
 public:
  FdConnection(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  bool Receive(int timeout_ms, std::string& out, int wake_fd) override;
  bool WriteWire(std::string_view wire) override;
  long WriteNow(std::string_view wire) override;

 private:
  int in_fd_;
  int out_fd_;
  bool eof_ = false;
  // The output takes no write that never waits: WriteNow looks first.
  std::atomic<bool> look_first_{false};
};

// Waits up to `timeout_ms` until `fd` or `wake_fd` (when >= 0) is readable;
// true when `fd` is.
bool WaitReadable(int fd, int timeout_ms, int wake_fd);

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

// Keys typed ahead that a line keeps for its program; a caller who types
// more waits until the program takes some, as a full keyboard buffer
// makes it (the caller's link holds the rest).
inline constexpr std::size_t kMaxTypedAhead = 16384;

class CallerLine : public Line {
 public:
  CallerLine(Host& host, LineSettings settings, std::unique_ptr<Connection> connection,
             CallerOptions options);
  // Stops the reader and writer threads (the queued output is written
  // first).
  ~CallerLine() override;

  std::int32_t WaitForEvents(std::uint16_t mask) override;
  std::int32_t Poll() override;
  std::int32_t ReadKey() override;
  std::int32_t KeyWaiting() override;
  std::int32_t Send(const std::uint8_t* text) override;
  std::int32_t Flush() override { return 0; }
  bool WriteHostText(std::string_view text) override;
  // Writes out what is still queued and stops reading.
  void RunEnded() override;
  // The host hangs the caller up (any thread): the run goes down its
  // disconnect path at its next service, busy or not.
  void HangUp() override;

  Connection& connection() { return *connection_; }
  // Why the caller was dropped by the host, if it was ("idle", "time").
  const std::string& drop_reason() const { return drop_reason_; }

 private:
  // The reader thread: takes the caller's bytes as they come, and the end
  // of the call's time.
  void ReadLoop();
  void StopReading();
  // Waits (without the host lock) up to `ms` for keys; `for_key` when the
  // program waits for a key (the idle limit counts).
  void WaitForInput(int ms, bool for_key);
  // REQUIRES: in_mu_ held.
  void TakeKeys(std::string_view bytes);
  // REQUIRES: in_mu_ held. Sets news_ from the state below.
  void UpdateNews();
  // REQUIRES: in_mu_ held. The caller is gone in a way that a busy program
  // notices (not only when it asks for a key).
  bool GoneNow() const;
  // Queues wire bytes for the caller; waits for room when the queue is
  // full, giving up the host lock meanwhile when `holding_lock`. False when
  // the caller is gone.
  bool Queue(std::string_view wire, bool holding_lock);
  bool Deliver(std::string_view bytes, bool holding_lock);
  // Ends the session from the host's side with a notice to the caller.
  // REQUIRES: the host lock held, in_mu_ not.
  void EndSession(const char* reason, std::string_view notice);
  // The call's time is up (the reader saw ends_at pass): the caller is
  // told and the session ends. Checked at every wait and while a busy
  // program polls or looks for keys, so a program that never waits cannot
  // outlast the call.
  bool TimeIsUp();

  std::unique_ptr<Connection> connection_;
  CallerOptions options_;
  // The input side, shared with the reader thread under in_mu_.
  std::mutex in_mu_;
  std::condition_variable in_cv_;  // a key, the end of the input, the time up
  std::deque<std::uint8_t> keys_;
  bool eof_ = false;
  bool time_up_ = false;       // the reader saw ends_at pass
  bool hung_up_ = false;       // by the host (HangUp)
  bool stop_reading_ = false;  // the reader ends (StopReading)
  bool after_cr_ = false;      // the last byte typed was CR (telnet line ends)
  Utf8KeyDecoder utf8_;
  std::string translated_;  // TakeKeys: the keys of a UTF-8 terminal, translated
  std::chrono::steady_clock::time_point last_key_;
  // Something for a busy program's key look or poll to act on: a key, the
  // time up, a failed write, a hang-up by the host, or (hangup_at_once)
  // the end of the input. Read
  // without in_mu_, so that the look costs one load when nothing is new.
  std::atomic<bool> news_{false};
  // The line's own thread only:
  // A key was taken since the last timed wait: at the end of the input one
  // timed wait is still answered (see WaitForEvents).
  bool key_since_timed_wait_ = false;
  std::string drop_reason_;
  std::string wire_;        // the last send's wire bytes
  int wake_[2] = {-1, -1};  // a pipe that ends the reader's wait
  std::unique_ptr<OutputQueue> out_;
  std::thread reader_;
};

// Turns module output into the bytes for the caller's terminal.
std::string TerminalBytes(std::string_view cp437, const CallerOptions& options);

}  // namespace platform

#endif  // PLATFORM_HOST_CALLER_LINE_H_
