// The structure-extended table: one record per field of a table, written
// by COPY TO ... STRUCTURE EXTENDED (and empty by CREATE), read back by
// CREATE ... FROM to build a new table.
//
// File layout; integers little-endian.
//   OFFSET  SIZE  FIELD
//      0      1   0x03
//      1      3   last update: year - 1900, month, day (today)
//      4      4   record count: the fields described (0 for CREATE)
//      8      2   header length 161
//     10      2   record length 18
//     12     20   zero
//     32    128   four descriptors: FIELD_NAME C 10, FIELD_TYPE C 1,
//                 FIELD_LEN N 3, FIELD_DEC N 3
//    160      1   0x0D
//    161  18 x n  records, then one byte 0x1A
//
// Record (18 bytes):
//   OFFSET  SIZE  FIELD
//      0      1   blank (not deleted)
//      1     10   FIELD_NAME, blank-padded
//     11      1   FIELD_TYPE, the type letter
//     12      3   FIELD_LEN, right-aligned with leading blanks
//     15      3   FIELD_DEC, right-aligned with leading blanks
#ifndef RUNTIME_DATA_STRUCTURE_EXTENDED_H_
#define RUNTIME_DATA_STRUCTURE_EXTENDED_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/data/dbf_layout.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/limits.h"

namespace runtime::data {

inline constexpr int kStructureFieldCount = 4;
inline constexpr std::uint16_t kStructureHeaderLength = 161;
inline constexpr std::uint16_t kStructureRecordLength = 18;
inline constexpr std::size_t kStructureNameAt = 1;
inline constexpr std::size_t kStructureTypeAt = 11;
inline constexpr std::size_t kStructureLenAt = 12;
inline constexpr std::size_t kStructureDecAt = 15;
// CREATE ... FROM takes fewer than this many records.
inline constexpr std::uint32_t kMaxStructureRecords = 129;

// The four fields of a structure-extended table.
std::span<const FieldSpec, kStructureFieldCount> StructureExtendedFields();

// The whole file describing `fields` (empty for CREATE): header, records
// and the final 0x1A.
std::size_t StructureExtendedSize(std::size_t field_count);
// REQUIRES: out.size() == StructureExtendedSize(fields.size()), and at
// most kMaxFields fields.
void EncodeStructureExtended(std::span<const FieldInfo> fields, DbfDate today,
                             std::span<std::uint8_t> out);
// Writes it through `handle` (a new, empty file).
format::Status WriteStructureExtended(platform::Dos& dos, int handle,
                                      std::span<const FieldInfo> fields, DbfDate today);

// The fields a structure-extended table describes, as CREATE ... FROM reads
// them: 33 for a table that is not one (field count, record length, types
// C C N N, no record or 129 records or more: a table of no fields
// would not open), an empty name, a length of 0 or one above
// 255 (a descriptor keeps one byte: cutting 256 to 0 would make a field
// of no bytes), decimals above 255 or not a whole number; 137 when the record
// length described reaches 4001. Names are cut at the first blank and at
// 10 characters and upper-cased; type letters upper-cased.
format::Result<std::vector<FieldSpec>> ReadStructureExtended(DbfTable& table);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_STRUCTURE_EXTENDED_H_
