/*
 * Translates the fixed-size header and field descriptors between file bytes and structs, keeping
 * no state between calls. Decoding the header only copies values; CheckDbfHeader then judges them,
 * and DecodeFields walks the descriptors while adding up where each field starts in the record.
 * The encoders go the other way, and the date and count part stands alone so that it can be
 * rewritten without touching the rest of the header.
 */
#include "runtime/data/dbf_layout.h"

#include <algorithm>

#include "format/bytes.h"
#include "runtime/data/data_errors.h"

namespace runtime::data {

using format::Status;

DbfHeader DecodeDbfHeader(std::span<const std::uint8_t, kDbfHeaderSize> b) {
  DbfHeader h;
  h.version = b[kDbfVersionAt];
  // The year byte covers 1900 to 2155; month and day are taken as stored, with no calendar check.
  h.last_update = DbfDate{1900 + b[kDbfUpdateYearAt], b[kDbfUpdateMonthAt], b[kDbfUpdateDayAt]};
  h.record_count = format::LoadU32At(b, kDbfRecordCountAt);
  h.header_length = format::LoadU16At(b, kDbfHeaderLengthAt);
  h.record_length = format::LoadU16At(b, kDbfRecordLengthAt);
  h.mark_handle = format::LoadU16At(b, kDbfMarkHandleAt);
  h.mark_stamp = format::LoadU16At(b, kDbfMarkStampAt);
  return h;
}

// The span starts at header byte 1, so each index is taken relative to the year byte: the count
// lands at index 3.
void EncodeDbfUpdate(const DbfDate& date, std::uint32_t record_count,
                     std::span<std::uint8_t, kDbfUpdateBytes> b) {
  // One byte: year - 1900, so that 2000 and later stay apart from 1900..1999
  // and agree with LUPDATE(), which adds 1900.
  b[kDbfUpdateYearAt - kDbfUpdateYearAt] =
      static_cast<std::uint8_t>(std::clamp(date.year - 1900, 0, 255));
  b[kDbfUpdateMonthAt - kDbfUpdateYearAt] = static_cast<std::uint8_t>(date.month);
  b[kDbfUpdateDayAt - kDbfUpdateYearAt] = static_cast<std::uint8_t>(date.day);
  format::StoreU32(b.subspan<kDbfRecordCountAt - kDbfUpdateYearAt, 4>(), record_count);
}

// Must apply the same clamp and byte casts as EncodeDbfUpdate, so that the result equals what
// DecodeDbfHeader would return: year 2200 becomes 2155, 1850 becomes 1900.
DbfDate StoredDbfDate(const DbfDate& date) {
  return DbfDate{1900 + std::clamp(date.year - 1900, 0, 255), static_cast<std::uint8_t>(date.month),
                 static_cast<std::uint8_t>(date.day)};
}

void EncodeDbfHeader(const DbfHeader& h, std::span<std::uint8_t, kDbfHeaderSize> b) {
  b[kDbfVersionAt] = h.version;
  EncodeDbfUpdate(h.last_update, h.record_count, b.subspan<kDbfUpdateYearAt, kDbfUpdateBytes>());
  format::StoreU16At(b, kDbfHeaderLengthAt, h.header_length);
  format::StoreU16At(b, kDbfRecordLengthAt, h.record_length);
  format::StoreU16At(b, kDbfMarkHandleAt, h.mark_handle);
  format::StoreU16At(b, kDbfMarkStampAt, h.mark_stamp);
}

Status CheckDbfHeader(const DbfHeader& h) {
  // A header length of 65 gives one field, 64 gives none and 20 gives -1; the last two are refused
  // here.
  const int n = h.field_count();
  if (n < 1 || n > kMaxFields) return code::kInvalidHeader;
  // A record must hold its deletion flag and one byte, and fit the work
  // area's record buffer: a longer record (no table made by these rules
  // has one) would be read past the buffer.
  if (h.record_length < kMinRecordLength || h.record_length > kMaxRecordLength)
    return code::kInvalidHeader;
  return Status();
}

FieldInfo DecodeField(std::span<const std::uint8_t, kDbfDescriptorSize> b, std::uint16_t offset) {
  FieldInfo f;
  f.offset = offset;
  f.length = b[kFieldLengthAt];
  f.decimals = b[kFieldDecimalsAt];
  // An empty name makes the type "U" whatever the type byte says. The length is kept, so the
  // fields after it still get their right offsets.
  if (b[kFieldNameAt] == 0) {
    f.name = std::string(kEofFieldName);
    f.type = 'U';
    return f;
  }
  for (std::size_t i = 0; i < kMaxFieldNameLength && b[kFieldNameAt + i] != 0; ++i) {
    f.name.push_back(static_cast<char>(b[kFieldNameAt + i]));
  }
  f.type = static_cast<char>(b[kFieldTypeAt]);
  return f;
}

std::array<std::uint8_t, kDbfDescriptorSize> EncodeField(const FieldSpec& f) {
  std::array<std::uint8_t, kDbfDescriptorSize> b{};
  // A longer name is cut at 10 characters, which leaves the eleventh byte zero as its end.
  for (std::size_t i = 0; i < f.name.size() && i < kMaxFieldNameLength; ++i) {
    char c = f.name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    b[kFieldNameAt + i] = static_cast<std::uint8_t>(c);
  }
  b[kFieldTypeAt] = static_cast<std::uint8_t>(f.type);
  b[kFieldLengthAt] = f.length;
  b[kFieldDecimalsAt] = f.decimals;
  return b;
}

format::Result<std::vector<FieldInfo>> DecodeFields(const DbfHeader& h,
                                                    std::span<const std::uint8_t> descriptors) {
  const int n = h.field_count();
  // Tested before the casts to size_t below, where a negative count would turn into a huge size.
  if (n < 1 || n > kMaxFields) return code::kInvalidHeader;
  if (descriptors.size() < static_cast<std::size_t>(n) * kDbfDescriptorSize)
    return code::kShortRead;
  std::vector<FieldInfo> fields;
  fields.reserve(static_cast<std::size_t>(n));
  // Kept in 32 bits so that the sum cannot wrap before the check against the record length.
  // Lengths 10 and 8 start at 1 and 11 and end at 19: a record length of 19 passes, 18 is refused.
  std::uint32_t offset = 1;
  for (int i = 0; i < n; ++i) {
    auto d = descriptors.subspan(static_cast<std::size_t>(i) * kDbfDescriptorSize)
                 .first<kDbfDescriptorSize>();
    FieldInfo f = DecodeField(d, static_cast<std::uint16_t>(offset));
    switch (f.type) {
      case 'C':
      case 'N':
      case 'D':
      case 'L':
      case 'M':
      case 'U':
        break;
      default:
        return code::kInvalidElementType;
    }
    offset += f.length;
    if (offset > h.record_length) return code::kInvalidHeader;
    fields.push_back(std::move(f));
  }
  return fields;
}

}  // namespace runtime::data
