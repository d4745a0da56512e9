/*
 * Translates an index's header between its fixed-offset page form and NdxHeader, and edits the key
 * entries packed into its other pages. For an existing file, DecodeNdxHeader comes first and
 * accepts whatever the bytes hold; CheckNdxHeader then judges the result against the raw page and
 * the file size. PageView works directly on a page buffer whose entries sit back to back, followed
 * by one extra child word. MakeCharKey and MakeNumericKey produce key bytes from values.
 */
#include "runtime/data/ndx_layout.h"

#include <algorithm>

#include "runtime/data/data_errors.h"

namespace runtime::data {

using format::Status;

NdxHeader NewNdxHeader(KeyType type, int key_length, bool unique, std::string_view expression) {
  NdxHeader h;
  // Page 0 holds the header, so a new index counts two pages with its root at page 1.
  h.root = 1;
  h.page_count = 2;
  h.key_type = type;
  // The caller's key_length is ignored for numeric keys. The order matters from here: entry_size
  // is derived from key_length, and max_keys from entry_size.
  h.key_length =
      static_cast<std::uint16_t>(type == KeyType::kNumeric ? kNumericKeyLength : key_length);
  h.entry_size = static_cast<std::uint16_t>(EntrySizeFor(h.key_length));
  h.max_keys = static_cast<std::uint16_t>(MaxKeysFor(h.entry_size));
  h.unique = unique;
  h.expression = std::string(expression.substr(0, kMaxKeyExpressionLength));
  return h;
}

NdxHeader DecodeNdxHeader(std::span<const std::uint8_t, kNdxPageSize> p) {
  NdxHeader h;
  h.root = format::LoadU32At(p, kNdxRootAt);
  h.page_count = format::LoadU32At(p, kNdxPageCountAt);
  h.key_length = format::LoadU16At(p, kNdxKeyLengthAt);
  h.max_keys = format::LoadU16At(p, kNdxMaxKeysAt);
  // The cast can yield a value outside the enum's named ones; the default case in CheckNdxHeader
  // rejects it.
  h.key_type = static_cast<KeyType>(format::LoadU16At(p, kNdxKeyTypeAt));
  h.entry_size = format::LoadU16At(p, kNdxEntrySizeAt);
  h.unique = p[kNdxUniqueAt] != 0;
  for (std::size_t i = kNdxExpressionAt; i < kNdxMarkHandleAt && p[i] != 0; ++i) {
    h.expression.push_back(static_cast<char>(p[i]));
  }
  h.mark_handle = format::LoadU16At(p, kNdxMarkHandleAt);
  h.mark_stamp = format::LoadU16At(p, kNdxMarkStampAt);
  return h;
}

void EncodeNdxHeader(const NdxHeader& h, std::span<std::uint8_t, kNdxPageSize> p) {
  // Clearing first also supplies the zero that ends the expression, since only its characters are
  // copied below.
  std::fill(p.begin(), p.end(), 0);
  format::StoreU32At(p, kNdxRootAt, h.root);
  format::StoreU32At(p, kNdxPageCountAt, h.page_count);
  format::StoreU16At(p, kNdxKeyLengthAt, h.key_length);
  format::StoreU16At(p, kNdxMaxKeysAt, h.max_keys);
  format::StoreU16At(p, kNdxKeyTypeAt, static_cast<std::uint16_t>(h.key_type));
  format::StoreU16At(p, kNdxEntrySizeAt, h.entry_size);
  p[kNdxUniqueAt] = h.unique ? 1 : 0;
  const std::size_t n = std::min<std::size_t>(h.expression.size(), kMaxKeyExpressionLength);
  std::copy_n(h.expression.begin(), n, p.begin() + kNdxExpressionAt);
  format::StoreU16At(p, kNdxMarkHandleAt, h.mark_handle);
  format::StoreU16At(p, kNdxMarkStampAt, h.mark_stamp);
}

Status CheckNdxHeader(std::span<const std::uint8_t, kNdxPageSize> p, const NdxHeader& h,
                      std::uint64_t file_size) {
  if (h.page_count < 2 || h.root < 1 || h.root >= h.page_count) return code::kIndexDamaged;
  // The file may be longer than its page count implies, but not shorter.
  if (static_cast<std::uint64_t>(h.page_count) * kNdxPageSize > file_size)
    return code::kIndexDamaged;
  switch (h.key_type) {
    case KeyType::kCharacter:
      if (h.key_length < 1 || h.key_length > kMaxCharKeyLength) return code::kIndexDamaged;
      break;
    case KeyType::kNumeric:
      if (h.key_length != kNumericKeyLength) return code::kIndexDamaged;
      break;
    default:
      return code::kIndexDamaged;
  }
  if (h.entry_size < h.key_length + kNdxEntryKeyAt) return code::kIndexDamaged;
  if (2u * h.entry_size + kNdxPageOverhead > kNdxPageSize) return code::kIndexDamaged;
  if (h.capacity() < 2) return code::kIndexDamaged;
  // The expression must end within its 221 bytes.
  bool terminated = false;
  // This reads the raw page because decoding stops at the mark handle even without a zero, so
  // h.expression cannot show whether one was there.
  for (std::size_t i = 0; i <= kMaxKeyExpressionLength; ++i) {
    if (p[kNdxExpressionAt + i] == 0) {
      terminated = true;
      break;
    }
  }
  if (!terminated) return code::kIndexDamaged;
  return Status();
}

void PageView::SetEntry(int i, std::uint32_t child_page, std::uint32_t rec,
                        const std::uint8_t* key) {
  std::uint8_t* e = entry(i);
  format::StoreU32At(std::span<std::uint8_t>(e, 8), kNdxEntryChildAt, child_page);
  format::StoreU32At(std::span<std::uint8_t>(e, 8), kNdxEntryRecordAt, rec);
  std::memmove(e + kNdxEntryKeyAt, key, static_cast<std::size_t>(key_length_));
  // Needs entry_size_ to be at least key_length_ + kNdxEntryKeyAt, the relation CheckNdxHeader
  // tests; otherwise the length would wrap.
  std::memset(e + kNdxEntryKeyAt + key_length_, 0,
              static_cast<std::size_t>(entry_size_ - key_length_) - kNdxEntryKeyAt);
}

// The caller must ensure there is room for another entry. The key is read after the shift, so it
// must not point into the part of this page that moves.
void PageView::InsertEntry(int i, std::uint32_t child_page, std::uint32_t rec,
                           const std::uint8_t* key) {
  const int n = count();
  // Entries i..n-1 and the last child word move up by one entry.
  const std::size_t from = At(i);
  const std::size_t end = At(n) + 4;
  // With n = 3, i = 1 and 20-byte entries, this moves 2 * 20 + 4 = 44 bytes.
  std::memmove(b_ + from + entry_size_, b_ + from, end - from);
  SetEntry(i, child_page, rec, key);
  set_count(n + 1);
}

// Drops entry i together with its child word, so i must be below the count.
void PageView::RemoveEntry(int i) {
  const int n = count();
  const std::size_t to = At(i);
  const std::size_t end = At(n) + 4;
  std::memmove(b_ + to, b_ + to + entry_size_, end - to - static_cast<std::size_t>(entry_size_));
  // The count must drop before ZeroTail, which uses it to find where the used bytes end.
  set_count(n - 1);
  ZeroTail();
}

void PageView::ZeroTail() {
  const std::size_t used = At(count()) + 4;
  if (used < size_) std::memset(b_ + used, 0, size_ - used);
}

void PageView::Clear() { std::memset(b_, 0, size_); }

// Pads with spaces or cuts to the key's size: "AB" in a 4-byte key becomes "AB" plus two spaces.
// Values differing only past that size give equal keys.
void MakeCharKey(std::string_view value, std::span<std::uint8_t> key) {
  const std::size_t n = std::min(value.size(), key.size());
  std::memcpy(key.data(), value.data(), n);
  std::fill(key.begin() + static_cast<std::ptrdiff_t>(n), key.end(), ' ');
}

void MakeNumericKey(double value, std::span<std::uint8_t, 8> key) { format::StoreF64(key, value); }

}  // namespace runtime::data
