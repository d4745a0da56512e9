/*
 * Builds small table files byte by byte, compiles and runs programs on them in child processes,
 * and parses what comes back. A Scratch owns the directory the files live in; Compile leaves a
 * program there for Run, which starts it through Child. Run and CheckIndex read a child's output
 * to its end before they wait for it, because a child blocked on a full pipe would never exit.
 */
#include "workload.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/exec_run.h"

namespace robustness {

// The record length starts at 1 for the deletion mark. Fields of 8 and 7 bytes give a 16-byte
// record and a header of 32 + 64 + 1 = 97 bytes.
std::string EmptyTable(const std::vector<FieldSpec>& fields) {
  int record = 1;
  for (const FieldSpec& f : fields) record += f.length;
  const int header = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 126;
  h[2] = 1;
  h[3] = 2;
  h[8] = static_cast<char>(header & 0xFF);
  h[9] = static_cast<char>(header >> 8);
  h[10] = static_cast<char>(record & 0xFF);
  h[11] = static_cast<char>(record >> 8);
  for (const FieldSpec& f : fields) {
    std::string d(32, '\0');
    for (int i = 0; f.name[i] != 0; ++i) d[static_cast<std::size_t>(i)] = f.name[i];
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    h += d;
  }
  // The header length counts the CR that ends the field list but not the 0x1A end mark.
  h += "\r\x1A";
  return h;
}

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Scratch::Scratch(const std::string& tag) {
  // The process id keeps concurrent test processes apart; within one process, two live objects
  // with the same tag would share and wipe one directory.
  dir_ = fs::temp_directory_path() / ("nalo_robust_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

Scratch::~Scratch() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

bool Scratch::Compile(const std::string& name, const std::string& source) const {
  std::string src = source;
  // Stepping by 2 passes the inserted CR LF, so its newline is not found again: "a\nb" matches at
  // 1 and the search resumes at 3.
  for (std::size_t at = 0; (at = src.find('\n', at)) != std::string::npos; at += 2)
    src.replace(at, 1, "\r\n");
  WriteFile(dir_ / (name + ".PRG"), src);
  const std::string cmd =
      "cd " + dir_.string() + " && " + NALO_PATH + " " + name + ".PRG > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Scratch::Run(const std::string& name, int* exit_status) const {
  Child child(dir_, {NALOHOST_PATH, "run", (dir_ / (name + ".NAX")).string(), "/Q"});
  std::string out;
  while (child.ReadSome(out)) {
  }
  const int status = child.Wait();
  if (exit_status != nullptr) *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

Child::Child(const fs::path& dir, const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 2);
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    // A sanitizer report must not look like the runtime's own exit code 1.
    for (const char* var : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* old = std::getenv(var);
      const std::string opts = std::string(old != nullptr ? old : "") + ":exitcode=86";
      ::setenv(var, opts.c_str(), 1);
    }
    exec_run::ExecArgv(argv);
  }
  ::close(fds[1]);
  // The parent's write end had to be closed first, or reading would never reach the end of the
  // output.
  out_ = fds[0];
  if (pid_ < 0) {
    ::close(out_);
    out_ = -1;
  }
}

Child::~Child() {
  // Killing first keeps Wait from blocking on a child that still runs.
  if (pid_ > 0 && !waited_) {
    Kill();
    Wait();
  }
  if (out_ >= 0) ::close(out_);
}

bool Child::ReadSome(std::string& into) {
  if (out_ < 0) return false;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void Child::Kill() {
  // Once the child is reaped its pid may belong to another process, so no signal is sent then.
  if (pid_ > 0 && !waited_) ::kill(pid_, SIGKILL);
}

int Child::Wait() {
  if (pid_ <= 0) return -1;
  // A child can be reaped once only; later calls return the stored status.
  if (!waited_) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
  }
  return status_;
}

bool CheckResult::damaged_with_code() const {
  return exit_status == 1 && output.find("damaged (error ") != std::string::npos;
}

CheckResult CheckIndex(const fs::path& index, const fs::path& table) {
  std::vector<std::string> argv = {NDXCHECK_PATH, index.string()};
  if (!table.empty()) argv.push_back(table.string());
  Child child(index.parent_path(), argv);
  CheckResult r;
  while (child.ReadSome(r.output)) {
  }
  const int status = child.Wait();
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TableImage ReadTable(const fs::path& table) {
  TableImage t;
  const std::string f = ReadFile(table);
  if (f.size() < 32) return t;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(f[i]); };
  t.count = byte(4) | byte(5) << 8 | byte(6) << 16 | static_cast<std::uint32_t>(byte(7)) << 24;
  const std::size_t header = byte(8) | byte(9) << 8;
  const std::size_t record = byte(10) | byte(11) << 8;
  // 33 is the fixed 32 bytes plus the field list's end byte.
  if (header < 33 || record < 1 || header > f.size()) return t;
  std::vector<std::size_t> lengths;
  for (std::size_t at = 32; at + 32 <= header && byte(at) != 0x0D; at += 32)
    lengths.push_back(byte(at + 16));
  t.valid = true;
  for (std::size_t at = header; at + record <= f.size(); at += record) {
    // Matters for one-byte records only; with longer ones the loop bound already leaves out a lone
    // end mark.
    if (byte(at) == 0x1A && at + 1 == f.size()) break;
    TableRecord r;
    r.deleted = f[at] == '*';
    std::size_t p = at + 1;
    for (std::size_t len : lengths) {
      r.fields.push_back(f.substr(p, len));
      p += len;
    }
    t.records.push_back(r);
  }
  return t;
}

std::vector<std::string> OutputLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      // Empty lines are dropped, so CR LF splits once: "a\r\n\r\nb" gives "a" and "b".
      if (!cur.empty()) lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

}  // namespace robustness
