// One open index file: search (exact and soft), walking in key order,
// insertion with the page split rules, key removal, UNIQUE, emptying, and
// the build of a new index. Pages come through the run's PageCache; a
// build on an exclusive table works on pages in memory and writes them
// once, producing the same bytes as inserting key by key through the cache.
//
// Insertion (record r, key k): k goes after the last entry with an equal key
// (so equal keys keep the order they were added in); a UNIQUE index keeps
// only the first record of a key. A full page (entries at the maximum, or no
// room in 512 bytes) splits: a new page (numbered with the page count) takes
// the lower n / 2 entries of the n there, the old page keeps the rest, and
// the new entry goes to the lower half when its position is below n / 2,
// else to the upper half. The parent receives an entry for the new page,
// keyed with its greatest entry, just before the old page's entry; a root
// that splits gets a new root above it with the two pages as children. In a
// new inner page the last of its lower entries becomes its last child word,
// and that entry's key is what the parent holds for it.
//
// Removal: the entry of (k, r) goes; a page left empty is dropped from its
// parent (recursively; the page stays unused in the file), an emptied root
// is an empty index, and a page whose greatest entry went updates the
// separator above it.
//
// Write order, and why a crash between any two writes is safe: a change
// writes one page (a removal that empties a page writes only the parent
// that drops it), so the file holds the index before or after it, except
// in two cases, which first say in the header what they are doing.
//
// A split (Split in ndx_index.cc) writes, in order: the new pages
// (numbered from the page count, so nothing reaches them yet: a crash
// leaves unused pages); the header with the new page count, root and the
// split record naming the pages that split (ndx_split.h), in one write; the
// parent's entry that links the new pages in; the old pages without the
// entries that moved, the highest first; and last the header with the
// record cleared. From the link until the old pages are written the moved
// entries are reachable twice; writing the old pages first would leave
// them reachable through nothing.
//
// A removal that takes a page's greatest entry writes that page and then
// the separator above it (which holds the subtree's greatest entry); before
// the two it puts a separator record in the header, and clears it after.
// Between them the separator would be too great.
//
// While a record is in the header, every reader of this index (another
// line, a new open, the checker) reads the pages as the change leaves
// them; opening the index for writing, or else the next change through any
// index object, writes them before anything else, and finishing again
// after a second crash finds nothing more to do. An index cut short by a
// crash so holds every key it held before exactly once, and the key being
// inserted (or removed) at most once.
//
// Position: the index keeps the current entry (key and record number) and
// the path of (page, entry) pairs down to it. An insertion or removal, here
// or on another line (MarkChangedElsewhere), leaves the path stale; the next
// step first searches for the current key and record again.
#ifndef RUNTIME_DATA_NDX_INDEX_H_
#define RUNTIME_DATA_NDX_INDEX_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/data/limits.h"
#include "runtime/data/ndx_layout.h"
#include "runtime/data/ndx_read_cache.h"
#include "runtime/data/ndx_split.h"
#include "runtime/data/page_cache.h"

namespace runtime::data {

// The header INDEX ON makes for a key value of `value_type` ("C", "N" or
// "D") and, for "C", `value_length` characters: 1193 for an empty character
// key, 23 for one over 100, 1148 for another type, 112 for a key expression
// over 220 characters.
format::Result<NdxHeader> HeaderForKey(char value_type, int value_length, bool unique,
                                       std::string_view expression);

// Where the tree algorithm takes its pages: the cache and the file, or
// memory during a build.
class PageStore {
 public:
  virtual ~PageStore() = default;
  virtual format::Result<std::uint8_t*> Pin(std::uint32_t page) = 0;
  virtual format::Result<std::uint8_t*> PinNew(std::uint32_t page) = 0;
  virtual format::Status Write(std::uint32_t page) = 0;
  virtual void Unpin(std::uint32_t page) = 0;
  virtual format::Status WriteHeaderWords(std::uint32_t root, std::uint32_t page_count) = 0;
  // A split's header write (root, page count and split record in one) and
  // the write that clears the record again.
  virtual format::Status BeginSplit(std::uint32_t root, std::uint32_t page_count,
                                    const SplitRecord& record) = 0;
  // A removal's header write of the separator record; EndSplit clears it
  // too.
  virtual format::Status BeginSeparator(const SeparatorRecord& record) = 0;
  virtual format::Status EndSplit() = 0;
};

enum class Position : std::uint8_t { kOnEntry, kBof, kEof };

struct SeekOutcome {
  bool found = false;  // an entry matches the search key
  bool eof = false;    // no entry is current
};

class NdxIndex {
 public:
  // Writes a new index through `handle` (created by the caller): the header
  // and one empty root page, 1024 bytes in all.
  static format::Status Create(platform::Dos& dos, int handle, const NdxHeader& header);

  // Reads and checks the header (1146). `file_id` names the file in the
  // page cache: one id per open index file.
  static format::Result<std::unique_ptr<NdxIndex>> Open(platform::Dos& dos, int handle,
                                                        PageCache& cache, std::uint16_t file_id);

  ~NdxIndex();
  NdxIndex(const NdxIndex&) = delete;
  NdxIndex& operator=(const NdxIndex&) = delete;

  const NdxHeader& header() const { return header_; }
  KeyType key_type() const { return header_.key_type; }
  int key_length() const { return header_.key_length; }
  bool unique() const { return header_.unique; }
  int handle() const { return handle_; }
  std::uint16_t file_id() const { return file_id_; }

  // Positioning. Each returns whether an entry is current afterwards.
  format::Result<bool> First();
  format::Result<bool> Last();
  format::Result<bool> Next();
  format::Result<bool> Prev();
  // SEEK: the first entry matching `key`; without a match, with `soft` the
  // entry of the next greater key (or EOF), otherwise EOF.
  format::Result<SeekOutcome> Seek(const SearchKey& key, bool soft);
  // Puts the position on the entry of (key, record) again after a change;
  // false when the index has no such entry (the position is then on the
  // next greater key, or at EOF).
  format::Result<bool> Locate(std::span<const std::uint8_t> key, std::uint32_t record);

  Position position() const { return position_; }
  std::uint32_t record() const { return current_record_; }
  std::span<const std::uint8_t> key() const {
    return std::span<const std::uint8_t>(current_key_.data(),
                                         static_cast<std::size_t>(header_.key_length));
  }

  // Changes. REQUIRES: key.size() == key_length().
  format::Status Insert(std::span<const std::uint8_t> key, std::uint32_t record);
  format::Status Remove(std::span<const std::uint8_t> key, std::uint32_t record);
  // A record's key changed from `old_key` to `new_key`: nothing when they
  // are equal, else the old entry goes and the new one comes in.
  format::Status ReplaceKey(std::span<const std::uint8_t> old_key,
                            std::span<const std::uint8_t> new_key, std::uint32_t record);
  // ZAP: a new empty index in the same file (root 1, page count 2, one empty
  // page, file cut to 1024 bytes), with the unique flag given.
  format::Status Zap(bool unique);

  // A new index's build: `next` hands out (record, key) pairs in record
  // order and returns false at the end. The index must be empty. Pages are
  // built in memory and written once; the file's bytes are those that
  // inserting each key in turn would leave.
  using KeyFeed =
      std::function<format::Result<bool>(std::uint32_t& record, std::span<std::uint8_t> key)>;
  format::Status Build(const KeyFeed& next);
  // Pages a build keeps in memory before it goes on through the cache
  // (kMaxBuildPagesInMemory; tests make it small).
  void set_max_build_pages(std::uint32_t pages) { max_build_pages_ = pages; }

  // Another line changed this index file: the header is read again and the
  // position re-established before the next step.
  void MarkChangedElsewhere();

  // Writes the open marks (bytes 508..511) without changing the file's date
  // and time; zeros clear them.
  format::Status WriteMarks(std::uint16_t mark_handle, std::uint16_t mark_stamp);

  // Checks one page as read from the file (1163): entry count within the
  // page's capacity, child pages inside the file (all zero in a leaf), keys
  // in order.
  format::Status CheckPage(std::uint32_t page,
                           std::span<const std::uint8_t, kNdxPageSize> bytes) const;

  // True while the header holds the record of a split or removal that has
  // not finished (cut short by a crash or a failed write): pages are read
  // as if it had, and the next change finishes it on disk.
  bool split_pending() const { return split_pending_; }

 private:
  class FileStore;
  class MemoryStore;
  class ReadStore;
  struct Level {
    std::uint32_t page = 0;
    int index = 0;
  };
  enum class Mode { kLeftmost, kRightmost, kLower, kUpper, kSearch };

  NdxIndex(platform::Dos& dos, int handle, PageCache& cache, std::uint16_t file_id);

  format::Status Refresh();
  format::Status Descend(PageStore& store, int level, std::uint32_t page, Mode mode,
                         const std::uint8_t* key, const SearchKey* search);
  // Moves the path onto an entry at or after (before) its leaf position;
  // false at the end (start). The entry found is left in probe_.
  format::Result<bool> SettleForward(PageStore& store);
  format::Result<bool> SettleBackward(PageStore& store);
  format::Result<bool> FindExact(PageStore& store, const std::uint8_t* key, std::uint32_t record);
  // The descent reads pages from `look`; the change goes through `store`.
  format::Status InsertInto(PageStore& look, PageStore& store, const std::uint8_t* key,
                            std::uint32_t record);
  format::Status InsertAt(PageStore& store, int level, int at, std::uint32_t child,
                          std::uint32_t record, const std::uint8_t* key);
  format::Status Split(PageStore& store, int level, int at, std::uint32_t child,
                       std::uint32_t record, const std::uint8_t* key);
  // Writes one page to the file and keeps the read cache the same as it.
  format::Status WritePageThrough(std::uint32_t page,
                                  std::span<const std::uint8_t, kNdxPageSize> in);
  // Writes the pages a pending split still owes and clears its record.
  format::Status FinishPendingSplit();
  format::Status UpdateSeparators(PageStore& store, int level, std::uint32_t record,
                                  const std::uint8_t* key);
  format::Status RemoveAt(PageStore& store, int level, int at);
  format::Status RemoveChild(PageStore& store, int level, int at);
  format::Status WriteWithSeparator(PageStore& store, int level, int n, std::uint32_t record,
                                    const std::uint8_t* key);
  format::Result<bool> Reestablish(bool& exact);
  void TakeProbe();
  format::Status Finish(format::Status s);

  platform::Dos* dos_;
  int handle_;
  PageCache* cache_;
  std::uint16_t file_id_;
  NdxHeader header_;
  Page head_{};  // the header page as last read or written (bytes 0..507)
  std::shared_ptr<NdxReadCache> read_cache_;  // of the handle, shared with other lines
  std::unique_ptr<FileStore> file_store_;
  std::unique_ptr<ReadStore> read_store_;
  // The pages of a split under way, worked out before any is written.
  struct SplitWork {
    std::array<Page, kMaxIndexDepth> new_pages;
    std::array<Page, kMaxIndexDepth> old_pages;
  };
  std::unique_ptr<SplitWork> split_work_;
  bool split_pending_ = false;
  std::unique_ptr<SplitFixes> split_fixes_;  // what a pending split still owes

  std::array<Level, kMaxIndexDepth> path_{};
  int depth_ = 0;
  bool path_valid_ = false;  // path_ leads to the current entry
  bool reload_ = false;      // header to be read again (changed elsewhere)
  std::uint32_t max_build_pages_ = kMaxBuildPagesInMemory;

  Position position_ = Position::kEof;
  std::uint32_t current_record_ = 0;
  std::array<std::uint8_t, kMaxCharKeyLength> current_key_{};

  std::uint32_t probe_record_ = 0;
  std::array<std::uint8_t, kMaxCharKeyLength> probe_key_{};
};

}  // namespace runtime::data

#endif  // RUNTIME_DATA_NDX_INDEX_H_
