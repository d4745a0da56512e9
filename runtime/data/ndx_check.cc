/*
 * Walks the page tree of an index image depth first, gathering the leaf entries, which can then be
 * compared with the keys expected from a table. The header and its split and separator records are
 * decoded first, since the walk depends on the key length, entry size and root. Changes left
 * unfinished are worked out into substitute pages, and the file bytes stay untouched. The first
 * fault sets status and problem and ends the check; CompareWithRecords refuses such a result.
 */
#include "runtime/data/ndx_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "runtime/data/data_errors.h"
#include "runtime/data/ndx_split.h"

namespace runtime::data {

namespace {

// State of one walk. Entries collect in out.entries across pages, so order is checked over the
// whole index and not just inside a page. leaf_depth stays -1 until the first leaf sets the depth
// expected of the others.
struct Walker {
  std::span<const std::uint8_t> file;
  IndexCheck& out;
  const SplitFixes* fixes = nullptr;
  std::vector<bool> seen;
  int leaf_depth = -1;

  // Returns false so that a check can record its fault and leave in one statement; each level of
  // Walk passes the false on.
  bool Fail(format::ErrorCode c, std::string why) {
    out.status = c;
    out.problem = std::move(why);
    return false;
  }

  // Walks the subtree of `page` at `depth`; `greatest` receives its greatest
  // entry (empty subtree: none).
  bool Walk(std::uint32_t page, int depth, IndexEntry& greatest, bool& any) {
    const NdxHeader& h = out.header;
    if (depth >= kMaxIndexDepth) return Fail(code::kIndexTooDeep, "deeper than 16 levels");
    // Page 0 is the header and no part of the tree. This test must come before seen[page] and the
    // address computed below, which both rely on the range.
    if (page < 1 || page >= h.page_count) {
      return Fail(code::kPageDamaged, "page " + std::to_string(page) + " outside the file");
    }
    // Catches a loop between pages as well as a page with two parents.
    if (seen[page])
      return Fail(code::kPageDamaged, "page " + std::to_string(page) + " reached twice");
    seen[page] = true;
    ++out.pages_used;
    const std::uint8_t* bytes = file.data() + std::size_t{page} * kNdxPageSize;
    if (fixes != nullptr) {
      if (const std::uint8_t* fixed = fixes->Find(page)) bytes = fixed;
    }
    PageView v(const_cast<std::uint8_t*>(bytes), h.key_length, h.entry_size);
    const std::string where = "page " + std::to_string(page);
    const int n = v.count();
    // The count comes from the file, so it is checked before it bounds the loops over entries.
    if (n > h.capacity())
      return Fail(code::kPageDamaged, where + ": " + std::to_string(n) + " entries");
    const std::size_t klen = h.key_length;
    any = false;
    if (v.is_leaf()) {
      if (leaf_depth < 0) leaf_depth = depth;
      // An empty leaf may lie at another depth; only leaves with entries must agree.
      if (leaf_depth != depth && n > 0)
        return Fail(code::kPageDamaged, where + ": leaf at another depth");
      for (int i = 0; i < n; ++i) {
        if (v.child(i) != 0) return Fail(code::kPageDamaged, where + ": child in a leaf");
        IndexEntry e{std::string(reinterpret_cast<const char*>(v.key(i)), klen), v.record(i)};
        // Only a greater predecessor is a fault: equal keys may follow each other.
        if (!out.entries.empty() &&
            CompareKeys(h.key_type,
                        reinterpret_cast<const std::uint8_t*>(out.entries.back().key.data()),
                        v.key(i), h.key_length) > 0) {
          return Fail(code::kPageDamaged,
                      where + ": keys out of order at entry " + std::to_string(i));
        }
        out.entries.push_back(e);
        greatest = e;
        any = true;
      }
      return true;
    }
    // An inner page with n entries has n + 1 children. The last has no entry here, so its greatest
    // entry is handed up for a page above to compare.
    for (int i = 0; i <= n; ++i) {
      IndexEntry g;
      bool sub = false;
      if (!Walk(v.child(i), depth + 1, g, sub)) return false;
      if (i < n) {
        IndexEntry sep{std::string(reinterpret_cast<const char*>(v.key(i)), klen), v.record(i)};
        if (!sub)
          return Fail(code::kPageDamaged,
                      where + ": entry " + std::to_string(i) + " names an empty page");
        if (!(sep == g)) {
          return Fail(code::kPageDamaged, where + ": entry " + std::to_string(i) +
                                              " is not the greatest entry of page " +
                                              std::to_string(v.child(i)));
        }
      }
      // An empty last child leaves greatest as the child before it set it. With no entries in any
      // child, any stays false and the parent sees an empty subtree.
      if (sub) {
        greatest = g;
        any = true;
      }
    }
    return true;
  }
};

}  // namespace

IndexCheck CheckIndexFile(std::span<const std::uint8_t> file) {
  IndexCheck out;
  if (file.size() < kNdxPageSize) {
    out.status = code::kIndexDamaged;
    out.problem = "shorter than its header";
    return out;
  }
  auto head = file.first<kNdxPageSize>();
  out.header = DecodeNdxHeader(head);
  out.status = CheckNdxHeader(head, out.header, file.size());
  if (!out.status.ok()) {
    out.problem = "header not usable";
    return out;
  }
  auto split = DecodeSplitRecord(head, out.header);
  if (!split.ok()) {
    out.status = split.status();
    out.problem = "split record not usable";
    return out;
  }
  auto sep = DecodeSeparatorRecord(head, out.header);
  if (!sep.ok()) {
    out.status = sep.status();
    out.problem = "separator record not usable";
    return out;
  }
  // A split or removal cut short is checked as the next change will
  // finish it.
  auto fixes = std::make_unique<SplitFixes>();
  const bool pending = split->active() || sep->active();
  if (pending) {
    const NdxHeader& h = out.header;
    const auto read = [&](std::uint32_t page,
                          std::span<std::uint8_t, kNdxPageSize> to) -> format::Status {
      // These pages have not been walked yet, so page number and entry count are checked here
      // before the finishing code works on them.
      if (page < 1 || page >= h.page_count) return code::kPageDamaged;
      std::memcpy(to.data(), file.data() + std::size_t{page} * kNdxPageSize, kNdxPageSize);
      if (PageView(to.data(), h.key_length, h.entry_size).count() > h.capacity())
        return code::kPageDamaged;
      return format::Status();
    };
    // The same two steps in the same order as in NdxIndex::Refresh, sharing one set of fixes, so
    // the walk sees the pages as finished.
    out.status = FinishSplit(h, *split, read, *fixes);
    if (!out.status.ok()) {
      out.problem = "the split under way cannot be finished";
      return out;
    }
    out.split_finished = split->active();
    out.status = FinishSeparator(h, *sep, read, *fixes);
    if (!out.status.ok()) {
      out.problem = "the removal under way cannot be finished";
      return out;
    }
    out.removal_finished = sep->active();
  }
  Walker w{file, out, pending ? fixes.get() : nullptr,
           std::vector<bool>(out.header.page_count, false)};
  IndexEntry g;
  bool any = false;
  // A root that is itself a leaf has leaf_depth 0 and gives depth 1. After a failed walk depth
  // stays 0, while entries keeps what was gathered up to the fault.
  if (w.Walk(out.header.root, 0, g, any)) out.depth = w.leaf_depth + 1;
  return out;
}

std::string CompareWithRecords(const IndexCheck& check, const std::vector<IndexEntry>& expected) {
  if (!check.status.ok()) return "index not sound: " + check.problem;
  std::vector<IndexEntry> want;
  std::set<std::string> keys;
  for (const IndexEntry& e : expected) {
    // insert() reports false for a key already met. As expected is in record order, the record
    // kept is the first one with that key.
    if (check.header.unique && !keys.insert(e.key).second) continue;
    want.push_back(e);
  }
  // Equal keys keep the order they were added in, which for records added
  // in record order is record order.
  std::stable_sort(want.begin(), want.end(), [&](const IndexEntry& a, const IndexEntry& b) {
    return CompareKeys(check.header.key_type, reinterpret_cast<const std::uint8_t*>(a.key.data()),
                       reinterpret_cast<const std::uint8_t*>(b.key.data()),
                       check.header.key_length) < 0;
  });
  // Multisets keep repeats: an entry held twice but expected once counts 2 against 1 and is
  // reported as extra.
  std::multiset<std::pair<std::string, std::uint32_t>> have_set, want_set;
  for (const auto& e : check.entries) have_set.insert({e.key, e.record});
  for (const auto& e : want) want_set.insert({e.key, e.record});
  if (have_set != want_set) {
    for (const auto& e : want_set) {
      if (have_set.count(e) < want_set.count(e))
        return "record " + std::to_string(e.second) + " missing";
    }
    for (const auto& e : have_set) {
      if (want_set.count(e) < have_set.count(e))
        return "record " + std::to_string(e.second) + " extra";
    }
  }
  return "";
}

}  // namespace runtime::data
