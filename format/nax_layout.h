// The compiled program file (.NAX): the layouts that the compiler's writer
// and the runtime's loader share. Integers little-endian, unsigned unless
// marked. Pure layout: no I/O here.
//
// File: header, global glossary block, procedure name table block,
// instruction records, end-of-file record (a zero length word).
//
// Header (32 bytes; 16 in the release 1.1 form, which ends after offset 15):
//   OFFSET  SIZE  FIELD
//      0      2   signature "NX"
//      2      1   version byte 1 (1)
//      3      1   version byte 2 (20)
//      4      4   first record offset
//      8      4   file size, end-of-file record included
//     12      2   glossary request (signed), at least 128
//     14      2   dynamic index buffers: 0, or 0x8000 | free-glossary minimum
//     16      2   release marker 0xFFFF (32-byte form only)
//     18      2   GETPOOL request: 0 none, 0xFFFF smallest, else bytes
//     20     12   reserved, zero
// A reader tells the forms apart by the word at 16: 0xFFFF is the marker;
// anything else is the glossary block's length word of a 16-byte header.
//
// Global glossary block: word L (<= 12288), then L bytes of entries.
// Procedure name table block: word N (12 per entry), then entries of
//   8 bytes name (upper case, zero padded) + 4 bytes first-record offset.
//
// Instruction record:
//   OFFSET  SIZE  FIELD
//      0      2   length n: bytes after this word (>= 12; record <= 4096)
//      2      4   label word: target record offset, or 0
//      6      2   error code (0 in a finished file)
//      8      2   line number in its own source file
//     10      1   section flags 0x80 source, 0x40 local glossary,
//                 0x20 function list, 0x10 operand list
//     11      1   zero
//     12      2   verb code
//     14  n - 12  the present sections, in flag order:
//       0x80 source text: byte T, T bytes (text and its zero byte)
//       0x40 local glossary: word G (<= 1000), G bytes of entries
//       0x20 function list: word F, byte count (<= 100), entries of
//            word code, byte result type, word IR reference, byte k, then
//            k arguments of byte type, byte count c, c element words
//       0x10 operand list: word P, byte count (<= 100), items of
//            byte 0, byte count c (1-100), c element words
#ifndef FORMAT_NAX_LAYOUT_H_
#define FORMAT_NAX_LAYOUT_H_

#include <cstddef>
#include <cstdint>

namespace format {

// Header.
inline constexpr std::uint8_t kSignature0 = 'N';
inline constexpr std::uint8_t kSignature1 = 'X';
inline constexpr std::uint8_t kVersion1 = 1;
inline constexpr std::uint8_t kVersion2 = 20;
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kRel11HeaderSize = 16;
inline constexpr std::size_t kSignatureAt = 0;
inline constexpr std::size_t kVersion1At = 2;
inline constexpr std::size_t kVersion2At = 3;
inline constexpr std::size_t kFirstRecordAt = 4;
inline constexpr std::size_t kFileSizeAt = 8;
inline constexpr std::size_t kGlossaryRequestAt = 12;
inline constexpr std::size_t kDynamicBuffersAt = 14;
inline constexpr std::size_t kReleaseMarkerAt = 16;
inline constexpr std::size_t kGetpoolRequestAt = 18;
inline constexpr std::size_t kReservedAt = 20;
inline constexpr std::uint16_t kReleaseMarker = 0xFFFF;
inline constexpr std::uint16_t kGetpoolSmallest = 0xFFFF;
inline constexpr std::uint16_t kDynamicBuffersOn = 0x8000;
inline constexpr std::uint16_t kDefaultFreeGlossaryMinimum = 256;
inline constexpr int kMinGlossaryRequest = 128;

// Blocks.
inline constexpr std::size_t kMaxGlobalGlossary = 12288;
inline constexpr std::size_t kProcEntrySize = 12;
inline constexpr std::size_t kProcNameSize = 8;
inline constexpr std::size_t kProcOffsetAt = 8;
inline constexpr int kMaxProcedures = 199;

// Records.
inline constexpr std::size_t kMaxRecordSize = 4096;  // whole record, length word included
inline constexpr std::size_t kRecordHeadSize = 14;   // length word through verb code
inline constexpr std::size_t kMinRecordLength = 12;  // the length word's smallest value
inline constexpr std::size_t kLengthAt = 0;
inline constexpr std::size_t kLabelWordAt = 2;
inline constexpr std::size_t kErrorCodeAt = 6;
inline constexpr std::size_t kLineNumberAt = 8;
inline constexpr std::size_t kSectionFlagsAt = 10;
inline constexpr std::size_t kZeroByteAt = 11;
inline constexpr std::size_t kVerbCodeAt = 12;
inline constexpr std::size_t kSectionsAt = 14;

inline constexpr std::uint8_t kHasSourceText = 0x80;
inline constexpr std::uint8_t kHasLocalGlossary = 0x40;
inline constexpr std::uint8_t kHasFunctionList = 0x20;
inline constexpr std::uint8_t kHasOperandList = 0x10;

inline constexpr std::size_t kMaxSourceText = 254;    // statement characters, zero byte not counted
inline constexpr std::size_t kMaxLocalGlossary = 1000;
inline constexpr int kMaxFunctions = 100;            // entries of one function list
inline constexpr int kMaxOperands = 100;             // operand expressions of one record
inline constexpr int kMaxElements = 100;             // element words of one expression

// Pass-1 label word: byte 0 label kind, byte 1 depth, bytes 2-3 label count.
inline constexpr std::size_t kLabelKindAt = 0;
inline constexpr std::size_t kLabelDepthAt = 1;
inline constexpr std::size_t kLabelStartAt = 2;

}  // namespace format

#endif  // FORMAT_NAX_LAYOUT_H_
