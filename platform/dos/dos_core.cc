// The DOS behaviour over a FileStore: names, handles, sharing, attributes,
// searches, drives and directories.
#include "platform/dos/dos_core.h"

#include <algorithm>
#include <cassert>

#include "platform/dos/dos_names.h"
#include "platform/dos/short_alias.h"

namespace platform {
namespace {

// These three bits have no source in a StoreEntry, so side_attributes_ records them. The directory
// and read-only bits are read from the store instead.
constexpr std::uint8_t kSideBits = attr::kHidden | attr::kSystem | attr::kArchive;
// The bits that can hide an entry from a search. Read-only and archive are left out, so they do
// not keep an entry from being found.
constexpr std::uint8_t kSelectBits = attr::kHidden | attr::kSystem | attr::kDirectory;

// Search state layout (see dos_core.h).
constexpr std::size_t kStateDriveAt = 0;
// The pattern takes bytes 1 to 11, the ordinal bytes 13 and 14, and the directory id bytes 15 to
// 18. Moving one offset means moving its neighbours, and StateCheck sums everything below
// kStateCheckAt.
constexpr std::size_t kStatePatternAt = 1;
constexpr std::size_t kStateAttributesAt = 12;
constexpr std::size_t kStateOrdinalAt = 13;
constexpr std::size_t kStateDirectoryAt = 15;
constexpr std::size_t kStateMarkAt = 19;
constexpr std::size_t kStateCheckAt = 20;
constexpr std::uint8_t kStateMark = 0x4E;
constexpr std::uint8_t kStateCheckXor = 0xA5;
static_assert(kStateCheckAt < FindData::kStateSize);

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Sums bytes 0 to 19 modulo 256 and flips the result with kStateCheckXor. A sum of 0x1FF gives
// 0xFF, then 0x5A. A record of zeros would need 0xA5 here, so a cleared buffer does not pass as a
// search.
std::uint8_t StateCheck(const FindData& data) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kStateCheckAt; ++i) sum += data.bytes[i];
  return static_cast<std::uint8_t>((sum & 0xFF) ^ kStateCheckXor);
}

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A 32-bit FNV-1a hash of the drive letter and the host names. It is small enough to sit in the
// search record, and the same directory gives the same id each time, which lets RegisterSearch
// reuse its slot.
std::uint32_t DirectoryId(int drive, const HostPath& dir) {
  std::uint32_t h = 2166136261u;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 16777619u;
  };
  mix(static_cast<unsigned char>('A' + drive));
  for (const std::string& part : dir) {
    // The separator goes in before each name, so {"AB"} and {"A", "B"} feed different bytes to the
    // hash.
    mix('/');
    for (char c : part) mix(static_cast<unsigned char>(c));
  }
  return h;
}

// Listing order: ".", "..", then DOS names byte by byte.
std::pair<int, std::string_view> OrderKey(std::string_view name) {
  if (name == ".") return {0, name};
  if (name == "..") return {1, name};
  return {2, name};
}

// Tells whether one opener's share mode rules out another opener's access. Read-write counts as
// both reading and writing, so kDenyWrite and kDenyRead each refuse it.
bool Denies(Share share, Access access) {
  switch (share) {
    case Share::kDenyAll:
      return true;
    case Share::kDenyWrite:
      return access != Access::kRead;
    case Share::kDenyRead:
      return access != Access::kWrite;
    case Share::kCompat:
    case Share::kDenyNone:
      return false;
  }
  return false;
}

// The hidden, system and archive bits of an entry with nothing recorded: a
// file carries the archive bit, as after any DOS write; a host name
// starting with "." is hidden.
std::uint8_t DefaultSideBits(const StoreEntry& entry) {
  std::uint8_t a = 0;
  if (!entry.directory) a |= attr::kArchive;
  if (!entry.name.empty() && entry.name.front() == '.') a |= attr::kHidden;
  return a;
}

// Open tests both enums with these first, because Denies treats an unknown share mode as denying
// nothing.
bool ValidAccess(Access access) { return static_cast<int>(access) <= 2; }
bool ValidShare(Share share) { return static_cast<int>(share) <= 4; }

}  // namespace

// Gives the directory itself for self, the host's own spelling for an existing entry, and new_name
// otherwise. new_name is empty when the component is not a valid DOS name, so code that creates an
// entry must test found.valid before it uses this path.
HostPath DosCore::Target::path() const {
  HostPath p = dir;
  if (found.entry) {
    p.push_back(found.entry->host.name);
  } else if (!self) {
    p.push_back(found.new_name);
  }
  return p;
}

DosCore::DosCore(std::unique_ptr<FileStore> store, DosOptions options)
    : store_(std::move(store)), options_(std::move(options)) {
  // The clamp keeps the handle range that AllocateHandle scans within what kMaxOpenFiles allows,
  // whatever the options ask for.
  options_.max_open_files = std::clamp(options_.max_open_files, 1, kMaxOpenFiles);
  current_drive_ = options_.current_drive;
  // -1 marks a free handle. Any value of 0 or more is an index into files_.
  handles_.fill(-1);
}

DosCore::~DosCore() = default;

// ---------------------------------------------------------------------------
// Names.

DosResult<DosCore::ParsedPath> DosCore::Parse(std::string_view path) const {
  ParsedPath p;
  p.drive = current_drive_;
  // A bare "C:" leaves no parts and is not absolute, so it stands for the current directory of
  // that drive.
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = DosUpper(path.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') return DosError::kInvalidDrive;
    p.drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (!store_->HasDrive(p.drive)) return DosError::kInvalidDrive;
  p.absolute = !path.empty() && IsSeparator(path.front());
  p.trailing_separator = !path.empty() && IsSeparator(path.back());
  std::size_t start = 0;
  // Empty pieces are dropped, so "A\\\\B" and "A\B" give the same parts. After the last piece,
  // start becomes size() + 1, which ends the loop.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) p.parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return p;
}

// Each drive keeps its own current directory, so "D:X" starts from D's even while another drive is
// current.
DosResult<HostPath> DosCore::StartOf(const ParsedPath& parsed) const {
  if (parsed.absolute) return HostPath{};
  return current_dirs_[static_cast<std::size_t>(parsed.drive)];
}

// Follows the parts from dir and returns host names, not DOS names. Each part must be an existing,
// confined directory: a missing entry or a file gives kPathNotFound, an unconfined directory
// kAccessDenied.
DosResult<HostPath> DosCore::Walk(int drive, HostPath dir,
                                  std::span<const std::string_view> parts) const {
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." drops the last host name without asking the store, and at the root it stays at the
      // root.
      if (!dir.empty()) dir.pop_back();
      continue;
    }
    DosResult<Lookup> found = Find(drive, dir, part);
    if (!found.ok()) return found.error();
    const std::optional<DosEntry>& e = found->entry;
    if (!e || !e->host.directory) return DosError::kPathNotFound;
    if (!e->host.confined) return DosError::kAccessDenied;
    dir.push_back(e->host.name);
  }
  return dir;
}

// The common first step of the calls that take a name. A missing last component is not an error
// here: found.entry stays empty and new_name holds the name to create. A missing directory before
// it already fails in Walk, which is how callers tell kPathNotFound from kFileNotFound.
DosResult<DosCore::Target> DosCore::ResolveTarget(std::string_view path) const {
  DosResult<ParsedPath> parsed = Parse(path);
  if (!parsed.ok()) return parsed.error();
  DosResult<HostPath> start = StartOf(*parsed);
  if (!start.ok()) return start.error();
  Target t;
  t.drive = parsed->drive;
  const std::vector<std::string_view>& parts = parsed->parts;
  // A path with no parts, or one ending in "." or "..", names a directory reached by walking
  // rather than an entry in a parent. Most callers refuse such a self target, since there is no
  // last component to create, open or delete.
  if (parts.empty() || parts.back() == "." || parts.back() == "..") {
    DosResult<HostPath> dir = Walk(t.drive, std::move(*start), parts);
    if (!dir.ok()) return dir.error();
    t.dir = std::move(*dir);
    t.self = true;
    return t;
  }
  DosResult<HostPath> dir =
      Walk(t.drive, std::move(*start), std::span(parts).first(parts.size() - 1));
  if (!dir.ok()) return dir.error();
  t.dir = std::move(*dir);
  DosResult<Lookup> found = Find(t.drive, t.dir, parts.back());
  if (!found.ok()) return found.error();
  t.found = std::move(*found);
  return t;
}

// The key is passed along only when the entry exists; for a name still to be created the path
// alone has to decide. A directory reached as self does not count as protected.
bool DosCore::Protects(const Target& t) const {
  if (t.self) return false;
  std::optional<FileKey> key;
  if (t.found.entry) key = t.found.entry->host.key;
  return ProtectedEntry(t.drive, t.path(), key);
}

// A path that does not resolve is reported as not protected, so false does not mean that the path
// is usable.
bool DosCore::IsProtected(std::string_view path) const {
  DosResult<Target> t = ResolveTarget(path);
  return t.ok() && Protects(*t);
}

// Turns one path component into the host entry it names. No match is a success with an empty
// entry; an error means that the store could not be read. valid and new_name are filled in either
// way, ready for a caller that wants to create the name.
DosResult<DosCore::Lookup> DosCore::Find(int drive, const HostPath& dir,
                                         std::string_view component) const {
  Lookup r;
  const std::optional<std::string> normal = NormalizeComponent(component);
  const std::string upper = DosUpper(component);
  r.valid = normal.has_value();
  r.new_name = normal.value_or(std::string());
  // True when normalising changes nothing but case. Only then can the direct lookups below stand
  // in for a full listing.
  if (normal && *normal == upper) {
    // An upper-case host name that fits 8.3 is always its own DOS name (it
    // sorts before every other spelling of it), so it needs no listing.
    HostPath p = dir;
    p.push_back(upper);
    DosResult<StoreEntry> st = store_->Stat(drive, p);
    if (st.ok()) {
      r.entry = DosEntry{upper, *st, AttributesOf(*st)};
      return r;
    }
    // Without a "~" the name can be no alias: it names the first host
    // entry, in byte order, that is spelt like it in another case. Looking
    // at the names alone is enough, and keeps making many new files in one
    // directory cheap.
    if (upper.find('~') == std::string::npos && !KeptListing(drive, dir)) {
      DosResult<std::vector<std::string>> spelt = store_->Spellings(drive, dir, upper);
      if (!spelt.ok()) return spelt.error();
      // Byte order decides which spelling owns the DOS name. With "Readme.txt" and "readme.txt"
      // side by side, "R" (0x52) sorts before "r" (0x72), so README.TXT means the first. Without
      // the sort the answer would depend on the order the store returns.
      std::sort(spelt->begin(), spelt->end());
      for (const std::string& n : *spelt) {
        p.back() = n;
        st = store_->Stat(drive, p);
        // A spelling that can no longer be read is passed over and the next one is tried.
        if (st.ok()) {
          r.entry = DosEntry{upper, *st, AttributesOf(*st)};
          return r;
        }
      }
      return r;
    }
  }
  DosResult<Listing> list = ListDos(drive, dir);
  if (!list.ok()) return list.error();
  // Stops at the first entry that fits and reads it again from the store. If it has gone by then,
  // the result is false and the next, looser pass gets its turn.
  auto take = [&](auto pred) {
    for (const DosEntry& e : **list) {
      if (pred(e)) {
        r.entry = Refresh(drive, dir, e);
        return r.entry.has_value();
      }
    }
    return false;
  };
  // The order matters: an exact DOS name wins over a host name spelt like the component, and that
  // wins over the normalised form. Otherwise one entry's long name could hide another entry's
  // alias.
  if (take([&](const DosEntry& e) { return e.dos_name == upper; })) return r;
  if (take([&](const DosEntry& e) { return DosUpper(e.host.name) == upper; })) return r;
  if (normal && take([&](const DosEntry& e) { return e.dos_name == *normal; })) return r;
  return r;
}

// Takes the name pairing from a listing but reads size, stamp and attributes afresh, because
// SetSideAttributes and MarkArchive change attributes without touching kept listings. Returns
// nothing when the entry can no longer be read.
std::optional<DosCore::DosEntry> DosCore::Refresh(int drive, const HostPath& dir,
                                                  const DosEntry& entry) const {
  HostPath p = dir;
  p.push_back(entry.host.name);
  DosResult<StoreEntry> st = store_->Stat(drive, p);
  if (!st.ok()) return std::nullopt;
  return DosEntry{entry.dos_name, *st, AttributesOf(*st)};
}

DosResult<DosCore::Listing> DosCore::ListDos(int drive, const HostPath& dir) const {
  // Naming a directory's entries takes a look at every one of them, and a
  // search calls for the listing once per entry found: keep the last few.
  const std::optional<std::uint64_t> version = store_->DirectoryVersion(drive, dir);
  // Without a version there is no way to tell whether a kept listing is stale, so the directory is
  // read anew on each call.
  if (version) {
    for (CachedListing& c : listings_) {
      if (c.entries && c.drive == drive && c.version == *version && c.dir == dir) {
        // Raises this listing above the others in use order, so MakeListing replaces it last.
        c.last_use = ++listing_clock_;
        return c.entries;
      }
    }
  }
  return MakeListing(drive, dir, version);
}

// Makes the same test as ListDos but neither builds a listing nor counts as a use, so asking does
// not change which slot is replaced next.
bool DosCore::KeptListing(int drive, const HostPath& dir) const {
  const std::optional<std::uint64_t> version = store_->DirectoryVersion(drive, dir);
  if (!version) return false;
  return std::any_of(listings_.begin(), listings_.end(), [&](const CachedListing& c) {
    return c.entries && c.drive == drive && c.version == *version && c.dir == dir;
  });
}

DosResult<DosCore::Listing> DosCore::MakeListing(int drive, const HostPath& dir,
                                                 std::optional<std::uint64_t> version) const {
  DosResult<std::vector<StoreEntry>> list = store_->List(drive, dir);
  if (!list.ok()) return list.error();
  std::vector<std::string> names;
  names.reserve(list->size());
  for (const StoreEntry& e : *list) names.push_back(e.name);
  // The names of a directory are assigned together, because an alias depends on its neighbours.
  // Result i belongs to entry i, so names must keep the order of list until both are joined below.
  std::vector<std::string> dos = AssignDosNames(names);
  auto out = std::make_shared<std::vector<DosEntry>>();
  out->reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    StoreEntry& e = (*list)[i];
    // Must come before the next line, which moves the entry away together with the name and key
    // that AttributesOf reads.
    const std::uint8_t a = AttributesOf(e);
    out->push_back(DosEntry{std::move(dos[i]), std::move(e), a});
  }
  // FindNext does a binary search by DOS name on this order, so both must compare names the same
  // way.
  std::sort(out->begin(), out->end(),
            [](const DosEntry& a, const DosEntry& b) { return a.dos_name < b.dos_name; });
  Listing listing = std::move(out);
  if (version) {
    // Replaces the slot used longest ago. A search that still holds the old listing keeps it alive
    // through its own shared pointer.
    CachedListing& slot = *std::min_element(
        listings_.begin(), listings_.end(),
        [](const CachedListing& a, const CachedListing& b) { return a.last_use < b.last_use; });
    slot = CachedListing{drive, dir, *version, listing, ++listing_clock_};
  }
  return listing;
}

// Directory and read-only come from the store, the rest from the side table or the defaults. A
// writable "a.txt" with nothing recorded gets only the archive bit. A record replaces the defaults
// entirely, so ".x" recorded with 0 is not hidden.
std::uint8_t DosCore::AttributesOf(const StoreEntry& entry) const {
  std::uint8_t a = 0;
  if (entry.directory) a |= attr::kDirectory;
  if (!entry.writable) a |= attr::kReadOnly;
  auto side = side_attributes_.find(entry.key);
  a |= side != side_attributes_.end() ? side->second : DefaultSideBits(entry);
  return a;
}

// Finds the DOS name of each level by listing its parent. Where the listing fails or lacks the
// name, the upper-cased host name is used, so the result has one name for each host name.
std::vector<std::string> DosCore::DosNamesOf(int drive, const HostPath& host) const {
  std::vector<std::string> out;
  HostPath parent;
  for (const std::string& name : host) {
    std::string dos = DosUpper(name);
    DosResult<Listing> list = ListDos(drive, parent);
    if (list.ok()) {
      for (const DosEntry& e : **list) {
        if (e.host.name == name) {
          dos = e.dos_name;
          break;
        }
      }
    }
    out.push_back(std::move(dos));
    // The parent path is built from host names, since ListDos takes those and not the DOS names
    // being collected.
    parent.push_back(name);
  }
  return out;
}

// The root gives "C:\", with its backslash; deeper paths have none at the end. FullPath relies on
// this when it adds a last name.
std::string DosCore::DosPathOfHost(int drive, const HostPath& host) const {
  std::string out(1, static_cast<char>('A' + drive));
  out += ":\\";
  const std::vector<std::string> names = DosNamesOf(drive, host);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '\\';
    out += names[i];
  }
  return out;
}

// Finds the host path without opening anything. A valid name that does not exist yet succeeds with
// exists false, while a name that could not be created gives kPathNotFound.
DosResult<DosCore::Location> DosCore::Locate(std::string_view path) const {
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  Location loc;
  loc.drive = t->drive;
  if (!t->self && !t->found.entry && !t->found.valid) return DosError::kPathNotFound;
  if (t->found.entry && !t->found.entry->host.confined) return DosError::kAccessDenied;
  loc.host = t->path();
  loc.exists = t->self || t->found.entry.has_value();
  return loc;
}

// ---------------------------------------------------------------------------
// Handles.

DosResult<int> DosCore::AllocateHandle() const {
  const int end = kFirstHandle + options_.max_open_files;
  for (int h = kFirstHandle; h < end; ++h) {
    if (handles_[static_cast<std::size_t>(h)] < 0) return h;
  }
  return DosError::kTooManyOpenFiles;
}

// Handles point to slots and slots hold the open files, so several handles can share one file. The
// handle must come from AllocateHandle with no other allocation in between.
int DosCore::Install(int handle, std::unique_ptr<StoreFile> file, FileKey key, Access access,
                     Share share) {
  // One open file per handle at most, so a free slot always exists.
  std::size_t slot = 0;
  while (files_[slot].refs > 0) ++slot;
  assert(slot < files_.size());
  // The file starts at position 0 with one reference, the handle entered on the next line.
  files_[slot] = OpenFile{std::move(file), key, access, share, 0, 1};
  handles_[static_cast<std::size_t>(handle)] = static_cast<int>(slot);
  return handle;
}

// The single gate from a caller's handle to an open file. Numbers below kFirstHandle, past the
// table or not in use give null, which callers report as kInvalidHandle.
DosCore::OpenFile* DosCore::FileOf(int handle) {
  if (handle < kFirstHandle || handle >= kHandleTableSize) return nullptr;
  const int slot = handles_[static_cast<std::size_t>(handle)];
  if (slot < 0) return nullptr;
  return &files_[static_cast<std::size_t>(slot)];
}

// Counts handles, not files: a file with one duplicate counts twice.
int DosCore::OpenHandleCount() const {
  return static_cast<int>(
      std::count_if(handles_.begin(), handles_.end(), [](int s) { return s >= 0; }));
}

// Tests both ways against every open of the same key: the old share mode against the new access,
// and the new share mode against the old access. With a file open as kRead and kDenyWrite, another
// kRead and kDenyWrite passes, but a kReadWrite fails. Matching by key catches a file reached
// under another name.
DosError DosCore::CheckSharing(const FileKey& key, Access access, Share share) const {
  for (const OpenFile& f : files_) {
    if (f.refs == 0 || f.key != key) continue;
    if (Denies(f.share, access) || Denies(share, f.access)) return DosError::kSharingViolation;
  }
  return DosError::kOk;
}

// Tells whether someone holds the file under a real deny mode. Delete uses it, so opens in kCompat
// or kDenyNone do not block a deletion.
bool DosCore::OpenDenying(const FileKey& key) const {
  return std::any_of(files_.begin(), files_.end(), [&](const OpenFile& f) {
    return f.refs > 0 && f.key == key && f.share != Share::kCompat && f.share != Share::kDenyNone;
  });
}

DosError DosCore::SetSideAttributes(const StoreEntry& entry, std::uint8_t bits) {
  // Only what differs from the default is kept, so the table holds the few
  // hidden, system or unarchived files, not every file ever made.
  auto it = side_attributes_.find(entry.key);
  if (bits == DefaultSideBits(entry)) {
    if (it != side_attributes_.end()) side_attributes_.erase(it);
    return DosError::kOk;
  }
  if (it != side_attributes_.end()) {
    it->second = bits;
    return DosError::kOk;
  }
  // The limit is tested only when a record would be added, so changing or dropping one still works
  // with a full table.
  if (side_attributes_.size() >= kMaxAttributeEntries) return DosError::kInsufficientMemory;
  side_attributes_.emplace(entry.key, bits);
  return DosError::kOk;
}

// An entry without a record needs nothing here: the ones written to are files, and a file has the
// archive bit by default.
void DosCore::MarkArchive(const FileKey& key) {
  auto it = side_attributes_.find(key);
  if (it != side_attributes_.end()) it->second |= attr::kArchive;
}

DosResult<int> DosCore::Create(std::string_view path, std::uint8_t attributes) {
  return CreateFile(path, attributes, false);
}

DosResult<int> DosCore::CreateNew(std::string_view path, std::uint8_t attributes) {
  return CreateFile(path, attributes, true);
}

DosResult<int> DosCore::CreateFile(std::string_view path, std::uint8_t attributes,
                                   bool must_be_new) {
  if (attributes & (attr::kDirectory | attr::kVolume)) return DosError::kAccessDenied;
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  if (t->self || Protects(*t)) return DosError::kAccessDenied;
  // Taken before the store is touched, so a full handle table fails without emptying an existing
  // file or leaving a new one behind.
  DosResult<int> handle = AllocateHandle();
  if (!handle.ok()) return handle.error();
  const HostPath host = t->path();
  std::unique_ptr<StoreFile> file;
  if (const std::optional<DosEntry>& e = t->found.entry) {
    if (must_be_new) return DosError::kFileExists;
    if (!e->host.confined || e->host.directory || (e->attributes & attr::kReadOnly)) {
      return DosError::kAccessDenied;
    }
    // Creating over a file counts as a read-write open in kCompat, so any holder with a deny mode
    // blocks it. The test must precede the store's Open, which would change the contents under
    // that holder.
    if (DosError s = CheckSharing(e->host.key, Access::kReadWrite, Share::kCompat);
        s != DosError::kOk) {
      return s;
    }
    DosResult<std::unique_ptr<StoreFile>> f =
        store_->Open(t->drive, host, StoreOpen{true, true, false, true});
    if (!f.ok()) return f.error();
    file = std::move(*f);
  } else {
    if (!t->found.valid) return DosError::kPathNotFound;
    DosResult<std::unique_ptr<StoreFile>> f =
        store_->Open(t->drive, host, StoreOpen{true, true, true, false});
    if (!f.ok()) return f.error();
    file = std::move(*f);
  }
  // Read after opening, because a new file has no key until it exists. The key is needed for the
  // side attributes and for the sharing tests of later opens.
  DosResult<StoreEntry> st = store_->Stat(t->drive, host);
  if (!st.ok()) return st.error();
  // A created file gets the attributes asked for, and the archive bit.
  if (DosError s = SetSideAttributes(*st, (attributes & kSideBits) | attr::kArchive);
      s != DosError::kOk) {
    return s;
  }
  // Set after the file is open, so the handle returned here keeps its read-write access while a
  // later Open for writing is refused.
  if (attributes & attr::kReadOnly) {
    if (DosError s = store_->SetWritable(t->drive, host, false); s != DosError::kOk) return s;
  } else if (!st->writable) {
    if (DosError s = store_->SetWritable(t->drive, host, true); s != DosError::kOk) return s;
  }
  return Install(*handle, std::move(file), st->key, Access::kReadWrite, Share::kCompat);
}

// The tests run from the name to the file to the other openers, and the store is asked last. The
// first one to fail decides the error, so a read-only file opened for writing gives kAccessDenied
// even when it is also shared badly.
DosResult<int> DosCore::Open(std::string_view path, Access access, Share share) {
  if (!ValidAccess(access) || !ValidShare(share)) return DosError::kInvalidAccess;
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  if (t->self || Protects(*t)) return DosError::kAccessDenied;
  const std::optional<DosEntry>& e = t->found.entry;
  if (!e) return DosError::kFileNotFound;
  if (!e->host.confined || e->host.directory) return DosError::kAccessDenied;
  if (access != Access::kRead && (e->attributes & attr::kReadOnly)) return DosError::kAccessDenied;
  if (DosError s = CheckSharing(e->host.key, access, share); s != DosError::kOk) return s;
  DosResult<int> handle = AllocateHandle();
  if (!handle.ok()) return handle.error();
  DosResult<std::unique_ptr<StoreFile>> f =
      store_->Open(t->drive, t->path(),
                   StoreOpen{access != Access::kWrite, access != Access::kRead, false, false});
  if (!f.ok()) return f.error();
  return Install(*handle, std::move(*f), e->host.key, access, share);
}

// Reads at the position kept in the OpenFile, which duplicated handles share, and moves it by the
// bytes actually read. A failed read leaves it alone.
DosResult<std::size_t> DosCore::Read(int handle, std::span<std::uint8_t> out) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  if (f->access == Access::kWrite) return DosError::kAccessDenied;
  DosResult<std::size_t> n = f->file->ReadAt(f->position, out);
  if (!n.ok()) return n.error();
  f->position += *n;
  return n;
}

DosResult<std::size_t> DosCore::Write(int handle, std::span<const std::uint8_t> data) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  if (f->access == Access::kRead) return DosError::kAccessDenied;
  // A write of no bytes cuts the file at the current position, as DOS defines it. WriteAt does not
  // do this.
  if (data.empty()) {
    if (DosError s = f->file->Truncate(f->position); s != DosError::kOk) return s;
    MarkArchive(f->key);
    return std::size_t{0};
  }
  return WriteHere(*f, data);
}

// Expects a caller that has already checked handle and access. A transfer that crosses the limit
// is shortened: 100 bytes at kMaxFileSize - 10 write 10 and return 10. At the limit the result is
// 0, not an error.
DosResult<std::size_t> DosCore::WriteHere(OpenFile& f, std::span<const std::uint8_t> data) {
  // A DOS file ends at 4 GB: what would pass it is not written.
  const std::uint64_t room = kMaxFileSize - std::min(f.position, kMaxFileSize);
  if (data.size() > room) data = data.first(static_cast<std::size_t>(room));
  if (data.empty()) return std::size_t{0};
  DosResult<std::size_t> n = f.file->WriteAt(f.position, data);
  if (!n.ok()) return n.error();
  f.position += *n;
  if (*n > 0) MarkArchive(f.key);
  return n;
}

// As a seek from the start and a Read or Write: the position is taken
// first, so a refused transfer leaves the handle where the seek put it.
DosResult<std::size_t> DosCore::ReadAt(int handle, std::uint64_t position,
                                       std::span<std::uint8_t> out) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  // Tested before the position is stored, so a position out of range leaves the handle where it
  // was.
  if (position > kMaxSeekPosition) return DosError::kInvalidFunction;
  f->position = position;
  if (f->access == Access::kWrite) return DosError::kAccessDenied;
  DosResult<std::size_t> n = f->file->ReadAt(position, out);
  if (!n.ok()) return n.error();
  f->position += *n;
  return n;
}

DosResult<std::size_t> DosCore::WriteAt(int handle, std::uint64_t position,
                                        std::span<const std::uint8_t> data) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  if (position > kMaxSeekPosition) return DosError::kInvalidFunction;
  f->position = position;
  // Unlike Write, no bytes here means no change to the file. The test comes before the access
  // check, so a read-only handle gets 0 and not an error.
  if (data.empty()) return std::size_t{0};
  if (f->access == Access::kRead) return DosError::kAccessDenied;
  return WriteHere(*f, data);
}

// Works in signed 64 bits so that a negative offset cannot wrap: kEnd with -10 on a 100-byte file
// gives 90, and -101 is refused. A position past the end of the file is accepted up to
// kMaxFileSize, and a refused seek leaves the old one.
DosResult<std::uint32_t> DosCore::Seek(int handle, std::int32_t offset, SeekOrigin origin) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::kStart:
      break;
    case SeekOrigin::kCurrent:
      base = static_cast<std::int64_t>(f->position);
      break;
    case SeekOrigin::kEnd: {
      DosResult<std::uint64_t> size = f->file->Size();
      if (!size.ok()) return size.error();
      base = static_cast<std::int64_t>(*size);
      break;
    }
    default:
      return DosError::kInvalidFunction;
  }
  const std::int64_t pos = base + offset;
  if (pos < 0 || pos > static_cast<std::int64_t>(kMaxFileSize)) return DosError::kInvalidFunction;
  f->position = static_cast<std::uint64_t>(pos);
  return static_cast<std::uint32_t>(pos);
}

// Frees the handle at once but the file only with its last reference. Resetting the slot to an
// empty OpenFile releases the StoreFile and its sharing claim, and opens the slot to Install.
DosError DosCore::Close(int handle) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  handles_[static_cast<std::size_t>(handle)] = -1;
  if (--f->refs == 0) *f = OpenFile{};
  return DosError::kOk;
}

DosError DosCore::Commit(int handle) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  return f->file->Sync();
}

DosResult<std::uint32_t> DosCore::FileSize(int handle) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  DosResult<std::uint64_t> size = f->file->Size();
  if (!size.ok()) return size.error();
  // A larger host file is reported at the limit rather than with its upper bits cut off.
  return static_cast<std::uint32_t>(std::min(*size, kMaxFileSize));
}

DosResult<DosStamp> DosCore::GetStamp(int handle) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  return f->file->GetStamp();
}

DosError DosCore::SetStamp(int handle, DosStamp stamp) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  const CivilTime t = UnpackStamp(stamp);
  // The packed DOS fields have room for values that are no date or time, such as month 15 or
  // minute 63. An all-zero date has month 0 and is refused too.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return DosError::kInvalidData;
  }
  return f->file->SetStamp(stamp);
}

// Only a hint: a bad or write-only handle is ignored without an error, and the position does not
// move.
void DosCore::Prefetch(int handle, std::uint64_t position, std::size_t size) {
  OpenFile* f = FileOf(handle);
  if (f != nullptr && f->access != Access::kWrite) f->file->Prefetch(position, size);
}

// Both handles point to one slot, so a seek through one moves the other, and they share access and
// sharing mode. No sharing test is needed since no second open takes place.
DosResult<int> DosCore::Duplicate(int handle) {
  OpenFile* f = FileOf(handle);
  if (!f) return DosError::kInvalidHandle;
  DosResult<int> copy = AllocateHandle();
  if (!copy.ok()) return copy.error();
  handles_[static_cast<std::size_t>(*copy)] = handles_[static_cast<std::size_t>(handle)];
  // Without this count, closing either handle would release the file under the other.
  ++f->refs;
  return copy;
}

// ---------------------------------------------------------------------------
// Entries by name.

DosError DosCore::Delete(std::string_view path) {
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  if (t->self || Protects(*t)) return DosError::kAccessDenied;
  const std::optional<DosEntry>& e = t->found.entry;
  if (!e) return DosError::kFileNotFound;
  if (!e->host.confined || e->host.directory || (e->attributes & attr::kReadOnly)) {
    return DosError::kAccessDenied;
  }
  if (OpenDenying(e->host.key)) return DosError::kSharingViolation;
  if (DosError s = store_->Remove(t->drive, t->path()); s != DosError::kOk) return s;
  // Done after the removal has succeeded, so a failed delete keeps the bits. Leaving the record
  // would pass them on to a later entry with the same key and use up a place in the table.
  side_attributes_.erase(e->host.key);
  return DosError::kOk;
}

DosError DosCore::Rename(std::string_view from, std::string_view to) {
  DosResult<Target> src = ResolveTarget(from);
  if (!src.ok()) return src.error();
  if (Protects(*src)) return DosError::kAccessDenied;
  DosResult<ParsedPath> to_parsed = Parse(to);
  if (!to_parsed.ok()) return to_parsed.error();
  // Compared right after parsing and before the new name is resolved, so a move to another drive
  // gives kNotSameDevice even if the directory there does not exist.
  if (to_parsed->drive != src->drive) return DosError::kNotSameDevice;
  if (src->self) return DosError::kAccessDenied;
  const std::optional<DosEntry>& e = src->found.entry;
  if (!e) return DosError::kFileNotFound;
  if (!e->host.confined) return DosError::kAccessDenied;
  DosResult<Target> dst = ResolveTarget(to);
  if (!dst.ok()) return dst.error();
  if (dst->self || Protects(*dst)) return DosError::kAccessDenied;
  const std::optional<DosEntry>& d = dst->found.entry;
  // The key alone is not enough: a second name with the same key must still count as an existing
  // target. Directory and host name have to match as well.
  const bool same_entry =
      d && d->host.key == e->host.key && dst->dir == src->dir && d->host.name == e->host.name;
  // The new name exists: refused, as DOS refuses it. Renaming an entry to
  // another spelling of its own name changes the host name's case.
  if (d && !same_entry) return DosError::kAccessDenied;
  if (!dst->found.valid) return DosError::kPathNotFound;
  // DOS moves files between directories of a drive, but not directories.
  if (e->host.directory && dst->dir != src->dir) return DosError::kAccessDenied;
  HostPath target = dst->dir;
  target.push_back(dst->found.new_name);
  // Renaming "readme.txt" to "README.TXT" goes on to the store because the host spelling differs.
  // Doing it again finds nothing to change and succeeds here.
  if (same_entry && target.back() == e->host.name) return DosError::kOk;
  return store_->Rename(src->drive, src->path(), target);
}

DosResult<std::uint8_t> DosCore::GetAttributes(std::string_view path) {
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  // A root, "." or ".." path answers with the directory bit alone, without the side bits the same
  // directory would show when reached by name.
  if (t->self) return attr::kDirectory;
  const std::optional<DosEntry>& e = t->found.entry;
  if (!e) return DosError::kFileNotFound;
  if (!e->host.confined) return DosError::kAccessDenied;
  return e->attributes;
}

DosError DosCore::SetAttributes(std::string_view path, std::uint8_t attributes) {
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  if (t->self || Protects(*t)) return DosError::kAccessDenied;
  const std::optional<DosEntry>& e = t->found.entry;
  if (!e) return DosError::kFileNotFound;
  if (!e->host.confined) return DosError::kAccessDenied;
  // The directory and volume bits are not the caller's to change.
  if ((attributes & attr::kVolume) || ((attributes & attr::kDirectory) && !e->host.directory)) {
    return DosError::kAccessDenied;
  }
  const bool read_only = (attributes & attr::kReadOnly) != 0;
  // Equal values mean that a change is needed, because the two flags have opposite senses:
  // read-only wanted and writable now, or the reverse. When they differ, the store is left alone.
  if (read_only == e->host.writable) {
    if (DosError s = store_->SetWritable(t->drive, t->path(), !read_only); s != DosError::kOk) {
      return s;
    }
  }
  return SetSideAttributes(e->host, attributes & kSideBits);
}

DosError DosCore::MakeDirectory(std::string_view path) {
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  // An existing entry refuses the call whether it is a file or a directory.
  if (t->self || t->found.entry || Protects(*t)) return DosError::kAccessDenied;
  if (!t->found.valid) return DosError::kPathNotFound;
  return store_->MakeDirectory(t->drive, t->path());
}

DosError DosCore::RemoveDirectory(std::string_view path) {
  DosResult<Target> t = ResolveTarget(path);
  if (!t.ok()) return t.error();
  const HostPath host = t->path();
  // Compared as host paths, so the current directory is recognised in any spelling or by its
  // alias. Only the current directory of the target's own drive is looked at.
  if (host == current_dirs_[static_cast<std::size_t>(t->drive)]) {
    return host.empty() ? DosError::kAccessDenied : DosError::kCurrentDirectory;
  }
  if (t->self) return DosError::kAccessDenied;
  const std::optional<DosEntry>& e = t->found.entry;
  if (!e || !e->host.directory) return DosError::kPathNotFound;
  if (!e->host.confined || (e->attributes & attr::kReadOnly)) return DosError::kAccessDenied;
  if (DosError s = store_->RemoveDirectory(t->drive, host); s != DosError::kOk) return s;
  side_attributes_.erase(e->host.key);
  return DosError::kOk;
}

// ---------------------------------------------------------------------------
// Searches.

std::uint32_t DosCore::RegisterSearch(int drive, const HostPath& dir, Listing snapshot) {
  const std::uint32_t id = DirectoryId(drive, dir);
  SearchSlot* slot = nullptr;
  for (SearchSlot& s : searches_) {
    if (s.used && s.id == id) {
      slot = &s;
      break;
    }
  }
  if (!slot) {
    // The least recently used slot (free slots have last_use 0).
    slot = &*std::min_element(
        searches_.begin(), searches_.end(),
        [](const SearchSlot& a, const SearchSlot& b) { return a.last_use < b.last_use; });
  }
  *slot = SearchSlot{true, id, drive, dir, std::move(snapshot), ++search_clock_};
  return id;
}

// Counts as a use, so a search that is being continued outlives idle ones. A null result means
// that newer searches have taken the slot, and the search then ends.
const DosCore::SearchSlot* DosCore::FindSearch(std::uint32_t id) {
  for (SearchSlot& s : searches_) {
    if (s.used && s.id == id) {
      s.last_use = ++search_clock_;
      return &s;
    }
  }
  return nullptr;
}

// Scans from ordinal first to the next match and writes it into data. Pattern and wanted
// attributes come from the record itself, so first and next searches share this code. When nothing
// matches, data is left as it was.
DosError DosCore::SearchFrom(int drive, const HostPath& dir, const std::vector<DosEntry>& entries,
                             std::size_t first, FindData& data) {
  FcbName pattern;
  std::copy_n(data.bytes.begin() + kStatePatternAt, pattern.size(), pattern.begin());
  const std::uint8_t wanted = data.bytes[kStateAttributesAt];
  // Below the root the listing starts with "." and "..", which stand for
  // the directory itself and its parent.
  const std::size_t dots = dir.empty() ? 0 : 2;
  for (std::size_t i = first; i < dots + entries.size(); ++i) {
    std::optional<DosEntry> found;
    if (i < dots) {
      const std::string name = i == 0 ? "." : "..";
      if (!FcbMatch(pattern, ToFcb(name))) continue;
      DosResult<StoreEntry> self = store_->Stat(drive, dir);
      if (!self.ok()) return self.error();
      found = DosEntry{name, *self, attr::kDirectory};
    } else {
      const DosEntry& e = entries[i - dots];
      if (!FcbMatch(pattern, ToFcb(e.dos_name))) continue;
      // The snapshot may be older than the directory, so each match is read again and entries
      // removed since are skipped.
      found = Refresh(drive, dir, e);
      if (!found) continue;
    }
    const DosEntry& e = *found;
    if (!e.host.confined) continue;
    // Skips an entry that has a selecting bit the caller did not ask for. With wanted 0, a hidden
    // file or a directory is left out; with kHidden, hidden files are found in addition to
    // ordinary ones, not instead of them.
    if ((e.attributes & kSelectBits & ~wanted) != 0) continue;
    StoreLe16(&data.bytes[kStateOrdinalAt],
              static_cast<std::uint16_t>(std::min<std::size_t>(i, 0xFFFF)));
    // The ordinal just stored is among the bytes summed, so the check must be made after it or
    // FindNext would refuse the record.
    data.bytes[kStateCheckAt] = StateCheck(data);
    data.bytes[FindData::kAttributeAt] = e.attributes;
    StoreLe16(&data.bytes[FindData::kTimeAt], e.host.stamp.time);
    StoreLe16(&data.bytes[FindData::kDateAt], e.host.stamp.date);
    StoreLe32(&data.bytes[FindData::kSizeAt], e.host.directory ? 0 : e.host.size);
    // Clearing first removes the tail of a longer earlier name. The copy then stops one byte short
    // of the field, so a zero is left to end the name.
    std::fill_n(data.bytes.begin() + FindData::kNameAt, FindData::kNameSize, std::uint8_t{0});
    std::copy_n(e.dos_name.begin(), std::min(e.dos_name.size(), FindData::kNameSize - 1),
                data.bytes.begin() + FindData::kNameAt);
    return DosError::kOk;
  }
  return DosError::kNoMoreFiles;
}

// Wildcards work in the last part only; the parts before it are walked as ordinary directory
// names. The record is written after the early tests, so a refused pattern or a bad directory
// leaves data untouched.
DosError DosCore::FindFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) {
  DosResult<ParsedPath> parsed = Parse(pattern);
  if (!parsed.ok()) return parsed.error();
  DosResult<HostPath> start = StartOf(*parsed);
  if (!start.ok()) return start.error();
  const std::vector<std::string_view>& parts = parsed->parts;
  // A pattern ending in a separator names no entry ("C:\DATA\").
  if (parts.empty() || parsed->trailing_separator) return DosError::kNoMoreFiles;
  DosResult<HostPath> dir =
      Walk(parsed->drive, std::move(*start), std::span(parts).first(parts.size() - 1));
  if (!dir.ok()) return dir.error();
  // There are no volume labels to find.
  if (attributes == attr::kVolume) return DosError::kNoMoreFiles;
  const std::string_view name = parts.back();
  if (name != "." && name != "..") {
    const std::size_t dot = name.find('.');
    // A name such as ".X" or "A.B.C" cannot be a DOS name, so it matches nothing rather than being
    // an error.
    if (dot == 0 ||
        (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos)) {
      return DosError::kNoMoreFiles;
    }
    for (char c : name) {
      if (c != '.' && c != '*' && c != '?' && !IsDosNameChar(static_cast<unsigned char>(c))) {
        return DosError::kNoMoreFiles;
      }
    }
  }
  DosResult<Listing> list = ListDos(parsed->drive, *dir);
  if (!list.ok()) return list.error();
  data.bytes.fill(0);
  // Stored with 1 for drive A; FindNext subtracts the 1 again.
  data.bytes[kStateDriveAt] = static_cast<std::uint8_t>(parsed->drive + 1);
  const FcbName fcb = ToFcb(name);
  std::copy(fcb.begin(), fcb.end(), data.bytes.begin() + kStatePatternAt);
  data.bytes[kStateAttributesAt] = attributes;
  StoreLe32(&data.bytes[kStateDirectoryAt], RegisterSearch(parsed->drive, *dir, *list));
  data.bytes[kStateMarkAt] = kStateMark;
  // Made here as well as in SearchFrom, so the record is well formed even when the first search
  // matches nothing.
  data.bytes[kStateCheckAt] = StateCheck(data);
  return SearchFrom(parsed->drive, *dir, **list, 0, data);
}

// Rebuilds the search from the caller's record and the slot its id names. A damaged record, a
// missing drive or a slot since reused all end the search with kNoMoreFiles.
DosError DosCore::FindNext(FindData& data) {
  if (data.bytes[kStateMarkAt] != kStateMark || data.bytes[kStateCheckAt] != StateCheck(data)) {
    return DosError::kNoMoreFiles;
  }
  const int drive = data.bytes[kStateDriveAt] - 1;
  // The drive comes from a byte in the caller's buffer, so it can be anything from -1 to 254 and
  // is checked before use.
  if (!DriveExists(drive)) return DosError::kNoMoreFiles;
  const SearchSlot* slot = FindSearch(LoadLe32(&data.bytes[kStateDirectoryAt]));
  if (!slot || slot->drive != drive) return DosError::kNoMoreFiles;
  const HostPath dir = slot->dir;
  const Listing snapshot = slot->snapshot;
  const std::vector<DosEntry>& entries = *snapshot;
  // Continue after the entry the record names, wherever it now stands.
  const std::size_t dots = dir.empty() ? 0 : 2;
  std::size_t first = 0;
  const std::string last = data.name();
  // No name means that nothing has matched yet, so the stored ordinal is used. Bytes 05 01 make
  // 0x0105, or 261, and the scan starts at 262.
  if (last.empty()) {
    first = static_cast<std::size_t>(data.bytes[kStateOrdinalAt] | data.bytes[kStateOrdinalAt + 1]
                                                                       << 8) +
            1;
  } else if (OrderKey(last).first < 2) {
    // "." has ordinal 0 and ".." ordinal 1, so the scan goes on at 1 or 2.
    first = static_cast<std::size_t>(OrderKey(last).first) + 1;
  } else {
    // Works even if the last entry has gone from the snapshot. With A.TXT and C.TXT listed and
    // B.TXT found last, this lands on C.TXT at index 1, which is ordinal 3 below the root.
    const auto after = std::upper_bound(
        entries.begin(), entries.end(), last,
        [](const std::string& name, const DosEntry& e) { return name < e.dos_name; });
    first = dots + static_cast<std::size_t>(after - entries.begin());
  }
  return SearchFrom(drive, dir, entries, first, data);
}

// ---------------------------------------------------------------------------
// Drives, directories, clock, environment.

DosError DosCore::SetCurrentDrive(int drive) {
  if (!DriveExists(drive)) return DosError::kInvalidDrive;
  current_drive_ = drive;
  return DosError::kOk;
}

// The range test comes first because callers go on to index current_dirs_ with the drive, one
// place for each letter.
bool DosCore::DriveExists(int drive) const {
  return drive >= 0 && drive < 26 && store_->HasDrive(drive);
}

// A negative drive means the current one. The result has no drive letter or leading backslash, so
// the root gives an empty string. DOS names are worked out on each call because only host names
// are stored.
DosResult<std::string> DosCore::CurrentDirectory(int drive) const {
  if (drive < 0) drive = current_drive_;
  if (!DriveExists(drive)) return DosError::kInvalidDrive;
  const std::vector<std::string> names =
      DosNamesOf(drive, current_dirs_[static_cast<std::size_t>(drive)]);
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '\\';
    out += names[i];
  }
  return out;
}

// Changes the directory of the drive named in the path and leaves the current drive as it is. A
// failed walk keeps the old directory.
DosError DosCore::ChangeDirectory(std::string_view path) {
  // Parse would accept an empty path as the current directory, so it has to be refused here.
  if (path.empty()) return DosError::kPathNotFound;
  DosResult<ParsedPath> parsed = Parse(path);
  if (!parsed.ok()) return parsed.error();
  DosResult<HostPath> start = StartOf(*parsed);
  if (!start.ok()) return start.error();
  DosResult<HostPath> dir = Walk(parsed->drive, std::move(*start), parsed->parts);
  if (!dir.ok()) return dir.error();
  current_dirs_[static_cast<std::size_t>(parsed->drive)] = std::move(*dir);
  return DosError::kOk;
}

DosError DosCore::SetCurrentHostDirectory(int drive, HostPath dir) {
  if (!DriveExists(drive)) return DosError::kInvalidDrive;
  DosResult<StoreEntry> st = store_->Stat(drive, dir);
  // The root is accepted even when Stat fails; any other path must be an existing directory.
  if (!dir.empty() && (!st.ok() || !st->directory)) return DosError::kPathNotFound;
  current_dirs_[static_cast<std::size_t>(drive)] = std::move(dir);
  return DosError::kOk;
}

// The directories in the path must exist, but the last name need not: an existing entry gives its
// DOS name, a valid new name its normal form, and a pattern such as "*.txt" becomes "*.TXT".
DosResult<std::string> DosCore::FullPath(std::string_view path) const {
  DosResult<ParsedPath> parsed = Parse(path);
  if (!parsed.ok()) return parsed.error();
  DosResult<HostPath> start = StartOf(*parsed);
  if (!start.ok()) return start.error();
  const std::vector<std::string_view>& parts = parsed->parts;
  std::string last;
  std::span<const std::string_view> dir_parts(parts);
  if (!parts.empty() && parts.back() != "." && parts.back() != "..") {
    dir_parts = dir_parts.first(parts.size() - 1);
  }
  DosResult<HostPath> dir = Walk(parsed->drive, std::move(*start), dir_parts);
  if (!dir.ok()) return dir.error();
  // True when the last part was held back from the walk, which is when it is a name and not "." or
  // "..".
  if (dir_parts.size() < parts.size()) {
    DosResult<Lookup> found = Find(parsed->drive, *dir, parts.back());
    if (!found.ok()) return found.error();
    if (found->entry) {
      last = found->entry->dos_name;
    } else if (found->valid) {
      last = found->new_name;
    } else {
      // A pattern keeps its wildcards; anything else DOS refuses.
      for (char c : parts.back()) {
        if (c != '.' && c != '*' && c != '?' && !IsDosNameChar(static_cast<unsigned char>(c))) {
          return DosError::kPathNotFound;
        }
      }
      last = DosUpper(parts.back());
    }
  }
  std::string out = DosPathOfHost(parsed->drive, *dir);
  if (!last.empty()) {
    // The root already ends in a backslash, so adding another would give "C:\\\\A.TXT".
    if (out.back() != '\\') out += '\\';
    out += last;
  }
  return out;
}

DosResult<DiskSpace> DosCore::FreeSpace(int drive) {
  if (drive < 0) drive = current_drive_;
  if (!DriveExists(drive)) return DosError::kInvalidDrive;
  DosResult<FileStore::Space> space = store_->MediumSpace(drive);
  if (!space.ok()) return space.error();
  // 512-byte sectors and clusters of up to 64 sectors, so that a cluster's
  // byte count still fits 16 bits; cluster counts are capped at 0xFFFF, as
  // DOS caps them on a large drive.
  constexpr std::uint64_t kSector = 512;
  constexpr std::uint64_t kMaxSectorsPerCluster = 64;
  constexpr std::uint64_t kMaxClusters = 0xFFFF;
  std::uint64_t per_cluster = 1;
  // Doubles the cluster until the count fits 16 bits. For 104857600 bytes the counts are 204800,
  // 102400 and 51200, so it stops at 4 sectors, or 2048 bytes per cluster. At 64 sectors it stops
  // regardless, and the min below caps the count.
  while (per_cluster < kMaxSectorsPerCluster &&
         space->total / (kSector * per_cluster) > kMaxClusters) {
    per_cluster *= 2;
  }
  const std::uint64_t cluster = kSector * per_cluster;
  DiskSpace d;
  d.bytes_per_sector = static_cast<std::uint16_t>(kSector);
  d.sectors_per_cluster = static_cast<std::uint16_t>(per_cluster);
  d.total_clusters = static_cast<std::uint16_t>(std::min(space->total / cluster, kMaxClusters));
  d.free_clusters = static_cast<std::uint16_t>(std::min(space->free / cluster, kMaxClusters));
  return d;
}

ClockReading DosCore::Now() const { return store_->Now(); }

// Compares names without regard to case and returns the first match. Only the first "=" splits an
// entry, so "A=B=C" gives "B=C"; entries without one are skipped.
std::optional<std::string> DosCore::GetEnv(std::string_view name) const {
  const std::string wanted = DosUpper(name);
  for (const std::string& entry : options_.environment) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (DosUpper(std::string_view(entry).substr(0, eq)) == wanted) return entry.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace platform
