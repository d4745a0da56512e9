/*
 * Builds the file image of a structure-extended table from a list of fields and reads such a table
 * back into field specs. Writing goes from StructureExtendedSize through EncodeStructureExtended
 * to one DOS write; reading first checks the table's shape, then turns each record into a
 * FieldSpec and adds up the record length. Both directions depend on the four-field layout in
 * kFields and the offsets in the header.
 */
#include "runtime/data/structure_extended.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "format/bytes.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/transfer_format.h"

namespace runtime::data {
namespace {

// The lengths add up to 17; with the delete flag byte in front that makes kStructureRecordLength,
// 18, so the two must change together.
const FieldSpec kFields[kStructureFieldCount] = {
    {"FIELD_NAME", 'C', 10, 0},
    {"FIELD_TYPE", 'C', 1, 0},
    {"FIELD_LEN", 'N', 3, 0},
    {"FIELD_DEC", 'N', 3, 0},
};

// Pads to three columns, so 20 becomes " 20". A number too wide for `out` leaves the field all
// blank instead of being cut to wrong digits. The length test also covers text truncated by
// snprintf, since n is the untruncated length.
void PutRightAligned(std::span<std::uint8_t> out, int value) {
  char buf[8];
  const int n = std::snprintf(buf, sizeof buf, "%3d", value);
  const std::size_t len = static_cast<std::size_t>(n);
  std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(' '));
  if (len <= out.size()) {
    std::copy_n(buf, len, out.end() - static_cast<std::ptrdiff_t>(len));
  }
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A FIELD_LEN or FIELD_DEC of 0..255, or -1 for anything else.
int ByteCount(std::string_view text) {
  const double v = ReadNumber(text);
  // The range is tested before the cast, and the negated form also refuses a NaN. 2.5 fails the
  // floor test.
  if (!(v >= 0 && v <= 255) || v != std::floor(v)) return -1;
  return static_cast<int>(v);
}

}  // namespace

std::span<const FieldSpec, kStructureFieldCount> StructureExtendedFields() {
  return std::span<const FieldSpec, kStructureFieldCount>(kFields);
}

// The extra 1 is the end byte, so a table describing no fields takes 161 + 0 + 1 = 162 bytes.
std::size_t StructureExtendedSize(std::size_t field_count) {
  return kStructureHeaderLength + field_count * kStructureRecordLength + 1;
}

void EncodeStructureExtended(std::span<const FieldInfo> fields, DbfDate today,
                             std::span<std::uint8_t> out) {
  // Bytes not set below, such as the reserved part of the header, have to be zero in the file.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  DbfHeader h;
  h.version = kDbfVersionPlain;
  h.last_update = today;
  h.record_count = static_cast<std::uint32_t>(fields.size());
  h.header_length = kStructureHeaderLength;
  h.record_length = kStructureRecordLength;
  EncodeDbfHeader(h, out.first<kDbfHeaderSize>());
  for (std::size_t i = 0; i < kStructureFieldCount; ++i) {
    const auto d = EncodeField(kFields[i]);
    // The last descriptor starts at 32 + 32 * 3 = 128 and ends just before the 0x0D at offset 160.
    std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(32 + 32 * i));
  }
  out[kStructureHeaderLength - 1] = kDescriptorEnd;
  std::size_t at = kStructureHeaderLength;
  for (const FieldInfo& f : fields) {
    auto rec = out.subspan(at, kStructureRecordLength);
    // Blanks first: this sets the not-deleted flag and pads names shorter than 10 characters.
    std::fill(rec.begin(), rec.end(), static_cast<std::uint8_t>(' '));
    // A field of type 'U' gets a blank name, which ReadStructureExtended refuses as an empty one.
    const std::string_view name = f.type == 'U' ? std::string_view() : std::string_view(f.name);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kMaxFieldNameLength),
                rec.begin() + kStructureNameAt);
    rec[kStructureTypeAt] = static_cast<std::uint8_t>(f.type);
    PutRightAligned(rec.subspan(kStructureLenAt, 3), f.length);
    PutRightAligned(rec.subspan(kStructureDecAt, 3), f.decimals);
    at += kStructureRecordLength;
  }
  out[at] = kEndOfData;
}

format::Status WriteStructureExtended(platform::Dos& dos, int handle,
                                      std::span<const FieldInfo> fields, DbfDate today) {
  // Sized for kMaxFields records; more fields than that would make first(size) run past the array.
  std::array<std::uint8_t, kStructureHeaderLength + kMaxFields * kStructureRecordLength + 1>
      bytes{};
  const std::size_t size = StructureExtendedSize(fields.size());
  EncodeStructureExtended(fields, today, std::span(bytes).first(size));
  auto n = dos.Write(handle, std::span<const std::uint8_t>(bytes.data(), size));
  if (!n.ok()) return MapDosError(n.error());
  // DOS reports a full disk as a successful write of fewer bytes, so the count needs its own test.
  if (*n != size) return code::kShortWrite;
  return format::Status();
}

format::Result<std::vector<FieldSpec>> ReadStructureExtended(DbfTable& table) {
  static constexpr char kTypes[kStructureFieldCount] = {'C', 'C', 'N', 'N'};
  // The record length must match before any read, because `rec` below holds exactly 18 bytes.
  // Field names are not compared, only count, types and total length.
  if (table.field_count() != kStructureFieldCount ||
      table.record_length() != kStructureRecordLength || table.record_count() == 0 ||
      table.record_count() >= kMaxStructureRecords) {
    return code::kNotStructureExtended;
  }
  for (int i = 0; i < kStructureFieldCount; ++i) {
    if (table.field(i).type != kTypes[i]) return code::kNotStructureExtended;
  }
  std::vector<FieldSpec> specs;
  specs.reserve(table.record_count());
  std::array<std::uint8_t, kStructureRecordLength> rec{};
  // Starts at 1 for the delete flag byte that precedes the fields of a record.
  int record_length = 1;
  for (std::uint32_t r = 1; r <= table.record_count(); ++r) {
    format::Status s = table.ReadRecord(r, rec);
    if (!s.ok()) return s;
    FieldSpec f;
    const std::string_view name = FieldBytes(rec, table.field(0));
    for (char c : name) {
      if (c == ' ' || c == '\0' || f.name.size() == kMaxFieldNameLength) break;
      f.name.push_back(Upper(c));
    }
    if (f.name.empty()) return code::kNotStructureExtended;
    f.type = Upper(FieldBytes(rec, table.field(1))[0]);
    const int length = ByteCount(FieldBytes(rec, table.field(2)));
    const int decimals = ByteCount(FieldBytes(rec, table.field(3)));
    // A blank length reads as 0 and is refused, while blank decimals pass as 0.
    if (length <= 0 || decimals < 0) return code::kNotStructureExtended;
    f.length = static_cast<std::uint8_t>(length);
    f.decimals = static_cast<std::uint8_t>(decimals);
    record_length += length;
    specs.push_back(std::move(f));
  }
  // Tested after the loop, so a malformed record anywhere gives kNotStructureExtended even when
  // the sum is also too large.
  if (record_length > kMaxRecordLength) return code::kRecordTooLong;
  return specs;
}

}  // namespace runtime::data
