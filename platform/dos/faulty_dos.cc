// Fault injection around a Dos.
#include "platform/dos/faulty_dos.h"

#include <algorithm>

namespace platform {

// Each operation resolves the path it concerns, asks Check whether an armed fault fires on it, and
// then either returns that fault's error or forwards the call to the wrapped Dos; only a write
// with a limit does both in part. Calls by handle take their path from handle_paths_, which
// successful creates, opens and duplicates fill and a successful Close clears. Full asks the
// wrapped Dos, not this object's own FullPath, so resolving a name neither counts as a kFullPath
// call nor trips a fault on it. A name that can't be resolved falls back to DosUpper.
std::string FaultyDos::Full(std::string_view path) const {
  DosResult<std::string> full = inner_.FullPath(path);
  return full.ok() ? *full : DosUpper(path);
}

// The fault's path is resolved anew for each comparison, so a relative one follows the current
// directory at the time of the call, not of Add.
bool FaultyDos::PathMatches(const std::string& fault_path, const std::string& full) const {
  const std::string want = Full(fault_path);
  if (want == full) return true;
  const std::size_t a = want.rfind('\\');
  const std::size_t b = full.rfind('\\');
  // Names left unresolved may hold no backslash; with no directory to compare, only the exact
  // match above counts for them.
  if (a == std::string::npos || b == std::string::npos) return false;
  // Directories must be equal and only the last component may be a pattern: for "C:\DATA\*.NDX"
  // and "C:\DATA\CUST.NDX" both a and b are 7, "C:\DATA" equals itself, and "*.NDX" is matched
  // against "CUST.NDX".
  return want.compare(0, a, full, 0, b) == 0 && a == b &&
         WildcardMatch(want.substr(a + 1), full.substr(b + 1));
}

std::string FaultyDos::PathOf(int handle) const {
  auto it = handle_paths_.find(handle);
  return it == handle_paths_.end() ? std::string() : it->second;
}

// Faults are tried in the order they were added, and the first to fire ends the scan. The returned
// pointer refers to last_, so it holds only until the next fault fires.
const DosFault* FaultyDos::Check(DosOp op, std::initializer_list<std::string> paths) const {
  ++calls_[static_cast<std::size_t>(op)];
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const DosFault& f = it->fault;
    if (f.op != op) continue;
    // An empty path stands for a handle with no recorded path, and an empty list for a call
    // without one; neither can satisfy a fault that names a path.
    if (!f.path.empty() && std::none_of(paths.begin(), paths.end(), [&](const std::string& p) {
          return !p.empty() && PathMatches(f.path, p);
        })) {
      continue;
    }
    ++it->seen;
    if (f.nth != 0 && it->seen != f.nth) continue;
    ++fired_;
    // Copied before the erase below, which destroys the fault that f refers to.
    last_ = f;
    if (f.nth != 0) faults_.erase(it);
    return &last_;
  }
  return nullptr;
}

DosResult<int> FaultyDos::Create(std::string_view path, std::uint8_t attributes) {
  const std::string full = Full(path);
  if (const DosFault* f = Check(DosOp::kCreate, {full})) return f->error;
  DosResult<int> h = inner_.Create(path, attributes);
  // Assignment, not insert, because a closed handle's number can come back for another file.
  if (h.ok()) handle_paths_[*h] = full;
  return h;
}

DosResult<int> FaultyDos::CreateNew(std::string_view path, std::uint8_t attributes) {
  const std::string full = Full(path);
  if (const DosFault* f = Check(DosOp::kCreateNew, {full})) return f->error;
  DosResult<int> h = inner_.CreateNew(path, attributes);
  if (h.ok()) handle_paths_[*h] = full;
  return h;
}

DosResult<int> FaultyDos::Open(std::string_view path, Access access, Share share) {
  const std::string full = Full(path);
  if (const DosFault* f = Check(DosOp::kOpen, {full})) return f->error;
  DosResult<int> h = inner_.Open(path, access, share);
  if (h.ok()) handle_paths_[*h] = full;
  return h;
}

DosResult<std::size_t> FaultyDos::Read(int handle, std::span<std::uint8_t> out) {
  if (const DosFault* f = Check(DosOp::kRead, {PathOf(handle)})) return f->error;
  return inner_.Read(handle, out);
}

DosResult<std::size_t> FaultyDos::Write(int handle, std::span<const std::uint8_t> data) {
  if (const DosFault* f = Check(DosOp::kWrite, {PathOf(handle)})) {
    if (!f->write_limit) return f->error;
    // A full disk: part of the data goes out and the count says how much.
    const std::size_t n = std::min(*f->write_limit, data.size());
    // An empty write must not be forwarded: in DOS it sets the file's length to the current
    // position instead of writing nothing.
    if (n == 0) return std::size_t{0};
    return inner_.Write(handle, data.first(n));
  }
  return inner_.Write(handle, data);
}

DosResult<std::uint32_t> FaultyDos::Seek(int handle, std::int32_t offset, SeekOrigin origin) {
  if (const DosFault* f = Check(DosOp::kSeek, {PathOf(handle)})) return f->error;
  return inner_.Seek(handle, offset, origin);
}

DosError FaultyDos::Close(int handle) {
  if (const DosFault* f = Check(DosOp::kClose, {PathOf(handle)})) return f->error;
  const DosError e = inner_.Close(handle);
  // A failed Close keeps the path, so faults still match the open handle and the Close can be
  // retried.
  if (e == DosError::kOk) handle_paths_.erase(handle);
  return e;
}

DosError FaultyDos::Commit(int handle) {
  if (const DosFault* f = Check(DosOp::kCommit, {PathOf(handle)})) return f->error;
  return inner_.Commit(handle);
}

DosResult<std::uint32_t> FaultyDos::FileSize(int handle) {
  if (const DosFault* f = Check(DosOp::kFileSize, {PathOf(handle)})) return f->error;
  return inner_.FileSize(handle);
}

DosResult<DosStamp> FaultyDos::GetStamp(int handle) {
  if (const DosFault* f = Check(DosOp::kGetStamp, {PathOf(handle)})) return f->error;
  return inner_.GetStamp(handle);
}

DosError FaultyDos::SetStamp(int handle, DosStamp stamp) {
  if (const DosFault* f = Check(DosOp::kSetStamp, {PathOf(handle)})) return f->error;
  return inner_.SetStamp(handle, stamp);
}

DosResult<int> FaultyDos::Duplicate(int handle) {
  const std::string path = PathOf(handle);
  if (const DosFault* f = Check(DosOp::kDuplicate, {path})) return f->error;
  DosResult<int> h = inner_.Duplicate(handle);
  // The duplicate gets its own entry, which outlives the closing of the original handle.
  if (h.ok()) handle_paths_[*h] = path;
  return h;
}

DosError FaultyDos::Delete(std::string_view path) {
  if (const DosFault* f = Check(DosOp::kDelete, {Full(path)})) return f->error;
  return inner_.Delete(path);
}

DosError FaultyDos::Rename(std::string_view from, std::string_view to) {
  // Both names go into one Check, so a rename counts once even when a fault's pattern matches
  // both.
  if (const DosFault* f = Check(DosOp::kRename, {Full(from), Full(to)})) return f->error;
  return inner_.Rename(from, to);
}

DosResult<std::uint8_t> FaultyDos::GetAttributes(std::string_view path) {
  if (const DosFault* f = Check(DosOp::kGetAttributes, {Full(path)})) return f->error;
  return inner_.GetAttributes(path);
}

DosError FaultyDos::SetAttributes(std::string_view path, std::uint8_t attributes) {
  if (const DosFault* f = Check(DosOp::kSetAttributes, {Full(path)})) return f->error;
  return inner_.SetAttributes(path, attributes);
}

DosError FaultyDos::MakeDirectory(std::string_view path) {
  if (const DosFault* f = Check(DosOp::kMakeDirectory, {Full(path)})) return f->error;
  return inner_.MakeDirectory(path);
}

DosError FaultyDos::RemoveDirectory(std::string_view path) {
  if (const DosFault* f = Check(DosOp::kRemoveDirectory, {Full(path)})) return f->error;
  return inner_.RemoveDirectory(path);
}

DosError FaultyDos::FindFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) {
  if (const DosFault* f = Check(DosOp::kFindFirst, {Full(pattern)})) return f->error;
  return inner_.FindFirst(pattern, attributes, data);
}

DosError FaultyDos::FindNext(FindData& data) {
  // With no path to offer, this fires only faults whose path is empty; the same holds for the
  // drive calls below.
  if (const DosFault* f = Check(DosOp::kFindNext, {})) return f->error;
  return inner_.FindNext(data);
}

DosError FaultyDos::SetCurrentDrive(int drive) {
  if (const DosFault* f = Check(DosOp::kSetCurrentDrive, {})) return f->error;
  return inner_.SetCurrentDrive(drive);
}

DosResult<std::string> FaultyDos::CurrentDirectory(int drive) const {
  if (const DosFault* f = Check(DosOp::kCurrentDirectory, {})) return f->error;
  return inner_.CurrentDirectory(drive);
}

DosError FaultyDos::ChangeDirectory(std::string_view path) {
  if (const DosFault* f = Check(DosOp::kChangeDirectory, {Full(path)})) return f->error;
  return inner_.ChangeDirectory(path);
}

DosResult<std::string> FaultyDos::FullPath(std::string_view path) const {
  if (const DosFault* f = Check(DosOp::kFullPath, {Full(path)})) return f->error;
  return inner_.FullPath(path);
}

DosResult<DiskSpace> FaultyDos::FreeSpace(int drive) {
  if (const DosFault* f = Check(DosOp::kFreeSpace, {})) return f->error;
  return inner_.FreeSpace(drive);
}

}  // namespace platform
