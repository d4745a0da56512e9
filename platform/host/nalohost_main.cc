// nalohost: runs compiled programs in the runtime module for local callers.
//
//   nalohost run [options] PROGRAM [parameters and switches]
//   nalohost door --dropfile FILE [options] PROGRAM [parameters and switches]
//   nalohost serve [--listen ADDR:PORT] [--lines N] [--users FILE] [options] PROGRAM ...
//   nalohost passwd --users FILE [--delete] [field options] NAME
//   nalohost lines [options] LINE...      LINE = N:SCRIPT:TRANSCRIPT:TAIL
//
// Exit codes: 0 every run ended normally; 1 a run ended in error (status
// bit 4: an error report, HALT, a refused start); 2 the host could not
// start (usage, module, files).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/host_dos.h"
#include "platform/dos/line_dos.h"
#include "platform/dos/memory_dos.h"
#include "platform/host/caller_line.h"
#include "platform/host/drop_file.h"
#include "platform/host/host.h"
#include "platform/host/host_commands.h"
#include "platform/host/host_config.h"
#include "platform/host/key_script.h"
#include "platform/host/printer_dos.h"
#include "platform/host/telnet_connection.h"
#include "platform/host/telnet_server.h"
#include "platform/host/users_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: nalohost run [options] PROGRAM [parameters and switches]\n"
    "       nalohost door --dropfile FILE [options] PROGRAM [parameters and switches]\n"
    "       nalohost serve [--listen ADDR:PORT] [--lines N] [--users FILE] [options] PROGRAM ...\n"
    "       nalohost passwd --users FILE [--delete] [--privilege N ...] NAME\n"
    "       nalohost lines [options] N:SCRIPT:TRANSCRIPT:TAIL ...\n"
    "\n"
    "run: one line for the local caller. On a terminal the keys come from the\n"
    "keyboard (raw mode) and CP437 output is shown as UTF-8; with pipes the keys\n"
    "are the bytes of standard input, the output is the raw byte stream, and the\n"
    "end of the input is the caller hanging up. Drive C: is the program's\n"
    "directory and the program runs from there.\n"
    "\n"
    "door: the program as a door of a BBS: the caller's details from the drop\n"
    "file (DOOR.SYS, DORINFOn.DEF or DOOR32.SYS, told by its name), the caller\n"
    "on standard input and output or on the socket DOOR32.SYS hands over.\n"
    "\n"
    "serve: a telnet board; every connection is a line (at most --lines, 17 at\n"
    "most) running PROGRAM after its caller logged in against --users.\n"
    "\n"
    "passwd: adds a user to the users file or changes one; the password is\n"
    "read from standard input (one line; on a terminal it is asked for and not\n"
    "shown) and stored only as a salted hash.\n"
    "\n"
    "lines: several lines in one process sharing the module, each typing from\n"
    "its key script (keys TEXT, wait N, drop) and writing its output bytes to\n"
    "its transcript file; TAIL is the DOS command tail (program on C:).\n"
    "\n"
    "options:\n"
    "  --drive L=DIR      map drive L: to the directory DIR (repeatable)\n"
    "  --messages FILE    the message file (default: NALOEMSG.TXT beside the\n"
    "                     program, beside nalohost, or the project's examples/)\n"
    "  --module FILE      the runtime module (default: the built naloom.so)\n"
    "  --line N           this line's number, 0-254 (run; default 1)\n"
    "  --options N        the header's options byte (bit 0: timer polling)\n"
    "  --raw              terminal: send CP437 bytes unchanged\n"
    "  --name TEXT  --location TEXT  --privilege N  --flags A,B,C,D\n"
    "  --terminal N (bit 0 IBM graphics, bit 1 ANSI; default 3)\n"
    "  --width N  --length N  --notes TEXT      the caller's user record\n"
    "  --charset cp437|utf8  the caller's terminal (door: cp437, serve: utf8)\n"
    "  --dropfile FILE    door: the drop file\n"
    "  --alias            door: the caller's alias (DOOR.SYS, DOOR32.SYS) as the name\n"
    "  --listen ADDR:PORT serve: where to listen (default 127.0.0.1:2323)\n"
    "  --lines N          serve: lines, 1 to 17 (default 1)\n"
    "  --users FILE       serve, passwd: the users file\n"
    "  --idle SECONDS     door, serve: hang up a caller silent this long while\n"
    "                     the program waits for a key (default 300; 0 none)\n"
    "  --call-minutes N   serve: the longest call (default 0, no limit)\n"
    "  --login-delay MS   serve: the wait after a failed login (default 2000)\n"
    "  --config FILE      settings from a configuration file (first option;\n"
    "                     the options after it override it)\n"
    "  --printer LPTn=file PATH | LPTn=command PROGRAM ARGS...\n"
    "                     where printer n goes (default: no printer)\n"
    "  --command N=PROGRAM ARGS...  host command N for DOSKAV (none by default;\n"
    "                     %t is the option text, %l the line; no shell)\n"
    "  --command-seconds N  a host command's time limit (default 60)\n"
    "  --protect FILE     a host file no program may open (repeatable; the\n"
    "                     configuration, users and message files always are)\n"
    "  --env NAME=VALUE   a variable of the programs' DOS environment\n"
    "                     (repeatable; NODE is the line number unless given)\n"
    "  --delete           passwd: remove the user\n"
    "  --cost min         passwd: the cheapest hash (for tests only)\n"
    "  --help             this text\n"
    "\n"
    "exit codes: 0 normal end, 1 the run ended in error, 2 the host could not start\n";

struct Options {
  platform::DriveMap drives;
  bool c_mapped = false;
  std::string messages;
  std::string module;
  int line = 1;
  int options = 0;
  bool raw = false;
  platform::UserFields user;
  bool user_given[8] = {};  // which of the user options were given (passwd)
  std::optional<platform::Charset> charset;
  std::string dropfile;
  std::string listen = "127.0.0.1:2323";
  int lines = 1;
  std::string users;
  int idle = 300;
  int call_minutes = 0;
  int login_delay = 2000;
  bool remove = false;
  bool cheap_hash = false;
  bool alias = false;
  platform::HostCommandTable commands;
  std::array<platform::PrinterTarget, platform::kPrinterPorts> printers{};
  std::string config;                // the configuration file read, if any
  std::vector<std::string> protect;  // --protect: more host files to keep from programs
  std::vector<std::string> env;      // --env: the programs' DOS environment
};
enum UserOption { kName, kLocation, kNotes, kPrivilege, kTerminal, kWidth, kLength, kFlags };

int Fail(const std::string& text) {
  std::cerr << "nalohost: " << text << "\n";
  return 2;
}

std::optional<int> Number(const std::string& s, int lo, int hi) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(s, &used, 0);
    if (used != s.size() || v < lo || v > hi) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

// Parses the options before the first non-option argument; returns the
// index of that argument, or -1 with `error` set.
int ParseOptions(int argc, char** argv, int at, Options& o, std::string& error, bool& help) {
  for (; at < argc; ++at) {
    const std::string a = argv[at];
    if (a.rfind("--", 0) != 0) return at;
    if (a == "--help") {
      help = true;
      return at;
    }
    if (a == "--raw") {
      o.raw = true;
      continue;
    }
    if (a == "--delete") {
      o.remove = true;
      continue;
    }
    if (a == "--alias") {
      o.alias = true;
      continue;
    }
    if (at + 1 >= argc) {
      error = a + " needs a value";
      return -1;
    }
    const std::string v = argv[++at];
    auto byte = [&](const char* what) -> std::optional<std::uint8_t> {
      auto n = Number(v, 0, 255);
      if (!n) error = std::string(what) + " must be a number from 0 to 255";
      return n ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*n)) : std::nullopt;
    };
    if (a == "--drive") {
      if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
        error = "--drive wants L=DIR";
        return -1;
      }
      o.drives.Map(v[0], fs::absolute(v.substr(2)).string());
      if (std::toupper(static_cast<unsigned char>(v[0])) == 'C') o.c_mapped = true;
    } else if (a == "--messages") {
      o.messages = v;
    } else if (a == "--module") {
      o.module = v;
    } else if (a == "--line") {
      // 255 marks a free run slot, so it is no line number.
      auto n = Number(v, 0, 254);
      if (!n) {
        error = "--line must be a number from 0 to 254";
        return -1;
      }
      o.line = *n;
    } else if (a == "--options") {
      auto n = byte("--options");
      if (!n) return -1;
      o.options = *n;
    } else if (a == "--charset") {
      if (v == "cp437") {
        o.charset = platform::Charset::kCp437;
      } else if (v == "utf8" || v == "utf-8") {
        o.charset = platform::Charset::kUtf8;
      } else {
        error = "--charset is cp437 or utf8";
        return -1;
      }
    } else if (a == "--config") {
      if (at != 3) {  // only as the first option, which ParseAll reads
        error = "--config must be the first option";
        return -1;
      }
    } else if (a == "--printer") {
      const std::size_t eq = v.find('=');
      const int port = eq == 4 ? platform::PrinterPortOf(v.substr(0, 4)) : 0;
      auto target =
          eq == std::string::npos ? std::nullopt : platform::ParsePrinterTarget(v.substr(eq + 1));
      if (port == 0 || v.substr(0, 3) == "PRN" || !target) {
        error = "--printer wants LPTn=file PATH or LPTn=command PROGRAM ARGS...";
        return -1;
      }
      o.printers[static_cast<std::size_t>(port - 1)] = *target;
    } else if (a == "--command") {
      const std::size_t eq = v.find('=');
      auto n = eq == std::string::npos ? std::nullopt : Number(v.substr(0, eq), 0, 255);
      if (!n || !o.commands.Define(*n, v.substr(eq + 1))) {
        error = "--command wants N=PROGRAM ARGS... with N from 0 to 255";
        return -1;
      }
    } else if (a == "--command-seconds") {
      auto n = Number(v, 1, 86400);
      if (!n) {
        error = "--command-seconds must be a number from 1 to 86400";
        return -1;
      }
      o.commands.set_time_limit_seconds(*n);
    } else if (a == "--protect") {
      // Files are told by their own identity, so a directory would keep
      // none of the files in it from the programs.
      std::error_code ec;
      if (fs::is_directory(v, ec)) {
        error = "--protect names a file, and " + v + " is a directory";
        return -1;
      }
      o.protect.push_back(fs::absolute(v).string());
    } else if (a == "--env") {
      if (!platform::ValidEnvironmentSetting(v)) {
        error = "--env wants NAME=VALUE (a name without blanks, 127 characters at most)";
        return -1;
      }
      o.env.push_back(v);
    } else if (a == "--dropfile") {
      o.dropfile = v;
    } else if (a == "--listen") {
      o.listen = v;
    } else if (a == "--users") {
      o.users = v;
    } else if (a == "--cost") {
      if (v != "min") {
        error = "--cost takes only min";
        return -1;
      }
      o.cheap_hash = true;
    } else if (a == "--lines" || a == "--idle" || a == "--call-minutes" || a == "--login-delay") {
      const int hi = a == "--lines" ? platform::kMaxBoardLines : 1000000;
      auto n = Number(v, a == "--lines" ? 1 : 0, hi);
      if (!n) {
        error = a + " must be a number from " + (a == "--lines" ? "1" : "0") + " to " +
                std::to_string(hi);
        return -1;
      }
      (a == "--lines"          ? o.lines
       : a == "--idle"         ? o.idle
       : a == "--call-minutes" ? o.call_minutes
                               : o.login_delay) = *n;
    } else if (a == "--name") {
      o.user.name = v;
      o.user_given[kName] = true;
    } else if (a == "--location") {
      o.user.location = v;
      o.user_given[kLocation] = true;
    } else if (a == "--notes") {
      o.user.notes = v;
      o.user_given[kNotes] = true;
    } else if (a == "--privilege" || a == "--terminal" || a == "--width" || a == "--length") {
      // The user record's one-byte fields.
      auto n = byte(a.c_str());
      if (!n) return -1;
      const int field = a == "--privilege" ? kPrivilege
                        : a == "--terminal" ? kTerminal
                        : a == "--width"    ? kWidth
                                            : kLength;
      (field == kPrivilege ? o.user.privilege
       : field == kTerminal ? o.user.terminal
       : field == kWidth    ? o.user.width
                            : o.user.length) = *n;
      o.user_given[field] = true;
    } else if (a == "--flags") {
      o.user_given[kFlags] = true;
      std::stringstream ss(v);
      std::string part;
      int i = 0;
      while (std::getline(ss, part, ',')) {
        auto n = Number(part, 0, 255);
        if (!n || i >= 4) {
          error = "--flags wants up to four numbers 0-255, A,B,C,D";
          return -1;
        }
        o.user.flags[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(*n);
      }
    } else {
      error = "unknown option " + a;
      return -1;
    }
  }
  return at;
}

// The options of a command: those of the configuration file (when the
// first option is --config FILE), then those of the command line. Returns
// the index in argv of the first non-option, or -1 with `error` set.
int ParseAll(int argc, char** argv, Options& o, std::string& error, bool& help) {
  if (argc > 3 && std::string(argv[2]) == "--config") {
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
      error = std::string("cannot read ") + argv[3];
      return -1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    o.config = fs::absolute(argv[3]).string();
    const platform::ConfigResult config = platform::ConfigArguments(ss.str());
    if (!config.arguments) {
      error = std::string(argv[3]) + ": " + config.error;
      return -1;
    }
    std::vector<std::string> words = {argv[0], argv[1]};
    words.insert(words.end(), config.arguments->begin(), config.arguments->end());
    words.push_back("end");  // stops the parse like a program name
    std::vector<char*> cargs;
    for (std::string& w : words) cargs.push_back(w.data());
    const int end = ParseOptions(static_cast<int>(cargs.size()), cargs.data(), 2, o, error, help);
    if (end < 0) {
      error = std::string(argv[3]) + ": " + error;
      return -1;
    }
    if (end != static_cast<int>(cargs.size()) - 1) {
      error = std::string(argv[3]) + ": a value that is no option";
      return -1;
    }
    if (help) return end;
    return ParseOptions(argc, argv, 4, o, error, help);
  }
  return ParseOptions(argc, argv, 2, o, error, help);
}

fs::path SelfDirectory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

std::string FindModule(const Options& o) {
  if (!o.module.empty()) return o.module;
  const fs::path beside = SelfDirectory() / "naloom.so";
  if (fs::exists(beside)) return beside.string();
#ifdef NALO_MODULE_PATH
  return NALO_MODULE_PATH;
#else
  return beside.string();
#endif
}

// The message file: --messages, else beside the program, beside the host,
// or the project's examples/.
std::string FindMessages(const Options& o, const fs::path& program_dir) {
  if (!o.messages.empty()) return o.messages;
  std::vector<fs::path> places = {program_dir / "NALOEMSG.TXT", SelfDirectory() / "NALOEMSG.TXT"};
#ifdef NALO_SOURCE_DIR
  places.push_back(fs::path(NALO_SOURCE_DIR) / "examples" / "NALOEMSG.TXT");
#endif
  for (const fs::path& p : places) {
    if (fs::exists(p)) return p.string();
  }
  return {};
}

// The module's own files: a DOS whose C: holds NALOEMSG.TXT.
std::unique_ptr<platform::Dos> MessageDos(const std::string& file) {
  if (file.empty()) return std::make_unique<platform::MemoryDos>();
  const fs::path p = fs::absolute(file);
  std::string name = p.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "NALOEMSG.TXT") {
    platform::HostDosOptions options;
    options.drives.Map('C', p.parent_path().string());
    auto dos = platform::MakeMappedDos(std::move(options));
    if (dos.ok()) return std::move(*dos);
  }
  // Another name: the module sees a copy under its own name.
  auto memory = std::make_unique<platform::MemoryDos>();
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  memory->PutHostFile('C', "NALOEMSG.TXT", ss.str());
  return memory;
}

// A terminal in raw mode for the run (keys one at a time, no echo, no
// signals from the keyboard), put back as it was at the end.
struct TerminalMode {
  bool active = false;
  int fd = -1;
  termios saved{};
  void Enter(int terminal) {
    if (active || isatty(terminal) == 0 || tcgetattr(terminal, &saved) != 0) return;
    fd = terminal;
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSAFLUSH, &raw) == 0) active = true;
  }
  void Restore() {
    if (active) tcsetattr(fd, TCSAFLUSH, &saved);
  }
  ~TerminalMode() { Restore(); }
};

// Whether SIGHUP came ignored from the parent (nohup, or a BBS that keeps
// its doors from it): then it stays ignored.
bool HangupSignalIgnored() {
  struct sigaction current {};
  return sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// SIGTERM, SIGINT and SIGHUP during a local run or a door (`kill PID`, a
// closed terminal or line, Ctrl-C where the terminal is not in raw mode; in
// raw mode Ctrl-C is a key like any other): the first hangs the caller
// up, so that the run goes down its disconnect path and ends as for a
// caller who hung up; a second ends nalohost at once. Either way the
// terminal is put back. A thread of its own takes the signals, which are
// blocked in every other thread: make this before any other thread is
// started.
class StopSignals {
 public:
  explicit StopSignals(TerminalMode& mode) : mode_(mode) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // The hang-up signal (the terminal closed, the BBS dropped the line)
    // is the caller hanging up too, unless it was ignored (nohup).
    if (!HangupSignalIgnored()) sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    signals_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    if (signals_fd_ < 0 || wake_[0] < 0) {
      pthread_sigmask(SIG_SETMASK, &old_, nullptr);  // the signals as they were
      return;
    }
    thread_ = std::thread([this] { Watch(); });
  }
  ~StopSignals() {
    if (wake_[1] >= 0) {
      const char b = 0;
      (void)!write(wake_[1], &b, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : {signals_fd_, wake_[0], wake_[1]}) {
      if (fd >= 0) close(fd);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The line to hang up; nullptr once it is going away.
  void set_line(platform::Line* line) {
    std::lock_guard<std::mutex> lk(mu_);
    line_ = line;
  }
  bool stopped() const { return signals_ > 0; }

 private:
  void Watch() {
    for (;;) {
      pollfd p[2] = {{signals_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents != 0) return;  // nalohost is ending
      signalfd_siginfo info{};
      if (read(signals_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      {
        std::lock_guard<std::mutex> lk(mu_);
        if (signals_++ == 0 && line_ != nullptr) {
          line_->HangUp();
          continue;
        }
      }
      mode_.Restore();
      std::fputs("nalohost: stopped\n", stderr);
      std::_Exit(1);
    }
  }

  TerminalMode& mode_;
  sigset_t old_{};
  int signals_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mu_;
  platform::Line* line_ = nullptr;
  std::atomic<int> signals_{0};
  std::thread thread_;
};

// The host's own files, which no program may open by any name: the
// configuration file, the users file, the message file and those of
// --protect.
std::vector<std::string> ProtectedFiles(const Options& o, const std::string& messages) {
  std::vector<std::string> out = o.protect;
  for (const std::string& f : {o.config, o.users, messages}) {
    if (!f.empty()) out.push_back(fs::absolute(f).string());
  }
  return out;
}

// The drives of `o` with the host's files protected.
platform::DosResult<std::unique_ptr<platform::HostDos>> DrivesDos(const Options& o,
                                                                  const std::string& messages) {
  platform::HostDosOptions dos_options;
  dos_options.drives = o.drives;
  dos_options.protected_files = ProtectedFiles(o, messages);
  return platform::MakeMappedDos(std::move(dos_options));
}

// Why the drives of `o` cannot be mapped, naming the drive to mend.
std::string DrivesProblem(const Options& o) {
  for (std::size_t d = 0; d < o.drives.roots.size(); ++d) {
    const std::string& root = o.drives.roots[d];
    std::error_code ec;
    if (!root.empty() && !fs::is_directory(root, ec))
      return "cannot map drive " + std::string(1, static_cast<char>('A' + d)) + ": to " + root +
             ": no such directory";
  }
  return "cannot map the drives";
}

// A program ready to run: drives, its DOS name, the module, the message file.
struct Prepared {
  std::unique_ptr<platform::HostDos> host_dos;
  std::unique_ptr<platform::PrinterDos> printers;  // the drives and the printers
  std::unique_ptr<platform::LineDos> dos;          // the DOS gate: those, and the environment
  std::string tail;
  std::unique_ptr<platform::ModuleLibrary> module;
  std::unique_ptr<platform::Dos> message_dos;
};

// The program as the sysop named it, found in any case as its drive finds
// names: nalo writes upper-cased DOS names, so "hello.nax" is HELLO.NAX.
// A part that matches no entry, or more than one that differ only in
// case, leaves the path as it was given.
fs::path ProgramInAnyCase(const fs::path& given) {
  std::error_code ec;
  if (fs::exists(given, ec)) return given;
  fs::path at = given.root_path();
  for (const fs::path& part : given.relative_path()) {
    if (fs::exists(at / part, ec) || part == "." || part == "..") {
      at /= part;
      continue;
    }
    const std::string want = part.string();
    std::optional<fs::path> found;
    for (const auto& entry : fs::directory_iterator(at, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() != want.size() ||
          !std::equal(name.begin(), name.end(), want.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) ==
                   std::toupper(static_cast<unsigned char>(b));
          }))
        continue;
      if (found) return given;  // two spellings: the sysop must say which
      found = entry.path().filename();
    }
    if (!found) return given;
    at /= *found;
  }
  return at;
}

// `line` tells the gate the number of the line asking (the environment's
// NODE). Returns 0, or the exit code after reporting the failure.
int Prepare(Options& o, const char* program_arg, const std::vector<std::string>& rest,
            std::function<int()> line, Prepared& p) {
  const fs::path program = ProgramInAnyCase(fs::absolute(program_arg));
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) return Fail("no program file " + program.string());
  const fs::path home = fs::canonical(program.parent_path(), ec);
  if (!o.c_mapped) o.drives.Map('C', home.string());
  const std::string messages = FindMessages(o, home);
  auto made = DrivesDos(o, messages);
  if (!made.ok()) return Fail(DrivesProblem(o));
  p.host_dos = std::move(*made);
  p.printers = std::make_unique<platform::PrinterDos>(*p.host_dos, o.printers);
  p.dos = std::make_unique<platform::LineDos>(*p.printers, o.env, p.host_dos.get(), line);
  auto dos_path = p.host_dos->DosPathOf(fs::canonical(program, ec).string());
  if (!dos_path.ok()) return Fail(program.string() + " lies on no mapped drive");
  // The program part of the tail: the name alone when it lies at C:'s root,
  // which is the current directory; the full DOS path otherwise. The
  // runtime's own parsing never sees the Linux path.
  std::string name = *dos_path;
  if (name.rfind("C:\\", 0) == 0 && name.find('\\', 3) == std::string::npos) name = name.substr(3);
  // "&&" ends the program part of a tail: such a name cannot be run.
  if (name.find("&&") != std::string::npos)
    return Fail("the program's DOS name " + name + " holds \"&&\"");
  p.tail = platform::CommandTail(name, rest);
  std::string lib_error;
  p.module = platform::ModuleLibrary::Open(FindModule(o), lib_error);
  if (!p.module) return Fail(lib_error);
  p.message_dos = MessageDos(messages);
  return 0;
}

// The options of a command: the exit status when the command is already
// done (--help: the usage text, 0; a bad option: its message, 2), else
// nullopt with `at` on the first argument after the options.
std::optional<int> ParseCommand(int argc, char** argv, Options& o, int& at) {
  std::string error;
  bool help = false;
  at = ParseAll(argc, argv, o, error, help);
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (at < 0) return Fail(error);
  return std::nullopt;
}

int CmdRun(int argc, char** argv) {
  Options o;
  int at = 0;
  if (const auto done = ParseCommand(argc, argv, o, at)) return *done;
  if (at >= argc) return Fail("run needs a PROGRAM\n" + std::string(kUsage));
  Prepared p;
  const int line_number = o.line;
  auto line_of = [line_number] { return line_number; };
  if (const int rc = Prepare(o, argv[at], {argv + at + 1, argv + argc}, line_of, p); rc != 0)
    return rc;

  const bool terminal = isatty(0) && isatty(1);
  TerminalMode mode;
  if (terminal) mode.Enter(0);
  signal(SIGPIPE, SIG_IGN);
  StopSignals stop(mode);

  platform::Host host(p.module->header(), p.message_dos.get(), false);
  if (!o.commands.empty()) host.set_commands(&o.commands);
  platform::LineSettings settings;
  settings.number = o.line;
  settings.tail = p.tail;
  settings.options = static_cast<std::uint8_t>(o.options);
  settings.user = o.user;
  settings.dos = p.dos.get();
  platform::StreamOptions io;
  // A terminal shows UTF-8 unless told it is a CP437 one; pipes get the
  // raw stream unless UTF-8 is asked for.
  io.translate = o.charset ? *o.charset == platform::Charset::kUtf8 : terminal && !o.raw;
  platform::Line& line = host.AddStreamLine(settings, io);
  if (!host.Initialise()) return Fail("the module refused to start");
  stop.set_line(&line);
  host.RunAll();
  stop.set_line(nullptr);
  const bool failed = (line.status() & NALOOM_STATUS_ERROR) != 0;
  // With pipes the end of the input is the caller hanging up: say so when
  // that is what ended the run in error, so that exit status 1 is not a
  // riddle.
  if (failed && line.dropped()) {
    std::fputs(stop.stopped()
                   ? "nalohost: stopped by a signal before the program ended\n"
                   : "nalohost: the caller hung up (end of input) before the program ended\n",
               stderr);
  }
  return failed ? 1 : 0;
}

// The door: the caller from a BBS, described by its drop file.
int CmdDoor(int argc, char** argv) {
  Options o;
  int at = 0;
  if (const auto done = ParseCommand(argc, argv, o, at)) return *done;
  if (o.dropfile.empty()) return Fail("door needs --dropfile FILE");
  if (at >= argc) return Fail("door needs a PROGRAM\n" + std::string(kUsage));
  int node = 1;
  const auto kind = platform::DropFileKindOf(o.dropfile, node);
  if (!kind) return Fail(o.dropfile + " is no DOOR.SYS, DORINFOn.DEF or DOOR32.SYS");
  std::ifstream in(o.dropfile, std::ios::binary);
  if (!in) return Fail("cannot read " + o.dropfile);
  std::stringstream ss;
  ss << in.rdbuf();
  const platform::DropFileResult drop = platform::ParseDropFile(*kind, ss.str(), node);
  if (!drop.info) return Fail(o.dropfile + ": " + drop.error);
  const platform::DropInfo& d = *drop.info;

  Prepared p;
  const int line_number = d.node;
  auto line_of = [line_number] { return line_number; };
  if (const int rc = Prepare(o, argv[at], {argv + at + 1, argv + argc}, line_of, p); rc != 0)
    return rc;
  signal(SIGPIPE, SIG_IGN);

  platform::LineSettings settings;
  settings.number = d.node;
  settings.tail = p.tail;
  settings.options = static_cast<std::uint8_t>(o.options);
  settings.dos = p.dos.get();
  platform::UserFields& u = settings.user;
  u.name = o.alias && !d.alias.empty() ? d.alias : d.name;
  u.location = d.location;
  u.privilege = static_cast<std::uint8_t>(d.security);
  u.flags = {};
  u.terminal = static_cast<std::uint8_t>((d.graphics ? 1 : 0) | (d.ansi ? 2 : 0));
  u.width = 80;  // no drop file tells it
  u.length = static_cast<std::uint8_t>(d.screen_length > 0 ? std::min(d.screen_length, 255) : 24);
  u.notes.clear();

  platform::CallerOptions caller;
  caller.charset = o.charset.value_or(platform::Charset::kCp437);
  caller.line_ends = true;
  caller.idle_seconds = o.idle;
  if (d.seconds_left > 0)
    caller.ends_at = std::chrono::steady_clock::now() + std::chrono::seconds(d.seconds_left);
  std::unique_ptr<platform::Connection> connection;
  if (d.connection == platform::DropConnection::kTelnet) {
    if (fcntl(d.handle, F_GETFD) < 0)
      return Fail("the socket handle " + std::to_string(d.handle) + " of " + o.dropfile +
                  " is not open");
    caller.telnet_keys = true;
    caller.hangup_at_once = true;
    connection = std::make_unique<platform::TelnetConnection>(d.handle, false, false);
  } else if (d.connection == platform::DropConnection::kSerial && d.handle >= 0) {
    if (fcntl(d.handle, F_GETFD) < 0)
      return Fail("the serial handle " + std::to_string(d.handle) + " of " + o.dropfile +
                  " is not open");
    connection = std::make_unique<platform::FdConnection>(d.handle, d.handle);
  } else {
    connection = std::make_unique<platform::FdConnection>(0, 1);
  }
  // A caller on a terminal (the local console, or the line a BBS hands over
  // as a terminal) types in raw mode, as under run.
  TerminalMode mode;
  if (d.connection == platform::DropConnection::kSerial && d.handle >= 0)
    mode.Enter(d.handle);
  else if (d.connection != platform::DropConnection::kTelnet)
    mode.Enter(0);
  // The BBS (or the sysop) ending the door hangs the caller up, as under
  // run.
  StopSignals stop(mode);

  platform::Host host(p.module->header(), p.message_dos.get(), false);
  if (!o.commands.empty()) host.set_commands(&o.commands);
  p.module->header().dos = p.dos.get();
  if (!host.Initialise()) return Fail("the module refused to start");
  platform::CallerLine line(host, settings, std::move(connection), caller);
  stop.set_line(&line);
  host.StartClock();
  host.RunLineNow(line);
  host.StopClock();
  stop.set_line(nullptr);
  return (line.status() & NALOOM_STATUS_ERROR) != 0 ? 1 : 0;
}

std::atomic<bool> g_stop{false};
void OnStop(int) { g_stop = true; }

int CmdServe(int argc, char** argv) {
  Options o;
  int at = 0;
  if (const auto done = ParseCommand(argc, argv, o, at)) return *done;
  if (at >= argc) return Fail("serve needs a PROGRAM\n" + std::string(kUsage));
  platform::BoardOptions board;
  if (!platform::ParseListen(o.listen, board.address, board.port))
    return Fail("--listen wants ADDR:PORT, not " + o.listen);
  if (!o.users.empty()) {
    const platform::UsersFileResult r = platform::LoadUsersFile(o.users, false);
    if (!r.file) return Fail(r.error);
  }
  Prepared p;
  // One gate serves every caller of the board; the line asking is the one
  // whose module code runs, which the header names.
  NaloomHeader* header = nullptr;
  if (const int rc = Prepare(
          o, argv[at], {argv + at + 1, argv + argc},
          [&header] { return header != nullptr ? int{header->line} : -1; }, p);
      rc != 0)
    return rc;
  header = &p.module->header();
  board.lines = o.lines;
  board.users_path = o.users;
  board.guest = o.user;
  if (!o.user_given[kName]) board.guest.name = "GUEST";
  if (!o.user_given[kPrivilege]) board.guest.privilege = 0;
  board.tail = p.tail;
  board.options = static_cast<std::uint8_t>(o.options);
  board.dos = p.dos.get();
  board.charset = o.charset.value_or(platform::Charset::kUtf8);
  board.idle_seconds = o.idle;
  board.call_minutes = o.call_minutes;
  board.failure_delay_ms = o.login_delay;

  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // The sysop's session closing stops the board as SIGTERM does, unless
  // the board was started under nohup.
  if (!HangupSignalIgnored()) sigaction(SIGHUP, &sa, nullptr);

  platform::Host host(p.module->header(), p.message_dos.get(), false);
  if (!o.commands.empty()) host.set_commands(&o.commands);
  p.module->header().dos = p.dos.get();
  if (!host.Initialise()) return Fail("the module refused to start");
  return platform::ServeBoard(host, board, g_stop, std::cout);
}

// One line of standard input. On a terminal the sysop is asked for it and
// what is typed is not shown (the echo is off until the line is read).
bool ReadPassword(std::string& out) {
  if (isatty(STDIN_FILENO) == 0) return static_cast<bool>(std::getline(std::cin, out));
  termios saved{};
  const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios t = saved;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
  }
  std::fputs("Password: ", stderr);
  std::fflush(stderr);
  const bool got = static_cast<bool>(std::getline(std::cin, out));
  if (quiet) (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::fputs("\n", stderr);
  return got;
}

// Adds or changes a user; the password is one line of standard input
// (asked for without echo on a terminal).
int CmdPasswd(int argc, char** argv) {
  Options o;
  int at = 0;
  if (const auto done = ParseCommand(argc, argv, o, at)) return *done;
  if (o.users.empty()) return Fail("passwd needs --users FILE");
  if (at + 1 != argc) return Fail("passwd needs one NAME");
  const std::string name = argv[at];
  if (name.empty() || !platform::StorableText(name) || name.size() > 30)
    return Fail("a name is 1 to 30 characters without \":\" or control characters");
  if (!platform::StorableText(o.user.location) || !platform::StorableText(o.user.notes))
    return Fail("location and notes hold no \":\" or control characters");
  // A file that cannot be read is told before the password is asked for.
  if (platform::UsersFileResult first = platform::LoadUsersFile(o.users, true); !first.file)
    return Fail(first.error);
  std::string hash;
  if (!o.remove) {
    std::string password;
    if (!ReadPassword(password)) return Fail("no password on standard input");
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) return Fail("an empty password is refused");
    hash = platform::HashPassword(
        password, o.cheap_hash ? platform::HashCost::kMinimum : platform::HashCost::kInteractive);
    if (hash.empty()) return Fail("the password could not be hashed");
  }
  // The change is made to the file as it is now, under the lock the board
  // takes to save a call: what changed while the password was typed stays.
  const platform::UsersFileLock lock(o.users);
  platform::UsersFileResult r = platform::LoadUsersFile(o.users, true);
  if (!r.file) return Fail(r.error);
  platform::UsersFile& file = *r.file;
  platform::UserEntry* e = file.Find(name);
  if (o.remove) {
    if (e == nullptr) return Fail("no user " + name);
    std::erase_if(file.users, [&](const platform::UserEntry& u) { return &u == e; });
  } else {
    if (e == nullptr) {
      platform::UserEntry fresh;
      fresh.name = name;
      fresh.fields = platform::UserFields{};
      fresh.fields.privilege = 10;  // a new caller, not the sysop
      fresh.fields.location = "";
      file.users.push_back(fresh);
      e = &file.users.back();
    }
    e->hash = hash;
    platform::UserFields& f = e->fields;
    if (o.user_given[kLocation]) f.location = o.user.location;
    if (o.user_given[kNotes]) f.notes = o.user.notes;
    if (o.user_given[kPrivilege]) f.privilege = o.user.privilege;
    if (o.user_given[kTerminal]) f.terminal = o.user.terminal;
    if (o.user_given[kWidth]) f.width = o.user.width;
    if (o.user_given[kLength]) f.length = o.user.length;
    if (o.user_given[kFlags]) f.flags = o.user.flags;
    f.name = name;
  }
  std::string error;
  if (!platform::SaveUsersFile(o.users, file, error)) return Fail(error);
  return 0;
}

int CmdLines(int argc, char** argv) {
  Options o;
  int at = 0;
  if (const auto done = ParseCommand(argc, argv, o, at)) return *done;
  if (at >= argc) return Fail("lines needs at least one N:SCRIPT:TRANSCRIPT:TAIL");
  if (!o.c_mapped) o.drives.Map('C', fs::current_path().string());
  const std::string messages = FindMessages(o, fs::current_path());
  auto made = DrivesDos(o, messages);
  if (!made.ok()) return Fail(DrivesProblem(o));
  std::unique_ptr<platform::HostDos> dos = std::move(*made);
  // The printers, as for run.
  platform::PrinterDos printers(*dos, o.printers);

  struct Spec {
    int number;
    platform::KeyScript script;
    std::string transcript_path;
    std::string tail;
  };
  std::vector<Spec> specs;
  for (; at < argc; ++at) {
    const std::string a = argv[at];
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
      const std::size_t colon = a.find(':', from);
      if (colon == std::string::npos) return Fail("bad line " + a + " (N:SCRIPT:TRANSCRIPT:TAIL)");
      parts.push_back(a.substr(from, colon - from));
      from = colon + 1;
    }
    parts.push_back(a.substr(from));
    auto n = Number(parts[0], 0, 254);
    if (!n) return Fail("bad line number in " + a + " (0 to 254)");
    for (const Spec& other : specs) {
      if (other.number == *n) return Fail("line " + parts[0] + " given twice");
    }
    std::ifstream in(parts[1], std::ios::binary);
    if (!in) return Fail("no key script " + parts[1]);
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = platform::ParseKeyScript(ss.str());
    if (!parsed.script) return Fail(parts[1] + ": " + parsed.error);
    specs.push_back({*n, std::move(*parsed.script), parts[2], parts[3]});
  }

  std::string lib_error;
  auto module = platform::ModuleLibrary::Open(FindModule(o), lib_error);
  if (!module) return Fail(lib_error);
  auto message_dos = MessageDos(messages);
  platform::Host host(module->header(), message_dos.get(), true);
  // One gate for every line (the runtime shares open files between lines
  // of one gate); the line asking is the one whose module code runs.
  NaloomHeader& header = module->header();
  platform::LineDos gate(printers, o.env, dos.get(), [&header] { return int{header.line}; });
  std::vector<std::string> transcripts(specs.size());
  std::vector<platform::Line*> lines;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    platform::LineSettings settings;
    settings.number = specs[i].number;
    settings.tail = specs[i].tail;
    settings.options = static_cast<std::uint8_t>(o.options);
    settings.user = o.user;
    settings.dos = &gate;
    lines.push_back(&host.AddScriptLine(settings, std::move(specs[i].script), &transcripts[i]));
  }
  if (!host.Initialise()) return Fail("the module refused to start");
  host.RunAll();
  int rc = 0;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    std::ofstream out(specs[i].transcript_path, std::ios::binary);
    out << transcripts[i];
    if ((lines[i]->status() & NALOOM_STATUS_ERROR) != 0) rc = 1;
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (cmd == "run") return CmdRun(argc, argv);
  if (cmd == "door") return CmdDoor(argc, argv);
  if (cmd == "serve") return CmdServe(argc, argv);
  if (cmd == "passwd") return CmdPasswd(argc, argv);
  if (cmd == "lines") return CmdLines(argc, argv);
  std::cerr << "nalohost: unknown command " << cmd << "\n" << kUsage;
  return 2;
}
