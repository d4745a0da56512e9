/*
 * Measures glossary entries from their own bytes, so that a reader can step from one to the next.
 * The type byte selects a fixed, counted or zero-terminated rule, and a helper then checks the
 * result against the bytes given. A size of 0 thus covers both an unknown type and an entry that
 * is cut short.
 */
#include "format/element_types.h"

#include <algorithm>

namespace format {

bool IsKnownElementType(std::uint8_t type) {
  switch (static_cast<ElementType>(type)) {
    case ElementType::kAlias:
    case ElementType::kTextC:
    case ElementType::kOChar:
    case ElementType::kDate:
    case ElementType::kMChar:
    case ElementType::kIr:
    case ElementType::kLogical:
    case ElementType::kNumeric:
    case ElementType::kVnam:
    case ElementType::kMacro:
      return true;
  }
  return false;
}

namespace {

// Size of an entry whose text runs from `from` to its zero byte inclusive.
std::size_t ZeroTerminated(std::span<const std::uint8_t> entry, std::size_t from) {
  if (entry.size() <= from) return 0;
  // The search starts at `from`, so zero bytes in a VNAM head are not taken for the end: V 00 FF
  // FF 00 00 X 00 gives 8.
  auto it = std::find(entry.begin() + static_cast<std::ptrdiff_t>(from), entry.end(), 0);
  if (it == entry.end()) return 0;
  return static_cast<std::size_t>(it - entry.begin()) + 1;
}

std::size_t Fixed(std::span<const std::uint8_t> entry, std::size_t size) {
  return entry.size() >= size ? size : 0;
}

}  // namespace

std::size_t EntrySize(std::span<const std::uint8_t> entry) {
  if (entry.empty()) return 0;
  switch (static_cast<ElementType>(entry[0])) {
    case ElementType::kAlias:
      return Fixed(entry, kAliasEntrySize);
    case ElementType::kTextC:
      // The count byte must exist before it is read.
      if (entry.size() < 2) return 0;
      return Fixed(entry, 2u + entry[1]);
    case ElementType::kOChar:
    case ElementType::kMChar:
    case ElementType::kMacro:
      return ZeroTerminated(entry, 1);
    case ElementType::kDate:
      return Fixed(entry, kDateEntrySize);
    case ElementType::kIr:
      return Fixed(entry, kIrEntrySize);
    case ElementType::kLogical:
      return Fixed(entry, kLogicalEntrySize);
    case ElementType::kNumeric:
      return Fixed(entry, kNumericEntrySize);
    case ElementType::kVnam:
      return ZeroTerminated(entry, kVnamNameAt);
  }
  return 0;
}

}  // namespace format
