/*
 * Routes DOS file calls either to a printer job or to the wrapped gate. Calls that take a path are
 * sorted by device name through PrinterPortOf, and calls that take a handle by number through
 * PortOfHandle. A job lives in its port's slot of jobs_ from StartJob until Close, and for a
 * command the process then moves to ending_, where Reap collects its exit status. Checked keeps
 * the inner gate's handles out of the printer range, since the number alone decides who serves a
 * handle.
 */
#include "platform/host/printer_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/caller_line.h"
#include "platform/host/host_commands.h"

namespace platform {

std::optional<PrinterTarget> ParsePrinterTarget(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view kind = text.substr(0, blank);
  // Only the ends are trimmed, so "file  /tmp/a b " gives the path "/tmp/a b" with its inner space
  // kept.
  std::string_view rest = text.substr(blank + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  PrinterTarget t;
  if (kind == "file") {
    t.kind = PrinterTarget::Kind::kFile;
    t.path = std::string(rest);
    return t;
  }
  if (kind == "command") {
    auto words = SplitCommand(rest);
    if (!words) return std::nullopt;
    t.kind = PrinterTarget::Kind::kCommand;
    t.argv = std::move(*words);
    return t;
  }
  return std::nullopt;
}

// Looks at the last path component up to its first dot: "C:\DIR\lpt2.txt" becomes "lpt2", then
// "LPT2", and gives 2. LPT5 or LPT10 gives 0 and is treated as an ordinary file name.
int PrinterPortOf(std::string_view dos_path) {
  const std::size_t slash = dos_path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  const std::string upper = DosUpper(name);
  if (upper == "PRN") return 1;
  if (upper.size() == 4 && upper.rfind("LPT", 0) == 0 && upper[3] >= '1' && upper[3] <= '4')
    return upper[3] - '0';
  return 0;
}

PrinterDos::PrinterDos(Dos& inner, std::array<PrinterTarget, kPrinterPorts> targets)
    : ForwardingDos(inner), targets_(std::move(targets)) {}

// Every input must be closed before the waiting Reap: a command that reads to the end of its input
// would otherwise never exit, and the wait would not return.
PrinterDos::~PrinterDos() {
  for (int port = 1; port <= kPrinterPorts; ++port) {
    if (jobs_[static_cast<std::size_t>(port - 1)].open) (void)Close(kFirstPrinterHandle + port - 1);
  }
  Reap(true);
}

bool PrinterDos::exists(int port) const {
  return port >= 1 && port <= kPrinterPorts &&
         targets_[static_cast<std::size_t>(port - 1)].kind != PrinterTarget::Kind::kNone;
}

// Handle 252 gives port 2, but only while that port has an open job; with the job closed the
// result is 0 and the call goes to the inner gate.
int PrinterDos::PortOfHandle(int handle) const {
  const int port = handle - kFirstPrinterHandle + 1;
  if (port < 1 || port > kPrinterPorts) return 0;
  return jobs_[static_cast<std::size_t>(port - 1)].open ? port : 0;
}

// An entry stays in ending_ only while its process still runs. If waitpid fails for a reason other
// than EINTR, the entry is dropped without a message, as there is no status to report.
void PrinterDos::Reap(bool wait) {
  std::erase_if(ending_, [wait](const Ending& e) {
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(e.pid, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) return false;  // still printing
    if (r == e.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      const std::string how = WIFEXITED(status)
                                  ? "with code " + std::to_string(WEXITSTATUS(status))
                                  : "by signal " + std::to_string(WTERMSIG(status));
      const std::string text = "nalohost: LPT" + std::to_string(e.port) +
                               ": the print command ended " + how +
                               "; the job may not have been printed\n";
      (void)!write(2, text.data(), text.size());
    }
    return true;
  });
}

DosResult<int> PrinterDos::StartJob(int port) {
  Reap(false);
  if (!exists(port)) return DosError::kFileNotFound;
  Job& job = jobs_[static_cast<std::size_t>(port - 1)];
  if (job.open) return DosError::kAccessDenied;  // one job per port at a time
  const PrinterTarget& t = targets_[static_cast<std::size_t>(port - 1)];
  if (t.kind == PrinterTarget::Kind::kFile) {
    // O_APPEND puts each job after the earlier ones in the same file.
    const int fd = open(t.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return DosError::kAccessDenied;
    // The pid of -1 tells Close that there is no process to collect.
    job = {true, fd, -1};
  } else {
    // The argument array is built before the fork, so that the child need not allocate memory
    // between fork and execvp.
    std::vector<std::string> argv = t.argv;
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    int in[2];
    // Close-on-exec matters here: if another port's command inherited this write end, the reader
    // would not see the end of its input when Close runs.
    if (pipe2(in, O_CLOEXEC) != 0) return DosError::kTooManyOpenFiles;
    const pid_t pid = fork();
    if (pid < 0) {
      close(in[0]);
      close(in[1]);
      return DosError::kGeneralFailure;
    }
    if (pid == 0) {
      // Not the host's blocked signals (see the host commands).
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // The descriptor made by dup2 does not carry close-on-exec, so standard input survives
      // execvp while the pipe's own ends are closed.
      dup2(in[0], 0);
      const int null_out = open("/dev/null", O_WRONLY);
      dup2(null_out, 1);
      dup2(null_out, 2);
      execvp(cargs[0], cargs.data());
      // A program that cannot be run does not fail the opening, which has already succeeded in the
      // parent; it shows up later in Reap as code 127.
      _exit(127);
    }
    // With the parent's read end closed, writing fails once the command is gone instead of filling
    // a pipe that nobody reads.
    close(in[0]);
    job = {true, in[1], pid};
  }
  return kFirstPrinterHandle + port - 1;
}

// Passes errors and low handles through. A handle of 251 or above is closed again first, so that
// the refusal does not leak it in the inner gate.
DosResult<int> PrinterDos::Checked(DosResult<int> inner) {
  if (inner.ok() && *inner >= kFirstPrinterHandle) {
    (void)inner_.Close(*inner);
    return DosError::kTooManyOpenFiles;
  }
  return inner;
}

DosResult<int> PrinterDos::Create(std::string_view path, std::uint8_t attributes) {
  if (const int port = PrinterPortOf(path); port != 0) return StartJob(port);
  return Checked(inner_.Create(path, attributes));
}

// A printer name is refused even when its port is mapped to nothing, whereas Create and Open
// report such a port as not found.
DosResult<int> PrinterDos::CreateNew(std::string_view path, std::uint8_t attributes) {
  if (PrinterPortOf(path) != 0) return DosError::kFileExists;  // a device always exists
  return Checked(inner_.CreateNew(path, attributes));
}

DosResult<int> PrinterDos::Open(std::string_view path, Access access, Share share) {
  if (const int port = PrinterPortOf(path); port != 0) {
    // Tested before StartJob, so a read-only opening starts no command.
    if (access == Access::kRead) return DosError::kAccessDenied;  // a printer is written
    return StartJob(port);
  }
  return Checked(inner_.Open(path, access, share));
}

DosResult<std::size_t> PrinterDos::Read(int handle, std::span<std::uint8_t> out) {
  if (PortOfHandle(handle) != 0) return std::size_t{0};  // a printer gives nothing back
  return inner_.Read(handle, out);
}

DosResult<std::size_t> PrinterDos::Write(int handle, std::span<const std::uint8_t> data) {
  const int port = PortOfHandle(handle);
  if (port == 0) return inner_.Write(handle, data);
  const Job& job = jobs_[static_cast<std::size_t>(port - 1)];
  // A failed write leaves the job open; the program still has to close the handle to free the
  // port.
  if (!WriteAll(job.fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
    return DosError::kGeneralFailure;  // the printer command is gone, or the disk is full
  return data.size();
}

DosResult<std::size_t> PrinterDos::ReadAt(int handle, std::uint64_t position,
                                          std::span<std::uint8_t> out) {
  // The base class's version runs on this object, so its requests come back to the overrides here;
  // the inner gate does not know this handle.
  if (PortOfHandle(handle) != 0) return Dos::ReadAt(handle, position, out);
  return inner_.ReadAt(handle, position, out);
}

DosResult<std::size_t> PrinterDos::WriteAt(int handle, std::uint64_t position,
                                           std::span<const std::uint8_t> data) {
  if (PortOfHandle(handle) != 0) return Dos::WriteAt(handle, position, data);
  return inner_.WriteAt(handle, position, data);
}

DosResult<std::uint32_t> PrinterDos::Seek(int handle, std::int32_t offset, SeekOrigin origin) {
  if (PortOfHandle(handle) != 0) return 0u;  // a device has no position
  return inner_.Seek(handle, offset, origin);
}

DosError PrinterDos::Close(int handle) {
  const int port = PortOfHandle(handle);
  if (port == 0) return inner_.Close(handle);
  Job& job = jobs_[static_cast<std::size_t>(port - 1)];
  close(job.fd);
  if (job.pid > 0) ending_.push_back({job.pid, port});
  // Frees the port at once, even if the command is still printing, so a new job on it can overlap
  // the previous one's process.
  job = {};
  Reap(false);
  return DosError::kOk;
}

DosError PrinterDos::Commit(int handle) {
  if (PortOfHandle(handle) != 0) return DosError::kOk;
  return inner_.Commit(handle);
}

DosResult<std::uint32_t> PrinterDos::FileSize(int handle) {
  if (PortOfHandle(handle) != 0) return 0u;
  return inner_.FileSize(handle);
}

DosResult<DosStamp> PrinterDos::GetStamp(int handle) {
  if (PortOfHandle(handle) != 0) return DosStamp{};
  return inner_.GetStamp(handle);
}

DosError PrinterDos::SetStamp(int handle, DosStamp stamp) {
  if (PortOfHandle(handle) != 0) return DosError::kOk;
  return inner_.SetStamp(handle, stamp);
}

DosResult<int> PrinterDos::Duplicate(int handle) {
  // The handle number stands for the port and one Close ends the job, so a second handle to the
  // same job cannot be expressed.
  if (PortOfHandle(handle) != 0) return DosError::kTooManyOpenFiles;
  return Checked(inner_.Duplicate(handle));
}

}  // namespace platform
