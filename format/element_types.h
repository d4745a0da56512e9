// Element types: the type byte of a glossary entry, and the entry sizes.
// Entries stand back to back in a glossary; an entry's size follows from its
// type byte and, for the text types, its contents (the `gelesz` rule).
//
//   TYPE  NAME        SIZE    LAYOUT
//   'A'   ET_ALIAS    5       type; word alias (0 = M, 1-10 = area, else a
//                             global ref to a VNAM); word global ref to the
//                             VNAM of the field or variable name
//   'B'   ET_TEXTC    2 + n   type; byte n; n characters
//   'C'   ET_OCHAR    2 + n   type; n characters; zero byte
//   'D'   ET_DATE     9       type; 8-byte double (the compiler makes none)
//   'E'   ET_MCHAR    2 + n   type; n characters holding "&"; zero byte
//   'I'   ET_IR       3       type; 0xFF; 0xFF
//   'L'   ET_LOGICAL  2       type; 0 or 1
//   'N'   ET_NUMERIC  9       type; 8-byte IEEE 754 double
//   'V'   ET_VNAM     7 + n   type; 00 FF FF 00 00; n name chars (1-10); zero
//   'Y'   ET_MACRO    2 + n   type; n characters, upper case; zero byte
#ifndef FORMAT_ELEMENT_TYPES_H_
#define FORMAT_ELEMENT_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace format {

enum class ElementType : std::uint8_t {
  kAlias = 'A',    // ET_ALIAS
  kTextC = 'B',    // ET_TEXTC
  kOChar = 'C',    // ET_OCHAR
  kDate = 'D',     // ET_DATE
  kMChar = 'E',    // ET_MCHAR
  kIr = 'I',       // ET_IR
  kLogical = 'L',  // ET_LOGICAL
  kNumeric = 'N',  // ET_NUMERIC
  kVnam = 'V',     // ET_VNAM
  kMacro = 'Y',    // ET_MACRO
};

inline constexpr std::size_t kAliasEntrySize = 5;
inline constexpr std::size_t kDateEntrySize = 9;
inline constexpr std::size_t kIrEntrySize = 3;
inline constexpr std::size_t kLogicalEntrySize = 2;
inline constexpr std::size_t kNumericEntrySize = 9;
inline constexpr std::size_t kVnamHeadSize = 6;  // type and the five initial bytes
inline constexpr std::size_t kVnamNameAt = 6;
inline constexpr std::size_t kMaxNameLength = 10;  // language names, significant to 10

bool IsKnownElementType(std::uint8_t type);

// The size of the entry that starts at entry[0], read from its own bytes
// (gelesz). Returns 0 when the type byte is unknown, or when the entry does
// not fit in `entry` (no zero byte before the end, a TEXTC count past the
// end): a reader takes 0 as a damaged glossary.
std::size_t EntrySize(std::span<const std::uint8_t> entry);

}  // namespace format

#endif  // FORMAT_ELEMENT_TYPES_H_
