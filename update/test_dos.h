// A small in-memory DOS for the utility's tests: files by full upper-case
// path, one current directory on drive C:, an environment, a fixed clock,
// and failures that tests switch on (a chosen write, reads, opens). Only
// the services the utility uses do anything; the rest answer
// kInvalidFunction so that an unexpected call shows up in a test.
#ifndef UPDATE_TEST_DOS_H_
#define UPDATE_TEST_DOS_H_

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "update/text.h"

namespace update {

// Files sit in a map keyed by the form Resolve gives a path, and an open handle holds just that
// key, its access mode and a position, so reads and writes go straight to the map entry. A test
// fills the map with Put, runs the code under test through the platform::Dos interface, then
// checks the outcome with Data, Text, Exists and open_handles. The failing path members are
// compared with resolved paths, so they must be set in the full upper-case form, such as
// "C:\DIR\NAME.EXT".
class TestDos : public platform::Dos {
 public:
  struct File {
    std::vector<std::uint8_t> data;
    std::uint8_t attributes = platform::attr::kArchive;
  };

  // Files, by full path ("C:\DIR\NAME.EXT").
  std::map<std::string, File> files;
  std::map<std::string, std::string> env;
  // Resolve inserts this as it stands, without folding case, so it must be given in upper case and
  // without a closing backslash.
  std::string current_directory;  // "" or "DIR\SUB"
  platform::ClockReading clock{2026, 12, 22, 2, 14, 5, 9, 0};
  std::pair<int, int> version{5, 0};
  // The write call (counted in write_calls, from 1) that fails; with
  // fail_later_writes every write after it fails too. -1: none fails.
  int failing_write = -1;
  bool fail_later_writes = false;
  // Reads of this path fail (after it was opened), once `reads_before_failure`
  // of them have succeeded.
  std::string failing_read_path;
  int reads_before_failure = 0;
  // Every open of this path fails.
  std::string failing_open_path;
  // Setting attributes of this path fails, unless it sets the archive bit
  // alone (so a patch gets its target writable but cannot restore it).
  std::string failing_restore_path;
  // Opens for writing of this path fail.
  std::string failing_write_open_path;
  // Runs on over all files and handles and is not reset here; a test that wants to count from a
  // later point sets it back to 0 itself.
  int write_calls = 0;

  // Replaces content and attributes of an existing entry. It goes round the handles, so it neither
  // counts as a write call nor meets the switched-on failures.
  void Put(const std::string& path, std::vector<std::uint8_t> data,
           std::uint8_t attributes = platform::attr::kArchive) {
    files[Resolve(path)] = File{std::move(data), attributes};
  }
  // Throws std::out_of_range when the file does not exist, so a test that is not sure asks Exists
  // first.
  const std::vector<std::uint8_t>& Data(const std::string& path) const {
    return files.at(Resolve(path)).data;
  }
  std::string Text(const std::string& path) const {
    const auto& d = Data(path);
    return std::string(d.begin(), d.end());
  }
  bool Exists(const std::string& path) const { return files.count(Resolve(path)) != 0; }

  // Gives every path the one spelling used as map key. With current directory "DIR", "a/b.txt" and
  // "c:a\b.txt" both become "C:\DIR\A\B.TXT", while "\b.txt" becomes "C:\B.TXT". Components "."
  // and ".." are not folded, so a path holding them names a different key.
  std::string Resolve(std::string_view path) const {
    std::string p = Upper(path);
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.size() < 2 || p[1] != ':') {
      if (!p.empty() && p[0] == '\\') {
        p = "C:" + p;
      } else {
        p = "C:\\" + (current_directory.empty() ? "" : current_directory + "\\") + p;
      }
    } else if (p.size() == 2 || p[2] != '\\') {
      p = p.substr(0, 2) + "\\" + (current_directory.empty() ? "" : current_directory + "\\") +
          p.substr(2);
    }
    return p;
  }

  // An existing file is emptied and takes the attributes passed in, unless it is read-only, which
  // refuses the call and leaves it untouched. The failing open paths are not consulted here, only
  // in Open.
  platform::DosResult<int> Create(std::string_view path, std::uint8_t attributes = 0) override {
    std::string p = Resolve(path);
    auto it = files.find(p);
    if (it != files.end() && (it->second.attributes & platform::attr::kReadOnly)) {
      return platform::DosError::kAccessDenied;
    }
    files[p] = File{{}, attributes};
    return NewHandle(p, platform::Access::kReadWrite);
  }
  // The existence test comes first, so a read-only file that is already there gives kFileExists
  // and not the kAccessDenied of Create.
  platform::DosResult<int> CreateNew(std::string_view path, std::uint8_t attributes = 0) override {
    if (files.count(Resolve(path))) return platform::DosError::kFileExists;
    return Create(path, attributes);
  }
  platform::DosResult<int> Open(std::string_view path, platform::Access access,
                                platform::Share = platform::Share::kCompat) override {
    std::string p = Resolve(path);
    auto it = files.find(p);
    // A missing file is reported before the switched-on failures, so failing_open_path has an
    // effect only while its file is in the map.
    if (it == files.end()) return platform::DosError::kFileNotFound;
    if (p == failing_open_path) return platform::DosError::kAccessDenied;
    if (access != platform::Access::kRead) {
      if (it->second.attributes & platform::attr::kReadOnly)
        return platform::DosError::kAccessDenied;
      if (p == failing_write_open_path) return platform::DosError::kAccessDenied;
    }
    return NewHandle(p, access);
  }
  platform::DosResult<std::size_t> Read(int handle, std::span<std::uint8_t> out) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return platform::DosError::kInvalidHandle;
    if (it->second.path == failing_read_path) {
      // The countdown is shared by all handles on the path, and reads at the end of the file use
      // it up too. With reads_before_failure at 2, two reads succeed and the third and later ones
      // fail.
      if (reads_before_failure == 0) return platform::DosError::kGeneralFailure;
      --reads_before_failure;
    }
    auto& d = files[it->second.path].data;
    std::size_t pos = it->second.position;
    // The position may lie past the end after a Seek; without the first test the unsigned
    // subtraction would wrap to a huge count. At or past the end the result is 0 bytes, not an
    // error.
    std::size_t n = pos >= d.size() ? 0 : std::min(out.size(), d.size() - pos);
    // An empty file or buffer may have a null data pointer, which memcpy must not be given even
    // for zero bytes.
    if (n) std::memcpy(out.data(), d.data() + pos, n);
    it->second.position += n;
    return n;
  }
  platform::DosResult<std::size_t> Write(int handle, std::span<const std::uint8_t> data) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return platform::DosError::kInvalidHandle;
    if (it->second.access == platform::Access::kRead) return platform::DosError::kAccessDenied;
    // Counted after the handle and access checks, so calls refused there do not shift the number
    // in failing_write. A call that fails on purpose is counted, but changes neither data nor
    // position.
    ++write_calls;
    if (failing_write >= 0 &&
        (write_calls == failing_write || (fail_later_writes && write_calls > failing_write))) {
      return platform::DosError::kWriteProtect;
    }
    auto& d = files[it->second.path].data;
    std::size_t pos = it->second.position;
    // As in DOS, a write of zero bytes sets the file's length to the current position: at position
    // 4 a 10-byte file is cut to 4 bytes, and at position 12 it grows to 12.
    if (data.empty()) {
      d.resize(pos);
      return std::size_t{0};
    }
    // Growing with resize fills a gap left by a Seek with zeros: 2 bytes written at position 12 of
    // a 10-byte file make it 14 long, with bytes 10 and 11 zero.
    if (d.size() < pos + data.size()) d.resize(pos + data.size());
    std::memcpy(d.data() + pos, data.data(), data.size());
    it->second.position += data.size();
    return data.size();
  }
  platform::DosResult<std::uint32_t> Seek(int handle, std::int32_t offset,
                                          platform::SeekOrigin origin) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return platform::DosError::kInvalidHandle;
    std::int64_t base = 0;
    if (origin == platform::SeekOrigin::kCurrent)
      base = static_cast<std::int64_t>(it->second.position);
    if (origin == platform::SeekOrigin::kEnd) {
      base = static_cast<std::int64_t>(files[it->second.path].data.size());
    }
    // Worked out in 64 bits with a sign so that a target before the start shows as negative. From
    // the end of a 10-byte file, offset -20 gives -10; the call fails and the position stays where
    // it was.
    std::int64_t pos = base + offset;
    if (pos < 0) return platform::DosError::kInvalidFunction;
    it->second.position = static_cast<std::size_t>(pos);
    return static_cast<std::uint32_t>(pos);
  }
  platform::DosError Close(int handle) override {
    return handles_.erase(handle) ? platform::DosError::kOk : platform::DosError::kInvalidHandle;
  }
  // Write changes the map entry at once, so there is nothing to flush.
  platform::DosError Commit(int) override { return platform::DosError::kOk; }
  platform::DosResult<std::uint32_t> FileSize(int handle) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return platform::DosError::kInvalidHandle;
    return static_cast<std::uint32_t>(files[it->second.path].data.size());
  }
  platform::DosResult<platform::DosStamp> GetStamp(int) override {
    return platform::DosError::kInvalidFunction;
  }
  platform::DosError SetStamp(int, platform::DosStamp) override {
    return platform::DosError::kInvalidFunction;
  }
  platform::DosResult<int> Duplicate(int) override { return platform::DosError::kInvalidFunction; }
  platform::DosError Delete(std::string_view path) override {
    return files.erase(Resolve(path)) ? platform::DosError::kOk : platform::DosError::kFileNotFound;
  }
  platform::DosError Rename(std::string_view, std::string_view) override {
    return platform::DosError::kInvalidFunction;
  }
  platform::DosResult<std::uint8_t> GetAttributes(std::string_view path) override {
    auto it = files.find(Resolve(path));
    if (it == files.end()) return platform::DosError::kFileNotFound;
    return it->second.attributes;
  }
  platform::DosError SetAttributes(std::string_view path, std::uint8_t attributes) override {
    auto it = files.find(Resolve(path));
    if (it == files.end()) return platform::DosError::kFileNotFound;
    // The test is for equality: the archive bit alone passes, but archive with read-only, or no
    // bits at all, is refused.
    if (it->first == failing_restore_path && attributes != platform::attr::kArchive) {
      return platform::DosError::kAccessDenied;
    }
    it->second.attributes = attributes;
    return platform::DosError::kOk;
  }
  platform::DosError MakeDirectory(std::string_view) override {
    return platform::DosError::kInvalidFunction;
  }
  platform::DosError RemoveDirectory(std::string_view) override {
    return platform::DosError::kInvalidFunction;
  }
  // Exact names only (the utility never searches with wildcards).
  platform::DosError FindFirst(std::string_view pattern, std::uint8_t attributes,
                               platform::FindData& data) override {
    auto it = files.find(Resolve(pattern));
    if (it == files.end()) return platform::DosError::kFileNotFound;
    std::uint8_t special = platform::attr::kHidden | platform::attr::kSystem;
    // A hidden or system file is found only when the caller asked for each such bit the file has.
    // A hidden and system file searched for with kHidden alone is not found.
    if ((it->second.attributes & special) & ~attributes) return platform::DosError::kFileNotFound;
    data = platform::FindData{};
    data.bytes[platform::FindData::kAttributeAt] = it->second.attributes;
    auto size = static_cast<std::uint32_t>(it->second.data.size());
    // The size goes in low byte first: 65536 is stored as 0, 0, 1, 0.
    for (std::size_t i = 0; i < 4; ++i) {
      data.bytes[platform::FindData::kSizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return platform::DosError::kOk;
  }
  platform::DosError FindNext(platform::FindData&) override {
    return platform::DosError::kNoMoreFiles;
  }
  // Drives count from 0 for A:, so 2 is C:, the drive Resolve puts before a path that names none.
  int CurrentDrive() const override { return 2; }
  platform::DosError SetCurrentDrive(int) override { return platform::DosError::kInvalidFunction; }
  bool DriveExists(int drive) const override { return drive == 2; }
  platform::DosResult<std::string> CurrentDirectory(int) const override {
    return current_directory;
  }
  platform::DosError ChangeDirectory(std::string_view) override {
    return platform::DosError::kInvalidFunction;
  }
  platform::DosResult<std::string> FullPath(std::string_view path) const override {
    return Resolve(path);
  }
  platform::DosResult<platform::DiskSpace> FreeSpace(int) override {
    return platform::DosError::kInvalidFunction;
  }
  platform::ClockReading Now() const override { return clock; }
  std::pair<int, int> Version() const override { return version; }
  std::optional<std::string> GetEnv(std::string_view name) const override {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> Environment() const override {
    std::vector<std::string> out;
    // The map yields the entries sorted by name, not in the order a test set them.
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
  }

  // Only Close lowers this, so a value above 0 after a run means that a handle was left open.
  int open_handles() const { return static_cast<int>(handles_.size()); }

 private:
  // Content is not held here but looked up by path at each call, so two handles on one file see
  // each other's writes while each keeps its own position.
  struct Handle {
    std::string path;
    platform::Access access;
    std::size_t position = 0;
  };
  int NewHandle(const std::string& path, platform::Access access) {
    // Numbers are not used again after Close, so a call on a closed handle gets kInvalidHandle and
    // cannot reach a file opened later.
    int h = next_handle_++;
    handles_[h] = Handle{path, access, 0};
    return h;
  }
  std::map<int, Handle> handles_;
  int next_handle_ = 5;
};

}  // namespace update

#endif  // UPDATE_TEST_DOS_H_
