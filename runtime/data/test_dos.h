// Test support for this folder: a Dos that forwards to another and can fail
// chosen writes (disk full, a short write) or reads, and counts the calls.
// Header-only so that only test binaries and fuzz targets carry it.
#ifndef RUNTIME_DATA_TEST_DOS_H_
#define RUNTIME_DATA_TEST_DOS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"

namespace runtime::data::testing {

// Only Read and Write are numbered; every other call goes straight to `inner_` and leaves the
// counts alone. Opening, seeking or asking for a size between two writes therefore does not shift
// which write a test has chosen to fail.
class CountingDos : public platform::Dos {
 public:
  // Holds a reference and owns nothing, so `inner` must outlive this object. Handles are the inner
  // Dos's own numbers, passed on unchanged, so one opened here also works on `inner` directly.
  explicit CountingDos(platform::Dos& inner) : inner_(inner) {}

  // The nth write from now (1 = the next) fails: with `short_bytes` >= 0 it
  // stores that many bytes and reports them, otherwise it fails with kDiskFull
  // and stores nothing. 0 switches failing off.
  void FailWrite(int nth, int short_bytes = -1) {
    // Turns the relative number into an absolute call number: after 3 writes, `nth` = 2 gives 5,
    // so call 4 passes and call 5 fails. The count then moves beyond 5, so each setting fails one
    // call only, and a new setting replaces one still pending. 0 matches no call because the
    // counter is raised before it is compared.
    fail_write_at_ = nth > 0 ? writes_ + nth : 0;
    short_bytes_ = short_bytes;
  }
  // Same arithmetic on the read counter. A chosen read has no short form; it fails outright.
  void FailRead(int nth) { fail_read_at_ = nth > 0 ? reads_ + nth : 0; }
  int writes() const { return writes_; }
  int reads() const { return reads_; }

  platform::DosResult<int> Create(std::string_view path, std::uint8_t a) override {
    return inner_.Create(path, a);
  }
  platform::DosResult<int> CreateNew(std::string_view path, std::uint8_t a) override {
    return inner_.CreateNew(path, a);
  }
  platform::DosResult<int> Open(std::string_view path, platform::Access a,
                                platform::Share s) override {
    return inner_.Open(path, a, s);
  }
  platform::DosResult<std::size_t> Read(int h, std::span<std::uint8_t> out) override {
    // The failing call is counted too, but returns before `inner_` is asked, so `out` and the file
    // position stay as they were.
    if (++reads_ == fail_read_at_) return platform::DosError::kGeneralFailure;
    return inner_.Read(h, out);
  }
  platform::DosResult<std::size_t> Write(int h, std::span<const std::uint8_t> data) override {
    // Counts calls, not bytes: an empty write, such as the one that ends WriteAll, takes a number
    // as well.
    if (++writes_ == fail_write_at_) {
      if (short_bytes_ < 0) return platform::DosError::kDiskFull;
      // The `min` is needed because `first()` must not be given more than the span holds. With
      // `short_bytes_` 100, a 4096-byte block stores 100 bytes and succeeds with a count of 100,
      // so the caller has to compare counts to notice. A 40-byte write under the same setting goes
      // out whole.
      return inner_.Write(h, data.first(std::min<std::size_t>(
                                 data.size(), static_cast<std::size_t>(short_bytes_))));
    }
    return inner_.Write(h, data);
  }
  platform::DosResult<std::uint32_t> Seek(int h, std::int32_t o, platform::SeekOrigin w) override {
    return inner_.Seek(h, o, w);
  }
  platform::DosError Close(int h) override { return inner_.Close(h); }
  platform::DosError Commit(int h) override { return inner_.Commit(h); }
  platform::DosResult<std::uint32_t> FileSize(int h) override { return inner_.FileSize(h); }
  platform::DosResult<platform::DosStamp> GetStamp(int h) override { return inner_.GetStamp(h); }
  platform::DosError SetStamp(int h, platform::DosStamp s) override {
    return inner_.SetStamp(h, s);
  }
  platform::DosResult<int> Duplicate(int h) override { return inner_.Duplicate(h); }
  platform::DosError Delete(std::string_view p) override { return inner_.Delete(p); }
  platform::DosError Rename(std::string_view a, std::string_view b) override {
    return inner_.Rename(a, b);
  }
  platform::DosResult<std::uint8_t> GetAttributes(std::string_view p) override {
    return inner_.GetAttributes(p);
  }
  platform::DosError SetAttributes(std::string_view p, std::uint8_t a) override {
    return inner_.SetAttributes(p, a);
  }
  platform::DosError MakeDirectory(std::string_view p) override { return inner_.MakeDirectory(p); }
  platform::DosError RemoveDirectory(std::string_view p) override {
    return inner_.RemoveDirectory(p);
  }
  platform::DosError FindFirst(std::string_view p, std::uint8_t a, platform::FindData& d) override {
    return inner_.FindFirst(p, a, d);
  }
  platform::DosError FindNext(platform::FindData& d) override { return inner_.FindNext(d); }
  int CurrentDrive() const override { return inner_.CurrentDrive(); }
  platform::DosError SetCurrentDrive(int d) override { return inner_.SetCurrentDrive(d); }
  bool DriveExists(int d) const override { return inner_.DriveExists(d); }
  platform::DosResult<std::string> CurrentDirectory(int d) const override {
    return inner_.CurrentDirectory(d);
  }
  platform::DosError ChangeDirectory(std::string_view p) override {
    return inner_.ChangeDirectory(p);
  }
  platform::DosResult<std::string> FullPath(std::string_view p) const override {
    return inner_.FullPath(p);
  }
  platform::DosResult<platform::DiskSpace> FreeSpace(int d) override { return inner_.FreeSpace(d); }
  platform::ClockReading Now() const override { return inner_.Now(); }
  std::pair<int, int> Version() const override { return inner_.Version(); }
  std::optional<std::string> GetEnv(std::string_view n) const override { return inner_.GetEnv(n); }
  std::vector<std::string> Environment() const override { return inner_.Environment(); }

 private:
  platform::Dos& inner_;
  // Running totals since construction. FailWrite and FailRead never reset them, so a test can go
  // on comparing counts after a failure.
  int writes_ = 0;
  int reads_ = 0;
  // Absolute call numbers, with 0 for off.
  int fail_write_at_ = 0;
  int fail_read_at_ = 0;
  // Any negative value selects the kDiskFull form.
  int short_bytes_ = -1;
};

}  // namespace runtime::data::testing

#endif  // RUNTIME_DATA_TEST_DOS_H_
