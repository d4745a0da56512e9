// HostDos: the DOS services over Linux directories. Each mapped drive is a
// host directory; DOS names are resolved in it as dos_core.h describes, and
// nothing outside it is reachable: ".." stops at its root and a symbolic
// link whose target (fully resolved) lies outside it is refused with
// kAccessDenied. Read-only is the absence of every host write permission
// bit; hidden, system and archive live in the DosCore side table for as
// long as the HostDos lives (a host name starting with "." shows as
// hidden). Stamps are the files' modification times in local time.
//
// A directory's DOS names are kept between calls once the directory has
// been still for a few seconds (its times then tell any later change); a
// directory changed more recently is listed again on each look.
//
// Two ways to make one:
//   MakeCommandLineDos(): for the compiler and the update utility. Drive C:
//     is the host's "/", and C:'s current directory is the process's, so
//     "examples/hello.prg" and "/tmp/x/hello.prg" (C:\TMP\X\HELLO.PRG)
//     mean what a Linux user expects.
//   MakeMappedDos(options): for the runtime host, with drives mapped
//     explicitly (a DriveMap); each drive starts at its root.
#ifndef PLATFORM_DOS_HOST_DOS_H_
#define PLATFORM_DOS_HOST_DOS_H_

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_core.h"

namespace platform {

// Host directories of the drives; an empty string leaves a drive unmapped.
struct DriveMap {
  std::array<std::string, 26> roots;
  // Maps drive `letter` (A-Z or a-z); any other character changes nothing.
  DriveMap& Map(char letter, std::string host_directory);
};

struct HostDosOptions : DosOptions {
  DriveMap drives;
  // When set, Now() always gives this reading (its weekday worked out from
  // the date), for runs whose output must not depend on the day: listings,
  // reports. Files still carry their real modification times.
  std::optional<ClockReading> fixed_clock;
  // Host files no program may reach through this gate (IsProtected in
  // dos.h): Linux paths, absolute or relative to the process's directory.
  // A file is matched by its real path (links and ".." resolved) and, while
  // it exists, by its identity (device and inode, so a hard link or a link
  // on a drive leads to it too), both looked up afresh at each request, so
  // a file the host replaces stays protected.
  std::vector<std::string> protected_files;
};

class HostDos : public DosCore {
 public:
  // The DOS path ("D:\PROGS\HELLO.NAX") of a Linux path, absolute or
  // relative to the process's current directory, on the mapped drive whose
  // root holds it (the deepest such root). Existing components show their
  // DOS names; a last component that does not exist yet must fit 8.3.
  // kPathNotFound when no drive holds the path.
  DosResult<std::string> DosPathOf(std::string_view host_path) const;
  // The Linux path a DOS path leads to (for messages and for handing files
  // to host programs). A last component that does not exist is given as
  // the name it would be created under.
  DosResult<std::string> HostPathOf(std::string_view dos_path) const;

  // Sets a drive's current directory by host names below its root (front
  // ends at start-up).
  using DosCore::SetCurrentHostDirectory;

  // Used by the factories; not for callers.
  HostDos(std::unique_ptr<FileStore> store, HostDosOptions options);

 protected:
  bool ProtectedEntry(int drive, const HostPath& path,
                      const std::optional<FileKey>& key) const override;

 private:
  DriveMap drives_;
  std::array<std::string, 26> real_roots_;
  std::vector<std::string> protected_files_;  // absolute
};

// Drive C: is "/", the current directory is the process's.
std::unique_ptr<HostDos> MakeCommandLineDos(std::vector<std::string> environment = {},
                                            std::optional<ClockReading> fixed_clock = {});

// The drives of `options.drives`, each starting at its root. Fails with
// kInvalidDrive when a mapped root is not a directory or the current drive
// is not mapped.
DosResult<std::unique_ptr<HostDos>> MakeMappedDos(HostDosOptions options);

// Maps a Linux error number to the DOS error a DOS program would see.
// `missing` is what ENOENT means in the context (file or path not found).
DosError DosErrorFromErrno(int error, DosError missing = DosError::kFileNotFound);

}  // namespace platform

#endif  // PLATFORM_DOS_HOST_DOS_H_
