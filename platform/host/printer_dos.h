// The printers of the host: LPT1 to LPT4, each mapped by the sysop to a
// file (appended to) or to a command (fed on its standard input, run
// directly, never through a shell), or to nothing (the port does not
// exist). They are reached as DOS reaches them, through the DOS gate: a
// program (or the runtime) opens the device name "LPTn" (or "PRN" for LPT1,
// in any directory and with any extension, as DOS has it) and writes to the
// handle. One opening is one print job: a command starts at the opening and
// gets the end of its input at the closing.
//
// PrinterDos wraps the line's DOS gate and passes everything else through
// (a ForwardingDos).
// The printers' handles are the top four of the DOS handle table (251 to
// 254, one job per port at a time); a handle of the wrapped gate that would
// fall there is refused as too many open files. Writes run in the calling
// line's service: a slow printer command holds that line up, as a slow
// printer did.
#ifndef PLATFORM_HOST_PRINTER_DOS_H_
#define PLATFORM_HOST_PRINTER_DOS_H_

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/forwarding_dos.h"

namespace platform {

inline constexpr int kPrinterPorts = 4;
inline constexpr int kFirstPrinterHandle = 251;

struct PrinterTarget {
  enum class Kind { kNone, kFile, kCommand } kind = Kind::kNone;
  std::string path;               // kFile
  std::vector<std::string> argv;  // kCommand
};

// "file PATH" or "command PROGRAM ARGS..."; nullopt for another form.
std::optional<PrinterTarget> ParsePrinterTarget(std::string_view text);

// 1 to 4 for LPT1 to LPT4 and PRN, 0 for another name.
int PrinterPortOf(std::string_view dos_path);

class PrinterDos : public ForwardingDos {
 public:
  PrinterDos(Dos& inner, std::array<PrinterTarget, kPrinterPorts> targets);
  ~PrinterDos() override;

  bool exists(int port) const;

  // The defaults are the interface's own.
  DosResult<int> Create(std::string_view path, std::uint8_t attributes = 0) override;
  DosResult<int> CreateNew(std::string_view path, std::uint8_t attributes = 0) override;
  DosResult<int> Open(std::string_view path, Access access, Share share = Share::kCompat) override;
  DosResult<std::size_t> Read(int handle, std::span<std::uint8_t> out) override;
  DosResult<std::size_t> Write(int handle, std::span<const std::uint8_t> data) override;
  DosResult<std::uint32_t> Seek(int handle, std::int32_t offset, SeekOrigin origin) override;
  // A printer's handle takes the two requests (Seek, then Read or Write) of
  // this gate; a file's goes to the inner gate whole.
  DosResult<std::size_t> ReadAt(int handle, std::uint64_t position,
                                std::span<std::uint8_t> out) override;
  DosResult<std::size_t> WriteAt(int handle, std::uint64_t position,
                                 std::span<const std::uint8_t> data) override;
  DosError Close(int handle) override;
  DosError Commit(int handle) override;
  DosResult<std::uint32_t> FileSize(int handle) override;
  DosResult<DosStamp> GetStamp(int handle) override;
  DosError SetStamp(int handle, DosStamp stamp) override;
  DosResult<int> Duplicate(int handle) override;

 private:
  struct Job {
    bool open = false;
    int fd = -1;
    pid_t pid = -1;  // a command's process
  };
  // The port of a printer handle, 0 for a handle of the wrapped gate.
  int PortOfHandle(int handle) const;
  DosResult<int> StartJob(int port);
  DosResult<int> Checked(DosResult<int> inner);
  // Collects the commands that have ended (waiting for all when `wait`);
  // one that failed is named on the standard error: the program's writes
  // went into its input, so the job may be lost without the program
  // knowing it.
  void Reap(bool wait);

  struct Ending {
    pid_t pid;
    int port;
  };
  std::array<PrinterTarget, kPrinterPorts> targets_;
  std::array<Job, kPrinterPorts> jobs_{};
  std::vector<Ending> ending_;  // commands whose input was closed
};

}  // namespace platform

#endif  // PLATFORM_HOST_PRINTER_DOS_H_
