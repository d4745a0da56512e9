/*
 * Decodes and encodes the two records an NDX header page keeps while a change is under way, and
 * works out which pages a cut-short split or removal still has to rewrite. A decoder turns header
 * bytes into a record or kIndexDamaged; the matching finisher reads pages through the caller's
 * callback and puts corrected copies into a SplitFixes, leaving the writing to the caller.
 * FinishSplit resets that list and FinishSeparator appends to it, so the split has to be finished
 * first.
 */
#include "runtime/data/ndx_split.h"

#include <algorithm>
#include <cstring>

#include "runtime/data/data_errors.h"

namespace runtime::data {

using format::Result;
using format::Status;

Result<SplitRecord> DecodeSplitRecord(std::span<const std::uint8_t, kNdxPageSize> head,
                                      const NdxHeader& h) {
  SplitRecord r;
  if (format::LoadU32At(head, kNdxSplitAt) != kNdxSplitMark) return r;
  r.first_new = format::LoadU32At(head, kNdxSplitFirstAt);
  r.levels = format::LoadU16At(head, kNdxSplitLevelsAt);
  const std::uint16_t root = format::LoadU16At(head, kNdxSplitRootAt);
  r.parent = format::LoadU32At(head, kNdxSplitParentAt);
  // The level count bounds the loop over r.pages below and the walk in FinishSplit, so it is
  // tested before either uses it as an index.
  if (r.levels < 1 || r.levels > kMaxIndexDepth || root > 1) return code::kIndexDamaged;
  r.root_split = root == 1;
  // The new pages follow the pages that split and are all counted.
  const std::uint64_t end =
      std::uint64_t{r.first_new} + static_cast<std::uint64_t>(r.levels) + (r.root_split ? 1u : 0u);
  // Example: first_new 10 with two levels and a root split takes pages 10 and 11 and new root 12,
  // so end is 13 and page_count must be at least 13. The sum is 64 bits wide, so a first_new near
  // the 32-bit limit cannot wrap and pass.
  if (r.first_new < 2 || end > h.page_count) return code::kIndexDamaged;
  // After a root split the header that carries the record already names the new root. Otherwise
  // the parent is an older page, numbered below the new ones.
  if (r.root_split ? (r.parent != 0 || h.root != r.new_root())
                   : (r.parent < 1 || r.parent >= r.first_new)) {
    return code::kIndexDamaged;
  }
  for (int i = 0; i < r.levels; ++i) {
    const std::uint32_t p =
        format::LoadU32At(head, kNdxSplitPagesAt + 4 * static_cast<std::size_t>(i));
    if (p < 1 || p >= r.first_new) return code::kIndexDamaged;
    r.pages[static_cast<std::size_t>(i)] = p;
  }
  return r;
}

void EncodeSplitRecord(const SplitRecord& r, std::span<std::uint8_t, kNdxPageSize> head) {
  // Clearing first lets an inactive record erase an earlier one, and leaves the page slots past
  // the last level zero.
  std::fill_n(head.begin() + kNdxSplitAt, kNdxSplitSize, std::uint8_t{0});
  if (!r.active()) return;
  format::StoreU32At(head, kNdxSplitAt, kNdxSplitMark);
  format::StoreU32At(head, kNdxSplitFirstAt, r.first_new);
  format::StoreU16At(head, kNdxSplitLevelsAt, static_cast<std::uint16_t>(r.levels));
  format::StoreU16At(head, kNdxSplitRootAt, r.root_split ? 1 : 0);
  format::StoreU32At(head, kNdxSplitParentAt, r.parent);
  for (int i = 0; i < r.levels; ++i) {
    format::StoreU32At(head, kNdxSplitPagesAt + 4 * static_cast<std::size_t>(i),
                       r.pages[static_cast<std::size_t>(i)]);
  }
}

// On an error, out may already hold fixes for higher levels, so its contents count only when the
// status is ok.
Status FinishSplit(const NdxHeader& h, const SplitRecord& r, const SplitPageReader& read,
                   SplitFixes& out) {
  out.count = 0;
  if (!r.active()) return Status();
  const int klen = h.key_length;
  const int es = h.entry_size;
  // The pages that may link the new page of the level at hand: the page
  // above the highest split, then the two halves of the level above.
  std::array<Page, 2> above{};
  int above_count = 1;
  Status s = read(r.root_split ? r.new_root() : r.parent, above[0]);
  if (!s.ok()) return s;
  for (int l = r.levels - 1; l >= 0; --l) {
    const std::uint32_t new_page = r.new_page(l);
    const std::uint32_t old_page = r.pages[static_cast<std::size_t>(l)];
    bool linked = false;
    std::uint32_t sep_record = 0;
    std::array<std::uint8_t, kMaxCharKeyLength> sep_key{};
    for (int c = 0; c < above_count && !linked; ++c) {
      PageView v(above[static_cast<std::size_t>(c)].data(), klen, es);
      if (v.is_leaf()) continue;
      const int n = v.count();
      // The last child word need not be searched for the new page, which has an entry of its own
      // before the old page. The old page may be that last child: child(i + 1) reads it when i is
      // n - 1.
      for (int i = 0; i < n; ++i) {
        if (v.child(i) != new_page) continue;
        // A split puts the new page's entry just before the old page's.
        if (v.child(i + 1) != old_page) return code::kPageDamaged;
        linked = true;
        sep_record = v.record(i);
        std::memcpy(sep_key.data(), v.key(i), static_cast<std::size_t>(klen));
        break;
      }
    }
    // The split did not get as far as linking this level's new page: the
    // old page, and everything below it, is as it was.
    if (!linked) return Status();

    Page fresh{};
    Page old{};
    s = read(new_page, fresh);
    if (s.ok()) s = read(old_page, old);
    if (!s.ok()) return s;
    PageView nv(fresh.data(), klen, es);
    PageView ov(old.data(), klen, es);
    const bool inner = !ov.is_leaf();
    // An inner page's separator entry gave its child to the new page's
    // last child word.
    const std::uint32_t moved_child = inner ? nv.child(nv.count()) : 0;
    const int n = ov.count();
    int last_moved = -1;
    // The separator equals the greatest entry that moved, so its place in the old page ends the
    // moved run; the record number tells equal keys apart. No match means the old page was already
    // rewritten, and no fix is added.
    for (int i = 0; i < n; ++i) {
      if (ov.record(i) == sep_record &&
          std::memcmp(ov.key(i), sep_key.data(), static_cast<std::size_t>(klen)) == 0 &&
          (!inner || ov.child(i) == moved_child)) {
        last_moved = i;
        break;
      }
    }
    if (last_moved >= 0) {
      // The old page still holds the entries that moved: they go, with the
      // later entries and the last child word moving down.
      const int keep = n - last_moved - 1;
      // With 7 entries and the separator at entry 3, keep is 3 and entries 4 to 6 become 0 to 2. A
      // separator at the last entry would leave the old page empty, which counts as damage.
      if (keep < 1) return code::kPageDamaged;
      const std::size_t bytes = static_cast<std::size_t>(keep) * static_cast<std::size_t>(es) + 4;
      std::memmove(old.data() + kNdxEntriesAt, old.data() + ov.At(last_moved + 1), bytes);
      ov.set_count(keep);
      ov.ZeroTail();
      const auto at = static_cast<std::size_t>(out.count++);
      out.page[at] = old_page;
      out.bytes[at] = old;
    }
    // The next level down looks for its link in either half, using the old page as corrected here
    // rather than as read.
    above[0] = old;
    above[1] = fresh;
    above_count = 2;
  }
  return Status();
}

// The header must have passed CheckNdxHeader: key_length sizes the copy into r.key, and capacity()
// divides by entry_size.
Result<SeparatorRecord> DecodeSeparatorRecord(std::span<const std::uint8_t, kNdxPageSize> head,
                                              const NdxHeader& h) {
  SeparatorRecord r;
  if (format::LoadU32At(head, kNdxSeparatorAt) != kNdxSeparatorMark) return r;
  r.page = format::LoadU32At(head, kNdxSeparatorAt + 4);
  r.count_before = format::LoadU16At(head, kNdxSeparatorAt + 8);
  r.index = format::LoadU16At(head, kNdxSeparatorAt + 10);
  r.above = format::LoadU32At(head, kNdxSeparatorAt + 12);
  r.record = format::LoadU32At(head, kNdxSeparatorAt + 16);
  std::memcpy(r.key.data(), head.data() + kNdxSeparatorAt + 20,
              static_cast<std::size_t>(h.key_length));
  const int cap = h.capacity();
  if (r.page < 1 || r.page >= h.page_count || r.above < 1 || r.above >= h.page_count ||
      r.above == r.page || r.count_before < 1 || r.count_before > cap || r.index >= cap) {
    return code::kIndexDamaged;
  }
  return r;
}

void EncodeSeparatorRecord(const SeparatorRecord& r, const NdxHeader& h,
                           std::span<std::uint8_t, kNdxPageSize> head) {
  // The whole area is zeroed first, so a key shorter than the field is followed by zeros and an
  // inactive record clears the area.
  std::fill_n(head.begin() + kNdxSeparatorAt, kNdxSeparatorSize, std::uint8_t{0});
  if (!r.active()) return;
  format::StoreU32At(head, kNdxSeparatorAt, kNdxSeparatorMark);
  format::StoreU32At(head, kNdxSeparatorAt + 4, r.page);
  format::StoreU16At(head, kNdxSeparatorAt + 8, static_cast<std::uint16_t>(r.count_before));
  format::StoreU16At(head, kNdxSeparatorAt + 10, static_cast<std::uint16_t>(r.index));
  format::StoreU32At(head, kNdxSeparatorAt + 12, r.above);
  format::StoreU32At(head, kNdxSeparatorAt + 16, r.record);
  std::memcpy(head.data() + kNdxSeparatorAt + 20, r.key.data(),
              static_cast<std::size_t>(h.key_length));
}

Status FinishSeparator(const NdxHeader& h, const SeparatorRecord& r, const SplitPageReader& read,
                       SplitFixes& out) {
  if (!r.active()) return Status();
  // The entry count shows how far the removal got: with count_before 5, a count of 4 means the
  // page was written and the separator may still be owed.
  Page lost{};
  Status s = read(r.page, lost);
  if (!s.ok()) return s;
  // The page still holds its greatest entry: the removal had not begun.
  if (PageView(lost.data(), h.key_length, h.entry_size).count() != r.count_before - 1)
    return Status();
  if (out.count >= static_cast<int>(out.page.size())) return code::kIndexDamaged;
  // The next free slot serves as the work buffer. The count goes up only at the end, so the
  // earlier returns leave the list as it was.
  const auto at = static_cast<std::size_t>(out.count);
  Page& above = out.bytes[at];
  // If finishing the split already changed this page, work from that copy; the version from the
  // reader could bring back entries that moved away.
  if (const std::uint8_t* fixed = out.Find(r.above)) {
    std::memcpy(above.data(), fixed, kNdxPageSize);
  } else {
    s = read(r.above, above);
    if (!s.ok()) return s;
  }
  PageView v(above.data(), h.key_length, h.entry_size);
  if (v.is_leaf() || r.index >= v.count()) return code::kPageDamaged;
  if (v.record(r.index) == r.record &&
      std::memcmp(v.key(r.index), r.key.data(), static_cast<std::size_t>(h.key_length)) == 0)
    return Status();  // the separator was written too
  // Only the key and record number change; the entry keeps its child, so the subtree stays linked.
  v.SetEntry(r.index, v.child(r.index), r.record, r.key.data());
  out.page[at] = r.above;
  ++out.count;
  return Status();
}

}  // namespace runtime::data
