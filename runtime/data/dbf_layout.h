// The DBF table file layout: a 32-byte header, 32-byte field descriptors,
// then the records, then one end-of-data byte. Pure decoding and encoding
// of header and descriptors; no I/O. Shared by the table code, the dump
// tool and the fuzz target, so all three read the bytes the same way.
//
// Header; integers little-endian.
//   OFFSET  SIZE  FIELD
//      0      1   version (read as it is, never changed by an update;
//                 0x03 for a new table, 0x83 when it has memo fields)
//      1      1   last update: year - 1900 (2026 is 126)
//      2      1   last update: month
//      3      1   last update: day
//      4      4   record count
//      8      2   header length in bytes: 32 + 32 x fields + 1
//     10      2   record length in bytes, deletion flag included
//     12      2   open mark: DOS handle of the shared file entry (0 = closed)
//     14     16   not used by this system (written as zero on create)
//     30      2   open mark: stamp of the shared file entry (0 = closed)
//
// Field descriptor (one per field from offset 32; the descriptor count is
// (header length - 33) / 32, and a 0x0D byte follows the last one).
//   OFFSET  SIZE  FIELD
//      0     11   name, upper case, NUL-padded (a NUL first byte makes the
//                 pseudo-field "(EOF)" of type "U")
//     11      1   type: "C" "N" "D" "L" "M"
//     12      4   not used (zero)
//     16      1   length in bytes
//     17      1   decimals
//     18     14   not used (zero)
//
// Records follow the header, each record length bytes: one deletion flag
// ("*" deleted, blank otherwise) and the fields in descriptor order, the
// first at offset 1. Field bytes:
//   C  text, blank-padded to the length
//   N  number right-aligned in the length with its decimals; blanks are 0;
//      a first "*" marks an overflow
//   D  "YYYYMMDD"; eight blanks are the empty date
//   L  one letter: "T" "F" (also "Y" "N" and "?" read as such)
//   M  memo block number like N (blanks for no memo)
// One byte 0x1A follows the last record.
#ifndef RUNTIME_DATA_DBF_LAYOUT_H_
#define RUNTIME_DATA_DBF_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/status.h"
#include "runtime/data/limits.h"

namespace runtime::data {

inline constexpr std::size_t kDbfVersionAt = 0;
inline constexpr std::size_t kDbfUpdateYearAt = 1;
inline constexpr std::size_t kDbfUpdateMonthAt = 2;
inline constexpr std::size_t kDbfUpdateDayAt = 3;
inline constexpr std::size_t kDbfRecordCountAt = 4;
inline constexpr std::size_t kDbfHeaderLengthAt = 8;
inline constexpr std::size_t kDbfRecordLengthAt = 10;
inline constexpr std::size_t kDbfMarkHandleAt = 12;
inline constexpr std::size_t kDbfMarkStampAt = 30;

inline constexpr std::size_t kFieldNameAt = 0;
inline constexpr std::size_t kFieldNameSize = 11;
inline constexpr std::size_t kFieldTypeAt = 11;
inline constexpr std::size_t kFieldLengthAt = 16;
inline constexpr std::size_t kFieldDecimalsAt = 17;
inline constexpr std::size_t kMaxFieldNameLength = 10;

inline constexpr std::uint8_t kDbfVersionPlain = 0x03;
inline constexpr std::uint8_t kDbfVersionWithMemo = 0x83;
inline constexpr std::uint8_t kDescriptorEnd = 0x0D;
inline constexpr std::uint8_t kEndOfData = 0x1A;
inline constexpr std::uint8_t kDeletedFlag = '*';
inline constexpr std::uint8_t kLiveFlag = ' ';

// The name of the pseudo-field of a descriptor with an empty name.
inline constexpr std::string_view kEofFieldName = "(EOF)";

// A date as the header stores it. `year` is the full year.
struct DbfDate {
  int year = 1900;
  int month = 1;
  int day = 1;
  friend bool operator==(const DbfDate&, const DbfDate&) = default;
};

struct DbfHeader {
  std::uint8_t version = kDbfVersionPlain;
  DbfDate last_update;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::uint16_t mark_handle = 0;
  std::uint16_t mark_stamp = 0;

  // (header length - 33) / 32; negative for a header shorter than 33.
  int field_count() const { return (static_cast<int>(header_length) - 33) >> 5; }
};

struct FieldInfo {
  std::string name;  // upper case as stored, at most 10 characters; "(EOF)" for "U"
  char type = 'C';
  std::uint8_t length = 0;
  std::uint8_t decimals = 0;
  std::uint16_t offset = 0;  // in the record; the first field is at 1
};

// A field as a caller describes it for a new table.
struct FieldSpec {
  std::string name;
  char type = 'C';
  std::uint8_t length = 0;
  std::uint8_t decimals = 0;
};

DbfHeader DecodeDbfHeader(std::span<const std::uint8_t, kDbfHeaderSize> bytes);
// Writes bytes 0..11, 12..13 and 30..31 of `bytes`; leaves 14..29 alone.
void EncodeDbfHeader(const DbfHeader& h, std::span<std::uint8_t, kDbfHeaderSize> bytes);
// Bytes 1..7 of the header alone: the last-update date and the record
// count, as EncodeDbfHeader writes them there.
inline constexpr std::size_t kDbfUpdateBytes = kDbfRecordCountAt + 4 - kDbfUpdateYearAt;
void EncodeDbfUpdate(const DbfDate& date, std::uint32_t record_count,
                     std::span<std::uint8_t, kDbfUpdateBytes> bytes);
// The date as a header written with it reads back (the year kept in one
// byte).
DbfDate StoredDbfDate(const DbfDate& date);

// Checks what an open relies on: field count 1..128 and record length of
// at least 2 (else 1110).
format::Status CheckDbfHeader(const DbfHeader& h);

// Decodes one descriptor; `offset` is where the field starts in the record.
FieldInfo DecodeField(std::span<const std::uint8_t, kDbfDescriptorSize> bytes,
                      std::uint16_t offset);
// A descriptor built afresh: name, type, length and decimals; all else zero.
std::array<std::uint8_t, kDbfDescriptorSize> EncodeField(const FieldSpec& f);

// Decodes and checks every descriptor of `descriptors` (field count x 32
// bytes). Types outside C N D L M U are 1062. Fields must lie inside the
// record (else 1110): a descriptor list that claims more bytes than the
// record length would otherwise make field reads run past the record buffer.
format::Result<std::vector<FieldInfo>> DecodeFields(const DbfHeader& h,
                                                    std::span<const std::uint8_t> descriptors);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DBF_LAYOUT_H_
