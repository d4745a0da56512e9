// The NDX index file layout: 512-byte pages, page 0 the header, pages 1 and
// up holding entries. Pure decoding, encoding and key comparison; no I/O.
// Shared by the index code, the dump tool, the checker and the fuzz target.
//
// Header (page 0); integers little-endian.
//   OFFSET  SIZE  FIELD
//      0      4   root page number
//      4      4   page count: pages in the file, also the next page number
//      8      4   zero
//     12      2   key length (character 1..100, numeric and date 8)
//     14      2   maximum keys per page: 508 / entry size
//     16      2   key type: 0 character, 1 numeric or date
//     18      2   entry size: key length rounded up to a multiple of 4, + 8
//     20      3   zero
//     23      1   unique flag (1 = UNIQUE)
//     24    221   key expression text, NUL-terminated (at most 220 characters)
//    245     11   zero
//    256     80   split record: zero, except while a page split is under
//                 way (ndx_split.h)
//    336    172   zero
//    508      2   open mark: DOS handle of the shared file entry (0 = closed)
//    510      2   open mark: stamp of the shared file entry (0 = closed)
//
// Page (1 and up).
//   OFFSET             SIZE        FIELD
//      0                 4         entry count (the low 16 bits are used)
//      4 + i x size    size        entry i:
//                                    +0  4  child page (0 in a leaf)
//                                    +4  4  record number
//                                    +8  key length: the key; zero to the
//                                           end of the entry
//      4 + n x size      4         inner page: the child for keys greater
//                                  than every entry (zero in a leaf)
//   The rest of the page is zero.
//
// In an inner page entry i names child i and holds the greatest entry of
// that child's subtree (its key and record number); the child after the last
// entry holds the keys above them all. Because that last child pointer sits
// where entry n's child would, an inner page's children are child(0..n). A
// page whose first child word is 0 is a leaf. Character keys are blank-padded
// to the key length and compare byte by byte as unsigned; numeric and date
// keys are the 8-byte IEEE double (a date its Julian day, the empty date
// 1E+100) and compare as numbers.
#ifndef RUNTIME_DATA_NDX_LAYOUT_H_
#define RUNTIME_DATA_NDX_LAYOUT_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "format/bytes.h"
#include "format/status.h"
#include "runtime/data/limits.h"

namespace runtime::data {

inline constexpr std::size_t kNdxRootAt = 0;
inline constexpr std::size_t kNdxPageCountAt = 4;
inline constexpr std::size_t kNdxKeyLengthAt = 12;
inline constexpr std::size_t kNdxMaxKeysAt = 14;
inline constexpr std::size_t kNdxKeyTypeAt = 16;
inline constexpr std::size_t kNdxEntrySizeAt = 18;
inline constexpr std::size_t kNdxUniqueAt = 23;
inline constexpr std::size_t kNdxExpressionAt = 24;
inline constexpr std::size_t kNdxMarkHandleAt = 508;
inline constexpr std::size_t kNdxMarkStampAt = 510;

inline constexpr std::size_t kNdxCountAt = 0;
inline constexpr std::size_t kNdxEntriesAt = 4;
inline constexpr std::size_t kNdxEntryChildAt = 0;
inline constexpr std::size_t kNdxEntryRecordAt = 4;
inline constexpr std::size_t kNdxEntryKeyAt = 8;
// A page's entries and the two words around them (count, last child).
inline constexpr std::size_t kNdxPageOverhead = 8;

enum class KeyType : std::uint16_t { kCharacter = 0, kNumeric = 1 };

using Page = std::array<std::uint8_t, kNdxPageSize>;

struct NdxHeader {
  std::uint32_t root = 1;
  std::uint32_t page_count = 2;
  std::uint16_t key_length = 0;
  std::uint16_t max_keys = 0;
  KeyType key_type = KeyType::kCharacter;
  std::uint16_t entry_size = 0;
  bool unique = false;
  std::string expression;
  std::uint16_t mark_handle = 0;
  std::uint16_t mark_stamp = 0;

  // What a page may hold: the header's maximum, and no more than fit in a
  // page with its two words.
  int capacity() const {
    const int fit = static_cast<int>((kNdxPageSize - kNdxPageOverhead) / entry_size);
    return max_keys < fit ? max_keys : fit;
  }
};

// The header of a new index: sizes from the key type and length.
NdxHeader NewNdxHeader(KeyType type, int key_length, bool unique, std::string_view expression);

// Decodes page 0. Raw values; CheckNdxHeader says whether they can be used.
NdxHeader DecodeNdxHeader(std::span<const std::uint8_t, kNdxPageSize> page);
// Writes every header field into `page` (all other bytes zero).
void EncodeNdxHeader(const NdxHeader& h, std::span<std::uint8_t, kNdxPageSize> page);
// 1146 unless: page count >= 2, root in 1..page count - 1, a key type of 0
// or 1 with its key length, an entry size that holds the key and lets a
// page hold at least two entries, a NUL-terminated expression of at most
// 220 characters, and (file_size) the file holds every counted page.
format::Status CheckNdxHeader(std::span<const std::uint8_t, kNdxPageSize> page, const NdxHeader& h,
                              std::uint64_t file_size);

// Entry size and keys per page for a key length, as INDEX ON makes them.
constexpr int EntrySizeFor(int key_length) { return (key_length + 3) / 4 * 4 + 8; }
constexpr int MaxKeysFor(int entry_size) { return 508 / entry_size; }

// A view of one page with the index's sizes. It never reads outside the
// page: entry indexes are the caller's to keep below capacity + 1.
class PageView {
 public:
  // `size` is 512 for a page; a split works on one entry more in a larger
  // scratch buffer.
  PageView(std::uint8_t* bytes, int key_length, int entry_size, std::size_t size = kNdxPageSize)
      : b_(bytes), key_length_(key_length), entry_size_(entry_size), size_(size) {}

  int count() const { return format::LoadU32At(span(), kNdxCountAt) & 0xFFFF; }
  void set_count(int n) { format::StoreU32At(span(), kNdxCountAt, static_cast<std::uint32_t>(n)); }
  // REQUIRES for child(i): 4 + i x size + 4 <= 512; for the rest, i < capacity.
  std::uint32_t child(int i) const { return format::LoadU32At(span(), At(i) + kNdxEntryChildAt); }
  void set_child(int i, std::uint32_t page) {
    format::StoreU32At(span(), At(i) + kNdxEntryChildAt, page);
  }
  std::uint32_t record(int i) const { return format::LoadU32At(span(), At(i) + kNdxEntryRecordAt); }
  const std::uint8_t* key(int i) const { return b_ + At(i) + kNdxEntryKeyAt; }
  std::uint8_t* entry(int i) { return b_ + At(i); }
  const std::uint8_t* entry(int i) const { return b_ + At(i); }
  bool is_leaf() const { return child(0) == 0; }

  // Writes entry i in place (child, record, key; padding zero).
  void SetEntry(int i, std::uint32_t child_page, std::uint32_t rec, const std::uint8_t* key);
  // Makes room at i (moving entries i.. and the last child word up) and
  // writes the entry there. REQUIRES: count() < capacity.
  void InsertEntry(int i, std::uint32_t child_page, std::uint32_t rec, const std::uint8_t* key);
  // Removes entry i, moving later entries and the last child word down.
  void RemoveEntry(int i);
  // Zeroes everything after the used part, so that a page's bytes depend
  // only on its entries (builds and incremental updates write the same).
  void ZeroTail();
  void Clear();

  std::size_t At(int i) const {
    return kNdxEntriesAt + static_cast<std::size_t>(i) * static_cast<std::size_t>(entry_size_);
  }

 private:
  std::span<std::uint8_t> span() const { return std::span<std::uint8_t>(b_, size_); }
  std::uint8_t* b_;
  int key_length_;
  int entry_size_;
  std::size_t size_;
};

inline double NumericKeyValue(const std::uint8_t* key) {
  return format::LoadF64(std::span<const std::uint8_t, 8>(key, 8));
}

// Bytes compared as unsigned, as memcmp does (-1, 0 or 1), eight at a time:
// character keys are short and most comparisons end in the first eight.
inline int CompareKeyBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; n > 0; ++a, ++b, --n) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

// Key comparison: negative, zero or positive as `a` sorts before, with or
// after `b`, both full keys of the index's key length. Inline: descents,
// page checks and builds call it for every entry they look at.
inline int CompareKeys(KeyType type, const std::uint8_t* a, const std::uint8_t* b, int key_length) {
  if (type == KeyType::kNumeric) {
    const double x = NumericKeyValue(a);
    const double y = NumericKeyValue(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return CompareKeyBytes(a, b, static_cast<std::size_t>(key_length));
}

// A search key: the bytes a SEEK or FIND looks for. A character search key
// may be shorter or longer than the index key.
struct SearchKey {
  std::span<const std::uint8_t> bytes;
  // SET EXACT ON: equal except for trailing blanks of either side. OFF: the
  // index key begins with the search key.
  bool exact = false;
};

// How an index key sorts against a search key: negative (before), zero
// (matches) or positive (after). Monotone over sorted keys, so descents may
// search pages by halves.
inline int CompareToSearch(KeyType type, const std::uint8_t* key, int key_length,
                           const SearchKey& s) {
  if (type == KeyType::kNumeric) {
    if (s.bytes.size() < 8) return 1;
    return CompareKeys(type, key, s.bytes.data(), key_length);
  }
  std::size_t m = s.bytes.size();
  const std::size_t k = static_cast<std::size_t>(key_length);
  if (s.exact) {
    while (m > 0 && s.bytes[m - 1] == ' ') --m;
    if (m > k) {
      const int c = CompareKeyBytes(key, s.bytes.data(), k);
      return c != 0 ? c : -1;
    }
    const int c = m == 0 ? 0 : CompareKeyBytes(key, s.bytes.data(), m);
    if (c != 0) return c;
    for (std::size_t i = m; i < k; ++i) {
      if (key[i] != ' ') return key[i] < ' ' ? -1 : 1;
    }
    return 0;
  }
  if (m > k) {
    const int c = CompareKeyBytes(key, s.bytes.data(), k);
    return c != 0 ? c : -1;
  }
  return m == 0 ? 0 : CompareKeyBytes(key, s.bytes.data(), m);
}

// Key forms. A character value is blank-filled or cut to the key length; a
// number or date is its double.
void MakeCharKey(std::string_view value, std::span<std::uint8_t> key);
void MakeNumericKey(double value, std::span<std::uint8_t, 8> key);
}  // namespace runtime::data

#endif  // RUNTIME_DATA_NDX_LAYOUT_H_
