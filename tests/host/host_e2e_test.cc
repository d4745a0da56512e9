// nalohost for real use, end to end: programs compiled with nalo run as
// doors (each drop-file layout, over standard input and output and over an
// inherited socket) and on the telnet board, where several scripted
// callers speaking telnet log in and run at once. Ports are the system's
// choice; every wait has a deadline, and nothing sleeps a fixed time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/exec_run.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

using exec_run::Outcome;
using exec_run::ReadFile;
using exec_run::WriteFile;

// Runs `argv` in `dir`, standard input from `input`; `keep_fd` (if >= 0)
// is handed to the program as descriptor `as_fd`.
Outcome Exec(const fs::path& dir, const std::vector<std::string>& argv, const std::string& input,
             int keep_fd = -1, int as_fd = -1) {
  return exec_run::Exec(dir, argv, {.input = input, .keep_fd = keep_fd, .as_fd = as_fd});
}

class HostE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nalo_host_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Compile(const std::string& name, const std::vector<std::string>& lines) {
    std::string src;
    for (const std::string& l : lines) src += l + "\r\n";
    WriteFile(dir_ / (name + ".PRG"), src);
    const Outcome o = Exec(dir_, {NALO_PATH, name + ".PRG"}, "");
    EXPECT_EQ(o.rc, 0) << o.out;
    return name + ".NAX";
  }
  void AddUser(const std::string& name, const std::string& password,
               const std::vector<std::string>& fields = {}) {
    std::vector<std::string> argv = {NALOHOST_PATH, "passwd", "--users",
                                     "users.txt",   "--cost", "min"};
    argv.insert(argv.end(), fields.begin(), fields.end());
    argv.push_back(name);
    ASSERT_EQ(Exec(dir_, argv, password + "\n").rc, 0);
  }
  fs::path dir_;
};

// --- Doors -------------------------------------------------------------------

const std::vector<std::string> kWhoAmI = {"? UNAME()",
                                          "? ULOCATION()",
                                          "? LTRIM(STR(UPRIV()))",
                                          "? LTRIM(STR(UMORE()))",
                                          "? UANSI()",
                                          "? UIBMG()",
                                          "? ULINE()",
                                          "QUIT"};

// A drive mapped to no directory stops the host at start with the drive
// named, for the sysop to mend.
TEST_F(HostE2e, ADriveOfNoDirectoryIsNamed) {
  Compile("PLAIN", {"? 1"});
  const std::string missing = (dir_ / "nowhere").string();
  const Outcome o =
      Exec(dir_, {NALOHOST_PATH, "run", "--drive", "D=" + missing, "PLAIN.NAX", "/Q"}, "");
  EXPECT_EQ(o.rc, 2);
  EXPECT_NE(o.err.find("nalohost: cannot map drive D: to " + missing + ": no such directory\n"),
            std::string::npos)
      << o.err;
}

// passwd may run while the board does: what another writer changed in the
// users file while passwd waited for its password is kept, not written
// over with the file as passwd first read it.
TEST_F(HostE2e, PasswdKeepsWhatChangedWhileItWaitedForThePassword) {
  AddUser("alice", "wonder");
  AddUser("bob", "builder");
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(127);
    dup2(in[0], 0);
    close(in[1]);
    dup2(open("/dev/null", O_WRONLY), 2);
    exec_run::ExecArgv({NALOHOST_PATH, "passwd", "--users", "users.txt", "--cost", "min", "carol"});
  }
  close(in[0]);
  // Wait until passwd sits reading its password.
  const auto until = Clock::now() + kDeadline;
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  while (ReadFile(wchan).find("pipe_read") == std::string::npos && Clock::now() < until) {
    pollfd none{};
    poll(&none, 0, 10);
  }
  // Meanwhile another writer removes bob (the board saves a call the same way).
  ASSERT_EQ(Exec(dir_, {NALOHOST_PATH, "passwd", "--users", "users.txt", "--delete", "bob"}, "").rc,
            0);
  ASSERT_EQ(write(in[1], "singer\n", 7), 7);
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string users = ReadFile(dir_ / "users.txt");
  EXPECT_NE(users.find("\nalice:"), std::string::npos) << users;
  EXPECT_NE(users.find("\ncarol:"), std::string::npos) << users;
  EXPECT_EQ(users.find("\nbob:"), std::string::npos) << users;
}

// nalo writes upper-cased DOS names (hello.nax becomes HELLO.NAX); the
// host finds the program by the name the sysop typed in any case, as its
// drive would, and still refuses a name that no file has.
TEST_F(HostE2e, RunFindsTheProgramInAnyCase) {
  Compile("CASED", {"? \"ran\""});
  fs::create_directories(dir_ / "sub");
  fs::copy_file(dir_ / "CASED.NAX", dir_ / "sub" / "CASED.NAX");
  for (const char* name : {"cased.nax", "Cased.Nax", "sub/cased.nax", "SUB/cased.NAX"}) {
    SCOPED_TRACE(name);
    const Outcome o = Exec(dir_, {NALOHOST_PATH, "run", name, "/Q"}, "");
    EXPECT_EQ(o.rc, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("ran"), std::string::npos) << o.out;
  }
  const Outcome missing = Exec(dir_, {NALOHOST_PATH, "run", "other.nax", "/Q"}, "");
  EXPECT_EQ(missing.rc, 2);
  EXPECT_NE(missing.err.find("no program file"), std::string::npos) << missing.err;
}

TEST_F(HostE2e, DoorFromEachDropFileOverStandardIo) {
  const std::string nax = Compile("WHO", kWhoAmI);
  std::string door_sys =
      "COM0:\r\n0\r\n8\r\n3\r\n0\r\nY\r\nN\r\nY\r\nY\r\nJOHN SMITH\r\n"
      "Springfield\r\n555\r\n556\r\nhunter2\r\n110\r\n5\r\n01/01/26\r\n"
      "900\r\n15\r\nGR\r\n23\r\n";
  for (int i = 22; i <= 52; ++i) door_sys += "x\r\n";
  WriteFile(dir_ / "DOOR.SYS", door_sys);
  WriteFile(dir_ / "DORINFO2.DEF",
            "BBS\nSYS\nOP\nCOM0\n38400 BAUD,N,8,1\n0\nJANE\nDOE\nShelbyville\n0\n20\n30\n0\n");
  WriteFile(dir_ / "door32.sys", "0\n0\n0\nBBS 2\n3\nAl Real\nal\n77\n40\n1\n12\n");
  const struct {
    const char* file;
    const char* want;
  } kCases[] = {
      // Every line end reaches the caller's terminal as CR LF.
      {"DOOR.SYS", "\r\nJOHN SMITH\r\nSpringfield\r\n110\r\n23\r\n.T.\r\n.T.\r\n03"},
      {"DORINFO2.DEF", "\r\nJANE DOE\r\nShelbyville\r\n20\r\n24\r\n.F.\r\n.F.\r\n02"},
      {"door32.sys", "\r\nAl Real\r\n\r\n77\r\n24\r\n.T.\r\n.T.\r\n12"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const Outcome o = Exec(dir_, {NALOHOST_PATH, "door", "--dropfile", c.file, nax, "/Q"}, "");
    EXPECT_EQ(o.out, c.want);
    EXPECT_EQ(o.rc, 0);
  }
  // The alias instead of the real name, where the program wants it.
  EXPECT_EQ(
      Exec(dir_, {NALOHOST_PATH, "door", "--alias", "--dropfile", "door32.sys", nax, "/Q"}, "")
          .out.substr(0, 6),
      "\r\nal\r\n");
  // CP437 is the door's default; a UTF-8 caller is a setting away.
  Compile("BOX", {"?? CHR(201) + CHR(205) + CHR(187)", "QUIT"});
  EXPECT_EQ(Exec(dir_, {NALOHOST_PATH, "door", "--dropfile", "DOOR.SYS", "BOX.NAX", "/Q"}, "").out,
            "\xC9\xCD\xBB");
  EXPECT_EQ(
      Exec(dir_,
           {NALOHOST_PATH, "door", "--dropfile", "DOOR.SYS", "--charset", "utf8", "BOX.NAX", "/Q"},
           "")
          .out,
      "\u2554\u2550\u2557");
  // A drop file that names no caller is refused before anything runs.
  WriteFile(dir_ / "DOOR32.SYS", "2\n\n0\n");
  const Outcome bad =
      Exec(dir_, {NALOHOST_PATH, "door", "--dropfile", "DOOR32.SYS", nax, "/Q"}, "");
  EXPECT_EQ(bad.rc, 2);
  EXPECT_EQ(bad.out, "");
}

// Reads from `fd` until `want` has come (true) or the deadline passes.
bool ReadUntil(int fd, std::string& got, const std::string& want) {
  const auto until = Clock::now() + kDeadline;
  while (got.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return got.find(want) != std::string::npos;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

TEST_F(HostE2e, DoorOnTheSocketOfDoor32) {
  // The caller's keys come over the socket in telnet form (Enter as CR NUL,
  // 0xFF doubled); the door's output goes back the same way.
  Compile("SOCK", {"SET DISCONNECT MAXINST 40", "ON DISCONNECT DO bye", "? UNAME()", "?? CHR(255)",
                   "DO WHILE .T.", "ENDDO", "PROCEDURE bye", "RETURN"});
  WriteFile(dir_ / "door32.sys", "2\n7\n0\nBBS 2\n3\nSock Caller\nsc\n50\n40\n1\n4\n");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(sv[0]);
    if (chdir(dir_.c_str()) != 0) _exit(127);
    dup2(sv[1], 7);
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open("/dev/null", O_WRONLY), 1);
    dup2(open("/dev/null", O_WRONLY), 2);
    execl(NALOHOST_PATH, NALOHOST_PATH, "door", "--dropfile", "door32.sys", "SOCK.NAX", "/Q",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[1]);
  std::string got;
  EXPECT_TRUE(ReadUntil(sv[0], got, "\xFF\xFF"));
  EXPECT_EQ(got, "\r\nSock Caller\xFF\xFF");
  // ESC: the abort prompt; N goes on.
  ASSERT_EQ(write(sv[0], "\x1b", 1), 1);
  EXPECT_TRUE(ReadUntil(sv[0], got, "(Y/N) "));
  ASSERT_EQ(write(sv[0], "n", 1), 1);
  EXPECT_TRUE(ReadUntil(sv[0], got, "(Y/N) \r\n"));
  // The caller hangs up mid-program: the routine returns, a normal end.
  close(sv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- The local terminal ------------------------------------------------------

// nalohost (`args`: the command and what follows it) on a terminal of its
// own: a pseudo-terminal whose other end the test holds (its output read
// there, its keys typed there). The test keeps the terminal's side open
// too, to look at its mode.
class OnTerminal {
  static constexpr auto kBeat = std::chrono::milliseconds(5);

 public:
  OnTerminal(const fs::path& dir, const std::vector<std::string>& args) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string name = ptsname(master_);
    terminal_ = open(name.c_str(), O_RDWR | O_NOCTTY);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int t = open(name.c_str(), O_RDWR);  // the controlling terminal
      if (t < 0 || chdir(dir.c_str()) != 0) _exit(127);
      dup2(t, 0);
      dup2(t, 1);
      dup2(open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      std::vector<std::string> argv = {NALOHOST_PATH};
      argv.insert(argv.end(), args.begin(), args.end());
      exec_run::ExecArgv(argv);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(terminal_);
    close(master_);
  }
  bool started() const { return pid_ > 0 && terminal_ >= 0; }
  bool Expect(const std::string& what) { return ReadUntil(master_, got_, what); }
  const std::string& got() const { return got_; }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Keys one at a time without echo, as a run has it.
  bool Raw() const {
    termios t{};
    return tcgetattr(terminal_, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
  }
  // The exit code, or -1 when nalohost does not end within the deadline.
  int Wait() {
    for (const auto until = Clock::now() + kDeadline; Clock::now() < until;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // The terminal's output must not fill up meanwhile.
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        if (read(master_, buf, sizeof buf) <= 0) std::this_thread::sleep_for(kBeat);
      }
    }
    return -1;
  }
  // Waits until nalohost has taken the signal `sig` sent to it (it is no
  // longer pending for the process).
  bool Taken(int sig) const {
    for (const auto until = Clock::now() + kDeadline; Clock::now() < until;) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("ShdPnd:", 0) != 0) continue;
        const unsigned long long pending = std::stoull(line.substr(7), nullptr, 16);
        if ((pending & (1ULL << (sig - 1))) == 0) return true;
      }
      std::this_thread::sleep_for(kBeat);
    }
    return false;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
  pid_t pid_ = -1;
  std::string got_;
};

TEST_F(HostE2e, LocalTerminalCtrlCIsAKeyAndAStopSignalHangsUp) {
  // Ctrl-C reaches the program as key 3; the terminal is put back after.
  Compile("CTRLC", {"WAIT \"key? \" TO k", "? LTRIM(STR(LASTKEY()))", "QUIT"});
  {
    OnTerminal t(dir_, {"run", "CTRLC.NAX", "/Q"});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.Expect("key? "));
    EXPECT_TRUE(t.Raw());
    t.Type("\x03");
    EXPECT_TRUE(t.Expect("\r\n3")) << t.got();
    EXPECT_EQ(t.Wait(), 0);
    EXPECT_FALSE(t.Raw());
  }
  // A program busy in a loop that never asks for a key: kill (SIGTERM)
  // hangs the caller up, and the ON DISCONNECT routine ends the run.
  Compile("BUSY", {"ON DISCONNECT DO bye", "SET ESCAPE OFF", "? \"busy\"", "DO WHILE .T.",
                   "ENDDO", "PROCEDURE bye", "RETURN"});
  {
    OnTerminal t(dir_, {"run", "BUSY.NAX", "/Q"});
    ASSERT_TRUE(t.Expect("busy"));
    t.Signal(SIGTERM);
    EXPECT_EQ(t.Wait(), 0);  // the routine returned
    EXPECT_FALSE(t.Raw());
  }
  // So does a door on the local console that the BBS ends.
  WriteFile(dir_ / "door32.sys", "0\n0\n0\nBBS 2\n3\nAl Real\nal\n77\n40\n1\n12\n");
  {
    OnTerminal t(dir_, {"door", "--dropfile", "door32.sys", "BUSY.NAX", "/Q"});
    ASSERT_TRUE(t.Expect("busy"));
    EXPECT_TRUE(t.Raw());
    t.Signal(SIGTERM);
    EXPECT_EQ(t.Wait(), 0);
    EXPECT_FALSE(t.Raw());
  }
  // A hang-up signal (the terminal closed, the BBS's line dropped) is the
  // caller hanging up, for a run and for a door: the routine runs and the
  // run ends, instead of nalohost dying at once (run) or looping on for
  // nobody (door).
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"run", "BUSY.NAX", "/Q"},
        std::vector<std::string>{"door", "--dropfile", "door32.sys", "BUSY.NAX", "/Q"}}) {
    SCOPED_TRACE(args[0]);
    OnTerminal t(dir_, args);
    ASSERT_TRUE(t.Expect("busy"));
    t.Signal(SIGHUP);
    EXPECT_EQ(t.Wait(), 0);
    EXPECT_FALSE(t.Raw());
  }
  // Without a routine the run ends in error, and nalohost says why.
  Compile("BUSYNR", {"SET ESCAPE OFF", "? \"busy\"", "DO WHILE .T.", "ENDDO"});
  {
    OnTerminal t(dir_, {"run", "BUSYNR.NAX", "/Q"});
    ASSERT_TRUE(t.Expect("busy"));
    t.Signal(SIGTERM);
    EXPECT_EQ(t.Wait(), 1);
    EXPECT_FALSE(t.Raw());
    EXPECT_EQ(ReadFile(dir_ / "stderr.txt"),
              "nalohost: stopped by a signal before the program ended\n");
  }
  // A routine that never ends: a second signal ends nalohost at once.
  Compile("STUCK", {"SET DISCONNECT MAXINST 0", "ON DISCONNECT DO bye", "? \"busy\"",
                    "DO WHILE .T.", "ENDDO", "PROCEDURE bye", "DO WHILE .T.", "ENDDO"});
  {
    OnTerminal t(dir_, {"run", "STUCK.NAX", "/Q"});
    ASSERT_TRUE(t.Expect("busy"));
    t.Signal(SIGTERM);
    ASSERT_TRUE(t.Taken(SIGTERM));  // else the two would be one
    t.Signal(SIGTERM);
    EXPECT_EQ(t.Wait(), 1);
    EXPECT_FALSE(t.Raw());
    EXPECT_EQ(ReadFile(dir_ / "stderr.txt"), "nalohost: stopped\n");
  }
}

// --- The telnet board --------------------------------------------------------

// nalohost serve on a port of the system's choosing.
class Board {
 public:
  // `under_nohup`: started with the hang-up signal ignored, as nohup does.
  Board(const fs::path& dir, const std::vector<std::string>& args, bool under_nohup = false) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (under_nohup) signal(SIGHUP, SIG_IGN);
      if (chdir(dir.c_str()) != 0) _exit(127);
      dup2(out[1], 1);
      close(out[0]);
      dup2(open("/dev/null", O_RDONLY), 0);
      dup2(open("/dev/null", O_WRONLY), 2);
      std::vector<std::string> argv = {NALOHOST_PATH, "serve", "--listen", "127.0.0.1:0"};
      argv.insert(argv.end(), args.begin(), args.end());
      exec_run::ExecArgv(argv);
    }
    close(out[1]);
    std::string got;
    if (ReadUntil(out[0], got, "\n")) {
      log_ = got.substr(got.find('\n') + 1);
      got.resize(got.find('\n'));
      const std::size_t colon = got.rfind(':');
      if (got.rfind("listening on 127.0.0.1:", 0) == 0 && colon != std::string::npos)
        port_ = std::atoi(got.c_str() + colon + 1);
    }
    out_ = out[0];
  }
  ~Board() { Stop(); }
  int port() const { return port_; }
  void Signal(int sig) const { kill(pid_, sig); }
  // SIGTERM (or `sig`): the board hangs up its callers and ends; returns
  // its exit code.
  int Stop(int sig = SIGTERM) {
    if (pid_ <= 0) return rc_;
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // The board has ended: what is left in the pipe is the rest of its log.
    char buf[4096];
    for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;)
      log_.append(buf, static_cast<std::size_t>(n));
    close(out_);
    rc_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return rc_;
  }
  // The board's log after the "listening on" line (complete once stopped).
  const std::string& log() const { return log_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  int rc_ = -1;
  std::string log_;
};

// A scripted caller speaking telnet through libtelnet, as a client does:
// it agrees to binary, the server's echo and suppress go-ahead, and
// reports an 80 x 25 window.
class Caller {
 public:
  explicit Caller(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    static const telnet_telopt_t kOptions[] = {{TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                               {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                               {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                               {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
                                               {-1, 0, 0}};
    telnet_ = telnet_init(kOptions, &Caller::OnEvent, 0, this);
  }
  ~Caller() {
    telnet_free(telnet_);
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return connected_; }
  // Reads until the board has asked for the window size (and has been
  // answered), as a client does at once on connecting.
  bool Negotiate() {
    const auto until = Clock::now() + kDeadline;
    while (!asked_size_ && !closed_ && Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
      } else {
        telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
      }
    }
    return asked_size_;
  }
  // Waits for `want` in what the board sent; false at the deadline or
  // when the board hung up first.
  bool Expect(const std::string& want) {
    const auto until = Clock::now() + kDeadline;
    while (text_.find(want, seen_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0 || closed_) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
    }
    seen_ = text_.find(want, seen_) + want.size();
    return true;
  }
  // True when the board hangs up (before the deadline).
  bool ExpectHangup() {
    while (!closed_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
      } else {
        telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
  void Type(const std::string& keys) { telnet_send(telnet_, keys.data(), keys.size()); }
  void Hangup() {
    close(fd_);
    fd_ = -1;
  }
  const std::string& text() const { return text_; }
  bool Login(const std::string& name, const std::string& password) {
    if (!Expect("Name: ")) return false;
    Type(name + "\r\n");
    if (!Expect("Password: ")) return false;
    Type(password + "\r\n");
    return true;
  }

 private:
  static void OnEvent(telnet_t* t, telnet_event_t* ev, void* self) {
    auto& c = *static_cast<Caller*>(self);
    switch (ev->type) {
      case TELNET_EV_DATA:
        c.text_.append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_SEND:
        (void)!write(c.fd_, ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_DO:
        if (ev->neg.telopt == TELNET_TELOPT_NAWS) {
          c.asked_size_ = true;
          const char size[4] = {0, 80, 0, 25};
          telnet_begin_sb(t, TELNET_TELOPT_NAWS);
          telnet_send(t, size, 4);
          telnet_finish_sb(t);
        }
        break;
      default:
        break;
    }
  }
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  bool asked_size_ = false;
  telnet_t* telnet_ = nullptr;
  std::string text_;
  std::size_t seen_ = 0;
};

// Greets the caller, then loops until ESC and Y; a caller who drops runs
// the ON DISCONNECT routine, which marks the caller's user record.
const std::vector<std::string> kBoardProgram = {
    "SET DISCONNECT MAXINST 40",
    "ON DISCONNECT DO bye",
    "? \"Hi\", UNAME(), LTRIM(STR(UPRIV())), LTRIM(STR(UWIDTH())), LTRIM(STR(UMORE()))",
    "DO WHILE .T.",
    "ENDDO",
    "PROCEDURE bye",
    "x = ULREPLACE(UPRIV, 99)",
    "RETURN"};

TEST_F(HostE2e, BoardCallersLogInRunAndHitTheLineLimit) {
  Compile("BOARD", kBoardProgram);
  AddUser("alice", "wonder", {"--privilege", "20"});
  AddUser("bob", "builder", {"--privilege", "30"});
  AddUser("carol", "singer");
  Board board(dir_,
              {"--lines", "3", "--users", "users.txt", "--login-delay", "0", "BOARD.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  Caller a(board.port()), b(board.port()), c(board.port());
  ASSERT_TRUE(a.connected() && b.connected() && c.connected());
  // A wrong password costs a try; the right one gets in.
  ASSERT_TRUE(a.Login("alice", "wrong"));
  EXPECT_TRUE(a.Expect("Login incorrect.\r\n"));
  ASSERT_TRUE(a.Login("ALICE", "wonder"));
  ASSERT_TRUE(b.Login("bob", "builder"));
  ASSERT_TRUE(c.Login("carol", "singer"));
  // Each runs the program with its own record; the window came by NAWS.
  EXPECT_TRUE(a.Expect("\r\nHi alice 20 80 25"));
  EXPECT_TRUE(b.Expect("\r\nHi bob 30 80 25"));
  EXPECT_TRUE(c.Expect("\r\nHi carol 10 80 25"));
  // Three lines busy: a fourth caller is refused.
  Caller d(board.port());
  EXPECT_TRUE(d.Expect("All lines are busy. Please call again later.\r\n"));
  EXPECT_TRUE(d.ExpectHangup());
  // Every program is still running: each answers its own ESC.
  for (Caller* x : {&c, &a, &b}) {
    x->Type("\x1b");
    EXPECT_TRUE(x->Expect("ABORT the program? (Y/N) "));
  }
  for (Caller* x : {&a, &b, &c}) {
    x->Type("y");
    EXPECT_TRUE(x->Expect("[1134] Program aborted by the caller"));
    EXPECT_TRUE(x->ExpectHangup());
  }
  // A line is free again.
  Caller e(board.port());
  ASSERT_TRUE(e.Login("bob", "builder"));
  EXPECT_TRUE(e.Expect("Hi bob 30"));
  // Three failures end the call.
  Caller f(board.port());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.Login(i == 1 ? "nobody" : "carol", "x"));
  EXPECT_TRUE(f.Expect("Too many failed logins. Goodbye.\r\n"));
  EXPECT_TRUE(f.ExpectHangup());
  EXPECT_EQ(board.Stop(), 0);
}

// A caller who types ahead (or pastes) the name, the password and the
// program's first answer at once loses none of it.
TEST_F(HostE2e, BoardKeepsKeysTypedAheadOfTheLogin) {
  Compile("AHEAD", {"ACCEPT \"Say: \" TO x", "? \"Got \" + x"});
  AddUser("alice", "wonder");
  Board board(dir_, {"--users", "users.txt", "--login-delay", "0", "AHEAD.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  for (const std::string& end : {std::string("\r\n"), std::string("\r"), std::string("\r\0", 2)}) {
    Caller a(board.port());
    ASSERT_TRUE(a.connected());
    ASSERT_TRUE(a.Expect("Name: "));
    a.Type("alice" + end + "wonder" + end + "hello" + end);
    EXPECT_TRUE(a.Expect("Got hello")) << a.text();
    EXPECT_TRUE(a.ExpectHangup());
  }
  EXPECT_EQ(board.Stop(), 0);
}

TEST_F(HostE2e, BoardBarsAnAddressAfterTenFailedLogins) {
  Compile("BOARD", kBoardProgram);
  AddUser("carol", "singer");
  Board board(dir_,
              {"--users", "users.txt", "--login-delay", "0", "--lines", "2", "BOARD.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  for (int call = 0; call < 4; ++call) {
    Caller c(board.port());
    for (int i = 0; i < 3 && call * 3 + i < 10; ++i) ASSERT_TRUE(c.Login("carol", "wrong"));
    if (call < 3) {
      EXPECT_TRUE(c.Expect("Too many failed logins. Goodbye.\r\n"));
    } else {
      // The next prompt comes after the board has counted the tenth
      // failure; hanging up before it would race the next caller.
      EXPECT_TRUE(c.Expect("Name: "));
    }
  }
  // Ten failures: even the right password is not asked for now.
  Caller late(board.port());
  EXPECT_TRUE(
      late.Expect("Too many failed logins from your address. Please call again later.\r\n"));
  EXPECT_TRUE(late.ExpectHangup());
  EXPECT_EQ(late.text().find("Password:"), std::string::npos);
}

// A board that cannot listen (the port is taken) says so on the standard
// error, where the sysop sees it while the log goes to its file.
TEST_F(HostE2e, BoardThatCannotListenSaysSoOnTheStandardError) {
  Compile("BOARD", kBoardProgram);
  Board first(dir_, {"BOARD.NAX", "/Q"});
  ASSERT_GT(first.port(), 0);
  const Outcome o = Exec(dir_,
                         {NALOHOST_PATH, "serve", "--listen",
                          "127.0.0.1:" + std::to_string(first.port()), "BOARD.NAX", "/Q"},
                         "");
  EXPECT_EQ(o.rc, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("nalohost: cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                       ": Address already in use\n"),
            std::string::npos)
      << o.err;
}

TEST_F(HostE2e, BoardAtSeventeenLines) {
  // Seventeen callers run at once (every run slot of the module); the
  // eighteenth is refused. More lines than slots cannot be asked for.
  Compile("BOARD", kBoardProgram);
  Board board(dir_, {"--lines", "17", "BOARD.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < 17; ++i) {
    callers.push_back(std::make_unique<Caller>(board.port()));
    EXPECT_TRUE(callers.back()->Negotiate());
  }
  for (auto& c : callers) EXPECT_TRUE(c->Expect("Hi GUEST 0 80 25")) << c->text();
  Caller late(board.port());
  EXPECT_TRUE(late.Expect("All lines are busy."));
  for (auto& c : callers) c->Type("\x1b");
  for (auto& c : callers) EXPECT_TRUE(c->Expect("ABORT the program? (Y/N) "));
  EXPECT_EQ(board.Stop(), 0);
  const Outcome o = Exec(dir_, {NALOHOST_PATH, "serve", "--lines", "18", "BOARD.NAX"}, "");
  EXPECT_EQ(o.rc, 2);
}

TEST_F(HostE2e, BoardCallerDropsMidProgram) {
  Compile("BOARD", kBoardProgram);
  AddUser("bob", "builder", {"--privilege", "30"});
  AddUser("carol", "singer");
  Board board(dir_,
              {"--lines", "2", "--users", "users.txt", "--login-delay", "0", "BOARD.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  Caller b(board.port()), c(board.port());
  ASSERT_TRUE(b.Login("bob", "builder"));
  ASSERT_TRUE(c.Login("carol", "wrong-pass"));
  ASSERT_TRUE(c.Expect("Login incorrect.\r\n"));
  ASSERT_TRUE(c.Login("carol", "singer"));
  ASSERT_TRUE(b.Expect("Hi bob"));
  ASSERT_TRUE(c.Expect("Hi carol"));
  // Bob hangs up in the loop: his ON DISCONNECT routine runs within its
  // budget and changes his record, which the board saves back.
  b.Hangup();
  const auto until = Clock::now() + kDeadline;
  while (ReadFile(dir_ / "users.txt").find("bob:") != std::string::npos &&
         ReadFile(dir_ / "users.txt").find(":99:") == std::string::npos && Clock::now() < until) {
    pollfd none{};
    poll(&none, 0, 20);
  }
  const std::string users = ReadFile(dir_ / "users.txt");
  const std::size_t bob = users.find("\nbob:");
  ASSERT_NE(bob, std::string::npos);
  EXPECT_NE(users.substr(bob, users.find('\n', bob + 1) - bob).find(":99:0,0,0,0:"),
            std::string::npos)
      << users;
  // Carol never noticed.
  c.Type("\x1b");
  EXPECT_TRUE(c.Expect("ABORT the program? (Y/N) "));
  c.Type("n");
  c.Type("\x1b");
  EXPECT_TRUE(c.Expect("ABORT the program? (Y/N) "));
  EXPECT_EQ(board.Stop(), 0);
  // The log tells who hung up: Bob did; Carol was hung up by the board's
  // stop. A failed login names the name typed, never the password.
  const std::string& log = board.log();
  for (const char* want :
       {"line 01: call from 127.0.0.1\n", "line 01: bob logged in\n",
        "failed login as \"carol\" from 127.0.0.1\n", "line 02: carol logged in\n",
        "line 01: bob: hung up\n", "line 02: carol: hung up by the board (the board stopped)\n",
        " the board stopped\n"}) {
    EXPECT_NE(log.find(want), std::string::npos) << want << "\nin:\n" << log;
  }
  EXPECT_EQ(log.find("wrong-pass"), std::string::npos) << log;
  // The board hung Carol up at its end: her routine ran too.
  const std::string after = ReadFile(dir_ / "users.txt");
  const std::size_t carol = after.find("\ncarol:");
  ASSERT_NE(carol, std::string::npos);
  EXPECT_NE(after.substr(carol, after.find('\n', carol + 1) - carol).find(":99:0,0,0,0:"),
            std::string::npos)
      << after;
}

// The hang-up signal (the sysop's session closed) stops the board as
// SIGTERM does: callers are hung up through their ON DISCONNECT routines
// and their records saved. Started under nohup, the board keeps running.
TEST_F(HostE2e, BoardStopsOnHangupSignalUnlessNohup) {
  Compile("BOARD", kBoardProgram);
  AddUser("bob", "builder", {"--privilege", "30"});
  {
    Board board(dir_, {"--users", "users.txt", "BOARD.NAX", "/Q"}, true);
    ASSERT_GT(board.port(), 0);
    board.Signal(SIGHUP);
    Caller b(board.port());
    ASSERT_TRUE(b.Login("bob", "builder"));
    EXPECT_TRUE(b.Expect("Hi bob"));
    EXPECT_EQ(board.Stop(), 0);
  }
  Board board(dir_, {"--users", "users.txt", "BOARD.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  Caller b(board.port());
  ASSERT_TRUE(b.Login("bob", "builder"));
  ASSERT_TRUE(b.Expect("Hi bob"));
  EXPECT_EQ(board.Stop(SIGHUP), 0);
  EXPECT_NE(board.log().find("line 01: bob: hung up by the board (the board stopped)\n"),
            std::string::npos)
      << board.log();
  const std::string users = ReadFile(dir_ / "users.txt");
  const std::size_t bob = users.find("\nbob:");
  ASSERT_NE(bob, std::string::npos);
  EXPECT_NE(users.substr(bob, users.find('\n', bob + 1) - bob).find(":99:0,0,0,0:"),
            std::string::npos)
      << users;
}

// A call's changed user record that cannot be saved (the sysop left the
// users file unreadable meanwhile) is named in the log, not lost silently.
TEST_F(HostE2e, BoardLogsAUserRecordItCouldNotSave) {
  Compile("CHANGE", {"WAIT \"key? \" TO k", "x = ULREPLACE(UPRIV, 99)", "QUIT"});
  AddUser("bob", "builder");
  Board board(dir_, {"--users", "users.txt", "--login-delay", "0", "CHANGE.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  Caller b(board.port());
  ASSERT_TRUE(b.Login("bob", "builder"));
  ASSERT_TRUE(b.Expect("key? "));
  WriteFile(dir_ / "users.txt", "bob:not a user line\n");
  b.Type("k");
  EXPECT_TRUE(b.ExpectHangup());
  EXPECT_EQ(board.Stop(), 0);
  EXPECT_NE(board.log().find("line 01: bob: the changed user record was not saved: users.txt: "),
            std::string::npos)
      << board.log();
  EXPECT_EQ(ReadFile(dir_ / "users.txt"), "bob:not a user line\n");
}

TEST_F(HostE2e, SilentCallersAndTimeLeftAreHungUp) {
  // The board's idle limit: the caller who types nothing while the program
  // waits for a key is told and hung up; the routine still runs.
  Compile("IDLE", {"ON DISCONNECT DO bye", "WAIT \"key? \" TO k", "PROCEDURE bye",
                   "x = ULREPLACE(UPRIV, 99)", "RETURN"});
  AddUser("bob", "builder", {"--privilege", "30"});
  Board board(dir_, {"--users", "users.txt", "--idle", "1", "IDLE.NAX", "/Q"});
  Caller b(board.port());
  ASSERT_TRUE(b.Login("bob", "builder"));
  EXPECT_TRUE(b.Expect("key? "));
  EXPECT_TRUE(b.Expect("\r\nNo key for too long. Goodbye.\r\n"));
  EXPECT_TRUE(b.ExpectHangup());
  EXPECT_EQ(board.Stop(), 0);
  EXPECT_NE(ReadFile(dir_ / "users.txt").find("bob:$argon2id$"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ / "users.txt").find(":99:0,0,0,0:"), std::string::npos);

  // A door's caller with one second left (DOOR.SYS line 18), on a socket
  // as standard input and output: hung up while the program waits for a
  // key, and also while it never waits for one (a busy loop); the ON
  // DISCONNECT routine runs and the run ends normally.
  Compile("BUSY", {"ON DISCONNECT DO bye", "? \"busy\"", "DO WHILE .T.", "x = 1", "ENDDO",
                   "PROCEDURE bye", "RETURN"});
  WriteFile(dir_ / "DOOR.SYS",
            "COM1:\r\n0\r\n8\r\n1\r\n0\r\nY\r\nN\r\nY\r\nY\r\nTIM\r\n"
            "X\r\n1\r\n2\r\npw\r\n10\r\n5\r\n01/01/26\r\n1\r\n15\r\nGR\r\n24\r\n");
  const struct {
    const char* program;
    const char* want;
  } kDoors[] = {
      {"IDLE.NAX", "\r\nkey? \r\nYour time is up. Goodbye.\r\n"},
      {"BUSY.NAX", "\r\nbusy\r\nYour time is up. Goodbye.\r\n"},
  };
  for (const auto& c : kDoors) {
    SCOPED_TRACE(c.program);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(sv[0]);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      dup2(sv[1], 0);
      dup2(sv[1], 1);
      dup2(open("/dev/null", O_WRONLY), 2);
      execl(NALOHOST_PATH, NALOHOST_PATH, "door", "--dropfile", "DOOR.SYS", c.program, "/Q",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(sv[1]);
    std::string got;
    const bool ended = ReadUntil(sv[0], got, "Goodbye.\r\n");
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended);
    EXPECT_EQ(got, c.want);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(sv[0]);
  }
}

// Runs a tmux command on the test's own tmux server; returns its standard
// output. The command that starts the server gives none: the server would
// keep the pipe open.
std::string Tmux(const std::string& server, const std::vector<std::string>& args) {
  const bool starts = args.front() == "new-session";
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(starts ? open("/dev/null", O_WRONLY) : out[1], 1);
    close(out[0]);
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open("/dev/null", O_WRONLY), 2);
    std::vector<std::string> argv = {"/usr/bin/tmux", "-u", "-L", server};
    argv.insert(argv.end(), args.begin(), args.end());
    exec_run::ExecArgv(argv);
  }
  close(out[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return got;
}

TEST_F(HostE2e, DebianTelnetClientUnderTmux) {
  if (!fs::exists("/usr/bin/tmux") || !fs::exists("/usr/bin/telnet"))
    GTEST_SKIP() << "tmux or the telnet client is not installed (tools/setup.sh installs them)";
  Compile("BOX",
          {"? \"Hi\", UNAME()", "? CHR(201) + CHR(205) + CHR(187)", "DO WHILE .T.", "ENDDO"});
  AddUser("alice", "wonder");
  Board board(dir_, {"--users", "users.txt", "--login-delay", "0", "BOX.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  const std::string server = "nalo_host_" + std::to_string(getpid());
  Tmux(server, {"new-session", "-d", "-s", "call", "-x", "80", "-y", "25", "/usr/bin/telnet",
                "127.0.0.1", std::to_string(board.port())});
  // Waits until the screen shows `want`.
  auto screen_shows = [&](const std::string& want) {
    const auto until = Clock::now() + kDeadline;
    std::string screen;
    while (Clock::now() < until) {
      screen = Tmux(server, {"capture-pane", "-p", "-t", "call"});
      if (screen.find(want) != std::string::npos) return true;
      pollfd none{};
      poll(&none, 0, 50);
    }
    ADD_FAILURE() << "screen without \"" << want << "\":\n" << screen;
    return false;
  };
  // capture-pane drops the blanks at the ends of rows.
  if (screen_shows("Name:")) {
    Tmux(server, {"send-keys", "-t", "call", "alice", "Enter"});
    if (screen_shows("Password:")) {
      Tmux(server, {"send-keys", "-t", "call", "wonder", "Enter"});
      // The password was not echoed; the box came as UTF-8.
      EXPECT_TRUE(screen_shows("Hi alice\n\u2554\u2550\u2557"));
      EXPECT_EQ(Tmux(server, {"capture-pane", "-p", "-t", "call"}).find("wonder"),
                std::string::npos);
      Tmux(server, {"send-keys", "-t", "call", "Escape"});
      EXPECT_TRUE(screen_shows("ABORT the program? (Y/N)"));
      Tmux(server, {"send-keys", "-t", "call", "y"});
      EXPECT_TRUE(screen_shows("[1134] Program aborted by the caller"));
    }
  }
  Tmux(server, {"kill-server"});
  EXPECT_EQ(board.Stop(), 0);
}

// A table of one numeric field N (10 digits) and one record holding 0.
std::string CounterTable() {
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 126;
  h[2] = 1;
  h[3] = 1;
  h[4] = 1;  // one record
  h[8] = 32 + 32 + 1;
  h[10] = 1 + 10;
  std::string field(32, '\0');
  field[0] = 'N';
  field[11] = 'N';
  field[16] = 10;
  return h + field + "\r" + "          0" + "\x1A";
}

TEST_F(HostE2e, BoardCallersShareOneTable) {
  // Two callers add to the same record under RLOCK at the same time; the
  // module image is one, so each sees the other's additions: none is lost.
  WriteFile(dir_ / "CNT.DBF", CounterTable());
  Compile("COUNT",
          {"USE CNT", "i = 0", "DO WHILE i < 150", "IF RLOCK()", "REPLACE n WITH n + 1", "UNLOCK",
           "i = i + 1", "ENDIF", "ENDDO", "? \"counted\"", "USE", "DO WHILE .T.", "ENDDO"});
  Board board(dir_, {"--lines", "2", "COUNT.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  Caller a(board.port()), b(board.port());
  ASSERT_TRUE(a.Expect("counted"));
  ASSERT_TRUE(b.Expect("counted"));
  const std::string table = ReadFile(dir_ / "CNT.DBF");
  ASSERT_GE(table.size(), 76u);
  EXPECT_EQ(table.substr(65, 11), "        300");
  EXPECT_EQ(board.Stop(), 0);
}

TEST_F(HostE2e, BoardCallerOnUtf8) {
  // Without a users file every caller is the guest, from "LOCAL" unless
  // the sysop names a location. The UTF-8 caller's "\u00e9" is CP437 0x82
  // to the program, and CP437 goes back as UTF-8.
  Compile("KEYS", {"? UNAME(), LTRIM(STR(UPRIV())), ULOCATION()", "WAIT \"key? \" TO k",
                   "? LTRIM(STR(ASC(k))), CHR(130) + CHR(201)", "DO WHILE .T.", "ENDDO"});
  Board board(dir_, {"KEYS.NAX", "/Q"});
  ASSERT_GT(board.port(), 0);
  Caller a(board.port());
  ASSERT_TRUE(a.Expect("GUEST 0 LOCAL\r\nkey? "));
  a.Type("\u00e9");
  EXPECT_TRUE(a.Expect("\r\n130 \u00e9\u2554"));
  // The same program for a CP437 caller: raw bytes.
  Board raw(dir_, {"--charset", "cp437", "--location", "Springfield", "KEYS.NAX", "/Q"});
  Caller b(raw.port());
  ASSERT_TRUE(b.Expect("GUEST 0 Springfield\r\nkey? "));
  b.Type("\x82");
  EXPECT_TRUE(b.Expect("\r\n130 \x82\xC9"));
}

TEST_F(HostE2e, HostCommandsPrintersAndTheConfigurationFile) {
  // The sysop's configuration: two printers, three host commands; the
  // program's option text reaches a command as one argument, never a shell.
  WriteFile(dir_ / "board.conf",
            "# a board\n"
            "options = 1\n"
            "printer LPT1 = file " +
                (dir_ / "lpt1.txt").string() +
                "\n"
                "printer   LPT2 = command /usr/bin/tee " +
                (dir_ / "lpt2.txt").string() +
                "\n"
                "command 3 = /bin/echo \"said:\" %t on %l\n"
                "command 4 = /bin/false\n"
                "command 5 = /bin/sleep 5\n"
                "command 6 = /bin/grep SigBlk /proc/self/status\n"
                "Command Seconds = 1\n");
  auto run = [&](const std::string& name, const std::vector<std::string>& src,
                 const std::vector<std::string>& extra = {}) {
    Compile(name, src);
    std::vector<std::string> argv = {NALOHOST_PATH, "run", "--config", "board.conf"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(name + ".NAX");
    argv.push_back("/Q");
    return Exec(dir_, argv, "");
  };
  Outcome o = run("CMD", {"DOSKAV TYPE 3 OPTDATA \"hi; touch PWNED\"", "? \"back\""});
  EXPECT_EQ(o.out, "said: hi; touch PWNED on 1\n\rback");
  EXPECT_EQ(o.rc, 0);
  EXPECT_FALSE(fs::exists(dir_ / "PWNED"));
  // The signals that nalohost run takes on a thread of its own are not
  // blocked in a command.
  o = run("MASK", {"DOSKAV TYPE 6 OPTDATA \"\""});
  EXPECT_EQ(o.out, "SigBlk:\t0000000000000000\n");
  const struct {
    int number;
    const char* want;
  } kFailing[] = {
      {4, "[1229] Host command failed"},   // exit status 1
      {5, "[1229] Host command failed"},   // killed at its time limit
      {9, "[1228] Host command refused"},  // no such command
  };
  for (const auto& c : kFailing) {
    SCOPED_TRACE(c.number);
    o = run("FAIL", {"DOSKAV TYPE " + std::to_string(c.number) + " OPTDATA \"\""});
    EXPECT_NE(o.out.find(c.want), std::string::npos) << o.out;
    EXPECT_EQ(o.rc, 1);
  }
  // Printers: one opening is one job; PRN (any extension) is LPT1.
  o = run("PRINT", {"FCREATE h, \"LPT1\", 13", "FLWRITE h, n, \"one \"", "FCLOSE h",
                    "FCREATE h, \"PRN.TXT\", 13", "FLWRITE h, n, \"two\"", "FCLOSE h",
                    "FCREATE h, \"LPT2\", 13", "FLWRITE h, n, \"three\"", "FCLOSE h"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(ReadFile(dir_ / "lpt1.txt"), "one two");
  EXPECT_EQ(ReadFile(dir_ / "lpt2.txt"), "three");
  EXPECT_FALSE(fs::exists(dir_ / "PRN.TXT"));
  // The command line overrides the file.
  o = run("PRINT", {"FCREATE h, \"LPT1\", 13", "FLWRITE h, n, \"four\"", "FCLOSE h"},
          {"--printer", "LPT1=file " + (dir_ / "other.txt").string()});
  EXPECT_EQ(ReadFile(dir_ / "other.txt"), "four");
  EXPECT_EQ(ReadFile(dir_ / "lpt1.txt"), "one two");
  // Without the option bit DOSKAV is not offered.
  Compile("NOCMD", {"DOSKAV TYPE 3 OPTDATA \"x\""});
  o = Exec(dir_, {NALOHOST_PATH, "run", "NOCMD.NAX", "/Q"}, "");
  EXPECT_NE(o.out.find("[1227]"), std::string::npos) << o.out;
  // A bad setting stops the host before anything runs.
  WriteFile(dir_ / "bad.conf", "lines = 2\nprinters LPT1 = file x\n");
  o = Exec(dir_, {NALOHOST_PATH, "run", "--config", "bad.conf", "NOCMD.NAX"}, "");
  EXPECT_EQ(o.rc, 2);
  EXPECT_EQ(o.out, "");
  // A protected directory would keep nothing in it from the programs: the
  // sysop is told at start instead of running unprotected.
  fs::create_directories(dir_ / "private");
  WriteFile(dir_ / "private" / "notes.txt", "secret");
  Compile("PEEK", {"TYPE private\\notes.txt"});
  WriteFile(dir_ / "dir.conf", "protect = " + (dir_ / "private").string() + "\n");
  for (const std::vector<std::string>& how :
       {std::vector<std::string>{"--protect", "private"},
        std::vector<std::string>{"--config", "dir.conf"}}) {
    std::vector<std::string> argv = {NALOHOST_PATH, "run"};
    argv.insert(argv.end(), how.begin(), how.end());
    argv.insert(argv.end(), {"PEEK.NAX", "/Q"});
    o = Exec(dir_, argv, "");
    EXPECT_EQ(o.rc, 2) << how[0];
    EXPECT_EQ(o.out.find("secret"), std::string::npos) << o.out;
  }
}

}  // namespace
