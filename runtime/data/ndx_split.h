// The split record of an index file: what a page split that is under way
// has committed to, kept in the header while its last writes go out, and
// the finishing of a split that a crash (or a failed write) cut short.
// Pure: pages come from the caller; no I/O. Shared by the index code and
// the checker.
//
// Why a split needs it: a split moves the lower entries of a full page to a
// new page. The parent's write that links the new page is the moment the
// split takes effect; until the old page is written again without the
// entries that moved, those entries are reachable twice (through the new
// page and through the old one). Writing the old page first instead would
// leave them reachable through nothing. So the split says in the header,
// in the same write that counts its new pages, which pages it splits; an
// index whose header still holds the record is read as if the old pages
// had been written, and the next change finishes them on disk.
//
// Split record (header bytes 256..335, zero while no split is under way);
// integers little-endian.
//   OFFSET  SIZE   FIELD
//     256     4    mark "SPLT" (anything else: no split under way)
//     260     4    first new page: the new page of the lowest level; the
//                  level above took the next number, and so on
//     264     2    levels that split, 1..16 (the leaf's level first)
//     266     2    1 when the root split (its new root is the page after
//                  the new pages of the levels)
//     268     4    the page that received the entry for the highest new
//                  page (0 when the root split)
//     272   4x16   the pages that split, the leaf first
//
// The same holds for a removal that takes the greatest entry of a page (a
// leaf's last entry, or an inner page's last child): it writes that page,
// then the separator of a page above, which holds the greatest entry of
// the subtree. Between the two the separator is too great; so the change
// first writes a separator record naming the new separator, and an index
// whose header still holds it is read with that separator in place once
// the first page is written (its entry count tells).
//
// Separator record (header bytes 336..455, zero while no removal is under
// way).
//   OFFSET  SIZE   FIELD
//     336     4    mark "SEPR" (anything else: none under way)
//     340     4    the page that loses its greatest entry
//     344     2    its entry count before the removal
//     346     2    the entry of the page above that holds the separator
//     348     4    the page above
//     352     4    the new separator's record number
//     356   100    the new separator's key (key length bytes, then zero)
#ifndef RUNTIME_DATA_NDX_SPLIT_H_
#define RUNTIME_DATA_NDX_SPLIT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "format/status.h"
#include "runtime/data/limits.h"
#include "runtime/data/ndx_layout.h"

namespace runtime::data {

inline constexpr std::size_t kNdxSplitAt = 256;
inline constexpr std::size_t kNdxSplitSize = 80;
inline constexpr std::size_t kNdxSplitFirstAt = 260;
inline constexpr std::size_t kNdxSplitLevelsAt = 264;
inline constexpr std::size_t kNdxSplitRootAt = 266;
inline constexpr std::size_t kNdxSplitParentAt = 268;
inline constexpr std::size_t kNdxSplitPagesAt = 272;
inline constexpr std::uint32_t kNdxSplitMark = 0x544C5053;  // "SPLT"
static_assert(kNdxSplitPagesAt + 4 * kMaxIndexDepth == kNdxSplitAt + kNdxSplitSize);
static_assert(kNdxSplitAt > kNdxExpressionAt + kMaxKeyExpressionLength);
static_assert(kNdxSplitAt + kNdxSplitSize <= kNdxMarkHandleAt);

inline constexpr std::size_t kNdxSeparatorAt = 336;
inline constexpr std::size_t kNdxSeparatorSize = 120;
inline constexpr std::uint32_t kNdxSeparatorMark = 0x52504553;  // "SEPR"
static_assert(kNdxSeparatorAt == kNdxSplitAt + kNdxSplitSize);
static_assert(kNdxSeparatorAt + 20 + kMaxCharKeyLength == kNdxSeparatorAt + kNdxSeparatorSize);
static_assert(kNdxSeparatorAt + kNdxSeparatorSize <= kNdxMarkHandleAt);

struct SplitRecord {
  std::uint32_t first_new = 0;  // 0: no split under way
  int levels = 0;
  bool root_split = false;
  std::uint32_t parent = 0;
  std::array<std::uint32_t, kMaxIndexDepth> pages{};  // the leaf first

  bool active() const { return first_new != 0; }
  // The new page of level i (0 the leaf's), and the new root.
  std::uint32_t new_page(int i) const { return first_new + static_cast<std::uint32_t>(i); }
  std::uint32_t new_root() const { return first_new + static_cast<std::uint32_t>(levels); }
};

struct SeparatorRecord {
  std::uint32_t page = 0;  // 0: no removal under way
  int count_before = 0;
  int index = 0;
  std::uint32_t above = 0;
  std::uint32_t record = 0;
  std::array<std::uint8_t, kMaxCharKeyLength> key{};

  bool active() const { return page != 0; }
};

// The record of header page `head` (inactive without the mark). 1146 for a
// marked record that cannot describe a split of the index `h`.
format::Result<SplitRecord> DecodeSplitRecord(std::span<const std::uint8_t, kNdxPageSize> head,
                                              const NdxHeader& h);
// Writes the record's 80 bytes into `head` (all zero when inactive).
void EncodeSplitRecord(const SplitRecord& r, std::span<std::uint8_t, kNdxPageSize> head);

// The separator record of `head`; 1146 for a marked record that cannot
// belong to the index `h`.
format::Result<SeparatorRecord> DecodeSeparatorRecord(
    std::span<const std::uint8_t, kNdxPageSize> head, const NdxHeader& h);
void EncodeSeparatorRecord(const SeparatorRecord& r, const NdxHeader& h,
                           std::span<std::uint8_t, kNdxPageSize> head);

// The pages that finishing a split (and a removal) rewrites, in the order
// to write them.
struct SplitFixes {
  int count = 0;
  std::array<std::uint32_t, kMaxIndexDepth + 1> page{};
  std::array<Page, kMaxIndexDepth + 1> bytes{};
  const std::uint8_t* Find(std::uint32_t p) const {
    for (int i = 0; i < count; ++i) {
      if (page[static_cast<std::size_t>(i)] == p) return bytes[static_cast<std::size_t>(i)].data();
    }
    return nullptr;
  }
};

// Reads one page of the index (checked, 1163 when damaged).
using SplitPageReader =
    std::function<format::Status(std::uint32_t page, std::span<std::uint8_t, kNdxPageSize> out)>;

// What the split of `r` still has to write. From the top level down: where
// the page above links the level's new page, the old page that still
// holds the entries that moved (found by the separator the page above
// holds for the new page) loses them; where it does not link it (the split
// had not reached that write) nothing below changes, and the new pages stay
// unused. An entry the split was inserting may so be lost, never one that
// was there before. Finishing twice finds nothing more to do.
format::Status FinishSplit(const NdxHeader& h, const SplitRecord& r, const SplitPageReader& read,
                           SplitFixes& out);

// What the removal of `r` still has to write, added to `out`: the page
// above with the new separator when the page that lost its greatest entry
// is written (one entry fewer) and the separator is not yet the new one;
// nothing otherwise. Finishing twice finds nothing more to do.
format::Status FinishSeparator(const NdxHeader& h, const SeparatorRecord& r,
                               const SplitPageReader& read, SplitFixes& out);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_NDX_SPLIT_H_
