/*
 * Derives index keys straight from the bytes of table records. KeysOfTable decodes the table
 * header, finds the field and passes one record slice at a time to KeyOfField, which allocates the
 * key and lets KeyOfFieldInto fill it. A field type that does not fit the index travels back up as
 * false, then nullopt.
 */
#include "runtime/data/key_of_record.h"

#include <array>

#include "runtime/data/dbf_table.h"

namespace runtime::data {

double JulianDayOfText(std::string_view t) {
  if (t.size() < 8) return kEmptyDate;
  int v[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    for (int i = 0; i < widths[part]; ++i, ++at) {
      if (t[at] < '0' || t[at] > '9') return kEmptyDate;
      v[part] = v[part] * 10 + (t[at] - '0');
    }
  }
  const int y = v[0], m = v[1], d = v[2];
  if (m < 1 || m > 12 || d < 1 || d > 31) return kEmptyDate;
  // The Gregorian calendar's day count (Fliegel and Van Flandern).
  const long a = (14 - m) / 12;
  // Years are counted from March, so a leap day falls at the end of its year. For 20000101: a is
  // 1, yy 6799 and mm 10, which gives 2451545.
  const long yy = y + 4800 - a;
  const long mm = m + 12 * a - 3;
  return static_cast<double>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 -
                             32045);
}

bool KeyOfFieldInto(const NdxHeader& h, const FieldInfo& f, std::span<const std::uint8_t> record,
                    std::span<std::uint8_t> out) {
  std::string_view text = FieldBytes(record, f);
  auto bytes = out.first(h.key_length);
  if (h.key_type == KeyType::kCharacter) {
    if (f.type != 'C') return false;
    MakeCharKey(text, bytes);
    return true;
  }
  double v = 0;
  if (f.type == 'N') {
    v = ReadNumber(text);
  } else if (f.type == 'D') {
    v = JulianDayOfText(text);
  } else {
    return false;
  }
  // first<8>() requires a key length of at least 8 in a numeric index's header.
  MakeNumericKey(v, bytes.first<8>());
  return true;
}

std::optional<std::string> KeyOfField(const NdxHeader& h, const FieldInfo& f,
                                      std::span<const std::uint8_t> record) {
  std::string key(h.key_length, ' ');
  if (!KeyOfFieldInto(h, f, record,
                      std::span(reinterpret_cast<std::uint8_t*>(key.data()), key.size())))
    return std::nullopt;
  return key;
}

std::optional<std::vector<IndexEntry>> KeysOfTable(std::span<const std::uint8_t> table,
                                                   const NdxHeader& header,
                                                   std::string_view field_name) {
  if (table.size() < kDbfHeaderSize) return std::nullopt;
  const DbfHeader h = DecodeDbfHeader(table.first<kDbfHeaderSize>());
  if (!CheckDbfHeader(h).ok()) return std::nullopt;
  auto fields = DecodeFields(h, table.subspan(kDbfHeaderSize));
  if (!fields.ok()) return std::nullopt;
  // The search does not stop at a match, so the last field of that name wins; fields of type 'U'
  // are passed over.
  const FieldInfo* field = nullptr;
  for (const FieldInfo& f : *fields) {
    std::string upper(field_name);
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (f.type != 'U' && f.name == upper) field = &f;
  }
  if (field == nullptr) return std::nullopt;
  std::vector<IndexEntry> out;
  for (std::uint32_t r = 1; r <= h.record_count; ++r) {
    // Record numbers start at 1, so record 1 lies directly at header_length. The product is formed
    // in 64 bits, as count times length can exceed 32. The deletion flag is not looked at: deleted
    // records get keys too.
    const std::uint64_t at = h.header_length + std::uint64_t{r - 1} * h.record_length;
    // A table shorter than its record count says gives no keys at all, not a partial list.
    if (at + h.record_length > table.size()) return std::nullopt;
    auto key =
        KeyOfField(header, *field, table.subspan(static_cast<std::size_t>(at), h.record_length));
    if (!key) return std::nullopt;
    out.push_back({*key, r});
  }
  return out;
}

}  // namespace runtime::data
