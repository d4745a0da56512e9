// The telnet board in process (ServeBoard on a thread, the real module
// loaded from its file, a memory DOS): a caller who stops reading while
// the program writes to it is hung up once a write has blocked for the
// board's send limit, and its line is free again, while the other callers
// are served. Until then the stalled caller holds up its own line only, and
// so does a host command that takes its time. The limit here is short; the
// board's default is 30 seconds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "platform/host/host_commands.h"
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
  // The bytes that have come to the caller's socket and wait unread.
  int Unread() const {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }
  // Reads until `n` bytes have come in all (true), or the board hangs up
  // or the deadline passes.
  bool ExpectBytes(std::size_t n) {
    const auto until = Clock::now() + kDeadline;
    while (got_.size() < n) {
      if (!ReadSome(until)) return false;
    }
    return true;
  }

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
// program write to the caller without end, "g" 500,000 bytes, "c" runs
// host command 7, any other key ends the call.
constexpr char kProgram[] =
    "? \"line \" + ULINE()\r\n"
    "WAIT \"key? \" TO k\r\n"
    "IF k = \"f\"\r\n"
    "  DO WHILE .T.\r\n"
    "    ?? REPLICATE(\"x\", 250)\r\n"
    "  ENDDO\r\n"
    "ENDIF\r\n"
    "IF k = \"g\"\r\n"
    "  n = 0\r\n"
    "  DO WHILE n < 2000\r\n"
    "    ?? REPLICATE(\"y\", 250)\r\n"
    "    n = n + 1\r\n"
    "  ENDDO\r\n"
    "ENDIF\r\n"
    "IF k = \"c\"\r\n"
    "  DOSKAV TYPE 7 OPTDATA \"\"\r\n"
    "ENDIF\r\n"
    "? \"bye\"\r\n";

// The board on a thread with two lines for guests, stopped at the end. The
// module is initialised once in a process, so its host serves every test.
class Board : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    dos_ = new platform::MemoryDos;
    message_dos_ = new platform::MemoryDos;
    dos_->PutHostFile('C', "BOARD.PRG", kProgram);
    const std::vector<std::string> args = {"C:\\BOARD.PRG"};
    if (compiler::RunCompiler(*dos_, args, [](std::string_view) {}) != 0) return;
    std::string error;
    module_ = platform::ModuleLibrary::Open(NALOOM_PATH, error).release();
    if (module_ == nullptr) return;
    host_ = new platform::Host(module_->header(), message_dos_, false);
    module_->header().dos = dos_;
    initialised_ = host_->Initialise();
  }
  static void TearDownTestSuite() {
    delete host_;
    delete module_;
    delete message_dos_;
    delete dos_;
  }

  void Start(int send_timeout_ms, platform::HostCommandRunner* commands = nullptr) {
    ASSERT_TRUE(dos_->HostFile('C', "BOARD.NAX").has_value());
    ASSERT_TRUE(initialised_);
    host_->set_commands(commands);

    o_.port = 0;
    o_.lines = 2;
    o_.guest.name = "GUEST";
    o_.tail = "BOARD.NAX /Q";
    o_.options = NALOOM_OPTION_TIMER;  // host commands offered
    o_.dos = dos_;
    o_.send_timeout_ms = send_timeout_ms;
    board_ = std::thread([this] { rc_ = platform::ServeBoard(*host_, o_, stop_, log_); });
    std::string bound;
    ASSERT_TRUE(log_buf_.WaitFor("listening on 127.0.0.1:", bound));
    port_ = std::atoi(bound.c_str());
    ASSERT_GT(port_, 0);
  }
  void Stop() {
    stop_ = true;
    if (board_.joinable()) board_.join();
  }
  void TearDown() override {
    Stop();
    host_->set_commands(nullptr);
  }

  static inline platform::MemoryDos* dos_ = nullptr;
  static inline platform::MemoryDos* message_dos_ = nullptr;
  static inline platform::ModuleLibrary* module_ = nullptr;
  static inline platform::Host* host_ = nullptr;
  static inline bool initialised_ = false;
  platform::BoardOptions o_;
  SharedLog log_buf_;
  std::ostream log_{&log_buf_};
  std::atomic<bool> stop_{false};
  int rc_ = -1;
  int port_ = 0;
  std::thread board_;
};

// A caller on line 2 who has the whole call (greeting, a key, the last
// words, the hang-up) within `limit`, far less than the send limit.
void ServedWithin(int port, std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  RawCaller other(port);
  ASSERT_TRUE(other.connected());
  EXPECT_TRUE(other.Expect("line 02"));
  EXPECT_TRUE(other.Expect("key? "));
  EXPECT_TRUE(other.Type("q"));
  EXPECT_TRUE(other.Expect("bye"));
  EXPECT_TRUE(other.ExpectHangup());
  EXPECT_LT(Clock::now() - start, limit) << other.got();
}

// A users file the sysop broke while the board runs: every login fails,
// and the log tells why instead of only naming failed logins.
TEST_F(Board, BrokenUsersFileIsNamedInTheLog) {
  const std::filesystem::path users =
      std::filesystem::temp_directory_path() / ("board_users_" + std::to_string(getpid()));
  {
    std::ofstream out(users);
    out << "alice:x:1:0,0,0,0:3:80\n";  // too few fields
  }
  o_.users_path = users.string();
  o_.failure_delay_ms = 0;
  ASSERT_NO_FATAL_FAILURE(Start(5000));
  RawCaller c(port_);
  ASSERT_TRUE(c.connected());
  EXPECT_TRUE(c.Expect("Name: "));
  EXPECT_TRUE(c.Type("alice\r"));
  EXPECT_TRUE(c.Expect("Password: "));
  EXPECT_TRUE(c.Type("x\r"));
  EXPECT_TRUE(c.Expect("Login incorrect."));
  std::string rest;
  EXPECT_TRUE(log_buf_.WaitFor(" line 01: the users file cannot be read: ", rest));
  EXPECT_EQ(rest, users.string() + ": line 1: 9 or 10 fields separated by \":\" expected");
  Stop();
  std::filesystem::remove(users);
}

TEST_F(Board, CallerWhoNeverReadsIsHungUpAndItsLineFreed) {
  ASSERT_NO_FATAL_FAILURE(Start(300));
  const int port = port_;
  SharedLog& log_buf = log_buf_;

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
  Stop();
  EXPECT_EQ(rc_, 0);
}

// Waits until the caller's socket holds bytes and stops taking more: the
// board's writes to it are stuck.
bool Stalled(const RawCaller& c) {
  int last = -1;
  int same = 0;
  for (const auto until = Clock::now() + kDeadline; Clock::now() < until;) {
    const int n = c.Unread();
    same = n > 0 && n == last ? same + 1 : 0;
    if (same >= 10) return true;
    last = n;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(Board, StalledCallerHoldsUpOnlyItsOwnLine) {
  ASSERT_NO_FATAL_FAILURE(Start(60000));  // the stalled caller is not hung up during the test
  RawCaller silent(port_, 2048);
  ASSERT_TRUE(silent.connected());
  ASSERT_TRUE(silent.Type("f"));
  ASSERT_TRUE(silent.Expect("key? "));
  ASSERT_TRUE(Stalled(silent));
  ServedWithin(port_, std::chrono::seconds(10));
  // The stalled caller reads again: its output comes on, whole and in
  // order, after the bytes that were on their way.
  ASSERT_TRUE(silent.ExpectBytes(200000));
  const std::string& got = silent.got();
  const std::size_t first = got.find('x');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(got.find_first_not_of('x', first), std::string::npos);
  EXPECT_NE(got.find("line 01"), std::string::npos);
}

TEST_F(Board, TheRunsLastOutputComesBeforeTheBoardsLastWords) {
  // The caller reads nothing until the board's writes are stuck; the
  // program ends meanwhile with its output still on its way.
  ASSERT_NO_FATAL_FAILURE(Start(60000));
  RawCaller slow(port_, 2048);
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.Type("g"));
  ASSERT_TRUE(slow.Expect("key? "));
  ASSERT_TRUE(Stalled(slow));
  EXPECT_TRUE(slow.ExpectHangup());
  const std::string& got = slow.got();
  const std::size_t first = got.find('y', got.find("key? ") + 5);
  ASSERT_NE(first, std::string::npos);
  const std::string_view output = std::string_view(got).substr(first);
  EXPECT_EQ(output.find_first_not_of('y'), 500000u);  // every byte, in one piece
  EXPECT_EQ(output.substr(std::min<std::size_t>(output.size(), 500000)), "\r\nbye\r\n");
}

TEST_F(Board, HostCommandHoldsUpOnlyItsOwnLine) {
  // Command 7 reads a pipe that the test writes to when it likes.
  char dir_template[] = "/tmp/board_command_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir(dir_template);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  platform::HostCommandTable commands;
  ASSERT_TRUE(commands.Define(7, "/bin/cat " + fifo));
  ASSERT_NO_FATAL_FAILURE(Start(60000, &commands));

  RawCaller first(port_);
  ASSERT_TRUE(first.connected());
  ASSERT_TRUE(first.Expect("key? "));
  ASSERT_TRUE(first.Type("c"));
  // The command is running once it has the pipe open.
  int writer = -1;
  for (const auto until = Clock::now() + kDeadline; writer < 0 && Clock::now() < until;) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(writer, 0);
  ServedWithin(port_, std::chrono::seconds(10));
  ASSERT_EQ(write(writer, "done\n", 5), 5);
  close(writer);
  EXPECT_TRUE(first.Expect("done\r\n"));
  EXPECT_TRUE(first.Expect("bye"));
  EXPECT_TRUE(first.ExpectHangup());
  Stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
