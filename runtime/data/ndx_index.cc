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
    if (index_.split_pending_) {
      // A split cut short: its old pages are read as it would have left them.
      if (const std::uint8_t* fixed = index_.split_fixes_->Find(page)) {
        std::memcpy(out.data(), fixed, kNdxPageSize);
        return index_.CheckPage(page, out);
      }
    }
    NdxReadCache& held = *index_.read_cache_;
    bool checked = false;
    if (const std::uint8_t* bytes = held.Find(page, checked)) {
      std::memcpy(out.data(), bytes, kNdxPageSize);
      if (checked) return Status();
    } else {
      Status s = ReadAt(*index_.dos_, index_.handle_, std::uint64_t{page} * kNdxPageSize, out);
      if (s.code() == code::kShortRead) return code::kPageDamaged;
      if (!s.ok()) return s;
      held.Put(page, out);
    }
    Status s = index_.CheckPage(page, out);
    if (s.ok()) held.MarkChecked(page);
    return s;
  }
  Status WritePage(std::uint32_t page, std::span<const std::uint8_t, kNdxPageSize> in) override {
    return index_.WritePageThrough(page, in);
  }
  Result<std::uint8_t*> Pin(std::uint32_t page) override { return index_.cache_->Pin(*this, page); }
  Result<std::uint8_t*> PinNew(std::uint32_t page) override {
    return index_.cache_->PinNew(*this, page);
  }
  Status Write(std::uint32_t page) override { return index_.cache_->Write(*this, page); }
  void Unpin(std::uint32_t page) override { index_.cache_->Unpin(*this, page); }
  Status WriteHeaderWords(std::uint32_t root, std::uint32_t page_count) override {
    Page& head = index_.head_;
    format::StoreU32At(head, kNdxRootAt, root);
    format::StoreU32At(head, kNdxPageCountAt, page_count);
    return WriteAt(*index_.dos_, index_.handle_, 0, std::span(head).first(8));
  }
  Status BeginSplit(std::uint32_t root, std::uint32_t page_count,
                    const SplitRecord& record) override {
    // One write from byte 0 through the record: the rest of it rewrites
    // the header's fields as they are (the open marks are not touched).
    Page& head = index_.head_;
    format::StoreU32At(head, kNdxRootAt, root);
    format::StoreU32At(head, kNdxPageCountAt, page_count);
    EncodeSplitRecord(record, head);
    return WriteAt(*index_.dos_, index_.handle_, 0,
                   std::span(head).first(kNdxSplitAt + kNdxSplitSize));
  }
  Status BeginSeparator(const SeparatorRecord& record) override {
    Page& head = index_.head_;
    EncodeSeparatorRecord(record, index_.header_, head);
    return WriteAt(*index_.dos_, index_.handle_, kNdxSeparatorAt,
                   std::span(head).subspan(kNdxSeparatorAt, kNdxSeparatorSize));
  }
  Status EndSplit() override {
    // Both records go in one write: finishing clears whichever is there.
    Page& head = index_.head_;
    EncodeSplitRecord(SplitRecord{}, head);
    EncodeSeparatorRecord(SeparatorRecord{}, index_.header_, head);
    return WriteAt(*index_.dos_, index_.handle_, kNdxSplitAt,
                   std::span(head).subspan(kNdxSplitAt, kNdxSplitSize + kNdxSeparatorSize));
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
  Status BeginSplit(std::uint32_t, std::uint32_t, const SplitRecord&) override { return Status(); }
  Status BeginSeparator(const SeparatorRecord&) override { return Status(); }
  Status EndSplit() override { return Status(); }
  const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }

 private:
  std::vector<std::unique_ptr<Page>> pages_;
};

// Pages for the operations that only read (positioning and the search
// before a change): straight from the read cache, checked once, without a
// copy into a slot of the page cache; a page beyond the read cache's reach
// comes through the page cache as before. Nothing is changed through it.
class NdxIndex::ReadStore : public PageStore {
 public:
  explicit ReadStore(NdxIndex& index) : index_(index) {}
  Result<std::uint8_t*> Pin(std::uint32_t page) override {
    NdxIndex& x = index_;
    if (page >= kNdxReadCachePages || x.split_pending_) return x.file_store_->Pin(page);
    if (page < 1 || page >= x.header_.page_count) return code::kPageDamaged;
    NdxReadCache& held = *x.read_cache_;
    bool checked = false;
    const std::uint8_t* bytes = held.Find(page, checked);
    if (bytes == nullptr) {
      Status s = ReadRun(page);
      if (!s.ok()) return s;
      bytes = held.Find(page, checked);
      if (bytes == nullptr) return code::kPageDamaged;
    }
    if (!checked) {
      Status s =
          x.CheckPage(page, std::span<const std::uint8_t, kNdxPageSize>(bytes, kNdxPageSize));
      if (!s.ok()) return s;
      held.MarkChecked(page);
    }
    // Read only: the descents and walks never write through a pin.
    return const_cast<std::uint8_t*>(bytes);
  }
  Result<std::uint8_t*> PinNew(std::uint32_t) override { return code::kPageDamaged; }
  Status Write(std::uint32_t) override { return code::kPageDamaged; }
  void Unpin(std::uint32_t page) override {
    if (page >= kNdxReadCachePages || index_.split_pending_) index_.file_store_->Unpin(page);
  }
  Status WriteHeaderWords(std::uint32_t, std::uint32_t) override { return code::kPageDamaged; }
  Status BeginSplit(std::uint32_t, std::uint32_t, const SplitRecord&) override {
    return code::kPageDamaged;
  }
  Status BeginSeparator(const SeparatorRecord&) override { return code::kPageDamaged; }
  Status EndSplit() override { return code::kPageDamaged; }

 private:
  // Reads the pages of the file around `page` that the read cache keeps in
  // one block, in one read, and keeps those it does not hold yet; the page
  // alone when the file ends before the run does.
  Status ReadRun(std::uint32_t page) {
    NdxIndex& x = index_;
    NdxReadCache& held = *x.read_cache_;
    const std::uint32_t first = std::max<std::uint32_t>(1, page / kRunPages * kRunPages);
    const std::uint32_t end =
        std::min(x.header_.page_count, page / kRunPages * kRunPages + kRunPages);
    if (!run_) run_ = std::make_unique<std::array<std::uint8_t, kRunPages * kNdxPageSize>>();
    const auto bytes = std::span(*run_).first(std::size_t{end - first} * kNdxPageSize);
    Status s = ReadAt(*x.dos_, x.handle_, std::uint64_t{first} * kNdxPageSize, bytes);
    if (s.code() == code::kShortRead) {
      const auto one = std::span(*run_).first<kNdxPageSize>();
      s = ReadAt(*x.dos_, x.handle_, std::uint64_t{page} * kNdxPageSize, one);
      if (s.code() == code::kShortRead) return code::kPageDamaged;
      if (s.ok()) held.Put(page, one);
      return s;
    }
    if (!s.ok()) return s;
    bool checked = false;
    for (std::uint32_t p = first; p < end; ++p) {
      if (held.Find(p, checked) != nullptr) continue;
      held.Put(p, bytes.subspan(std::size_t{p - first} * kNdxPageSize).first<kNdxPageSize>());
    }
    return Status();
  }

  static constexpr std::uint32_t kRunPages = NdxReadCache::kBlockPages;
  NdxIndex& index_;
  std::unique_ptr<std::array<std::uint8_t, kRunPages * kNdxPageSize>> run_;
};

NdxIndex::NdxIndex(platform::Dos& dos, int handle, PageCache& cache, std::uint16_t file_id)
    : dos_(&dos),
      handle_(handle),
      cache_(&cache),
      file_id_(file_id),
      read_cache_(NdxReadCache::Of(dos, handle)),
      file_store_(std::make_unique<FileStore>(*this)),
      read_store_(std::make_unique<ReadStore>(*this)),
      split_work_(std::make_unique<SplitWork>()),
      split_fixes_(std::make_unique<SplitFixes>()) {}

NdxIndex::~NdxIndex() {
  cache_->ReleasePins();
  cache_->DropFile(file_id_);
}

Status NdxIndex::Create(platform::Dos& dos, int handle, const NdxHeader& header) {
  NdxReadCache::Forget(dos, handle);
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
  // A split or removal that a crash cut short is finished on disk at once,
  // so that other programs reading the file find it whole. When the file
  // cannot be written (opened read only), it stays read as finished and
  // the next change finishes it.
  if (index->split_pending_) (void)index->FinishPendingSplit();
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
  auto split = DecodeSplitRecord(head, h);
  if (!split.ok()) return split.status();
  auto sep = DecodeSeparatorRecord(head, h);
  if (!sep.ok()) return sep.status();
  header_ = std::move(h);
  head_ = head;
  split_pending_ = false;
  if (split->active() || sep->active()) {
    // A split or removal that did not finish: what it still owes is worked
    // out from the pages as they are, and served in their place until a
    // change writes it.
    const auto read = [&](std::uint32_t page, std::span<std::uint8_t, kNdxPageSize> out) {
      return file_store_->ReadPage(page, out);
    };
    s = FinishSplit(header_, *split, read, *split_fixes_);
    if (s.ok()) s = FinishSeparator(header_, *sep, read, *split_fixes_);
    if (!s.ok()) return s;
    split_pending_ = true;
  }
  reload_ = false;
  return Status();
}

Status NdxIndex::FinishPendingSplit() {
  if (!split_pending_) return Status();
  const SplitFixes& f = *split_fixes_;
  for (int i = 0; i < f.count; ++i) {
    Status s =
        WritePageThrough(f.page[static_cast<std::size_t>(i)], f.bytes[static_cast<std::size_t>(i)]);
    if (!s.ok()) return s;
  }
  // Cached copies of these pages were read through the fixes: they hold
  // what is now on disk.
  Status s = file_store_->EndSplit();
  if (!s.ok()) return s;
  split_pending_ = false;
  return Status();
}

Status NdxIndex::WritePageThrough(std::uint32_t page,
                                  std::span<const std::uint8_t, kNdxPageSize> in) {
  Status s = WriteAt(*dos_, handle_, std::uint64_t{page} * kNdxPageSize, in);
  // After a failed write the file may hold either version of the page.
  if (s.ok()) {
    read_cache_->Put(page, in);
  } else {
    read_cache_->Drop(page);
  }
  return s;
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
  if (s.ok()) s = Descend(*read_store_, 0, header_.root, Mode::kLeftmost, nullptr, nullptr);
  if (!s.ok()) return Finish(s);
  auto r = SettleForward(*read_store_);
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
  if (s.ok()) s = Descend(*read_store_, 0, header_.root, Mode::kRightmost, nullptr, nullptr);
  if (!s.ok()) return Finish(s);
  auto r = SettleBackward(*read_store_);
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
  auto found = FindExact(*read_store_, key.data(), current_record_);
  if (!found.ok()) return found.status();
  exact = *found;
  if (*found) return true;
  // FindExact stopped on the first entry past the key, or at the end.
  Status s = Descend(*read_store_, 0, header_.root, Mode::kUpper, key.data(), nullptr);
  if (!s.ok()) return s;
  return SettleForward(*read_store_);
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
      r = SettleForward(*read_store_);
    }
  } else {
    ++path_[static_cast<std::size_t>(depth_ - 1)].index;
    r = SettleForward(*read_store_);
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
        Status s = Descend(*read_store_, 0, header_.root, Mode::kRightmost, nullptr, nullptr);
        r = s.ok() ? SettleBackward(*read_store_) : Result<bool>(s);
      } else {
        --path_[static_cast<std::size_t>(depth_ - 1)].index;
        r = SettleBackward(*read_store_);
      }
    }
  } else {
    --path_[static_cast<std::size_t>(depth_ - 1)].index;
    r = SettleBackward(*read_store_);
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
  if (s.ok()) s = Descend(*read_store_, 0, header_.root, Mode::kSearch, nullptr, &key);
  if (!s.ok()) return Finish(s);
  auto r = SettleForward(*read_store_);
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
  auto found = FindExact(*read_store_, key.data(), record);
  if (found.ok() && !*found) {
    s = Descend(*read_store_, 0, header_.root, Mode::kLower, key.data(), nullptr);
    if (!s.ok()) return Finish(s);
    auto r = SettleForward(*read_store_);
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

Status NdxIndex::InsertInto(PageStore& look, PageStore& store, const std::uint8_t* key,
                            std::uint32_t record) {
  if (header_.unique) {
    Status s = Descend(look, 0, header_.root, Mode::kLower, key, nullptr);
    if (!s.ok()) return s;
    auto r = SettleForward(look);
    if (!r.ok()) return r.status();
    if (*r && CompareKeys(header_.key_type, probe_key_.data(), key, header_.key_length) == 0) {
      return Status();  // only the first record of a key is indexed
    }
  }
  Status s = Descend(look, 0, header_.root, Mode::kUpper, key, nullptr);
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

  store.Unpin(page);
  return Split(store, level, at, child, record, key);
}

// A split, from the full page at `level` up through every full page above
// it (each receives an entry for the new page below and splits in turn),
// to a page with room or a new root. All new pages are worked out first,
// from the pages as they are; then the writes, in this order:
//   1. the new pages (numbered from the page count; nothing links them yet,
//      so a crash leaves them unused), and a new root;
//   2. the header: the page count, the root, and the split record naming the
//      pages that split (ndx_split.h), in one write;
//   3. the page above the highest split with the entry for its new page:
//      this links the new pages in (for a root split, step 2 did);
//   4. the old pages without the entries that moved, the highest first (an
//      old page may hold the entry that links the new page below it, so it
//      goes out before that level's old page loses its moved entries);
//   5. the header's split record cleared.
// From 3 until 4 is done the moved entries are in both the new and the old
// pages; the split record says so, and the index is read as finished (and
// finished by the next change) while it is there. A crash before 3 leaves
// the index as it was, with unused pages; nothing is ever unreachable.
Status NdxIndex::Split(PageStore& store, int level, int at, std::uint32_t child,
                       std::uint32_t record, const std::uint8_t* key) {
  const int klen = header_.key_length;
  const int es = header_.entry_size;
  // The highest level that splits: each full page above takes part.
  int top = level;
  while (top > 0) {
    const std::uint32_t up = path_[static_cast<std::size_t>(top - 1)].page;
    auto p = store.Pin(up);
    if (!p.ok()) return p.status();
    const bool full = PageView(*p, klen, es).count() >= header_.capacity();
    store.Unpin(up);
    if (!full) break;
    --top;
  }
  const bool root_split = top == 0;
  const int levels = level - top + 1;
  const std::uint32_t first_new = header_.page_count;
  const std::uint64_t end =
      std::uint64_t{first_new} + static_cast<std::uint64_t>(levels) + (root_split ? 1u : 0u);
  if (end > 0xFFFFFFFFu) return code::kIndexDamaged;

  SplitWork& w = *split_work_;
  // The entry to insert at the level at hand: the caller's, then the new
  // page of the level below with its greatest entry.
  std::uint32_t in_child = child;
  std::uint32_t in_record = record;
  std::array<std::uint8_t, kMaxCharKeyLength> in_key{};
  std::memcpy(in_key.data(), key, static_cast<std::size_t>(klen));
  for (int i = 0; i < levels; ++i) {
    const int l = level - i;
    const std::uint32_t page = path_[static_cast<std::size_t>(l)].page;
    const int pos = i == 0 ? at : path_[static_cast<std::size_t>(l)].index;
    // The page with the new entry in place, one entry larger than a page,
    // is cut in two.
    std::array<std::uint8_t, kScratchSize> all{};
    {
      auto p = store.Pin(page);
      if (!p.ok()) return p.status();
      std::memcpy(all.data(), *p, kNdxPageSize);
      store.Unpin(page);
    }
    PageView a(all.data(), klen, es, all.size());
    const int n = a.count();
    if (pos < 0 || pos > n || n < header_.capacity()) return code::kPageDamaged;
    const bool leaf = a.is_leaf() && in_child == 0;
    a.InsertEntry(pos, in_child, in_record, in_key.data());
    const int lower_half = n / 2;
    const int lower = pos < lower_half ? lower_half + 1 : lower_half;  // entries to the new page
    const int total = n + 1;

    // The new page: the lower entries; in an inner page the last of them
    // gives its child to the last child word.
    Page& np = w.new_pages[static_cast<std::size_t>(i)];
    np.fill(0);
    PageView nv(np.data(), klen, es);
    const int keep = leaf ? lower : lower - 1;
    std::memcpy(np.data() + kNdxEntriesAt, all.data() + kNdxEntriesAt,
                static_cast<std::size_t>(lower) * static_cast<std::size_t>(es));
    nv.set_count(keep);
    if (!leaf) nv.set_child(keep, a.child(lower - 1));
    nv.ZeroTail();

    // The old page: the upper entries and the last child word.
    Page& op = w.old_pages[static_cast<std::size_t>(i)];
    op.fill(0);
    PageView ov(op.data(), klen, es);
    const std::size_t upper_bytes =
        static_cast<std::size_t>(total - lower) * static_cast<std::size_t>(es) + 4;
    std::memcpy(op.data() + kNdxEntriesAt, all.data() + a.At(lower), upper_bytes);
    ov.set_count(total - lower);
    ov.ZeroTail();
    // The old page's greatest entry changes only when the new entry went
    // last, which in a sound index happens on the rightmost path alone,
    // where no parent holds a separator for it.

    // The new page's greatest entry goes up to the parent.
    in_child = first_new + static_cast<std::uint32_t>(i);
    in_record = a.record(lower - 1);
    std::memcpy(in_key.data(), a.key(lower - 1), static_cast<std::size_t>(klen));
  }

  // 1. The new pages, and the new root above the two halves of the old one.
  for (int i = 0; i < levels; ++i) {
    const std::uint32_t np = first_new + static_cast<std::uint32_t>(i);
    auto q = store.PinNew(np);
    if (!q.ok()) return q.status();
    std::memcpy(*q, w.new_pages[static_cast<std::size_t>(i)].data(), kNdxPageSize);
    Status s = store.Write(np);
    store.Unpin(np);
    if (!s.ok()) return s;
  }
  SplitRecord rec;
  rec.first_new = first_new;
  rec.levels = levels;
  rec.root_split = root_split;
  for (int i = 0; i < levels; ++i) {
    rec.pages[static_cast<std::size_t>(i)] = path_[static_cast<std::size_t>(level - i)].page;
  }
  std::uint32_t root = header_.root;
  if (root_split) {
    root = rec.new_root();
    auto q = store.PinNew(root);
    if (!q.ok()) return q.status();
    PageView rv(*q, klen, es);
    rv.set_count(1);
    rv.SetEntry(0, in_child, in_record, in_key.data());
    rv.set_child(1, path_[0].page);
    rv.ZeroTail();
    Status s = store.Write(root);
    store.Unpin(root);
    if (!s.ok()) return s;
  } else {
    rec.parent = path_[static_cast<std::size_t>(top - 1)].page;
  }

  // 2. The header with the split record.
  Status s = store.BeginSplit(root, static_cast<std::uint32_t>(end), rec);
  if (!s.ok()) return s;
  header_.root = root;
  header_.page_count = static_cast<std::uint32_t>(end);

  // 3. The entry for the highest new page, in the page above (which has
  // room: an inner page, so no separator above it changes).
  if (!root_split) {
    const Level parent = path_[static_cast<std::size_t>(top - 1)];
    auto q = store.Pin(parent.page);
    if (!q.ok()) return q.status();
    PageView pv(*q, klen, es);
    if (parent.index < 0 || parent.index > pv.count()) {
      store.Unpin(parent.page);
      return code::kPageDamaged;
    }
    pv.InsertEntry(parent.index, in_child, in_record, in_key.data());
    pv.ZeroTail();
    s = store.Write(parent.page);
    store.Unpin(parent.page);
    if (!s.ok()) return s;
  }

  // 4. The old pages, the highest first.
  for (int i = levels - 1; i >= 0; --i) {
    const std::uint32_t page = rec.pages[static_cast<std::size_t>(i)];
    auto q = store.Pin(page);
    if (!q.ok()) return q.status();
    std::memcpy(*q, w.old_pages[static_cast<std::size_t>(i)].data(), kNdxPageSize);
    s = store.Write(page);
    store.Unpin(page);
    if (!s.ok()) return s;
  }

  // 5. The split is done.
  return store.EndSplit();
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
    if (at < n - 1) {
      Status s = store.Write(page);
      store.Unpin(page);
      return s;
    }
    // The greatest entry went: the separator above changes too.
    std::uint32_t rec = v.record(n - 2);
    std::array<std::uint8_t, kMaxCharKeyLength> key{};
    std::memcpy(key.data(), v.key(n - 2), static_cast<std::size_t>(header_.key_length));
    return WriteWithSeparator(store, level, n, rec, key.data());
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
  return WriteWithSeparator(store, level, n, rec, key.data());
}

// The page at `level` (pinned, changed, `n` entries before) has lost its
// greatest entry; (record, key) is its new greatest. When a separator
// above must change, the header says so first (the separator record), then
// the page and the separator are written and the record is cleared: a
// crash between the two page writes leaves an index that reads as if both
// were written (ndx_split.h).
Status NdxIndex::WriteWithSeparator(PageStore& store, int level, int n, std::uint32_t record,
                                    const std::uint8_t* key) {
  const std::uint32_t page = path_[static_cast<std::size_t>(level)].page;
  SeparatorRecord sep;
  Status s;
  for (int l = level - 1; l >= 0 && s.ok(); --l) {
    const Level up = path_[static_cast<std::size_t>(l)];
    auto q = store.Pin(up.page);
    if (!q.ok()) {
      s = q.status();
      break;
    }
    PageView u(*q, header_.key_length, header_.entry_size);
    const int count = u.count();
    const bool differs =
        up.index < count &&
        (u.record(up.index) != record ||
         std::memcmp(u.key(up.index), key, static_cast<std::size_t>(header_.key_length)) != 0);
    store.Unpin(up.page);
    if (up.index > count) s = code::kPageDamaged;
    // The last child has no separator here: the page above holds it.
    if (up.index == count) continue;
    if (differs) {
      sep.page = page;
      sep.count_before = n;
      sep.index = up.index;
      sep.above = up.page;
      sep.record = record;
      std::memcpy(sep.key.data(), key, static_cast<std::size_t>(header_.key_length));
    }
    break;
  }
  if (s.ok() && sep.active()) s = store.BeginSeparator(sep);
  if (!s.ok()) {
    store.Unpin(page);
    return s;
  }
  s = store.Write(page);
  store.Unpin(page);
  if (!s.ok() || !sep.active()) return s;
  s = UpdateSeparators(store, level, record, key);
  if (!s.ok()) return s;
  return store.EndSplit();
}

Status NdxIndex::Insert(std::span<const std::uint8_t> key, std::uint32_t record) {
  assert(key.size() == static_cast<std::size_t>(header_.key_length));
  Status s = reload_ ? Refresh() : Status();
  if (s.ok()) s = FinishPendingSplit();
  if (s.ok()) s = InsertInto(*read_store_, *file_store_, key.data(), record);
  path_valid_ = false;
  return Finish(s);
}

Status NdxIndex::Remove(std::span<const std::uint8_t> key, std::uint32_t record) {
  assert(key.size() == static_cast<std::size_t>(header_.key_length));
  Status s = reload_ ? Refresh() : Status();
  if (s.ok()) s = FinishPendingSplit();
  path_valid_ = false;
  if (!s.ok()) return Finish(s);
  auto found = FindExact(*read_store_, key.data(), record);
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
  read_cache_->Clear();
  Page head{};
  Status s = ReadAt(*dos_, handle_, 0, head);
  if (!s.ok()) return s;
  header_.root = 1;
  header_.page_count = 2;
  header_.unique = unique;
  format::StoreU32At(head, kNdxRootAt, 1);
  format::StoreU32At(head, kNdxPageCountAt, 2);
  head[kNdxUniqueAt] = unique ? 1 : 0;
  // A split or removal cut short has nothing left to finish in an empty
  // index.
  EncodeSplitRecord(SplitRecord{}, head);
  EncodeSeparatorRecord(SeparatorRecord{}, header_, head);
  s = WriteAt(*dos_, handle_, 0, head);
  if (!s.ok()) return s;
  head_ = head;
  split_pending_ = false;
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
    read_cache_->Clear();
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
    s = InsertInto(*store, *store, key.data(), record);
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
  // The change may have come through another handle on the file.
  read_cache_->Clear();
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
