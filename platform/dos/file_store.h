// The storage under a DosCore: the directory trees of the mapped drives as
// the host holds them, addressed by host names. It knows nothing of DOS
// names, handles, attributes other than write permission, sharing or
// searches; DosCore builds all of that on top, so HostDos and MemoryDos
// behave alike. A store never follows a path outside a drive's root: every
// entry it reports says whether it stays inside (`confined`).
#ifndef PLATFORM_DOS_FILE_STORE_H_
#define PLATFORM_DOS_FILE_STORE_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace platform {

// Host names below a drive's root, outermost first; empty is the root.
using HostPath = std::vector<std::string>;

// The identity of a file while it exists (device and inode on the host).
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  friend auto operator<=>(const FileKey&, const FileKey&) = default;
};

struct StoreEntry {
  std::string name;  // host name
  bool directory = false;
  bool writable = true;  // the host's write permission
  bool confined = true;  // false: a link that leads outside the drive's root
  std::uint32_t size = 0;
  DosStamp stamp;
  FileKey key;
};

// One open host file. Positions are absolute; the store keeps none.
class StoreFile {
 public:
  virtual ~StoreFile() = default;
  virtual DosResult<std::size_t> ReadAt(std::uint64_t position, std::span<std::uint8_t> out) = 0;
  // Writes what fits; a full disk gives a short count, not an error.
  virtual DosResult<std::size_t> WriteAt(std::uint64_t position,
                                         std::span<const std::uint8_t> data) = 0;
  virtual DosError Truncate(std::uint64_t size) = 0;
  virtual DosResult<std::uint64_t> Size() = 0;
  virtual DosError Sync() = 0;
  virtual DosResult<DosStamp> GetStamp() = 0;
  virtual DosError SetStamp(DosStamp stamp) = 0;
  // The hint of Dos::Prefetch; stores that read through calls ignore it.
  virtual void Prefetch(std::uint64_t position, std::size_t size) {
    (void)position;
    (void)size;
  }
};

struct StoreOpen {
  bool read = false;
  bool write = false;
  bool create = false;    // the entry must not exist yet; it is made
  bool truncate = false;  // an existing file is cut to 0 bytes
};

class FileStore {
 public:
  virtual ~FileStore() = default;

  virtual bool HasDrive(int drive) const = 0;
  // Entries of a directory, without "." and "..". Entries the store cannot
  // describe (dangling links, devices, sockets) are left out.
  virtual DosResult<std::vector<StoreEntry>> List(int drive, const HostPath& dir) const = 0;
  // The host names in a directory that upper-case (a-z only) to `upper`,
  // unsorted and without details: a cheap look for one name.
  virtual DosResult<std::vector<std::string>> Spellings(int drive, const HostPath& dir,
                                                        std::string_view upper) const = 0;
  // A token that changes whenever the set of names in a directory changes,
  // or nothing when the store cannot vouch for that right now (then the
  // caller lists the directory again).
  virtual std::optional<std::uint64_t> DirectoryVersion(int drive, const HostPath& dir) const = 0;
  // The entry at `path`; kFileNotFound when there is none.
  virtual DosResult<StoreEntry> Stat(int drive, const HostPath& path) const = 0;
  virtual DosResult<std::unique_ptr<StoreFile>> Open(int drive, const HostPath& path,
                                                     const StoreOpen& how) = 0;
  virtual DosError Remove(int drive, const HostPath& path) = 0;
  // REQUIRES: `to` does not exist.
  virtual DosError Rename(int drive, const HostPath& from, const HostPath& to) = 0;
  virtual DosError MakeDirectory(int drive, const HostPath& path) = 0;
  virtual DosError RemoveDirectory(int drive, const HostPath& path) = 0;
  virtual DosError SetWritable(int drive, const HostPath& path, bool writable) = 0;
  // Total and free bytes of the drive's medium.
  struct Space {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
  };
  virtual DosResult<Space> MediumSpace(int drive) const = 0;
  virtual ClockReading Now() const = 0;
};

}  // namespace platform

#endif  // PLATFORM_DOS_FILE_STORE_H_
