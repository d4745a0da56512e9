// FaultyDos: wraps another Dos and makes chosen calls fail, so that every
// error path of a caller can be driven from a test. A fault names an
// operation and, optionally, a path; it fires on the nth matching call
// after it was added (once), or on every matching call. A firing fault
// returns its DOS error without calling the wrapped Dos, or, for a write
// with a limit, writes only that many bytes and returns the short count,
// as DOS does on a full disk. A failed Close leaves the handle open.
//
// Paths match by their full DOS form (FullPath of the wrapped Dos), so
// "x.dbf" in the current directory and "C:\DATA\X.DBF" are the same; the
// fault's last component may hold wildcards ("C:\DATA\*.NDX"). Calls by
// handle match the path the handle was opened or created with.
#ifndef PLATFORM_DOS_FAULTY_DOS_H_
#define PLATFORM_DOS_FAULTY_DOS_H_

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace platform {

enum class DosOp : std::uint8_t {
  kCreate,
  kCreateNew,
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kClose,
  kCommit,
  kFileSize,
  kGetStamp,
  kSetStamp,
  kDuplicate,
  kDelete,
  kRename,  // matches either name
  kGetAttributes,
  kSetAttributes,
  kMakeDirectory,
  kRemoveDirectory,
  kFindFirst,
  kFindNext,
  kSetCurrentDrive,
  kCurrentDirectory,
  kChangeDirectory,
  kFullPath,
  kFreeSpace,
};
inline constexpr std::size_t kDosOpCount = static_cast<std::size_t>(DosOp::kFreeSpace) + 1;

struct DosFault {
  DosOp op = DosOp::kOpen;
  DosError error = DosError::kGeneralFailure;
  // The nth matching call from now fires, once; 0: every matching call.
  int nth = 1;
  // Empty: any call of the operation.
  std::string path;
  // kWrite only: instead of failing, write at most this many bytes.
  std::optional<std::size_t> write_limit;
};

class FaultyDos : public Dos {
 public:
  // REQUIRES: `inner` outlives this.
  explicit FaultyDos(Dos& inner) : inner_(inner) {}

  // A fault without a write limit whose error is kOk fails with
  // kGeneralFailure (a failure must carry an error number).
  void Add(DosFault fault) {
    if (fault.error == DosError::kOk && !fault.write_limit) fault.error = DosError::kGeneralFailure;
    faults_.push_back(Armed{std::move(fault), 0});
  }
  void FailNth(DosOp op, int nth, DosError error) { Add(DosFault{op, error, nth, {}, {}}); }
  void FailPath(DosOp op, std::string_view path, DosError error) {
    Add(DosFault{op, error, 0, std::string(path), {}});
  }
  // The nth write from now writes at most `bytes` bytes.
  void ShortWrite(int nth, std::size_t bytes) {
    Add(DosFault{DosOp::kWrite, DosError::kOk, nth, {}, bytes});
  }
  void Clear() { faults_.clear(); }

  // Calls made of an operation, and faults fired, since construction.
  int calls(DosOp op) const { return calls_[static_cast<std::size_t>(op)]; }
  int fired() const { return fired_; }

  DosResult<int> Create(std::string_view path, std::uint8_t attributes = 0) override;
  DosResult<int> CreateNew(std::string_view path, std::uint8_t attributes = 0) override;
  DosResult<int> Open(std::string_view path, Access access, Share share = Share::kCompat) override;
  DosResult<std::size_t> Read(int handle, std::span<std::uint8_t> out) override;
  DosResult<std::size_t> Write(int handle, std::span<const std::uint8_t> data) override;
  DosResult<std::uint32_t> Seek(int handle, std::int32_t offset, SeekOrigin origin) override;
  DosError Close(int handle) override;
  DosError Commit(int handle) override;
  DosResult<std::uint32_t> FileSize(int handle) override;
  DosResult<DosStamp> GetStamp(int handle) override;
  DosError SetStamp(int handle, DosStamp stamp) override;
  DosResult<int> Duplicate(int handle) override;

  DosError Delete(std::string_view path) override;
  DosError Rename(std::string_view from, std::string_view to) override;
  DosResult<std::uint8_t> GetAttributes(std::string_view path) override;
  DosError SetAttributes(std::string_view path, std::uint8_t attributes) override;
  DosError MakeDirectory(std::string_view path) override;
  DosError RemoveDirectory(std::string_view path) override;

  DosError FindFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) override;
  DosError FindNext(FindData& data) override;

  int CurrentDrive() const override { return inner_.CurrentDrive(); }
  DosError SetCurrentDrive(int drive) override;
  bool DriveExists(int drive) const override { return inner_.DriveExists(drive); }
  DosResult<std::string> CurrentDirectory(int drive) const override;
  DosError ChangeDirectory(std::string_view path) override;
  DosResult<std::string> FullPath(std::string_view path) const override;
  DosResult<DiskSpace> FreeSpace(int drive) override;

  ClockReading Now() const override { return inner_.Now(); }
  std::pair<int, int> Version() const override { return inner_.Version(); }
  std::optional<std::string> GetEnv(std::string_view name) const override {
    return inner_.GetEnv(name);
  }
  std::vector<std::string> Environment() const override { return inner_.Environment(); }

 private:
  struct Armed {
    DosFault fault;
    int seen = 0;
  };
  // Counts the call and returns the fault that fires on it, if any. `paths`
  // are the full DOS paths the call is about (none for path-free calls).
  const DosFault* Check(DosOp op, std::initializer_list<std::string> paths) const;
  std::string Full(std::string_view path) const;
  bool PathMatches(const std::string& fault_path, const std::string& full) const;
  std::string PathOf(int handle) const;

  Dos& inner_;
  mutable std::vector<Armed> faults_;
  mutable std::array<int, kDosOpCount> calls_{};
  mutable int fired_ = 0;
  mutable DosFault last_;  // the fault that fired, kept past its removal
  std::map<int, std::string> handle_paths_;
};

}  // namespace platform

#endif  // PLATFORM_DOS_FAULTY_DOS_H_
