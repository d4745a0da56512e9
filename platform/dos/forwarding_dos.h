// ForwardingDos: a DOS gate that passes every request to the gate it wraps.
// Gates that change a few requests (the printers in front of the drives,
// the lines' environment) derive from it and override only those.
#ifndef PLATFORM_DOS_FORWARDING_DOS_H_
#define PLATFORM_DOS_FORWARDING_DOS_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"

namespace platform {

class ForwardingDos : public Dos {
 public:
  explicit ForwardingDos(Dos& inner) : inner_(inner) {}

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
  // ReadAt and WriteAt are not passed on: Dos's own make them a Seek and a
  // Read or Write of this gate, so a wrapper that changes those for some
  // handles keeps its behaviour. A wrapper that changes no file request
  // may pass them on whole (LineDos does).
  DosError Close(int handle) override { return inner_.Close(handle); }
  DosError Commit(int handle) override { return inner_.Commit(handle); }
  DosResult<std::uint32_t> FileSize(int handle) override { return inner_.FileSize(handle); }
  DosResult<DosStamp> GetStamp(int handle) override { return inner_.GetStamp(handle); }
  DosError SetStamp(int handle, DosStamp stamp) override { return inner_.SetStamp(handle, stamp); }
  DosResult<int> Duplicate(int handle) override { return inner_.Duplicate(handle); }
  void Prefetch(int handle, std::uint64_t position, std::size_t size) override {
    inner_.Prefetch(handle, position, size);
  }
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
  std::optional<std::string> GetEnv(std::string_view name) const override {
    return inner_.GetEnv(name);
  }
  std::vector<std::string> Environment() const override { return inner_.Environment(); }
  bool IsProtected(std::string_view path) const override { return inner_.IsProtected(path); }

 protected:
  Dos& inner_;  // the wrapped gate
};

}  // namespace platform

#endif  // PLATFORM_DOS_FORWARDING_DOS_H_
