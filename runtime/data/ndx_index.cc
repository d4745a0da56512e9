#include "runtime/data/ndx_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runtime/data/data_errors.h"
#include "runtime/data/file_io.h"

namespace runtime::data {

using format::Result;
using format::Status;

namespace {

// A split works on the full page plus the entry that did not fit.
constexpr std::size_t kScratchSize = kNdxPageSize + 128;
static_assert(kNdxEntryKeyAt + kMaxCharKeyLength + 4 <= 128);

}  // namespace

Result<NdxHeader> HeaderForKey(char value_type, int value_length, bool unique,
                               std::string_view expression) {
  KeyType type = KeyType::kCharacter;
  switch (value_type) {
    case 'C':
      if (value_length == 0) return code::kEmptyCharKey;
      if (value_length > kMaxCharKeyLength) return code::kCharKeyTooLong;
      break;
    case 'N':
    case 'D':
      type = KeyType::kNumeric;
      break;
    default:
      return code::kKeyExpressionType;
  }
  if (expression.size() > static_cast<std::size_t>(kMaxKeyExpressionLength)) {
    return code::kKeyTextTooLong;
  }
  return NewNdxHeader(type, value_length, unique, expression);
}

// Pages through the run's cache, read from and written to the file.
class NdxIndex::FileStore : public PageStore, public PageFile {
 public:
  explicit FileStore(NdxIndex& index) : index_(index) {}
  std::uint16_t file_id() const override { return index_.file_id_; }
  Status ReadPage(std::uint32_t page, std::span<std::uint8_t, kNdxPageSize> out) override {
    if (page < 1 || page >= index_.header_.page_count) return code::kPageDamaged;
    Status s = ReadAt(*index_.dos_, index_.handle_, std::uint64_t{page} * kNdxPageSize, out);
    if (s.code() == code::kShortRead) return code::kPageDamaged;
    if (!s.ok()) return s;
    return index_.CheckPage(page, out);
  }
  Status WritePage(std::uint32_t page, std::span<const std::uint8_t, kNdxPageSize> in) override {
    return WriteAt(*index_.dos_, index_.handle_, std::uint64_t{page} * kNdxPageSize, in);
  }
  Result<std::uint8_t*> Pin(std::uint32_t page) override { return index_.cache_->Pin(*this, page); }
  Result<std::uint8_t*> PinNew(std::uint32_t page) override {
    return index_.cache_->PinNew(*this, page);
  }
  Status Write(std::uint32_t page) override { return index_.cache_->Write(*this, page); }
  void Unpin(std::uint32_t page) override { index_.cache_->Unpin(*this, page); }
  Status WriteHeaderWords(std::uint32_t root, std::uint32_t page_count) override {
    std::array<std::uint8_t, 8> w{};
    format::StoreU32At(w, kNdxRootAt, root);
    format::StoreU32At(w, kNdxPageCountAt, page_count);
    return WriteAt(*index_.dos_, index_.handle_, 0, w);
  }

 private:
  NdxIndex& index_;
};

// Pages of a build, held in memory and written once at the end.
class NdxIndex::MemoryStore : public PageStore {
 public:
  Result<std::uint8_t*> Pin(std::uint32_t page) override {
    if (page >= pages_.size() || !pages_[page]) return code::kPageDamaged;
    return pages_[page]->data();
  }
  Result<std::uint8_t*> PinNew(std::uint32_t page) override {
    if (page >= pages_.size()) pages_.resize(page + 1u);
    pages_[page] = std::make_unique<Page>();  // value-initialised: all zero
    return pages_[page]->data();
  }
  Status Write(std::uint32_t) override { return Status(); }
  void Unpin(std::uint32_t) override {}
  Status WriteHeaderWords(std::uint32_t, std::uint32_t) override { return Status(); }
  const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }

 private:
  std::vector<std::unique_ptr<Page>> pages_;
};

NdxIndex::NdxIndex(platform::Dos& dos, int handle, PageCache& cache, std::uint16_t file_id)
    : dos_(&dos),
      handle_(handle),
      cache_(&cache),
      file_id_(file_id),
      file_store_(std::make_unique<FileStore>(*this)) {}

NdxIndex::~NdxIndex() {
  cache_->ReleasePins();
  cache_->DropFile(file_id_);
}

Status NdxIndex::Create(platform::Dos& dos, int handle, const NdxHeader& header) {
  std::array<std::uint8_t, 2 * kNdxPageSize> bytes{};
  NdxHeader h = header;
  h.root = 1;
  h.page_count = 2;
  EncodeNdxHeader(h, std::span(bytes).first<kNdxPageSize>());
  Status s = WriteAt(dos, handle, 0, bytes);
  if (!s.ok()) return s;
  return TruncateAt(dos, handle, bytes.size());
}

Result<std::unique_ptr<NdxIndex>> NdxIndex::Open(platform::Dos& dos, int handle, PageCache& cache,
                                                 std::uint16_t file_id) {
  std::unique_ptr<NdxIndex> index(new NdxIndex(dos, handle, cache, file_id));
  Status s = index->Refresh();
  if (!s.ok()) return s;
  return index;
}

Status NdxIndex::Refresh() {
  Page head{};
  Status s = ReadAt(*dos_, handle_, 0, head);
  if (s.code() == code::kShortRead) return code::kIndexDamaged;
  if (!s.ok()) return s;
  auto size = SizeOf(*dos_, handle_);
  if (!size.ok()) return size.status();
  NdxHeader h = DecodeNdxHeader(head);
  s = CheckNdxHeader(head, h, *size);
  if (!s.ok()) return s;
  header_ = std::move(h);
  reload_ = false;
  return Status();
}

Status NdxIndex::CheckPage(std::uint32_t, std::span<const std::uint8_t, kNdxPageSize> bytes) const {
  // A view only reads; the cast lets one view type serve both.
  PageView v(const_cast<std::uint8_t*>(bytes.data()), header_.key_length, header_.entry_size);
  const int n = v.count();
  if (n > header_.capacity()) return code::kPageDamaged;
  if (v.is_leaf()) {
    for (int i = 0; i < n; ++i) {
      if (v.child(i) != 0) return code::kPageDamaged;
    }
  } else {
    for (int i = 0; i <= n; ++i) {
      const std::uint32_t c = v.child(i);
      if (c < 1 || c >= header_.page_count) return code::kPageDamaged;
    }
  }
  for (int i = 1; i < n; ++i) {
    if (CompareKeys(header_.key_type, v.key(i - 1), v.key(i), header_.key_length) > 0) {
      return code::kPageDamaged;
    }
  }
  return Status();
}

Status NdxIndex::Finish(Status s) {
  cache_->ReleasePins();
  path_valid_ = false;
  if (!s.ok()) {
    // A failed change may have left the header copy or cached pages ahead
    // of the file: both are read again before the next use.
    reload_ = true;
    path_valid_ = false;
    cache_->DropFile(file_id_);
  }
  return s;
}

Status NdxIndex::Descend(PageStore& store, int level, std::uint32_t page, Mode mode,
                         const std::uint8_t* key, const SearchKey* search) {
  const KeyType type = header_.key_type;
  const int klen = header_.key_length;
  for (;;) {
    if (level >= kMaxIndexDepth) return code::kIndexTooDeep;
    auto p = store.Pin(page);
    if (!p.ok()) return p.status();
    PageView v(*p, klen, header_.entry_size);
    const int n = v.count();
    const bool leaf = v.is_leaf();
    int i = 0;
    switch (mode) {
      case Mode::kLeftmost:
        i = 0;
        break;
      case Mode::kRightmost:
        i = leaf ? n - 1 : n;
        break;
      case Mode::kLower:
      case Mode::kUpper:
      case Mode::kSearch: {
        // First entry not less than (kUpper: greater than) the key.
        int lo = 0;
        int hi = n;
        while (lo < hi) {
          const int mid = (lo + hi) / 2;
          const int c = mode == Mode::kSearch ? CompareToSearch(type, v.key(mid), klen, *search)
                                              : CompareKeys(type, v.key(mid), key, klen);
          const bool before = mode == Mode::kUpper ? c <= 0 : c < 0;
          if (before) {
            lo = mid + 1;
          } else {
            hi = mid;
          }
        }
        i = lo;
        break;
      }
    }
    path_[static_cast<std::size_t>(level)] = Level{page, i};
    const std::uint32_t child = leaf ? 0 : v.child(i);
    store.Unpin(page);
    if (leaf) {
      depth_ = level + 1;
      return Status();
    }
    page = child;
    ++level;
  }
}

Result<bool> NdxIndex::SettleForward(PageStore& store) {
  // Each round visits one more leaf; a sound index has fewer leaves than
  // pages, so more rounds mean pages that lead back into each other.
  for (std::uint64_t round = 0; round <= header_.page_count; ++round) {
    Level& leaf = path_[static_cast<std::size_t>(depth_ - 1)];
    auto p = store.Pin(leaf.page);
    if (!p.ok()) return p.status();
    PageView v(*p, header_.key_length, header_.entry_size);
    if (leaf.index >= 0 && leaf.index < v.count()) {
      probe_record_ = v.record(leaf.index);
      std::memcpy(probe_key_.data(), v.key(leaf.index),
                  static_cast<std::size_t>(header_.key_length));
      store.Unpin(leaf.page);
      return true;
    }
    store.Unpin(leaf.page);
    int l = depth_ - 2;
    std::uint32_t child = 0;
    for (; l >= 0; --l) {
      Level& up = path_[static_cast<std::size_t>(l)];
      auto q = store.Pin(up.page);
      if (!q.ok()) return q.status();
      PageView u(*q, header_.key_length, header_.entry_size);
      const bool more = up.index + 1 <= u.count();
      if (more) {
        ++up.index;
        child = u.child(up.index);
      }
      store.Unpin(up.page);
      if (more) break;
    }
    if (l < 0) return false;
    Status s = Descend(store, l + 1, child, Mode::kLeftmost, nullptr, nullptr);
    if (!s.ok()) return s;
  }
  return code::kPageDamaged;
}

Result<bool> NdxIndex::SettleBackward(PageStore& store) {
  for (std::uint64_t round = 0; round <= header_.page_count; ++round) {
    Level& leaf = path_[static_cast<std::size_t>(depth_ - 1)];
    auto p = store.Pin(leaf.page);
    if (!p.ok()) return p.status();
    PageView v(*p, header_.key_length, header_.entry_size);
    if (leaf.index >= 0 && leaf.index < v.count()) {
      probe_record_ = v.record(leaf.index);
      std::memcpy(probe_key_.data(), v.key(leaf.index),
                  static_cast<std::size_t>(header_.key_length));
      store.Unpin(leaf.page);
      return true;
    }
    store.Unpin(leaf.page);
    int l = depth_ - 2;
    std::uint32_t child = 0;
    for (; l >= 0; --l) {
      Level& up = path_[static_cast<std::size_t>(l)];
      auto q = store.Pin(up.page);
      if (!q.ok()) return q.status();
      PageView u(*q, header_.key_length, header_.entry_size);
      const bool more = up.index - 1 >= 0 && up.index - 1 <= u.count();
      if (more) {
        --up.index;
        child = u.child(up.index);
      }
      store.Unpin(up.page);
      if (more) break;
    }
    if (l < 0) return false;
    Status s = Descend(store, l + 1, child, Mode::kRightmost, nullptr, nullptr);
    if (!s.ok()) return s;
  }
  return code::kPageDamaged;
}

void NdxIndex::TakeProbe() {
  position_ = Position::kOnEntry;
  current_record_ = probe_record_;
  current_key_ = probe_key_;
  path_valid_ = true;
}

Result<bool> NdxIndex::First() {
  Status s = reload_ ? Refresh() : Status();
  if (s.ok()) s = Descend(*file_store_, 0, header_.root, Mode::kLeftmost, nullptr, nullptr);
  if (!s.ok()) return Finish(s);
  auto r = SettleForward(*file_store_);
  cache_->ReleasePins();
  if (!r.ok()) return r.status();
  if (*r) {
    TakeProbe();
  } else {
    position_ = Position::kEof;
    path_valid_ = false;
  }
  return *r;
}

Result<bool> NdxIndex::Last() {
  Status s = reload_ ? Refresh() : Status();
  if (s.ok()) s = Descend(*file_store_, 0, header_.root, Mode::kRightmost, nullptr, nullptr);
  if (!s.ok()) return Finish(s);
  auto r = SettleBackward(*file_store_);
  cache_->ReleasePins();
  if (!r.ok()) return r.status();
  if (*r) {
    TakeProbe();
  } else {
    position_ = Position::kBof;
    path_valid_ = false;
  }
  return *r;
}

Result<bool> NdxIndex::FindExact(PageStore& store, const std::uint8_t* key, std::uint32_t record) {
  Status s = Descend(store, 0, header_.root, Mode::kLower, key, nullptr);
  if (!s.ok()) return s;
  // A sound index has fewer entries than pages times their capacity; more
  // steps over equal keys mean pages that several parents share.
  const std::uint64_t most =
      std::uint64_t{header_.page_count} * static_cast<std::uint64_t>(header_.capacity());
  for (std::uint64_t step = 0; step <= most; ++step) {
    auto r = SettleForward(store);
    if (!r.ok()) return r.status();
    if (!*r) return false;
    if (CompareKeys(header_.key_type, probe_key_.data(), key, header_.key_length) != 0) {
      return false;
    }
    if (probe_record_ == record) return true;
    ++path_[static_cast<std::size_t>(depth_ - 1)].index;
  }
  return code::kPageDamaged;
}

Result<bool> NdxIndex::Reestablish(bool& exact) {
  // The entry the position stood on is searched again; when it has gone
  // the position lands on the entry that now follows its place.
  exact = false;
  if (reload_) {
    Status s = Refresh();
    if (!s.ok()) return s;
  }
  std::array<std::uint8_t, kMaxCharKeyLength> key = current_key_;
  auto found = FindExact(*file_store_, key.data(), current_record_);
  if (!found.ok()) return found.status();
  exact = *found;
  if (*found) return true;
  // FindExact stopped on the first entry past the key, or at the end.
  Status s = Descend(*file_store_, 0, header_.root, Mode::kUpper, key.data(), nullptr);
  if (!s.ok()) return s;
  return SettleForward(*file_store_);
}

Result<bool> NdxIndex::Next() {
  if (position_ == Position::kEof) return false;
  if (position_ == Position::kBof) return First();
  Result<bool> r = false;
  if (!path_valid_ || reload_) {
    bool exact = false;
    r = Reestablish(exact);
    if (r.ok() && *r && exact) {
      ++path_[static_cast<std::size_t>(depth_ - 1)].index;
      r = SettleForward(*file_store_);
    }
  } else {
    ++path_[static_cast<std::size_t>(depth_ - 1)].index;
    r = SettleForward(*file_store_);
  }
  cache_->ReleasePins();
  if (!r.ok()) return r.status();
  if (*r) {
    TakeProbe();
  } else {
    position_ = Position::kEof;
    path_valid_ = false;
  }
  return *r;
}

Result<bool> NdxIndex::Prev() {
  if (position_ == Position::kBof) return false;
  if (position_ == Position::kEof) return Last();
  Result<bool> r = false;
  if (!path_valid_ || reload_) {
    bool exact = false;
    r = Reestablish(exact);
    if (r.ok()) {
      if (!*r) {
        // The entry went and nothing follows it: the last entry precedes.
        Status s = Descend(*file_store_, 0, header_.root, Mode::kRightmost, nullptr, nullptr);
        r = s.ok() ? SettleBackward(*file_store_) : Result<bool>(s);
      } else {
        --path_[static_cast<std::size_t>(depth_ - 1)].index;
        r = SettleBackward(*file_store_);
      }
    }
  } else {
    --path_[static_cast<std::size_t>(depth_ - 1)].index;
    r = SettleBackward(*file_store_);
  }
  cache_->ReleasePins();
  if (!r.ok()) return r.status();
  if (*r) {
    TakeProbe();
  } else {
    position_ = Position::kBof;
    path_valid_ = false;
  }
  return *r;
}

Result<SeekOutcome> NdxIndex::Seek(const SearchKey& key, bool soft) {
  Status s = reload_ ? Refresh() : Status();
  if (s.ok()) s = Descend(*file_store_, 0, header_.root, Mode::kSearch, nullptr, &key);
  if (!s.ok()) return Finish(s);
  auto r = SettleForward(*file_store_);
  cache_->ReleasePins();
  if (!r.ok()) return r.status();
  SeekOutcome out;
  if (*r) {
    out.found = CompareToSearch(header_.key_type, probe_key_.data(), header_.key_length, key) == 0;
  }
  if (*r && (out.found || soft)) {
    TakeProbe();
  } else {
    position_ = Position::kEof;
    path_valid_ = false;
    out.eof = true;
  }
  return out;
}

Result<bool> NdxIndex::Locate(std::span<const std::uint8_t> key, std::uint32_t record) {
  assert(key.size() == static_cast<std::size_t>(header_.key_length));
  Status s = reload_ ? Refresh() : Status();
  if (!s.ok()) return Finish(s);
  auto found = FindExact(*file_store_, key.data(), record);
  if (found.ok() && !*found) {
    s = Descend(*file_store_, 0, header_.root, Mode::kLower, key.data(), nullptr);
    if (!s.ok()) return Finish(s);
    auto r = SettleForward(*file_store_);
    cache_->ReleasePins();
    if (!r.ok()) return r.status();
    if (*r) {
      TakeProbe();
    } else {
      position_ = Position::kEof;
      path_valid_ = false;
    }
    return false;
  }
  cache_->ReleasePins();
  if (!found.ok()) return found.status();
  TakeProbe();
  return true;
}

Status NdxIndex::InsertInto(PageStore& store, const std::uint8_t* key, std::uint32_t record) {
  if (header_.unique) {
    Status s = Descend(store, 0, header_.root, Mode::kLower, key, nullptr);
    if (!s.ok()) return s;
    auto r = SettleForward(store);
    if (!r.ok()) return r.status();
    if (*r && CompareKeys(header_.key_type, probe_key_.data(), key, header_.key_length) == 0) {
      return Status();  // only the first record of a key is indexed
    }
  }
  Status s = Descend(store, 0, header_.root, Mode::kUpper, key, nullptr);
  if (!s.ok()) return s;
  const Level leaf = path_[static_cast<std::size_t>(depth_ - 1)];
  return InsertAt(store, depth_ - 1, leaf.index, 0, record, key);
}

Status NdxIndex::InsertAt(PageStore& store, int level, int at, std::uint32_t child,
                          std::uint32_t record, const std::uint8_t* key) {
  const int klen = header_.key_length;
  const int es = header_.entry_size;
  const std::uint32_t page = path_[static_cast<std::size_t>(level)].page;
  auto p = store.Pin(page);
  if (!p.ok()) return p.status();
  PageView v(*p, klen, es);
  const int n = v.count();
  if (at < 0 || at > n) return code::kPageDamaged;
  const bool leaf = v.is_leaf() && child == 0;
  if (n < header_.capacity()) {
    v.InsertEntry(at, child, record, key);
    v.ZeroTail();
    Status s = store.Write(page);
    store.Unpin(page);
    if (!s.ok()) return s;
    // A new last entry of a leaf is a new greatest key for the pages above.
    if (leaf && at == n) return UpdateSeparators(store, level, record, key);
    return Status();
  }

  // Split. The page with the new entry in place, one entry larger than a
  // page, is cut in two.
  std::array<std::uint8_t, kScratchSize> all{};
  std::memcpy(all.data(), *p, kNdxPageSize);
  store.Unpin(page);
  PageView a(all.data(), klen, es, all.size());
  a.InsertEntry(at, child, record, key);
  const int lower_half = n / 2;
  const int lower = at < lower_half ? lower_half + 1 : lower_half;  // entries to the new page
  const int total = n + 1;
  // The new page's greatest entry: what its parent entry holds.
  const std::uint32_t sep_record = a.record(lower - 1);
  std::array<std::uint8_t, kMaxCharKeyLength> sep_key{};
  std::memcpy(sep_key.data(), a.key(lower - 1), static_cast<std::size_t>(klen));

  const std::uint32_t new_page = header_.page_count;
  if (new_page == 0xFFFFFFFFu) return code::kIndexDamaged;
  ++header_.page_count;
  {
    auto q = store.PinNew(new_page);
    if (!q.ok()) return q.status();
    PageView nv(*q, klen, es);
    // Leaf: the lower entries. Inner: the lower entries but the last, whose
    // child becomes the last child word.
    const int keep = leaf ? lower : lower - 1;
    std::memcpy(*q + kNdxEntriesAt, all.data() + kNdxEntriesAt,
                static_cast<std::size_t>(lower) * static_cast<std::size_t>(es));
    nv.set_count(keep);
    if (!leaf) nv.set_child(keep, a.child(lower - 1));
    nv.ZeroTail();
    Status s = store.Write(new_page);
    store.Unpin(new_page);
    if (!s.ok()) return s;
  }

  if (level == 0) {
    // The root splits: a new root above the two pages.
    const std::uint32_t new_root = header_.page_count;
    if (new_root == 0xFFFFFFFFu) return code::kIndexDamaged;
    ++header_.page_count;
    auto q = store.PinNew(new_root);
    if (!q.ok()) return q.status();
    PageView rv(*q, klen, es);
    rv.set_count(1);
    rv.SetEntry(0, new_page, sep_record, sep_key.data());
    rv.set_child(1, page);
    rv.ZeroTail();
    Status s = store.Write(new_root);
    store.Unpin(new_root);
    if (!s.ok()) return s;
    header_.root = new_root;
    s = store.WriteHeaderWords(header_.root, header_.page_count);
    if (!s.ok()) return s;
  } else {
    Status s = store.WriteHeaderWords(header_.root, header_.page_count);
    if (!s.ok()) return s;
    const Level parent = path_[static_cast<std::size_t>(level - 1)];
    s = InsertAt(store, level - 1, parent.index, new_page, sep_record, sep_key.data());
    if (!s.ok()) return s;
  }

  // Last, the old page without the entries that moved.
  auto q = store.Pin(page);
  if (!q.ok()) return q.status();
  PageView ov(*q, klen, es);
  const std::size_t upper_bytes =
      static_cast<std::size_t>(total - lower) * static_cast<std::size_t>(es) +
      4;  // with last child
  std::memmove(*q + kNdxEntriesAt, all.data() + a.At(lower), upper_bytes);
  ov.set_count(total - lower);
  ov.ZeroTail();
  Status s = store.Write(page);
  store.Unpin(page);
  // The old page's greatest entry changes only when the new entry went last,
  // which in a sound index happens on the rightmost path alone, where no
  // parent holds a separator for it.
  return s;
}

Status NdxIndex::UpdateSeparators(PageStore& store, int level, std::uint32_t record,
                                  const std::uint8_t* key) {
  for (int l = level - 1; l >= 0; --l) {
    const Level up = path_[static_cast<std::size_t>(l)];
    auto p = store.Pin(up.page);
    if (!p.ok()) return p.status();
    PageView v(*p, header_.key_length, header_.entry_size);
    if (up.index < 0 || up.index > v.count()) {
      store.Unpin(up.page);
      return code::kPageDamaged;
    }
    if (up.index == v.count()) {
      // The last child has no separator here: the page above holds it.
      store.Unpin(up.page);
      continue;
    }
    Status s;
    if (v.record(up.index) != record ||
        std::memcmp(v.key(up.index), key, static_cast<std::size_t>(header_.key_length)) != 0) {
      v.SetEntry(up.index, v.child(up.index), record, key);
      s = store.Write(up.page);
    }
    store.Unpin(up.page);
    return s;
  }
  return Status();
}

Status NdxIndex::RemoveAt(PageStore& store, int level, int at) {
  const std::uint32_t page = path_[static_cast<std::size_t>(level)].page;
  auto p = store.Pin(page);
  if (!p.ok()) return p.status();
  PageView v(*p, header_.key_length, header_.entry_size);
  const int n = v.count();
  if (at < 0 || at >= n) {
    store.Unpin(page);
    return code::kPageDamaged;
  }
  if (n > 1) {
    v.RemoveEntry(at);
    std::uint32_t rec = v.record(n - 2);
    std::array<std::uint8_t, kMaxCharKeyLength> key{};
    std::memcpy(key.data(), v.key(n - 2), static_cast<std::size_t>(header_.key_length));
    Status s = store.Write(page);
    store.Unpin(page);
    if (!s.ok()) return s;
    if (at == n - 1) return UpdateSeparators(store, level, rec, key.data());
    return Status();
  }
  if (level == 0) {
    // The root's last entry: an empty index.
    v.Clear();
    Status s = store.Write(page);
    store.Unpin(page);
    return s;
  }
  // The page empties: it is dropped from its parent and stays unused.
  store.Unpin(page);
  return RemoveChild(store, level - 1, path_[static_cast<std::size_t>(level - 1)].index);
}

Status NdxIndex::RemoveChild(PageStore& store, int level, int at) {
  const std::uint32_t page = path_[static_cast<std::size_t>(level)].page;
  auto p = store.Pin(page);
  if (!p.ok()) return p.status();
  PageView v(*p, header_.key_length, header_.entry_size);
  const int n = v.count();
  if (at < 0 || at > n) {
    store.Unpin(page);
    return code::kPageDamaged;
  }
  if (n == 0) {
    // Its only child went: this page empties too.
    if (level == 0) {
      v.Clear();
      Status s = store.Write(page);
      store.Unpin(page);
      return s;
    }
    store.Unpin(page);
    return RemoveChild(store, level - 1, path_[static_cast<std::size_t>(level - 1)].index);
  }
  if (at < n) {
    v.RemoveEntry(at);
    Status s = store.Write(page);
    store.Unpin(page);
    return s;
  }
  // The last child went: the last entry's child takes its place, and that
  // entry's key is the page's new greatest.
  const std::uint32_t rec = v.record(n - 1);
  std::array<std::uint8_t, kMaxCharKeyLength> key{};
  std::memcpy(key.data(), v.key(n - 1), static_cast<std::size_t>(header_.key_length));
  v.set_count(n - 1);
  v.ZeroTail();
  Status s = store.Write(page);
  store.Unpin(page);
  if (!s.ok()) return s;
  return UpdateSeparators(store, level, rec, key.data());
}

Status NdxIndex::Insert(std::span<const std::uint8_t> key, std::uint32_t record) {
  assert(key.size() == static_cast<std::size_t>(header_.key_length));
  Status s = reload_ ? Refresh() : Status();
  if (s.ok()) s = InsertInto(*file_store_, key.data(), record);
  path_valid_ = false;
  return Finish(s);
}

Status NdxIndex::Remove(std::span<const std::uint8_t> key, std::uint32_t record) {
  assert(key.size() == static_cast<std::size_t>(header_.key_length));
  Status s = reload_ ? Refresh() : Status();
  path_valid_ = false;
  if (!s.ok()) return Finish(s);
  auto found = FindExact(*file_store_, key.data(), record);
  if (!found.ok()) return Finish(found.status());
  if (!*found) return Finish(header_.unique ? Status() : Status(code::kKeyNotFound));
  const Level leaf = path_[static_cast<std::size_t>(depth_ - 1)];
  return Finish(RemoveAt(*file_store_, depth_ - 1, leaf.index));
}

Status NdxIndex::ReplaceKey(std::span<const std::uint8_t> old_key,
                            std::span<const std::uint8_t> new_key, std::uint32_t record) {
  assert(old_key.size() == new_key.size());
  if (std::equal(old_key.begin(), old_key.end(), new_key.begin())) return Status();
  Status s = Remove(old_key, record);
  if (!s.ok()) return s;
  return Insert(new_key, record);
}

Status NdxIndex::Zap(bool unique) {
  cache_->DropFile(file_id_);
  Page head{};
  Status s = ReadAt(*dos_, handle_, 0, head);
  if (!s.ok()) return s;
  header_.root = 1;
  header_.page_count = 2;
  header_.unique = unique;
  format::StoreU32At(head, kNdxRootAt, 1);
  format::StoreU32At(head, kNdxPageCountAt, 2);
  head[kNdxUniqueAt] = unique ? 1 : 0;
  s = WriteAt(*dos_, handle_, 0, head);
  if (!s.ok()) return s;
  Page empty{};
  s = WriteAt(*dos_, handle_, kNdxPageSize, empty);
  if (!s.ok()) return s;
  position_ = Position::kEof;
  path_valid_ = false;
  return TruncateAt(*dos_, handle_, 2 * kNdxPageSize);
}

Status NdxIndex::Build(const KeyFeed& next) {
  if (header_.page_count != 2 || header_.root != 1) return code::kIndexDamaged;
  MemoryStore mem;
  {
    auto p = mem.PinNew(1);
    if (!p.ok()) return p.status();
  }
  // Pages in memory go to the file, in page order and large writes, with
  // the header words that make them the index.
  auto write_out = [&]() -> Status {
    constexpr std::size_t kChunkPages = 128;
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kChunkPages * kNdxPageSize);
    const auto& pages = mem.pages();
    std::uint32_t first = 1;
    for (std::uint32_t pg = 1; pg < header_.page_count; ++pg) {
      if (pg >= pages.size() || !pages[pg]) return code::kIndexDamaged;
      chunk.insert(chunk.end(), pages[pg]->begin(), pages[pg]->end());
      if (chunk.size() == kChunkPages * kNdxPageSize || pg + 1 == header_.page_count) {
        Status s = WriteAt(*dos_, handle_, std::uint64_t{first} * kNdxPageSize, chunk);
        if (!s.ok()) return s;
        chunk.clear();
        first = pg + 1;
      }
    }
    cache_->DropFile(file_id_);
    return file_store_->WriteHeaderWords(header_.root, header_.page_count);
  };
  std::array<std::uint8_t, kMaxCharKeyLength> key{};
  const auto key_span = std::span(key).first(static_cast<std::size_t>(header_.key_length));
  PageStore* store = &mem;
  Status s;
  for (;;) {
    std::uint32_t record = 0;
    auto more = next(record, key_span);
    if (!more.ok()) {
      s = more.status();
      break;
    }
    if (!*more) break;
    s = InsertInto(*store, key.data(), record);
    if (!s.ok()) break;
    if (store == &mem && header_.page_count > max_build_pages_) {
      // A large build goes on through the cache: the same insertions on the
      // same pages, so the file ends up the same.
      s = write_out();
      if (!s.ok()) break;
      store = file_store_.get();
    }
  }
  path_valid_ = false;
  position_ = Position::kEof;
  if (store != &mem) return Finish(s);
  if (!s.ok()) {
    // Nothing of the build reached the file: it is still the empty index.
    header_.root = 1;
    header_.page_count = 2;
    return s;
  }
  return write_out();
}

void NdxIndex::MarkChangedElsewhere() {
  reload_ = true;
  path_valid_ = false;
  cache_->DropFile(file_id_);
}

Status NdxIndex::WriteMarks(std::uint16_t mark_handle, std::uint16_t mark_stamp) {
  std::array<std::uint8_t, 4> w{};
  format::StoreU16At(w, 0, mark_handle);
  format::StoreU16At(w, 2, mark_stamp);
  Status s = WriteKeepingStamp(*dos_, handle_, kNdxMarkHandleAt, w);
  if (!s.ok()) return s;
  header_.mark_handle = mark_handle;
  header_.mark_stamp = mark_stamp;
  return Status();
}

}  // namespace runtime::data
