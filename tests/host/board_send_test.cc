// The telnet board in process (ServeBoard on a thread, the real module
// loaded from its file, a memory DOS): a caller who stops reading while
// the program writes to it is hung up once a write has blocked for the
// board's send limit, and its line is free again, while the other callers
// are served. The limit here is short; the board's default is 30 seconds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compiler.h"
#include "platform/dos/memory_dos.h"
#include "platform/host/host.h"
#include "platform/host/telnet_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

// The board's log, read by the test while the board's thread writes it.
class SharedLog : public std::streambuf {
 public:
  // Waits until the log holds `what`; the text after it up to the line end.
  bool WaitFor(const std::string& what, std::string& rest) {
    std::unique_lock<std::mutex> lk(mu_);
    const bool found = cv_.wait_until(lk, Clock::now() + kDeadline, [&] {
      const std::size_t at = text_.find(what);
      return at != std::string::npos && text_.find('\n', at) != std::string::npos;
    });
    if (!found) return false;
    const std::size_t at = text_.find(what) + what.size();
    rest = text_.substr(at, text_.find('\n', at) - at);
    return true;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      std::lock_guard<std::mutex> lk(mu_);
      text_.push_back(static_cast<char>(c));
      cv_.notify_all();
    }
    return c;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
};

// A raw caller: it answers no telnet option and only looks for text in what
// comes. `receive_buffer` > 0 shrinks its socket's receive buffer, so that
// a caller who never reads fills the way quickly.
class RawCaller {
 public:
  RawCaller(int port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawCaller() { close(fd_); }
  bool connected() const { return connected_; }
  bool Type(const std::string& keys) {
    return send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(keys.size());
  }
  // Reads until the text holds `what` (true), or the board hangs up or
  // the deadline passes (false).
  bool Expect(const std::string& what) {
    const auto until = Clock::now() + kDeadline;
    while (got_.find(what, seen_) == std::string::npos) {
      if (!ReadSome(until)) return false;
    }
    seen_ = got_.find(what, seen_) + what.size();
    return true;
  }
  // Reads until the board hangs up (true) or the deadline passes.
  bool ExpectHangup() {
    const auto until = Clock::now() + kDeadline;
    while (ReadSome(until)) {
    }
    return eof_;
  }
  const std::string& got() const { return got_; }

 private:
  bool ReadSome(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (eof_ || left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    got_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  std::string got_;
  std::size_t seen_ = 0;
};

// Every caller is told its line and asked for a key; "f" makes the
// program write to the caller without end, any other key ends the call.
constexpr char kProgram[] =
    "? \"line \" + ULINE()\r\n"
    "WAIT \"key? \" TO k\r\n"
    "IF k = \"f\"\r\n"
    "  DO WHILE .T.\r\n"
    "    ?? REPLICATE(\"x\", 250)\r\n"
    "  ENDDO\r\n"
    "ENDIF\r\n"
    "? \"bye\"\r\n";

TEST(BoardSendLimit, CallerWhoNeverReadsIsHungUpAndItsLineFreed) {
  signal(SIGPIPE, SIG_IGN);
  platform::MemoryDos dos;
  dos.PutHostFile('C', "BOARD.PRG", kProgram);
  const std::vector<std::string> args = {"C:\\BOARD.PRG"};
  ASSERT_EQ(compiler::RunCompiler(dos, args, [](std::string_view) {}), 0);
  ASSERT_TRUE(dos.HostFile('C', "BOARD.NAX").has_value());

  std::string error;
  auto module = platform::ModuleLibrary::Open(NALOOM_PATH, error);
  ASSERT_TRUE(module) << error;
  platform::MemoryDos message_dos;
  platform::Host host(module->header(), &message_dos, false);
  module->header().dos = &dos;
  ASSERT_TRUE(host.Initialise());

  platform::BoardOptions o;
  o.port = 0;
  o.lines = 2;
  o.guest.name = "GUEST";
  o.tail = "BOARD.NAX /Q";
  o.dos = &dos;
  o.send_timeout_ms = 300;
  SharedLog log_buf;
  std::ostream log(&log_buf);
  std::atomic<bool> stop{false};
  int rc = -1;
  std::thread board([&] { rc = platform::ServeBoard(host, o, stop, log); });
  struct StopBoard {
    std::atomic<bool>& stop;
    std::thread& board;
    ~StopBoard() {
      stop = true;
      if (board.joinable()) board.join();
    }
  } stop_board{stop, board};
  std::string bound;
  ASSERT_TRUE(log_buf.WaitFor("listening on 127.0.0.1:", bound));
  const int port = std::atoi(bound.c_str());
  ASSERT_GT(port, 0);

  // The silent caller takes line 1 and starts the endless output.
  RawCaller silent(port, 2048);
  ASSERT_TRUE(silent.connected());
  ASSERT_TRUE(silent.Type("f"));

  // Another caller on line 2 is served.
  RawCaller other(port);
  ASSERT_TRUE(other.connected());
  EXPECT_TRUE(other.Expect("line 02"));
  EXPECT_TRUE(other.Expect("key? "));
  // The board's log tells the sysop of every call.
  std::string from;
  EXPECT_TRUE(log_buf.WaitFor(" line 02: call from ", from));
  EXPECT_EQ(from, "127.0.0.1");

  // Line 1 comes free: a caller who finds every line busy calls again
  // until it gets line 1.
  std::unique_ptr<RawCaller> next;
  bool got_line = false;
  for (const auto until = Clock::now() + kDeadline; !got_line && Clock::now() < until;) {
    next = std::make_unique<RawCaller>(port);
    ASSERT_TRUE(next->connected());
    got_line = next->Expect("key? ");
    if (!got_line) {
      EXPECT_NE(next->got().find("All lines are busy"), std::string::npos);
    }
  }
  ASSERT_TRUE(got_line) << "line 1 was never freed: " << next->got() << " silent got "
                        << silent.got().size();
  EXPECT_NE(next->got().find("line 01"), std::string::npos);

  // The silent caller was hung up: what was sent before ends.
  EXPECT_TRUE(silent.ExpectHangup());
  EXPECT_NE(silent.got().find("line 01"), std::string::npos);
  std::string end;
  EXPECT_TRUE(log_buf.WaitFor(" line 01: guest: ", end));
  EXPECT_EQ(end, "hung up, the run ended in error");  // no ON DISCONNECT routine

  // Both callers still connected finish their calls.
  EXPECT_TRUE(other.Type("q"));
  EXPECT_TRUE(other.Expect("bye"));
  EXPECT_TRUE(other.ExpectHangup());
  EXPECT_TRUE(next->Type("q"));
  EXPECT_TRUE(next->Expect("bye"));
  EXPECT_TRUE(next->ExpectHangup());
  stop = true;
  board.join();
  EXPECT_EQ(rc, 0);
}

}  // namespace
