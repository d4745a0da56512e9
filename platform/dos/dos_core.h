// DosCore: the DOS behaviour of every Dos implementation, written once over
// a FileStore (file_store.h). It resolves DOS names to host names, keeps
// the handle table, sharing modes, the hidden/system/archive side table and
// the find-first/find-next directory table. HostDos and MemoryDos only
// choose the store, so both behave alike.
//
// Resolving a DOS path: the drive (or the current drive) gives the start,
// the drive's root for a path starting with "\" or "/", else the drive's
// current directory. Each component is then looked up in its directory:
// an entry whose DOS name (short_alias.h) equals the upper-cased component,
// else an entry whose host name does, else one whose DOS name equals the
// component cut to 8.3. "." stays, ".." goes up and stays at the root.
// A new entry is made under the component cut to 8.3 and upper-cased.
// An entry that is a link leading outside the drive's root is refused with
// kAccessDenied wherever it is used.
//
// The find-first/find-next search state (the first 21 bytes of FindData):
//   OFFSET  SIZE  FIELD
//      0      1   drive + 1 (1 = A:)
//      1     11   pattern, blank-padded 8 + 3, "*" expanded to "?"
//     12      1   search attributes
//     13      2   ordinal of the entry found, in listing order
//     15      4   directory id (FNV-1a of the drive and the directory's host path)
//     19      1   0x4E, marks a record filled here
//     20      1   check byte: the sum of bytes 0..19, mod 256, XOR 0xA5
// A directory's entries are listed in a stable order: ".", "..", then by
// DOS name. A search walks the directory's names as they stood at
// find-first (entries removed since are skipped; entries made since are not
// shown, as a DOS search may or may not show them); each entry found is
// shown as it stands now. find-next continues after the entry whose name
// the record holds at offset 30 (so deleting the entry just found does not
// skip the next one), or after the ordinal when that name is empty. The
// directory id is looked up in a small table of the directories searched
// lately (the record has no room for a path); a record whose directory has
// left the table, or that was not filled here, gives kNoMoreFiles.
//
// Listings are kept for a few directories while the store vouches that
// their names have not changed (FileStore::DirectoryVersion); sizes, stamps
// and attributes are always looked up afresh.
#ifndef PLATFORM_DOS_DOS_CORE_H_
#define PLATFORM_DOS_DOS_CORE_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_limits.h"
#include "platform/dos/file_store.h"

namespace platform {

struct DosOptions {
  int current_drive = 2;  // C:
  // The DOS environment, "NAME=value" each.
  std::vector<std::string> environment;
  std::pair<int, int> version{5, 0};
  // Files open at once (handles kFirstHandle and up); 1 to kMaxOpenFiles.
  int max_open_files = kMaxOpenFiles;
};

class DosCore : public Dos {
 public:
  DosCore(std::unique_ptr<FileStore> store, DosOptions options);
  ~DosCore() override;
  DosCore(const DosCore&) = delete;
  DosCore& operator=(const DosCore&) = delete;

  DosResult<int> Create(std::string_view path, std::uint8_t attributes = 0) override;
  DosResult<int> CreateNew(std::string_view path, std::uint8_t attributes = 0) override;
  DosResult<int> Open(std::string_view path, Access access, Share share = Share::kCompat) override;
  DosResult<std::size_t> Read(int handle, std::span<std::uint8_t> out) override;
  DosResult<std::size_t> Write(int handle, std::span<const std::uint8_t> data) override;
  DosResult<std::uint32_t> Seek(int handle, std::int32_t offset, SeekOrigin origin) override;
  // The positioned transfers without the seek's round trip.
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
  void Prefetch(int handle, std::uint64_t position, std::size_t size) override;

  DosError Delete(std::string_view path) override;
  DosError Rename(std::string_view from, std::string_view to) override;
  DosResult<std::uint8_t> GetAttributes(std::string_view path) override;
  DosError SetAttributes(std::string_view path, std::uint8_t attributes) override;
  DosError MakeDirectory(std::string_view path) override;
  DosError RemoveDirectory(std::string_view path) override;

  DosError FindFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) override;
  DosError FindNext(FindData& data) override;

  int CurrentDrive() const override { return current_drive_; }
  DosError SetCurrentDrive(int drive) override;
  bool DriveExists(int drive) const override;
  DosResult<std::string> CurrentDirectory(int drive) const override;
  DosError ChangeDirectory(std::string_view path) override;
  DosResult<std::string> FullPath(std::string_view path) const override;
  DosResult<DiskSpace> FreeSpace(int drive) override;

  ClockReading Now() const override;
  std::pair<int, int> Version() const override { return options_.version; }
  std::optional<std::string> GetEnv(std::string_view name) const override;
  std::vector<std::string> Environment() const override { return options_.environment; }
  bool IsProtected(std::string_view path) const override;

  // Handles open now (for tests that check nothing leaks).
  int OpenHandleCount() const;

 protected:
  // Where a DOS path leads on the host: the drive, the host names from the
  // drive's root, and whether the last one exists (else it is the name a
  // new entry would get).
  struct Location {
    int drive = 0;
    HostPath host;
    bool exists = false;
  };
  DosResult<Location> Locate(std::string_view path) const;
  // The DOS form "C:\DIR\FILE.EXT" of a host path of a drive; components
  // that do not exist are shown upper-cased.
  std::string DosPathOfHost(int drive, const HostPath& host) const;
  // Sets a drive's current directory by host path (front ends at start-up).
  DosError SetCurrentHostDirectory(int drive, HostPath dir);

  // Whether the entry at `path` of `drive` is a protected file; `key` is
  // its identity when it exists. The core protects nothing: HostDos knows
  // the host files to protect.
  virtual bool ProtectedEntry(int drive, const HostPath& path,
                              const std::optional<FileKey>& key) const {
    (void)drive;
    (void)path;
    (void)key;
    return false;
  }

  FileStore& store() { return *store_; }
  const FileStore& store() const { return *store_; }

 private:
  struct DosEntry {
    std::string dos_name;
    StoreEntry host;
    std::uint8_t attributes = 0;
  };
  // A directory's entries sorted by DOS name. Sizes, stamps and
  // permissions in it may be old: Refresh an entry before showing it.
  using Listing = std::shared_ptr<const std::vector<DosEntry>>;
  struct CachedListing {
    int drive = 0;
    HostPath dir;
    std::uint64_t version = 0;
    Listing entries;
    std::uint64_t last_use = 0;
  };
  struct Lookup {
    bool valid = false;  // the component is a name a new entry could get
    std::optional<DosEntry> entry;
    std::string new_name;
  };
  struct ParsedPath {
    int drive = 0;
    bool absolute = false;
    bool trailing_separator = false;
    std::vector<std::string_view> parts;
  };
  // The last component of a path and the directory holding it. `self` is
  // set when the path names a directory through ".", ".." or nothing
  // (then `dir` is that directory and `found` is empty).
  struct Target {
    int drive = 0;
    HostPath dir;
    bool self = false;
    Lookup found;
    HostPath path() const;
  };
  struct OpenFile {
    std::unique_ptr<StoreFile> file;
    FileKey key;
    Access access = Access::kRead;
    Share share = Share::kCompat;
    std::uint64_t position = 0;
    int refs = 0;
  };
  struct SearchSlot {
    bool used = false;
    std::uint32_t id = 0;
    int drive = 0;
    HostPath dir;
    Listing snapshot;  // the directory as it stood at find-first
    std::uint64_t last_use = 0;
  };

  DosResult<ParsedPath> Parse(std::string_view path) const;
  DosResult<HostPath> Walk(int drive, HostPath dir, std::span<const std::string_view> parts) const;
  DosResult<HostPath> StartOf(const ParsedPath& parsed) const;
  DosResult<Target> ResolveTarget(std::string_view path) const;
  bool Protects(const Target& t) const;
  DosResult<Lookup> Find(int drive, const HostPath& dir, std::string_view component) const;
  DosResult<Listing> ListDos(int drive, const HostPath& dir) const;
  DosResult<Listing> MakeListing(int drive, const HostPath& dir,
                                 std::optional<std::uint64_t> version) const;
  // True when a listing of the directory is kept and still holds.
  bool KeptListing(int drive, const HostPath& dir) const;
  // The entry as it stands now, or nothing when it has gone.
  std::optional<DosEntry> Refresh(int drive, const HostPath& dir, const DosEntry& entry) const;
  std::uint8_t AttributesOf(const StoreEntry& entry) const;
  std::vector<std::string> DosNamesOf(int drive, const HostPath& host) const;

  DosResult<int> CreateFile(std::string_view path, std::uint8_t attributes, bool must_be_new);
  DosResult<int> AllocateHandle() const;
  int Install(int handle, std::unique_ptr<StoreFile> file, FileKey key, Access access, Share share);
  OpenFile* FileOf(int handle);
  // A non-empty write at the handle's position (Write and WriteAt).
  DosResult<std::size_t> WriteHere(OpenFile& f, std::span<const std::uint8_t> data);
  DosError CheckSharing(const FileKey& key, Access access, Share share) const;
  bool OpenDenying(const FileKey& key) const;
  DosError SetSideAttributes(const StoreEntry& entry, std::uint8_t bits);
  void MarkArchive(const FileKey& key);

  std::uint32_t RegisterSearch(int drive, const HostPath& dir, Listing snapshot);
  const SearchSlot* FindSearch(std::uint32_t id);
  DosError SearchFrom(int drive, const HostPath& dir, const std::vector<DosEntry>& entries,
                      std::size_t first, FindData& data);

  std::unique_ptr<FileStore> store_;
  DosOptions options_;
  int current_drive_ = 2;
  std::array<HostPath, 26> current_dirs_;
  std::array<int, kHandleTableSize> handles_;  // open-file index, -1 when free
  std::array<OpenFile, kHandleTableSize> files_;
  std::map<FileKey, std::uint8_t> side_attributes_;
  std::array<SearchSlot, kMaxSearchDirectories> searches_;
  std::uint64_t search_clock_ = 0;
  mutable std::array<CachedListing, kListingCacheSize> listings_;
  mutable std::uint64_t listing_clock_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_DOS_DOS_CORE_H_
