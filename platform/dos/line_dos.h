// LineDos: the DOS gate the runs see. Every request goes to the gate it
// wraps (the drives, and the printers in front of them), except the DOS
// environment, which is the host's own making: the sysop's settings and
// NODE, the number of the line asking, never the host process's
// environment, which may hold secrets. One LineDos serves every line of a
// host (the runtime shares open files between lines by their gate), so the
// line asking is told by `line`, a function the host answers from the
// line whose code runs. The protected-file query goes to `guard`, the gate that knows
// the protected files (a HostDos behind a wrapper that does not pass the
// query on), or to the wrapped gate when there is none.
#ifndef PLATFORM_DOS_LINE_DOS_H_
#define PLATFORM_DOS_LINE_DOS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace platform {

// The environment of a line: `settings` ("NAME=value", names upper-cased
// as DOS SET does; a later setting of a name replaces an earlier one), then
// NODE=<line> unless the settings give NODE or `line` is below 0.
std::vector<std::string> LineEnvironment(const std::vector<std::string>& settings, int line);

// True for a setting "NAME=value" that a DOS environment can hold: a name
// of 1 to 32 characters without "=", blanks or control characters, a value
// without control characters, 127 bytes at most in all.
bool ValidEnvironmentSetting(std::string_view setting);

class LineDos : public Dos {
 public:
  // `settings` as for LineEnvironment; `line` gives the number of the line
  // asking (below 0: none, no NODE).
  LineDos(Dos& inner, std::vector<std::string> settings, const Dos* guard,
          std::function<int()> line)
      : inner_(inner), settings_(std::move(settings)), guard_(guard), line_(std::move(line)) {}

  DosResult<int> Create(std::string_view path, std::uint8_t attributes = 0) override {
    return inner_.Create(path, attributes);
  }
  DosResult<int> CreateNew(std::string_view path, std::uint8_t attributes = 0) override {
    return inner_.CreateNew(path, attributes);
  }
  DosResult<int> Open(std::string_view path, Access access, Share share = Share::kCompat) override {
    return inner_.Open(path, access, share);
  }
  DosResult<std::size_t> Read(int handle, std::span<std::uint8_t> out) override {
    return inner_.Read(handle, out);
  }
  DosResult<std::size_t> Write(int handle, std::span<const std::uint8_t> data) override {
    return inner_.Write(handle, data);
  }
  DosResult<std::uint32_t> Seek(int handle, std::int32_t offset, SeekOrigin origin) override {
    return inner_.Seek(handle, offset, origin);
  }
  DosError Close(int handle) override { return inner_.Close(handle); }
  DosError Commit(int handle) override { return inner_.Commit(handle); }
  DosResult<std::uint32_t> FileSize(int handle) override { return inner_.FileSize(handle); }
  DosResult<DosStamp> GetStamp(int handle) override { return inner_.GetStamp(handle); }
  DosError SetStamp(int handle, DosStamp stamp) override { return inner_.SetStamp(handle, stamp); }
  DosResult<int> Duplicate(int handle) override { return inner_.Duplicate(handle); }
  DosError Delete(std::string_view path) override { return inner_.Delete(path); }
  DosError Rename(std::string_view from, std::string_view to) override {
    return inner_.Rename(from, to);
  }
  DosResult<std::uint8_t> GetAttributes(std::string_view path) override {
    return inner_.GetAttributes(path);
  }
  DosError SetAttributes(std::string_view path, std::uint8_t attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  DosError MakeDirectory(std::string_view path) override { return inner_.MakeDirectory(path); }
  DosError RemoveDirectory(std::string_view path) override { return inner_.RemoveDirectory(path); }
  DosError FindFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) override {
    return inner_.FindFirst(pattern, attributes, data);
  }
  DosError FindNext(FindData& data) override { return inner_.FindNext(data); }
  int CurrentDrive() const override { return inner_.CurrentDrive(); }
  DosError SetCurrentDrive(int drive) override { return inner_.SetCurrentDrive(drive); }
  bool DriveExists(int drive) const override { return inner_.DriveExists(drive); }
  DosResult<std::string> CurrentDirectory(int drive) const override {
    return inner_.CurrentDirectory(drive);
  }
  DosError ChangeDirectory(std::string_view path) override { return inner_.ChangeDirectory(path); }
  DosResult<std::string> FullPath(std::string_view path) const override {
    return inner_.FullPath(path);
  }
  DosResult<DiskSpace> FreeSpace(int drive) override { return inner_.FreeSpace(drive); }
  ClockReading Now() const override { return inner_.Now(); }
  std::pair<int, int> Version() const override { return inner_.Version(); }

  // Names are matched without regard to case, as DOS matches them.
  std::optional<std::string> GetEnv(std::string_view name) const override;
  std::vector<std::string> Environment() const override {
    return LineEnvironment(settings_, line_ ? line_() : -1);
  }
  bool IsProtected(std::string_view path) const override {
    return guard_ != nullptr ? guard_->IsProtected(path) : inner_.IsProtected(path);
  }

 private:
  Dos& inner_;
  std::vector<std::string> settings_;
  const Dos* guard_;
  std::function<int()> line_;
};

}  // namespace platform

#endif  // PLATFORM_DOS_LINE_DOS_H_
