#include "platform/host/telnet_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/telnet_connection.h"
#include "platform/host/users_file.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxLoginText = 40;
// Failed logins from one address: after this many within the window, the
// address is refused until the window has passed since its last failure.
constexpr int kMaxFailuresPerAddress = 10;
constexpr auto kFailureWindow = std::chrono::minutes(15);
constexpr std::size_t kMaxFailureAddresses = 1024;  // before old entries are dropped
constexpr const char* kBusy = "\r\nAll lines are busy. Please call again later.\r\n";

// Reads one line of the caller's typing during the login (the server
// echoes, or prints nothing for a password). nullopt when the caller hangs
// up or the login time is over.
std::optional<std::string> ReadLoginLine(TelnetConnection& c, bool echo, Clock::time_point until,
                                         bool& after_cr) {
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::string got;
    const bool open = c.Receive(static_cast<int>(std::min<long>(left.count(), 200)), got, -1);
    (void)c.SendBytes({});  // the answers to the client's negotiations
    for (std::size_t at = 0; at < got.size(); ++at) {
      const char ch = got[at];
      const bool follows_cr = after_cr;
      after_cr = ch == '\r';
      if (follows_cr && (ch == '\n' || ch == '\0')) continue;
      if (ch == '\r' || ch == '\n') {
        // Keys typed ahead (the password, the program's first answers)
        // stay for the next read, without the rest of this line end.
        std::size_t rest = at + 1;
        if (ch == '\r' && rest < got.size() && (got[rest] == '\n' || got[rest] == '\0')) {
          ++rest;
          after_cr = false;
        }
        c.Unread(std::string_view(got).substr(rest));
        (void)c.SendBytes("\r\n");
        return line;
      }
      if (ch == 8 || ch == 0x7F) {
        if (!line.empty()) {
          line.pop_back();
          if (echo) (void)c.SendBytes("\b \b");
        }
        continue;
      }
      if (static_cast<unsigned char>(ch) < 0x20 || line.size() >= kMaxLoginText) continue;
      line.push_back(ch);
      if (echo) (void)c.SendBytes(std::string_view(&ch, 1));
    }
    if (!open) return std::nullopt;
  }
}

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

class Board {
 public:
  Board(Host& host, const BoardOptions& o, std::ostream& log)
      : host_(host), o_(o), log_(log), busy_(static_cast<std::size_t>(o.lines + 1), false) {}

  // One line of the board's log: the time, then the event. Calls on
  // several lines write it at once. Passwords never come here.
  void Log(int line, const std::string& event) {
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    char where[24] = "";
    if (line > 0) std::snprintf(where, sizeof where, " line %02d:", line);
    std::lock_guard<std::mutex> lk(log_mu_);
    log_ << when << where << " " << event << std::endl;
  }

  // Takes the lowest free line; 0 when every line is busy.
  int TakeLine() {
    std::lock_guard<std::mutex> lk(mu_);
    for (int n = 1; n <= o_.lines; ++n) {
      if (!busy_[static_cast<std::size_t>(n)]) {
        busy_[static_cast<std::size_t>(n)] = true;
        return n;
      }
    }
    return 0;
  }
  void FreeLine(int n) {
    std::lock_guard<std::mutex> lk(mu_);
    busy_[static_cast<std::size_t>(n)] = false;
  }

  void Start(int fd, int line, std::string address) {
    auto s = std::make_unique<Session>();
    s->connection = std::make_unique<TelnetConnection>(fd, true, true);
    s->line = line;
    s->address = std::move(address);
    Session* raw = s.get();
    std::lock_guard<std::mutex> lk(mu_);
    sessions_.push_back(std::move(s));
    raw->thread = std::thread([this, raw] {
      Call(*raw);
      FreeLine(raw->line);
      raw->done = true;
    });
  }

  // Joins the threads of calls that are over.
  void Reap() {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void HangupAll() {
    stopping_ = true;
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& s : sessions_) s->connection->Hangup();
  }
  void JoinAll() {
    std::list<std::unique_ptr<Session>> all;
    {
      std::lock_guard<std::mutex> lk(mu_);
      all.swap(sessions_);
    }
    for (auto& s : all) s->thread.join();
  }

 private:
  struct Session {
    std::unique_ptr<TelnetConnection> connection;
    int line = 0;
    std::string address;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  // The login: nullopt when the caller does not get in.
  struct Failures {
    int count = 0;
    Clock::time_point last;
  };
  // Whether logins from `address` are refused for now.
  bool Barred(const std::string& address) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = failures_.find(address);
    if (it == failures_.end()) return false;
    if (Clock::now() - it->second.last >= kFailureWindow) {
      failures_.erase(it);
      return false;
    }
    return it->second.count >= kMaxFailuresPerAddress;
  }
  void Failed(const std::string& address) {
    std::lock_guard<std::mutex> lk(mu_);
    if (failures_.size() >= kMaxFailureAddresses) {
      // Forget the addresses whose window has passed.
      std::erase_if(failures_,
                    [](const auto& e) { return Clock::now() - e.second.last >= kFailureWindow; });
    }
    Failures& f = failures_[address];
    if (Clock::now() - f.last >= kFailureWindow) f.count = 0;
    ++f.count;
    f.last = Clock::now();
  }

  std::optional<UserEntry> Login(TelnetConnection& c, const Session& s) {
    const std::string& address = s.address;
    if (Barred(address)) {
      Log(s.line, "login refused: too many failed logins from " + address);
      (void)c.SendBytes("Too many failed logins from your address. Please call again later.\r\n");
      return std::nullopt;
    }
    const auto until = Clock::now() + std::chrono::seconds(o_.login_seconds);
    bool after_cr = false;
    // No line: the caller hung up, or the login time is over.
    auto gone = [&]() -> std::optional<UserEntry> {
      if (Clock::now() >= until) {
        Log(s.line, "no login in time");
        (void)c.SendBytes("\r\nLogin time is up. Goodbye.\r\n");
      } else if (stopping_) {
        Log(s.line, "hung up by the board during the login (the board stopped)");
      } else {
        Log(s.line, "hung up during the login");
      }
      return std::nullopt;
    };
    for (int attempt = 0; attempt < o_.login_tries; ++attempt) {
      if (!c.SendBytes("Name: ")) return std::nullopt;
      auto name = ReadLoginLine(c, true, until, after_cr);
      if (!name) return gone();
      const std::string n = Trim(*name);
      if (n.empty()) {
        --attempt;  // an empty line costs no try, but the login time runs on
        continue;
      }
      if (!c.SendBytes("Password: ")) return std::nullopt;
      auto password = ReadLoginLine(c, false, until, after_cr);
      if (!password) return gone();
      std::optional<UserEntry> found;
      {
        // A fresh look at the file: the sysop may have changed it.
        UsersFileResult r = LoadUsersFile(o_.users_path, false);
        if (r.file) {
          if (UserEntry* e = r.file->Find(n)) found = *e;
        } else {
          // Nobody can log in until it is mended: the sysop is told why.
          Log(s.line, "the users file cannot be read: " + r.error);
        }
      }
      if (found && VerifyPassword(found->hash, *password)) {
        Log(s.line, found->name + " logged in");
        return found;
      }
      if (!found) VerifyNobody(*password);
      Log(s.line, "failed login as \"" + n + "\" from " + address);
      Failed(address);
      std::this_thread::sleep_for(std::chrono::milliseconds(o_.failure_delay_ms));
      if (!c.SendBytes("Login incorrect.\r\n")) return std::nullopt;
    }
    Log(s.line, "hung up after " + std::to_string(o_.login_tries) + " failed logins");
    (void)c.SendBytes("Too many failed logins. Goodbye.\r\n");
    return std::nullopt;
  }

  // Saves the record a call changed; "" or why it could not be saved.
  std::string SaveBack(const UserEntry& who,
                       const std::array<std::uint8_t, kUserRecordSize>& record) {
    std::lock_guard<std::mutex> lk(users_mu_);
    const UsersFileLock file_lock(o_.users_path);  // passwd may be at it too
    UsersFileResult r = LoadUsersFile(o_.users_path, false);
    if (!r.file) return r.error;
    UserEntry* e = r.file->Find(who.name);
    if (e == nullptr) return "";  // removed meanwhile: nothing to keep
    TakeRecord(*e, record);
    std::string error;
    if (!SaveUsersFile(o_.users_path, *r.file, error)) return error;
    return "";
  }

  void Call(Session& s) {
    TelnetConnection& c = *s.connection;
    (void)c.SendBytes("\r\n");
    std::optional<UserEntry> who;
    std::array<std::uint8_t, kUserRecordSize> record{};
    Log(s.line, "call from " + s.address);
    if (!o_.users_path.empty()) {
      who = Login(c, s);
      if (!who) return;
      record = RecordOf(*who);
    } else {
      record = MakeUserRecord(o_.guest);
    }
    // The window the client reported is the caller's screen: a client that
    // logged in has told it by now; a guest's client gets a moment.
    c.AwaitWindowSize(500);
    if (c.width() > 0) record[63] = static_cast<std::uint8_t>(std::min(c.width(), 255));
    if (c.height() > 0) record[169] = static_cast<std::uint8_t>(std::min(c.height(), 256) - 1);

    LineSettings settings;
    settings.number = s.line;
    settings.tail = o_.tail;
    settings.options = o_.options;
    settings.dos = o_.dos;
    CallerOptions caller;
    caller.charset = o_.charset;
    caller.line_ends = true;
    caller.telnet_keys = true;
    caller.hangup_at_once = true;
    caller.idle_seconds = o_.idle_seconds;
    if (o_.call_minutes > 0) caller.ends_at = Clock::now() + std::chrono::minutes(o_.call_minutes);
    // The line borrows the connection; the session keeps it.
    struct Borrowed : Connection {
      explicit Borrowed(TelnetConnection& t) : t_(t) {}
      bool Receive(int ms, std::string& out, int wake_fd) override {
        return t_.Receive(ms, out, wake_fd);
      }
      void TakeReplies(std::string& wire) override { t_.TakeReplies(wire); }
      void Encode(std::string_view b, std::string& wire) override { t_.Encode(b, wire); }
      bool WriteWire(std::string_view wire) override { return t_.WriteWire(wire); }
      long WriteNow(std::string_view wire) override { return t_.WriteNow(wire); }
      TelnetConnection& t_;
    };
    CallerLine line(host_, settings, std::make_unique<Borrowed>(c), caller);
    line.set_user_record(record);
    host_.RunLineNow(line);
    if (who && (line.status() & NALOOM_STATUS_USER_CHANGED) != 0) {
      if (const std::string error = SaveBack(*who, line.user_record()); !error.empty())
        Log(s.line, who->name + ": the changed user record was not saved: " + error);
    }
    if (!line.dropped()) (void)c.SendBytes("\r\n");
    std::string end = (who ? who->name : std::string("guest")) + ": ";
    if (!line.drop_reason().empty()) {
      end += "hung up by the board (" + line.drop_reason() + ")";
    } else if (line.dropped() && stopping_) {
      // The caller did not hang up: the sysop stopped the board.
      end += "hung up by the board (the board stopped)";
    } else if (line.dropped()) {
      end += "hung up";
    } else {
      end += "call ended";
    }
    if ((line.status() & NALOOM_STATUS_ERROR) != 0) end += ", the run ended in error";
    Log(s.line, end);
  }

  Host& host_;
  const BoardOptions& o_;
  std::ostream& log_;
  std::mutex log_mu_;
  std::mutex mu_;
  std::vector<bool> busy_;
  std::list<std::unique_ptr<Session>> sessions_;
  std::mutex users_mu_;
  std::map<std::string, Failures> failures_;  // by caller address, under mu_
  std::atomic<bool> stopping_{false};         // the board is hanging everyone up
};

std::string PeerAddress(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "?";
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, text, sizeof text);
  } else {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
  }
  return text;
}

int Listen(const BoardOptions& o, std::string& bound) {
  const bool v6 = o.address.find(':') != std::string::npos;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(o.port));
    if (inet_pton(AF_INET6, o.address.c_str(), &a->sin6_addr) != 1) {
      close(fd);
      return -1;
    }
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<std::uint16_t>(o.port));
    if (inet_pton(AF_INET, o.address.c_str(), &a->sin_addr) != 1) {
      close(fd);
      return -1;
    }
    len = sizeof *a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 32) != 0) {
    close(fd);
    return -1;
  }
  socklen_t got = sizeof ss;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &got);
  const int port = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                      : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  bound = (v6 ? "[" + o.address + "]" : o.address) + ":" + std::to_string(port);
  return fd;
}

}  // namespace

bool ParseListen(const std::string& text, std::string& address, int& port) {
  std::string host;
  std::string rest;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close_at = text.find(']');
    if (close_at == std::string::npos || close_at + 1 >= text.size() || text[close_at + 1] != ':')
      return false;
    host = text.substr(1, close_at - 1);
    rest = text.substr(close_at + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    rest = text.substr(colon + 1);
  }
  if (host.empty() || rest.empty() || rest.size() > 5) return false;
  int p = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    p = p * 10 + (c - '0');
  }
  if (p > 65535) return false;
  if (host == "localhost") host = "127.0.0.1";
  address = host;
  port = p;
  return true;
}

int ServeBoard(Host& host, const BoardOptions& o, const std::atomic<bool>& stop,
               std::ostream& log) {
  std::string bound;
  const int listen_fd = Listen(o, bound);
  if (listen_fd < 0) {
    // Not in the log: the sysop must see it where the start failed.
    std::cerr << "nalohost: cannot listen on " << o.address << ":" << o.port << ": "
              << std::strerror(errno) << std::endl;
    return 2;
  }
  log << "listening on " << bound << std::endl;
  host.StartClock();
  Board board(host, o, log);
  while (!stop) {
    pollfd p{listen_fd, POLLIN, 0};
    const int r = poll(&p, 1, 200);
    board.Reap();
    if (r <= 0) continue;
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A caller who stops reading (or floods option negotiations and never
    // reads the replies) must not hold a line in a blocking write for
    // good: a write that cannot go on for this long fails, and a failed
    // write is a hang-up.
    const timeval send_limit{static_cast<time_t>(o.send_timeout_ms / 1000),
                             static_cast<suseconds_t>(o.send_timeout_ms % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    const int line = board.TakeLine();
    if (line == 0) {
      board.Log(0, "call from " + PeerAddress(fd) + " refused: all lines are busy");
      (void)WriteAll(fd, kBusy);
      shutdown(fd, SHUT_RDWR);
      close(fd);
      continue;
    }
    board.Start(fd, line, PeerAddress(fd));
  }
  close(listen_fd);
  board.HangupAll();
  board.JoinAll();
  host.StopClock();
  board.Log(0, "the board stopped");
  return 0;
}

}  // namespace platform
