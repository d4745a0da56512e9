// The in-memory FileStore and MemoryDos.
#include "platform/dos/memory_dos.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/dos/dos_names.h"

namespace platform {
namespace {

// A file or directory of the tree. It is held by shared_ptr, from its parent and from each open
// file, so a removed file keeps its bytes until the last handle is gone. The map keeps children
// sorted by name, byte by byte, and matches names exactly.
struct Node {
  bool directory = false;
  bool linked = true;  // still in the tree: its bytes count against the capacity
  bool writable = true;
  std::uint64_t id = 0;
  DosStamp stamp;
  std::vector<std::uint8_t> data;
  std::map<std::string, std::shared_ptr<Node>> children;
};

// Both 'c' and 'C' give 2. A character that is no letter lands outside 0 to 25, which the store's
// constructor skips.
int DriveIndex(char letter) { return DosUpper(std::string_view(&letter, 1))[0] - 'A'; }

// Empty pieces are dropped, so "/a//b/" gives {"a", "b"}, and "" or "/" gives an empty path, which
// stands for the root of the drive.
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

// Keeps one tree per drive, with a clock, a capacity and a generation counter common to them all.
// The rule to keep is that used_ equals the sum of the data sizes of the linked nodes; code that
// changes a file's size or takes a file out of the tree must hold to it.
class MemoryStore : public FileStore {
 public:
  MemoryStore(std::string_view drives, const ClockReading& clock, std::uint64_t capacity)
      : clock_(clock), capacity_(capacity) {
    for (char letter : drives) {
      const int d = DriveIndex(letter);
      if (d < 0 || d >= 26) continue;
      // NewNode stamps the root from clock_, so the clock has to be set in the initializer list,
      // before this loop.
      roots_[static_cast<std::size_t>(d)] = NewNode(true);
    }
  }

  bool HasDrive(int drive) const override {
    return drive >= 0 && drive < 26 && roots_[static_cast<std::size_t>(drive)] != nullptr;
  }

  DosResult<std::vector<StoreEntry>> List(int drive, const HostPath& dir) const override {
    DosResult<std::shared_ptr<Node>> node = Walk(drive, dir, DosError::kPathNotFound);
    if (!node.ok()) return node.error();
    if (!(*node)->directory) return DosError::kPathNotFound;
    std::vector<StoreEntry> out;
    for (const auto& [name, child] : (*node)->children) out.push_back(Describe(name, *child));
    return out;
  }

  // Walk wants the exact spelling; this is how a caller finds the spellings that match an
  // upper-case name, and there may be several, as "a.txt" and "A.TXT" can stand side by side.
  DosResult<std::vector<std::string>> Spellings(int drive, const HostPath& dir,
                                                std::string_view upper) const override {
    DosResult<std::shared_ptr<Node>> node = Walk(drive, dir, DosError::kPathNotFound);
    if (!node.ok()) return node.error();
    if (!(*node)->directory) return DosError::kPathNotFound;
    std::vector<std::string> out;
    for (const auto& [name, child] : (*node)->children) {
      if (UpperEquals(name, upper)) out.push_back(name);
    }
    return out;
  }

  // Every change of any directory moves the one generation counter.
  std::optional<std::uint64_t> DirectoryVersion(int, const HostPath&) const override {
    // Names coming and going move the counter; writes, stamps and SetWritable do not, so an equal
    // value says nothing about sizes or dates.
    return generation_;
  }

  DosResult<StoreEntry> Stat(int drive, const HostPath& path) const override {
    DosResult<std::shared_ptr<Node>> node = Walk(drive, path, DosError::kFileNotFound);
    if (!node.ok()) return node.error();
    return Describe(path.empty() ? std::string() : path.back(), **node);
  }

  DosResult<std::unique_ptr<StoreFile>> Open(int drive, const HostPath& path,
                                             const StoreOpen& how) override;

  DosError Remove(int drive, const HostPath& path) override {
    DosResult<std::shared_ptr<Node>> parent = Parent(drive, path);
    if (!parent.ok()) return parent.error();
    auto it = (*parent)->children.find(path.back());
    if (it == (*parent)->children.end()) return DosError::kFileNotFound;
    if (it->second->directory) return DosError::kAccessDenied;
    // A file still open lives on outside the tree and takes no room.
    used_ -= it->second->data.size();
    // Without this a later Resize through an open handle would subtract the same bytes a second
    // time, and the unsigned count would wrap.
    it->second->linked = false;
    (*parent)->children.erase(it);
    ++generation_;
    return DosError::kOk;
  }

  DosError Rename(int drive, const HostPath& from, const HostPath& to) override {
    DosResult<std::shared_ptr<Node>> a = Parent(drive, from);
    if (!a.ok()) return a.error();
    DosResult<std::shared_ptr<Node>> b = Parent(drive, to);
    if (!b.ok()) return b.error();
    auto it = (*a)->children.find(from.back());
    if (it == (*a)->children.end()) return DosError::kFileNotFound;
    // An existing target is never replaced. Renaming a file to its very own name is refused too,
    // since the old entry is still there, while "a" to "A" passes because the keys differ.
    if ((*b)->children.count(to.back())) return DosError::kAccessDenied;
    // This copy keeps the node alive across the erase. The node itself moves, so its id, stamp and
    // data stay the same and used_ needs no change.
    std::shared_ptr<Node> node = it->second;
    (*a)->children.erase(it);
    (*b)->children.emplace(to.back(), std::move(node));
    ++generation_;
    return DosError::kOk;
  }

  DosError MakeDirectory(int drive, const HostPath& path) override {
    DosResult<std::shared_ptr<Node>> parent = Parent(drive, path);
    if (!parent.ok()) return parent.error();
    if ((*parent)->children.count(path.back())) return DosError::kAccessDenied;
    std::shared_ptr<Node> dir = NewNode(true);
    (*parent)->children.emplace(path.back(), std::move(dir));
    ++generation_;
    return DosError::kOk;
  }

  DosError RemoveDirectory(int drive, const HostPath& path) override {
    DosResult<std::shared_ptr<Node>> parent = Parent(drive, path);
    if (!parent.ok()) return parent.error();
    auto it = (*parent)->children.find(path.back());
    // A file of that name gives the same error as a missing one.
    if (it == (*parent)->children.end() || !it->second->directory) {
      return DosError::kPathNotFound;
    }
    // As only an empty directory goes, no file leaves the tree along with it and used_ stays
    // right.
    if (!it->second->children.empty()) return DosError::kAccessDenied;
    (*parent)->children.erase(it);
    ++generation_;
    return DosError::kOk;
  }

  DosError SetWritable(int drive, const HostPath& path, bool writable) override {
    DosResult<std::shared_ptr<Node>> node = Walk(drive, path, DosError::kFileNotFound);
    if (!node.ok()) return node.error();
    (*node)->writable = writable;
    return DosError::kOk;
  }

  // The drive is ignored: all drives draw on the one capacity, so a write to one lowers the free
  // space of the others.
  DosResult<Space> MediumSpace(int) const override {
    Space s;
    s.total = capacity_;
    s.free = FreeBytes();
    return s;
  }

  ClockReading Now() const override { return clock_; }

  DosStamp NowStamp() const {
    return PackStamp(clock_.year, clock_.month, clock_.day, clock_.hour, clock_.minute,
                     clock_.second);
  }
  // SetCapacity and PutHostFile can leave used_ above capacity_, say 150 against 100; the test
  // then gives 0 where the unsigned subtraction would wrap.
  std::uint64_t FreeBytes() const { return used_ >= capacity_ ? 0 : capacity_ - used_; }
  // Every change of a file's size goes through here, to keep the count of
  // bytes in use.
  void Resize(Node& n, std::size_t size) {
    // Has to run before the resize below, as it needs the old size: with 50 bytes in use, a file
    // going from 10 to 25 makes 65.
    if (n.linked) used_ = used_ - n.data.size() + size;
    n.data.resize(size);
  }
  void SetClock(const ClockReading& clock) { clock_ = clock; }
  void SetCapacity(std::uint64_t bytes) { capacity_ = bytes; }

  std::shared_ptr<Node> NewNode(bool directory) {
    auto n = std::make_shared<Node>();
    n->directory = directory;
    // Ids start at 1 and are not used again, so a file made anew under an old name gets a
    // different key.
    n->id = ++next_id_;
    n->stamp = NowStamp();
    return n;
  }

  // Test helper: the node at `path`, making missing directories (and, with
  // `file`, a file at the end) on the way.
  std::shared_ptr<Node> Make(int drive, const HostPath& path, bool file) {
    std::shared_ptr<Node> node = roots_[static_cast<std::size_t>(drive)];
    for (std::size_t i = 0; i < path.size() && node; ++i) {
      const bool last = i + 1 == path.size();
      auto it = node->children.find(path[i]);
      if (it == node->children.end()) {
        // For {"A", "B"} with `file` set, A becomes a directory and B a file. A node that exists
        // is taken as it is, so the caller must check its kind.
        it = node->children.emplace(path[i], NewNode(!(last && file))).first;
        ++generation_;
      }
      node = it->second;
    }
    return node;
  }

  // `missing` is the error for an absent last name alone. If "A/B" is asked for and A is absent,
  // the answer is kPathNotFound; if just B is, it is `missing`. The node found may be a file or a
  // directory, and an empty path gives the root.
  DosResult<std::shared_ptr<Node>> Walk(int drive, const HostPath& path, DosError missing) const {
    if (!HasDrive(drive)) return DosError::kInvalidDrive;
    std::shared_ptr<Node> node = roots_[static_cast<std::size_t>(drive)];
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (!node->directory) return DosError::kPathNotFound;
      auto it = node->children.find(path[i]);
      if (it == node->children.end()) {
        return i + 1 == path.size() ? missing : DosError::kPathNotFound;
      }
      node = it->second;
    }
    return node;
  }

 private:
  static StoreEntry Describe(const std::string& name, const Node& n) {
    StoreEntry e;
    e.name = name;
    e.directory = n.directory;
    e.writable = n.writable;
    // The minimum is taken in 64 bits before the cast, so a larger size is reported as the limit
    // and not cut to its low 32 bits.
    e.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(n.data.size(), kMaxFileSize));
    e.stamp = n.stamp;
    e.key = FileKey{0, n.id};
    return e;
  }

  // Refusing an empty path here is what lets callers use path.back() once this has succeeded; it
  // also keeps a root from being removed or renamed.
  DosResult<std::shared_ptr<Node>> Parent(int drive, const HostPath& path) const {
    if (path.empty()) return DosError::kAccessDenied;
    DosResult<std::shared_ptr<Node>> parent =
        Walk(drive, HostPath(path.begin(), path.end() - 1), DosError::kPathNotFound);
    if (!parent.ok()) return parent.error();
    if (!(*parent)->directory) return DosError::kPathNotFound;
    return parent;
  }

  // Index 0 is drive A; a null pointer means the drive does not exist.
  std::array<std::shared_ptr<Node>, 26> roots_;
  ClockReading clock_;
  std::uint64_t capacity_;
  std::uint64_t next_id_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t used_ = 0;
};

namespace {

// An open file shares its node, so two handles on one file see each other's writes at once. The
// store pointer is not owning: the store must outlive its open files.
class MemoryFile : public StoreFile {
 public:
  MemoryFile(std::shared_ptr<Node> node, MemoryStore* store)
      : node_(std::move(node)), store_(store) {}

  DosResult<std::size_t> ReadAt(std::uint64_t position, std::span<std::uint8_t> out) override {
    const std::vector<std::uint8_t>& d = node_->data;
    // Reading at or past the end is a success of 0 bytes; the test also keeps the subtraction
    // below from wrapping.
    if (position >= d.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(out.size(), d.size() - position);
    std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(position), n, out.begin());
    return n;
  }

  DosResult<std::size_t> WriteAt(std::uint64_t position,
                                 std::span<const std::uint8_t> data) override {
    std::vector<std::uint8_t>& d = node_->data;
    // Only growth takes room; the medium ends the write short when full.
    const std::uint64_t free = store_->FreeBytes();
    std::uint64_t end = position + data.size();
    // With capacity 10 and this 4-byte file alone in the store, writing 10 bytes at position 2
    // gives end 12. The growth of 8 is more than the 6 free, so end becomes 10 and 8 bytes are
    // written.
    if (end > d.size() && end - d.size() > free) {
      end = d.size() + free;
      if (end <= position) return std::size_t{0};
    }
    const std::size_t n = static_cast<std::size_t>(end - position);
    // Growing comes before the copy, which needs the room in the vector. When position lies past
    // the old end, the gap is filled with zeros and counts as used.
    if (end > d.size()) store_->Resize(*node_, static_cast<std::size_t>(end));
    std::copy_n(data.begin(), n, d.begin() + static_cast<std::ptrdiff_t>(position));
    node_->stamp = store_->NowStamp();
    return n;
  }

  DosError Truncate(std::uint64_t size) override {
    std::vector<std::uint8_t>& d = node_->data;
    // Unlike WriteAt, growth that does not fit is refused whole and the file left as it was;
    // shrinking always passes.
    if (size > d.size() && size - d.size() > store_->FreeBytes()) return DosError::kDiskFull;
    store_->Resize(*node_, static_cast<std::size_t>(size));
    node_->stamp = store_->NowStamp();
    return DosError::kOk;
  }

  DosResult<std::uint64_t> Size() override { return std::uint64_t{node_->data.size()}; }
  DosError Sync() override { return DosError::kOk; }
  DosResult<DosStamp> GetStamp() override { return node_->stamp; }
  DosError SetStamp(DosStamp stamp) override {
    node_->stamp = stamp;
    return DosError::kOk;
  }

 private:
  std::shared_ptr<Node> node_;
  MemoryStore* store_;
};

}  // namespace

// Creating refuses a name already there, so a caller that wants to replace a file opens it with
// `truncate`. That empties the shared node at once, for other open handles as well, and Resize
// gives the room back.
DosResult<std::unique_ptr<StoreFile>> MemoryStore::Open(int drive, const HostPath& path,
                                                        const StoreOpen& how) {
  std::shared_ptr<Node> node;
  if (how.create) {
    DosResult<std::shared_ptr<Node>> parent = Parent(drive, path);
    if (!parent.ok()) return parent.error();
    if ((*parent)->children.count(path.back())) return DosError::kAccessDenied;
    node = NewNode(false);
    (*parent)->children.emplace(path.back(), node);
    ++generation_;
  } else {
    DosResult<std::shared_ptr<Node>> found = Walk(drive, path, DosError::kFileNotFound);
    if (!found.ok()) return found.error();
    node = *found;
    if (node->directory) return DosError::kAccessDenied;
    if (how.truncate) {
      Resize(*node, 0);
      node->stamp = NowStamp();
    }
  }
  return std::unique_ptr<StoreFile>(std::make_unique<MemoryFile>(std::move(node), this));
}

namespace {

// The caller gets the ownership, and `out` a plain pointer to the same store, good for as long as
// the owner keeps it.
std::unique_ptr<MemoryStore> MakeStore(const MemoryDosOptions& options, MemoryStore** out) {
  auto store = std::make_unique<MemoryStore>(options.drives, options.clock, options.capacity);
  *out = store.get();
  return store;
}

}  // namespace

MemoryDos::MemoryDos(MemoryDosOptions options) : DosCore(MakeStore(options, &memory_), options) {
  // The store was built with the clock as given; this second pass puts in the weekday worked out
  // from the date.
  SetClock(options.clock);
}

void MemoryDos::SetClock(const ClockReading& clock) {
  ClockReading c = clock;
  c.weekday = Weekday(c.year, c.month, c.day);
  memory_->SetClock(c);
}

void MemoryDos::SetCapacity(std::uint64_t bytes) { memory_->SetCapacity(bytes); }

void MemoryDos::PutHostFile(char drive, std::string_view host_path, std::string_view contents,
                            std::optional<DosStamp> stamp) {
  std::shared_ptr<Node> node = memory_->Make(DriveIndex(drive), SplitHost(host_path), true);
  if (!node || node->directory) return;
  // Sizing goes through Resize so the bytes are counted, but free space is not asked for: a file
  // put here may fill the medium past its capacity.
  memory_->Resize(*node, contents.size());
  std::copy(contents.begin(), contents.end(), node->data.begin());
  node->stamp = stamp.value_or(memory_->NowStamp());
}

void MemoryDos::PutHostDirectory(char drive, std::string_view host_path) {
  memory_->Make(DriveIndex(drive), SplitHost(host_path), false);
}

// An empty file gives an empty string, while a missing path or a directory gives nullopt.
std::optional<std::string> MemoryDos::HostFile(char drive, std::string_view host_path) const {
  DosResult<std::shared_ptr<Node>> node =
      memory_->Walk(DriveIndex(drive), SplitHost(host_path), DosError::kFileNotFound);
  if (!node.ok() || (*node)->directory) return std::nullopt;
  return std::string((*node)->data.begin(), (*node)->data.end());
}

std::vector<std::string> MemoryDos::HostNames(char drive, std::string_view host_directory) const {
  std::vector<std::string> out;
  DosResult<std::shared_ptr<Node>> node =
      memory_->Walk(DriveIndex(drive), SplitHost(host_directory), DosError::kPathNotFound);
  // A missing directory and an empty one look the same to the caller.
  if (!node.ok() || !(*node)->directory) return out;
  for (const auto& [name, child] : (*node)->children) out.push_back(name);
  return out;
}

}  // namespace platform
