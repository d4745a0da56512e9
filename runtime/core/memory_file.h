// The memory file of SAVE TO and RESTORE FROM (default extension "MEM"): a
// sequence of variable entries ended by one 0x1A byte. Integers
// little-endian.
//
//   OFFSET  SIZE  FIELD
//      0     11   name, upper case, zero-padded
//     11      1   type with bit 7 set: 0xC3 character, 0xCE number,
//                 0xC4 date, 0xCC logical
//     12      4   0
//     16      2   character: text length + 1; number: the bytes 12, 1;
//                 date: 0, 0; logical: 1, 0
//     18      1   0 for the public definition, else its record's depth + 1
//     19     13   0
//     32    var   character: the text and a zero byte; number and date:
//                 the 8-byte double; logical: 1 byte
//
// A bad entry read back is the trappable code 55; the file is outside
// input and is checked byte by byte, never trusted.
#ifndef RUNTIME_CORE_MEMORY_FILE_H_
#define RUNTIME_CORE_MEMORY_FILE_H_

#include <cstdint>
#include <span>

#include "format/status.h"
#include "runtime/core/dispatch.h"

namespace runtime {

inline constexpr std::size_t kMemEntryHeader = 32;
inline constexpr std::size_t kMemNameSize = 11;
inline constexpr std::size_t kMemTypeAt = 11;
inline constexpr std::size_t kMemLengthAt = 16;
inline constexpr std::size_t kMemDepthAt = 18;
inline constexpr std::uint8_t kMemEnd = 0x1A;
inline constexpr std::size_t kMemBuffer = 512;

// Restores the entries of a memory file's bytes (RESTORE FROM after its
// file is read). REQUIRES: the caller ran CLEAR MEMORY unless ADDITIVE.
format::Status RestoreEntries(Run& run, std::span<const std::uint8_t> bytes);

void RegisterMemoryFileVerbs(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_CORE_MEMORY_FILE_H_
