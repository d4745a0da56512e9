// The FileStore over Linux directories, and HostDos on top of it.
#include "platform/dos/host_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/dos/dos_names.h"
#include "platform/dos/file_mapping.h"

namespace platform {
namespace {

// Seconds a directory must have stayed unchanged before its listing is
// kept; covers file systems that stamp in whole seconds or in two.
constexpr std::time_t kSettleSeconds = 3;

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::string();
  return buf;
}

bool Within(const std::string& real_root, const std::string& real) {
  if (real_root == "/") return !real.empty() && real.front() == '/';
  return real == real_root ||
         (real.size() > real_root.size() && real.compare(0, real_root.size(), real_root) == 0 &&
          real[real_root.size()] == '/');
}

// The real path of a file that may not exist yet: its directory's real
// path and its name. Empty when the directory cannot be resolved either.
std::string RealPathOfNew(const std::string& path) {
  std::string real = RealPath(path);
  if (!real.empty()) return real;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::string();
  std::string dir = RealPath(slash == 0 ? "/" : path.substr(0, slash));
  if (dir.empty()) return std::string();
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

DosStamp StampOf(std::time_t t) {
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return PackStamp(1980, 1, 1, 0, 0, 0);
  return PackStamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::time_t TimeOf(DosStamp stamp) {
  const CivilTime c = UnpackStamp(stamp);
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Files used again and again (tables, indexes) are read, and written in
// place where a write fits in one aligned 8-byte word, through a
// FileMapping once they have been used kMapAfterUses times: a record read
// becomes a copy out of the page cache and a header's record count one
// store into it, with no system call. Longer writes (records, index pages)
// stay write calls, which a kill of the process never leaves half done
// within a page.
//
// `known_size_` is what the file is known to hold: its size at the last
// look, raised by every read and write that went past it, lowered by a
// short read and by a truncation. Copies stay inside it; everything else
// (growth, reads past it) goes to pread and pwrite, which learn the size
// again. A file that cannot be mapped, or whose mapping took a fault, is
// served by pread and pwrite alone from then on.
//
// A write through the mapping leaves the modification time as a write
// call would: the time is set to now at the first such write in each
// second (the host's coarse clock, the one file times come from), so it
// is never more than a second older than the last change.
class PosixFile : public StoreFile {
 public:
  PosixFile(int fd, bool readable, bool writable)
      : fd_(fd), readable_(readable), writable_(writable) {}
  ~PosixFile() override {
    map_.Unmap();
    ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  DosResult<std::size_t> ReadAt(std::uint64_t position, std::span<std::uint8_t> out) override {
    if (!out.empty() && UseMapping(position, out.size(), false)) {
      if (map_.CopyOut(position, out)) return out.size();
      no_map_ = true;  // shortened under the mapping: the read call tells how
    }
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(position + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done == out.size()) {
      known_size_ = std::max(known_size_, position + done);
    } else if (done > 0) {
      known_size_ = position + done;  // the file ends there
    } else {
      known_size_ = std::min(known_size_, position);
    }
    return done;
  }

  DosResult<std::size_t> WriteAt(std::uint64_t position,
                                 std::span<const std::uint8_t> data) override {
    if (!data.empty() && (position & 7) + data.size() <= 8 &&
        UseMapping(position, data.size(), true)) {
      if (map_.StoreInWord(position, data)) {
        TouchAfterCopy();
        return data.size();
      }
      no_map_ = true;  // the write call stores it, or tells why not
    }
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                 static_cast<off_t>(position + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // A full disk ends the write short, as DOS reports it: by the count.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        return DosErrorFromErrno(errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done > 0) {
      known_size_ = std::max(known_size_, position + done);
      touched_second_ = CoarseSecond();
    }
    return done;
  }

  DosError Truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return DosErrorFromErrno(errno);
    known_size_ = size;
    // Other files of the process on the same host file look again.
    FileMapping::Shortened();
    touched_second_ = CoarseSecond();
    return DosError::kOk;
  }

  DosResult<std::uint64_t> Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
    known_size_ = static_cast<std::uint64_t>(st.st_size);
    return known_size_;
  }

  DosError Sync() override {
    if (::fsync(fd_) != 0 && errno != EINVAL) return DosErrorFromErrno(errno);
    return DosError::kOk;
  }

  void Prefetch(std::uint64_t position, std::size_t size) override {
    if (map_.mapped() && size <= known_size_ && position <= known_size_ - size &&
        known_size_ <= map_.length())
      map_.Prefetch(position, size);
  }

  DosResult<DosStamp> GetStamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
    return StampOf(st.st_mtime);
  }

  DosError SetStamp(DosStamp stamp) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = TimeOf(stamp);
    times[1].tv_nsec = 0;
    if (::futimens(fd_, times) != 0) return DosErrorFromErrno(errno);
    touched_second_ = -1;  // the next write sets the time to now again
    return DosError::kOk;
  }

 private:
  // Uses before a file is mapped: a file read or written only a few times
  // (a text file, a program) is not worth a mapping.
  static constexpr int kMapAfterUses = 16;
  // Room mapped past the end for growth: at least this much, and at least
  // the file's size again.
  static constexpr std::uint64_t kMapRoom = std::uint64_t{8} << 20;

  static std::time_t CoarseSecond() {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec;
  }

  // True when [position, position + n) is to be copied through the
  // mapping (set up or widened here when due).
  bool UseMapping(std::uint64_t position, std::size_t n, bool write) {
    if (!map_.mapped()) {
      if (no_map_ || !readable_) return false;
      if (uses_ < kMapAfterUses) {
        ++uses_;
        return false;
      }
      // Mapped only for a request inside what the file is known to hold
      // (a file only ever written at its end is never mapped).
      if (position + n > known_size_ || !MapAgain()) return false;
    } else if (shortened_seen_ != FileMapping::ShortenCount()) {
      // A file of the process was shortened: this one may be it.
      shortened_seen_ = FileMapping::ShortenCount();
      if (!Size().ok()) return false;
    }
    if (write && !map_.writable()) return false;
    const std::uint64_t end = position + n;
    if (end > known_size_) return false;
    if (end > map_.length() && !MapAgain()) return false;
    return true;
  }

  // Maps the file as it stands now, with room to grow. A failure of the
  // mapping itself is final.
  bool MapAgain() {
    shortened_seen_ = FileMapping::ShortenCount();
    map_.Unmap();
    if (!Size().ok() || known_size_ == 0) return false;
    const std::uint64_t length = known_size_ + std::max(known_size_, kMapRoom);
    if (!map_.Map(fd_, writable_, std::min<std::uint64_t>(length, kMaxFileSize + 1))) {
      no_map_ = true;
      return false;
    }
    return true;
  }

  void TouchAfterCopy() {
    const std::time_t second = CoarseSecond();
    if (second == touched_second_) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_NOW;
    if (::futimens(fd_, times) == 0) touched_second_ = second;
  }

  int fd_;
  bool readable_;
  bool writable_;
  FileMapping map_;
  bool no_map_ = false;
  int uses_ = 0;
  std::uint64_t known_size_ = 0;
  std::uint64_t shortened_seen_ = 0;
  std::time_t touched_second_ = -1;
};

class PosixStore : public FileStore {
 public:
  PosixStore(const std::array<std::string, 26>& roots,
             const std::array<std::string, 26>& real_roots, std::optional<ClockReading> fixed_clock)
      : roots_(roots), real_roots_(real_roots), fixed_clock_(fixed_clock) {
    if (fixed_clock_) {
      fixed_clock_->weekday = Weekday(fixed_clock_->year, fixed_clock_->month, fixed_clock_->day);
    }
  }

  bool HasDrive(int drive) const override {
    return drive >= 0 && drive < 26 && !roots_[static_cast<std::size_t>(drive)].empty();
  }

  DosResult<std::vector<StoreEntry>> List(int drive, const HostPath& dir) const override {
    const std::string path = Join(drive, dir);
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return DosErrorFromErrno(errno, DosError::kPathNotFound);
    std::vector<StoreEntry> out;
    errno = 0;
    while (const dirent* de = ::readdir(d)) {
      const std::string name = de->d_name;
      if (name == "." || name == "..") continue;
      StoreEntry e;
      if (Describe(drive, path == "/" ? "/" + name : path + "/" + name, name, e) == DosError::kOk) {
        out.push_back(std::move(e));
      }
    }
    ::closedir(d);
    return out;
  }

  DosResult<std::vector<std::string>> Spellings(int drive, const HostPath& dir,
                                                std::string_view upper) const override {
    DIR* d = ::opendir(Join(drive, dir).c_str());
    if (d == nullptr) return DosErrorFromErrno(errno, DosError::kPathNotFound);
    std::vector<std::string> out;
    while (const dirent* de = ::readdir(d)) {
      const std::string_view name = de->d_name;
      if (name != "." && name != ".." && UpperEquals(name, upper)) out.emplace_back(name);
    }
    ::closedir(d);
    return out;
  }

  std::optional<std::uint64_t> DirectoryVersion(int drive, const HostPath& dir) const override {
    struct stat st;
    if (::stat(Join(drive, dir).c_str(), &st) != 0) return std::nullopt;
    // A directory changed in the last moments can change again within the
    // same tick of the file system's clock, leaving its times as they are:
    // only a directory that has been still for a while is vouched for.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t changed = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    if (now.tv_sec - changed < kSettleSeconds) return std::nullopt;
    std::uint64_t h = 14695981039346656037u;
    for (std::uint64_t v :
         {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_mtim.tv_sec),
          static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(st.st_ctim.tv_sec),
          static_cast<std::uint64_t>(st.st_ctim.tv_nsec), static_cast<std::uint64_t>(st.st_size),
          static_cast<std::uint64_t>(st.st_nlink)}) {
      h = (h ^ v) * 1099511628211u;
    }
    return h;
  }

  DosResult<StoreEntry> Stat(int drive, const HostPath& path) const override {
    StoreEntry e;
    const DosError s = Describe(drive, Join(drive, path), path.empty() ? "" : path.back(), e);
    if (s != DosError::kOk) return s;
    return e;
  }

  DosResult<std::unique_ptr<StoreFile>> Open(int drive, const HostPath& path,
                                             const StoreOpen& how) override {
    int flags = O_CLOEXEC;
    if (how.read && how.write) {
      flags |= O_RDWR;
    } else if (how.write) {
      flags |= O_WRONLY;
    } else {
      flags |= O_RDONLY;
    }
    // A new entry is made only where nothing stands, not even a dangling
    // link: O_EXCL never follows a link out of the drive.
    if (how.create) flags |= O_CREAT | O_EXCL;
    if (how.truncate) flags |= O_TRUNC;
    const std::string p = Join(drive, path);
    const int fd = ::open(p.c_str(), flags, 0666);
    if (fd < 0) {
      if (how.create && errno == EEXIST) return DosError::kAccessDenied;
      return DosErrorFromErrno(errno);
    }
    // The file may be open and mapped elsewhere in the process.
    if (how.truncate) FileMapping::Shortened();
    return std::unique_ptr<StoreFile>(
        std::make_unique<PosixFile>(fd, !how.write || how.read, how.write));
  }

  DosError Remove(int drive, const HostPath& path) override {
    if (::unlink(Join(drive, path).c_str()) != 0) return DosErrorFromErrno(errno);
    return DosError::kOk;
  }

  DosError Rename(int drive, const HostPath& from, const HostPath& to) override {
    const std::string a = Join(drive, from);
    const std::string b = Join(drive, to);
    // Never replace what stands at the new name (entries the listing
    // leaves out, such as a dangling link, included).
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) {
      return DosError::kOk;
    }
    if (errno == EEXIST) return DosError::kAccessDenied;
    if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno);
    // A file system without RENAME_NOREPLACE, or a case-only rename on one
    // that folds case.
    struct stat st;
    if (::lstat(b.c_str(), &st) == 0 && !SameEntry(a, b)) return DosError::kAccessDenied;
    if (::rename(a.c_str(), b.c_str()) != 0) return DosErrorFromErrno(errno);
    return DosError::kOk;
  }

  DosError MakeDirectory(int drive, const HostPath& path) override {
    if (::mkdir(Join(drive, path).c_str(), 0777) != 0) {
      return errno == EEXIST ? DosError::kAccessDenied
                             : DosErrorFromErrno(errno, DosError::kPathNotFound);
    }
    return DosError::kOk;
  }

  DosError RemoveDirectory(int drive, const HostPath& path) override {
    if (::rmdir(Join(drive, path).c_str()) != 0) {
      return DosErrorFromErrno(errno, DosError::kPathNotFound);
    }
    return DosError::kOk;
  }

  DosError SetWritable(int drive, const HostPath& path, bool writable) override {
    const std::string p = Join(drive, path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return DosErrorFromErrno(errno);
    mode_t mode = st.st_mode & 07777;
    mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t{0222});
    if (::chmod(p.c_str(), mode) != 0) return DosErrorFromErrno(errno);
    return DosError::kOk;
  }

  DosResult<Space> MediumSpace(int drive) const override {
    struct statvfs v;
    if (::statvfs(roots_[static_cast<std::size_t>(drive)].c_str(), &v) != 0) {
      return DosErrorFromErrno(errno, DosError::kInvalidDrive);
    }
    Space s;
    s.total = static_cast<std::uint64_t>(v.f_blocks) * v.f_frsize;
    s.free = static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
    return s;
  }

  ClockReading Now() const override {
    if (fixed_clock_) return *fixed_clock_;
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    {
      // The local time of a second is worked out once (on each thread that
      // asks): the data engine asks for the date at every header update,
      // twice for each APPEND BLANK and REPLACE.
      thread_local std::time_t second = -1;
      thread_local std::tm local{};
      if (ts.tv_sec != second) {
        ::localtime_r(&ts.tv_sec, &local);
        second = ts.tv_sec;
      }
      tm = local;
    }
    ClockReading r;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.weekday = tm.tm_wday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = tm.tm_sec;
    r.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return r;
  }

 private:
  std::string Join(int drive, const HostPath& path) const {
    std::string out = roots_[static_cast<std::size_t>(drive)];
    for (const std::string& part : path) {
      if (out.empty() || out.back() != '/') out += '/';
      out += part;
    }
    return out;
  }

  static bool SameEntry(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  }

  // Describes the entry at host path `full`. A link is followed; it counts
  // as confined when its fully resolved target lies inside the drive.
  DosError Describe(int drive, const std::string& full, const std::string& name,
                    StoreEntry& e) const {
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) return DosErrorFromErrno(errno);
    e.confined = true;
    if (S_ISLNK(st.st_mode)) {
      const std::string real = RealPath(full);
      if (real.empty()) return DosError::kFileNotFound;  // dangling
      e.confined = Within(real_roots_[static_cast<std::size_t>(drive)], real);
      if (::stat(full.c_str(), &st) != 0) return DosErrorFromErrno(errno);
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return DosError::kFileNotFound;
    e.name = name;
    e.directory = S_ISDIR(st.st_mode);
    e.writable = (st.st_mode & 0222) != 0;
    e.size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxFileSize));
    e.stamp = StampOf(st.st_mtime);
    e.key = FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return DosError::kOk;
  }

  std::array<std::string, 26> roots_;
  std::array<std::string, 26> real_roots_;
  std::optional<ClockReading> fixed_clock_;
};

std::string ProcessDirectory() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

HostPath SplitHost(std::string_view path) {
  HostPath out;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

DosError DosErrorFromErrno(int error, DosError missing) {
  switch (error) {
    case 0:
      return DosError::kOk;
    case ENOENT:
      return missing;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
      return DosError::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EBADF:
      return DosError::kInvalidHandle;
    case ENOMEM:
      return DosError::kInsufficientMemory;
    case EXDEV:
      return DosError::kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::kDiskFull;
    case EINVAL:
      return DosError::kInvalidFunction;
    case ENODEV:
    case ENXIO:
      return DosError::kInvalidDrive;
    default:
      return DosError::kGeneralFailure;
  }
}

DriveMap& DriveMap::Map(char letter, std::string host_directory) {
  const char upper = DosUpper(std::string_view(&letter, 1))[0];
  if (upper >= 'A' && upper <= 'Z') {
    roots[static_cast<std::size_t>(upper - 'A')] = std::move(host_directory);
  }
  return *this;
}

HostDos::HostDos(std::unique_ptr<FileStore> store, HostDosOptions options)
    : DosCore(std::move(store), options), drives_(std::move(options.drives)) {
  for (std::size_t i = 0; i < 26; ++i) {
    if (!drives_.roots[i].empty()) real_roots_[i] = RealPath(drives_.roots[i]);
  }
  for (const std::string& p : options.protected_files) {
    if (p.empty()) continue;
    protected_files_.push_back(p.front() == '/' ? p : ProcessDirectory() + "/" + p);
  }
}

bool HostDos::ProtectedEntry(int drive, const HostPath& path,
                             const std::optional<FileKey>& key) const {
  if (protected_files_.empty() || drive < 0 || drive >= 26) return false;
  std::string full = real_roots_[static_cast<std::size_t>(drive)];
  if (full.empty()) return false;
  for (const std::string& part : path) {
    if (full.back() != '/') full += '/';
    full += part;
  }
  const std::string where = RealPathOfNew(full);
  for (const std::string& p : protected_files_) {
    if (key) {
      struct stat st;
      if (::stat(p.c_str(), &st) == 0 && key->device == static_cast<std::uint64_t>(st.st_dev) &&
          key->node == static_cast<std::uint64_t>(st.st_ino)) {
        return true;
      }
    }
    if (!where.empty() && where == RealPathOfNew(p)) return true;
  }
  return false;
}

DosResult<std::unique_ptr<HostDos>> MakeMappedDos(HostDosOptions options) {
  std::array<std::string, 26> real;
  for (std::size_t i = 0; i < 26; ++i) {
    std::string& root = options.drives.roots[i];
    if (root.empty()) continue;
    // A relative root means the same directory for the whole run, whatever
    // the process's current directory does later.
    if (root.front() != '/') root = ProcessDirectory() + "/" + root;
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DosError::kInvalidDrive;
    real[i] = RealPath(root);
    if (real[i].empty()) return DosError::kInvalidDrive;
  }
  const int current = options.current_drive;
  if (current < 0 || current >= 26 ||
      options.drives.roots[static_cast<std::size_t>(current)].empty()) {
    return DosError::kInvalidDrive;
  }
  auto store = std::make_unique<PosixStore>(options.drives.roots, real, options.fixed_clock);
  return std::make_unique<HostDos>(std::move(store), std::move(options));
}

std::unique_ptr<HostDos> MakeCommandLineDos(std::vector<std::string> environment,
                                            std::optional<ClockReading> fixed_clock) {
  HostDosOptions options;
  options.fixed_clock = fixed_clock;
  options.drives.Map('C', "/");
  options.current_drive = 2;
  options.environment = std::move(environment);
  DosResult<std::unique_ptr<HostDos>> dos = MakeMappedDos(std::move(options));
  // "/" is always a directory.
  std::unique_ptr<HostDos> out = std::move(*dos);
  // The process's directory is a real path, so its names are host names
  // below "/". If it cannot be entered the drive stays at its root.
  (void)out->SetCurrentHostDirectory(2, SplitHost(RealPath(ProcessDirectory())));
  return out;
}

DosResult<std::string> HostDos::DosPathOf(std::string_view host_path) const {
  std::string full(host_path);
  if (full.empty()) return DosError::kPathNotFound;
  if (full.front() != '/') full = ProcessDirectory() + "/" + full;
  std::string real = RealPath(full);
  std::string missing;
  if (real.empty()) {
    // Only the last component may be missing.
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    const std::size_t slash = full.rfind('/');
    missing = full.substr(slash + 1);
    real = RealPath(slash == 0 ? "/" : full.substr(0, slash));
    if (real.empty() || missing.empty() || missing == "." || missing == "..") {
      return DosError::kPathNotFound;
    }
    if (!IsValid83(DosUpper(missing))) return DosError::kPathNotFound;
  }
  int best = -1;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = real_roots_[static_cast<std::size_t>(d)];
    if (root.empty() || !Within(root, real)) continue;
    if (best < 0 || root.size() > real_roots_[static_cast<std::size_t>(best)].size()) best = d;
  }
  if (best < 0) return DosError::kPathNotFound;
  const std::string& root = real_roots_[static_cast<std::size_t>(best)];
  HostPath host = SplitHost(root == "/" ? real : real.substr(root.size()));
  std::string out = DosPathOfHost(best, host);
  if (!missing.empty()) {
    if (out.back() != '\\') out += '\\';
    out += DosUpper(missing);
  }
  return out;
}

DosResult<std::string> HostDos::HostPathOf(std::string_view dos_path) const {
  DosResult<Location> loc = Locate(dos_path);
  if (!loc.ok()) return loc.error();
  std::string out = drives_.roots[static_cast<std::size_t>(loc->drive)];
  for (const std::string& part : loc->host) {
    if (out.empty() || out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

}  // namespace platform
