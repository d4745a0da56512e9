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

// The record of header page `head` (inactive without the mark). 1146 for a
// marked record that cannot describe a split of the index `h`.
format::Result<SplitRecord> DecodeSplitRecord(std::span<const std::uint8_t, kNdxPageSize> head,
                                              const NdxHeader& h);
// Writes the record's 80 bytes into `head` (all zero when inactive).
void EncodeSplitRecord(const SplitRecord& r, std::span<std::uint8_t, kNdxPageSize> head);

// The pages that finishing a split rewrites, in the order to write them.
struct SplitFixes {
  int count = 0;
  std::array<std::uint32_t, kMaxIndexDepth> page{};
  std::array<Page, kMaxIndexDepth> bytes{};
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

}  // namespace runtime::data

#endif  // RUNTIME_DATA_NDX_SPLIT_H_
