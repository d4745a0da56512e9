// MemoryDos: the DOS services over an in-memory tree, for tests of the
// compiler, the runtime and the update utility. It is a DosCore like
// HostDos, so names, aliases, handles, sharing, attributes and searches
// behave the same; only the storage differs: no links, a clock the test
// sets (it stands still unless set), and a medium of a fixed capacity that
// a write fills up (a write past it is short, as on a full disk).
//
// Test helpers work on host names (exact case, "/" between components,
// relative to a drive's root), so a test can lay out lower-case and long
// names the way a Linux directory would hold them.
#ifndef PLATFORM_DOS_MEMORY_DOS_H_
#define PLATFORM_DOS_MEMORY_DOS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_core.h"

namespace platform {

struct MemoryDosOptions : DosOptions {
  std::string drives = "C";  // the letters that exist, each an empty root
  ClockReading clock{1990, 6, 15, 5, 12, 30, 44, 50};
  std::uint64_t capacity = 32u << 20;  // bytes of the medium, shared by all drives
};

class MemoryStore;

class MemoryDos : public DosCore {
 public:
  explicit MemoryDos(MemoryDosOptions options = {});

  // The weekday is worked out from the date.
  void SetClock(const ClockReading& clock);
  void SetCapacity(std::uint64_t bytes);

  // Makes the file (and its missing parent directories) with `contents`,
  // stamped `stamp`, or with the clock's time when no stamp is given.
  void PutHostFile(char drive, std::string_view host_path, std::string_view contents,
                   std::optional<DosStamp> stamp = std::nullopt);
  void PutHostDirectory(char drive, std::string_view host_path);
  // The contents of a file, or nothing when there is no file there.
  std::optional<std::string> HostFile(char drive, std::string_view host_path) const;
  // The host names in a directory, sorted; empty when it does not exist.
  std::vector<std::string> HostNames(char drive, std::string_view host_directory) const;

 private:
  MemoryStore* memory_;  // owned by DosCore
};

}  // namespace platform

#endif  // PLATFORM_DOS_MEMORY_DOS_H_
