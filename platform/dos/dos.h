// The DOS services stand-in: every file, directory, clock and environment
// request of the compiler, the runtime (through the host's DOS gate) and the
// update utility goes through `Dos`. It speaks DOS: case-insensitive upper
// case 8.3 names with drive letters, small integer handles, DOS error numbers,
// attribute bytes, packed dates and times, find-first/find-next with the
// 43-byte search record. It never throws.
//
// Paths given to it may use "\" or "/" as separators and may start with a
// drive ("C:"). A relative path starts at the current directory of its drive.
// A resolved path never leaves the host directory mapped to its drive: ".."
// at a drive's root stays at the root, and a symbolic link that leads
// outside the drive's root is refused with kAccessDenied.
//
// Names. Each component is matched case-insensitively against the DOS names
// of its directory's entries; host names that do not fit 8.3 are shown and
// found by a short alias ("LONGFI~1.TXT", short_alias.h) and also by their
// own spelling. A component longer than 8.3 is cut, as DOS cuts it. A new
// entry gets the upper-cased 8.3 name. Wildcards ("*", "?") are for
// FindFirst and FullPath only; elsewhere a name holding them is not found.
//
// Errors, the same in every implementation:
//   kInvalidDrive     a drive letter that is not mapped
//   kPathNotFound     a directory on the way is missing or is a file; a new
//                     name DOS would refuse (Create, MakeDirectory, Rename)
//   kFileNotFound     the last component does not exist
//   kAccessDenied     a file opened for writing, truncated or deleted while
//                     read-only; a directory opened or deleted as a file; a
//                     new name that exists (Rename, MakeDirectory); a
//                     directory not empty (RemoveDirectory); a link out of
//                     the drive; any access to a protected file (IsProtected)
//   kTooManyOpenFiles the handle table is full
//   kInvalidHandle    a handle that is not open (0-4 included)
//   kSharingViolation an open, create or delete that a sharing mode of
//                     another open handle refuses (compat counts as deny
//                     none between handles of one Dos)
//   kNotSameDevice    a rename to another drive
//   kCurrentDirectory removing the current directory of its drive
//   kNoMoreFiles      FindFirst or FindNext found nothing (more)
// A write that the medium cannot take in full returns the short count, not
// an error, as DOS does. Host failures are mapped from errno
// (DosErrorFromErrno in host_dos.h).
//
// Searches: a pattern's name and extension parts are matched separately,
// DOS style: "*" fills the rest of its part with "?", and "?" also matches
// the end of a part, so "*" alone finds only names without an extension
// and "*.*" finds all. Ordinary and read-only entries are always found;
// hidden, system and directory entries only when `attributes` asks for
// them. A copy of a FindData continues its search (dos_core.h gives the
// state's layout).
//
// Implementations: HostDos (a Linux directory tree per drive, host_dos.h),
// MemoryDos (in memory, for tests, memory_dos.h) and FaultyDos (wraps
// another and fails chosen calls, faulty_dos.h).
#ifndef PLATFORM_DOS_DOS_H_
#define PLATFORM_DOS_DOS_H_

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// DOS error numbers, as DOS returns them. 0 is success.
enum class DosError : std::uint16_t {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidAccess = 12,
  kInvalidData = 13,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // attempt to remove the current directory
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteProtect = 19,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kDiskFull = 39,  // reported for a short write by callers that ask; DOS itself returns a count
  kFileExists = 80,
};

constexpr int DosErrorNumber(DosError e) { return static_cast<int>(e); }

// A value or a DOS error.
template <typename T>
class [[nodiscard]] DosResult {
 public:
  DosResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  DosResult(DosError error) : error_(error) {}      // NOLINT
  bool ok() const { return error_ == DosError::kOk; }
  DosError error() const { return error_; }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }

 private:
  DosError error_ = DosError::kOk;
  std::optional<T> value_;
};

// Attribute bits of a directory entry.
namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolume = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attr

enum class Access : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

// DOS sharing modes (bits 4-6 of the open mode). kCompat behaves as
// kDenyNone between handles of one process and one Dos.
enum class Share : std::uint8_t {
  kCompat = 0,
  kDenyAll = 1,
  kDenyWrite = 2,
  kDenyRead = 3,
  kDenyNone = 4,
};

enum class SeekOrigin : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };
// The furthest position a seek from the start reaches (its offset is a
// signed 32-bit number).
inline constexpr std::uint64_t kMaxSeekPosition = 0x7FFFFFFF;

// Packed DOS date and time: date = (year - 1980) << 9 | month << 5 | day;
// time = hour << 11 | minute << 5 | second / 2.
struct DosStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  friend bool operator==(const DosStamp&, const DosStamp&) = default;
};

// The 43-byte record of find-first/find-next, laid out as DOS lays out its
// disk transfer area. The first 21 bytes are the search state, which is
// ours: a copy of a whole FindData (for example kept by a program in a
// character variable) continues the search where it stood.
//   OFFSET  SIZE  FIELD
//      0     21   search state (implementation's own)
//     21      1   attribute of the entry found
//     22      2   time (packed)
//     24      2   date (packed)
//     26      4   size in bytes
//     30     13   name "NAME.EXT", zero terminated
struct FindData {
  static constexpr std::size_t kSize = 43;
  static constexpr std::size_t kStateSize = 21;
  static constexpr std::size_t kAttributeAt = 21;
  static constexpr std::size_t kTimeAt = 22;
  static constexpr std::size_t kDateAt = 24;
  static constexpr std::size_t kSizeAt = 26;
  static constexpr std::size_t kNameAt = 30;
  static constexpr std::size_t kNameSize = 13;

  std::array<std::uint8_t, kSize> bytes{};

  std::uint8_t attribute() const { return bytes[kAttributeAt]; }
  DosStamp stamp() const;
  std::uint32_t size() const;
  std::string name() const;  // up to the zero byte
};

struct ClockReading {
  int year = 1980, month = 1, day = 1;
  int weekday = 0;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// Free space as DOS reports it (function 36h).
struct DiskSpace {
  std::uint16_t sectors_per_cluster = 0;
  std::uint16_t free_clusters = 0;
  std::uint16_t bytes_per_sector = 0;
  std::uint16_t total_clusters = 0;
  std::uint64_t free_bytes() const {
    return std::uint64_t{sectors_per_cluster} * bytes_per_sector * free_clusters;
  }
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Files by handle. Handles are small integers (5 and up, as under DOS
  // where 0-4 are the standard devices).
  // Create: creates or truncates; the new file is open for read and write.
  virtual DosResult<int> Create(std::string_view path, std::uint8_t attributes = 0) = 0;
  // CreateNew: fails with kFileExists when the name exists.
  virtual DosResult<int> CreateNew(std::string_view path, std::uint8_t attributes = 0) = 0;
  virtual DosResult<int> Open(std::string_view path, Access access,
                              Share share = Share::kCompat) = 0;
  virtual DosResult<std::size_t> Read(int handle, std::span<std::uint8_t> out) = 0;
  // A write of 0 bytes truncates or extends the file to the position.
  virtual DosResult<std::size_t> Write(int handle, std::span<const std::uint8_t> data) = 0;
  // Returns the new position. A position before the start is kInvalidFunction
  // (DOS error 1 is not raised by DOS for this, but a negative position is
  // never useful; callers treat it as a failed seek).
  virtual DosResult<std::uint32_t> Seek(int handle, std::int32_t offset, SeekOrigin origin) = 0;
  // Positioned transfers: a Seek from the start to `position` and a Read or
  // Write, as one request. The file position ends up as after the two
  // calls (after the bytes moved; at `position` when the transfer fails).
  // A position that a seek from the start cannot reach (above 2^31 - 1) is
  // kInvalidFunction. An empty WriteAt writes nothing and, unlike an empty
  // Write, truncates nothing. The defaults make the two calls, so a gate
  // that changes Seek, Read or Write for some handles (the printers) gets
  // its own behaviour without a word; gates that keep the file positions
  // themselves do it in one step.
  virtual DosResult<std::size_t> ReadAt(int handle, std::uint64_t position,
                                        std::span<std::uint8_t> out) {
    if (DosError e = SeekForTransfer(handle, position); e != DosError::kOk) return e;
    return Read(handle, out);
  }
  virtual DosResult<std::size_t> WriteAt(int handle, std::uint64_t position,
                                         std::span<const std::uint8_t> data) {
    if (DosError e = SeekForTransfer(handle, position); e != DosError::kOk) return e;
    if (data.empty()) return std::size_t{0};
    return Write(handle, data);
  }
  virtual DosError Close(int handle) = 0;
  virtual DosError Commit(int handle) = 0;
  virtual DosResult<std::uint32_t> FileSize(int handle) = 0;
  virtual DosResult<DosStamp> GetStamp(int handle) = 0;
  virtual DosError SetStamp(int handle, DosStamp stamp) = 0;
  // Duplicates a handle (DOS function 45h), used to flush by closing a copy.
  virtual DosResult<int> Duplicate(int handle) = 0;
  // A hint that bytes [position, position + size) of an open file are about
  // to be read: a gate that serves the file from memory may start bringing
  // them into the processor's cache. Nothing else changes (not the file
  // position, not a later read's result); an unknown handle is ignored.
  virtual void Prefetch(int handle, std::uint64_t position, std::size_t size) {
    (void)handle;
    (void)position;
    (void)size;
  }

  // Names.
  virtual DosError Delete(std::string_view path) = 0;
  virtual DosError Rename(std::string_view from, std::string_view to) = 0;
  virtual DosResult<std::uint8_t> GetAttributes(std::string_view path) = 0;
  virtual DosError SetAttributes(std::string_view path, std::uint8_t attributes) = 0;
  virtual DosError MakeDirectory(std::string_view path) = 0;
  virtual DosError RemoveDirectory(std::string_view path) = 0;

  // Find first / find next. `attributes` selects hidden, system, volume and
  // directory entries in addition to ordinary files, as DOS does.
  virtual DosError FindFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) = 0;
  virtual DosError FindNext(FindData& data) = 0;

  // Drives and directories. Drives are 0 = A:, 1 = B:, 2 = C: ...
  virtual int CurrentDrive() const = 0;
  virtual DosError SetCurrentDrive(int drive) = 0;
  virtual bool DriveExists(int drive) const = 0;
  // The current directory of a drive, without drive and leading "\"
  // ("" at the root, "NALO\DATA" below it), as DOS function 47h returns it.
  // Drive -1 is the current drive.
  virtual DosResult<std::string> CurrentDirectory(int drive) const = 0;
  virtual DosError ChangeDirectory(std::string_view path) = 0;
  // The full DOS form of a path: "C:\DIR\FILE.EXT", upper case, with
  // existing components shown by their DOS (8.3) names.
  virtual DosResult<std::string> FullPath(std::string_view path) const = 0;
  virtual DosResult<DiskSpace> FreeSpace(int drive) = 0;  // drive -1: current

  // Clock, version, environment.
  virtual ClockReading Now() const = 0;
  virtual std::pair<int, int> Version() const = 0;  // (5, 0) by default
  // The DOS environment the front end configured, as NAME=value pairs.
  virtual std::optional<std::string> GetEnv(std::string_view name) const = 0;
  virtual std::vector<std::string> Environment() const = 0;

  // Protected files: the host's own files (its configuration, users and
  // message files, and any the sysop names) that a program may not reach by
  // any name. True when `path` leads to one of them, whatever spelling,
  // 8.3 alias, "..", link or drive leads there. A gate that protects files
  // refuses every open, create, delete, rename and attribute change of such
  // a file with kAccessDenied; this lets callers tell that refusal apart.
  // Gates without protected files answer false.
  virtual bool IsProtected(std::string_view path) const {
    (void)path;
    return false;
  }

 protected:
  // The seek of the default positioned transfers.
  DosError SeekForTransfer(int handle, std::uint64_t position) {
    if (position > kMaxSeekPosition) return DosError::kInvalidFunction;
    DosResult<std::uint32_t> at =
        Seek(handle, static_cast<std::int32_t>(position), SeekOrigin::kStart);
    return at.ok() ? DosError::kOk : at.error();
  }
};

// Utilities on DOS names, shared by every implementation and caller.
// Upper-cases a-z only (DOS names fold nothing else).
std::string DosUpper(std::string_view s);
// True when `name` ("NAME.EXT") matches the DOS wildcard `pattern`, each of
// the name and extension parts matched separately with "*" and "?".
bool WildcardMatch(std::string_view pattern, std::string_view name);
// True for a valid 8.3 name: 1-8 characters, optional "." and 0-3 more, no
// characters DOS refuses.
bool IsValid83(std::string_view name);

}  // namespace platform

#endif  // PLATFORM_DOS_DOS_H_
