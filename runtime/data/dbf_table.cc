/*
 * Keeps the header and field list of one table file in memory and does the record reads and writes
 * through a DOS handle. Open fills both from the file, and every record position is then worked
 * out from the header's lengths. Successful record writes mark the header dirty, and FlushHeader
 * later brings the date and count on file up to date. The free functions at the end work on a
 * caller's record buffer, not on the file: they place field text in it or read values out of it.
 */
#include "runtime/data/dbf_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "format/bytes.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/file_io.h"

namespace runtime::data {

using format::Result;
using format::Status;

namespace {

// Changes ASCII letters only; other bytes, accented letters included, compare as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whole numbers of up to 15 digits and the powers of ten up to 1e15 are
// exact doubles.
constexpr int kExactDigits = 15;
// Indexed by the number of decimals, which cannot pass 15 when the whole number has at most 15
// digits.
constexpr std::array<double, kExactDigits + 1> kPowersOfTen = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

// The header is checked before its field count sizes the descriptor buffer, as a negative count
// would ask for a huge one. On failure the handle is left open for the caller.
Result<DbfTable> DbfTable::Open(platform::Dos& dos, int handle) {
  DbfTable t(dos, handle);
  std::array<std::uint8_t, kDbfHeaderSize> head{};
  Status s = ReadAt(dos, handle, 0, head);
  if (!s.ok()) return s;
  t.header_ = DecodeDbfHeader(head);
  s = CheckDbfHeader(t.header_);
  if (!s.ok()) return s;
  std::vector<std::uint8_t> desc(static_cast<std::size_t>(t.header_.field_count()) *
                                 kDbfDescriptorSize);
  s = ReadAt(dos, handle, kDbfHeaderSize, desc);
  if (!s.ok()) return s;
  auto fields = DecodeFields(t.header_, desc);
  if (!fields.ok()) return fields.status();
  t.fields_ = std::move(*fields);
  return t;
}

// Every check comes before the one write at the end, so a refused field list leaves the file
// untouched.
Status DbfTable::Create(platform::Dos& dos, int handle, std::span<const FieldSpec> fields,
                        DbfDate today) {
  if (fields.empty() || fields.size() > static_cast<std::size_t>(kMaxFields)) {
    return code::kInvalidHeader;
  }
  // Starts at 1 for the deletion flag.
  int record_length = 1;
  bool memo = false;
  for (const FieldSpec& f : fields) {
    switch (f.type) {
      case 'C':
      case 'N':
      case 'D':
      case 'L':
      case 'M':
        break;
      default:
        return code::kInvalidElementType;
    }
    if (f.type == 'M') memo = true;
    record_length += f.length;
  }
  if (record_length > kMaxRecordLength) return code::kRecordTooLong;
  DbfHeader h;
  h.version = memo ? kDbfVersionWithMemo : kDbfVersionPlain;
  h.last_update = today;
  h.record_count = 0;
  // For two fields of lengths 10 and 8 the header is 3 x 32 + 1 = 97 bytes and the record 19. The
  // buffer then has 98 bytes, with 0x0D at index 96 and 0x1A at 97.
  h.header_length = static_cast<std::uint16_t>((fields.size() + 1) * kDbfDescriptorSize + 1);
  h.record_length = static_cast<std::uint16_t>(record_length);
  std::vector<std::uint8_t> bytes(h.header_length + 1u, 0);
  EncodeDbfHeader(h, std::span(bytes).first<kDbfHeaderSize>());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto d = EncodeField(fields[i]);
    std::copy(d.begin(), d.end(), bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * 32));
  }
  bytes[h.header_length - 1u] = kDescriptorEnd;
  bytes[h.header_length] = kEndOfData;
  return WriteAt(dos, handle, 0, bytes);
}

bool DbfTable::has_memo() const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [](const FieldInfo& f) { return f.type == 'M'; });
}

// With duplicate names the first field wins. Pseudo-fields are passed over, so "(EOF)" does not
// find them.
int DbfTable::FindField(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string& n = fields_[i].name;
    if (n.size() != name.size() || fields_[i].type == 'U') continue;
    bool same = true;
    for (std::size_t k = 0; k < n.size() && same; ++k) same = Upper(n[k]) == Upper(name[k]);
    if (same) return static_cast<int>(i);
  }
  return -1;
}

// Widened to 64 bits before multiplying, since count times length can pass 32 bits. With a 97-byte
// header and 19-byte records, record 3 starts at 97 + 2 x 19 = 135. The number after the last
// record gives the place of the end-of-data byte.
std::uint64_t DbfTable::RecordOffset(std::uint32_t r) const {
  return header_.header_length + (static_cast<std::uint64_t>(r) - 1) * header_.record_length;
}

// Does not compare r with the record count, unlike ReadRecords.
Status DbfTable::ReadRecord(std::uint32_t r, std::span<std::uint8_t> buf) {
  assert(buf.size() == header_.record_length && r >= 1);
  return ReadAt(*dos_, handle_, RecordOffset(r), buf);
}

Status DbfTable::ReadRecords(std::uint32_t first, std::span<std::uint8_t> buf) {
  assert(buf.size() % header_.record_length == 0 && first >= 1);
  const std::uint64_t n = buf.size() / header_.record_length;
  // With 10 records, reading 2 from record 9 gives 8 + 2 = 10 and passes; reading 3 gives 11 and
  // is refused.
  if (first - 1 + n > header_.record_count) return code::kShortRead;
  return ReadAt(*dos_, handle_, RecordOffset(first), buf);
}

Status DbfTable::WriteRecord(std::uint32_t r, std::span<const std::uint8_t> buf) {
  assert(buf.size() == header_.record_length && r >= 1 && r <= header_.record_count);
  if (read_only_) return code::kWriteRefused;
  Status s = WriteAt(*dos_, handle_, RecordOffset(r), buf);
  if (!s.ok()) return s;
  // The count is unchanged, so the next flush writes the header only if the date differs.
  header_dirty_ = true;
  return Status();
}

// The new record goes over the old end-of-data byte, and a new one follows it. The caller's buffer
// is blanked before the write, so it has lost its old contents even when the write fails.
Status DbfTable::AppendBlank(std::span<std::uint8_t> buf) {
  const std::size_t n = header_.record_length;
  assert(buf.size() == n || buf.size() == n + 1);
  if (read_only_) return code::kWriteRefused;
  // One more record would wrap the 32-bit count to 0.
  if (header_.record_count == std::numeric_limits<std::uint32_t>::max()) {
    return code::kSeekElsewhere;
  }
  const std::uint64_t at = RecordOffset(header_.record_count + 1);
  Status s;
  if (buf.size() == n + 1) {
    // The blank record and the end-of-data byte in one write, straight from
    // the caller's buffer.
    std::memset(buf.data(), ' ', n);
    buf[n] = kEndOfData;
    s = WriteAt(*dos_, handle_, at, buf);
  } else if (n <= kMaxRecordLength) {
    // The buffer has no room for the end-of-data byte, so both are put together in a local copy to
    // keep it one write.
    std::fill(buf.begin(), buf.end(), ' ');
    std::array<std::uint8_t, kMaxRecordLength + 1> out;
    std::copy(buf.begin(), buf.end(), out.begin());
    out[n] = kEndOfData;
    s = WriteAt(*dos_, handle_, at, std::span<const std::uint8_t>(out.data(), n + 1));
  } else {
    // A table made elsewhere may have longer records than ours: two writes.
    std::fill(buf.begin(), buf.end(), ' ');
    s = WriteAt(*dos_, handle_, at, buf);
    if (s.ok()) {
      const std::uint8_t end = kEndOfData;
      s = WriteAt(*dos_, handle_, at + n, std::span<const std::uint8_t>(&end, 1));
    }
  }
  if (!s.ok()) return s;
  // Reached only after the bytes are written; after a failure the count stands, and another append
  // starts at the same offset.
  ++header_.record_count;
  header_dirty_ = true;
  count_changed_ = true;
  return Status();
}

Status DbfTable::WriteHeaderBytes(DbfDate today) {
  // Bytes 1..7 (date and count) alone: the rest of the header stays as the
  // file has it (the open marks may be another line's), and the file ends
  // up as if the 32 bytes had been read back, patched and written, with one
  // DOS write instead of a read and a write.
  std::array<std::uint8_t, kDbfUpdateBytes> bytes;
  EncodeDbfUpdate(today, header_.record_count, bytes);
  Status s = WriteAt(*dos_, handle_, kDbfUpdateYearAt, bytes);
  if (!s.ok()) return s;
  // Memory holds the date in its stored form, so FlushHeader compares against what the file has.
  header_.last_update = StoredDbfDate(today);
  return Status();
}

// The flags are cleared only after a successful write, so a failed flush can be tried again. A
// table with nothing to flush succeeds even when read-only.
Status DbfTable::FlushHeader(DbfDate today) {
  if (!header_dirty_) return Status();
  if (read_only_) return code::kWriteRefused;
  if (count_changed_ || !(today == header_.last_update)) {
    Status s = WriteHeaderBytes(today);
    if (!s.ok()) return s;
  }
  header_dirty_ = false;
  count_changed_ = false;
  return Status();
}

Status DbfTable::Zap(DbfDate today) {
  if (read_only_) return code::kWriteRefused;
  header_.record_count = 0;
  // Set before the write: if it fails, the count in memory is already 0 and a later FlushHeader
  // still writes it.
  count_changed_ = true;
  header_dirty_ = true;
  Status s = WriteHeaderBytes(today);
  if (!s.ok()) return s;
  header_dirty_ = false;
  count_changed_ = false;
  const std::uint8_t eod = kEndOfData;
  // This is where record 1 would start. The cut below leaves the file as long as Create makes it,
  // one byte past the header.
  s = WriteAt(*dos_, handle_, header_.header_length, std::span(&eod, 1));
  if (!s.ok()) return s;
  return TruncateAt(*dos_, handle_, header_.header_length + 1u);
}

// The two words are not adjacent, hence two writes. If the second fails, the first is already on
// file while memory keeps both old marks. The read-only setting is not consulted, and no flush is
// needed, as FlushHeader does not write these bytes.
Status DbfTable::WriteMarks(std::uint16_t mark_handle, std::uint16_t mark_stamp) {
  std::array<std::uint8_t, 2> w{};
  format::StoreU16(w, mark_handle);
  Status s = WriteKeepingStamp(*dos_, handle_, kDbfMarkHandleAt, w);
  if (!s.ok()) return s;
  format::StoreU16(w, mark_stamp);
  s = WriteKeepingStamp(*dos_, handle_, kDbfMarkStampAt, w);
  if (!s.ok()) return s;
  header_.mark_handle = mark_handle;
  header_.mark_stamp = mark_stamp;
  return Status();
}

// Returns a view into the record buffer, not a copy: it changes with the buffer and must not
// outlive it.
std::string_view FieldBytes(std::span<const std::uint8_t> record, const FieldInfo& f) {
  assert(f.offset + f.length <= record.size());
  return std::string_view(reinterpret_cast<const char*>(record.data()) + f.offset, f.length);
}

// The text must not overlap the field it is copied to, because memcpy does not allow that. In a
// field of 4, "AB", a NUL and "CD" become "AB" and two blanks.
void PutCharField(std::span<std::uint8_t> record, const FieldInfo& f, std::string_view text) {
  assert(f.offset + f.length <= record.size());
  std::size_t n = std::min<std::size_t>(text.size(), f.length);
  const std::size_t nul = text.substr(0, n).find('\0');
  if (nul != std::string_view::npos) n = nul;
  auto out = record.subspan(f.offset, f.length);
  if (n > 0) std::memcpy(out.data(), text.data(), n);  // an empty text may have no bytes at all
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), ' ');
}

// The text is not checked to be a number. "12.5" gets two leading blanks in a field of 6, and
// becomes "***" in a field of 3.
void PutNumericText(std::span<std::uint8_t> record, const FieldInfo& f, std::string_view text) {
  assert(f.offset + f.length <= record.size());
  auto out = record.subspan(f.offset, f.length);
  if (text.size() > f.length) {
    std::fill(out.begin(), out.end(), '*');
    return;
  }
  const std::size_t pad = f.length - text.size();
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pad), ' ');
  std::memcpy(out.data() + pad, text.data(), text.size());
}

void PutLogicalField(std::span<std::uint8_t> record, const FieldInfo& f, bool value) {
  assert(f.offset + f.length <= record.size());
  // Must come before the length less one below, which would wrap to a huge size for a zero length.
  if (f.length == 0) return;
  record[f.offset] = value ? 'T' : 'F';
  auto rest = record.subspan(f.offset + 1u, f.length - 1u);
  std::fill(rest.begin(), rest.end(), ' ');
}

void PutDateField(std::span<std::uint8_t> record, const FieldInfo& f, std::string_view yyyymmdd) {
  PutCharField(record, f, yyyymmdd);
}

void PutMemoBlock(std::span<std::uint8_t> record, const FieldInfo& f, std::uint32_t block) {
  if (block == 0) {
    PutCharField(record, f, "");
    return;
  }
  std::array<char, 32> digits{};
  // A 32-bit number has at most 10 digits, so 16 places always suffice and the error code can be
  // ignored.
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + 16, block);
  (void)ec;
  std::size_t n = static_cast<std::size_t>(end - digits.data());
  // Block 37 in a field with 2 decimals is written as "37.00". The zeros stop when the 32-byte
  // buffer is full, since the decimals byte can be as large as 255.
  if (f.decimals > 0) {
    digits[n++] = '.';
    for (int i = 0; i < f.decimals && n < digits.size(); ++i) digits[n++] = '0';
  }
  PutNumericText(record, f, std::string_view(digits.data(), n));
}

// Only the first character counts; a blank, "?" or empty text is false.
bool ReadLogical(std::string_view text) {
  if (text.empty()) return false;
  const char c = Upper(text[0]);
  return c == 'Y' || c == 'T';
}

// Gathers the digits into one whole number and counts those after the point. "-12.50" gives 1250
// with 2 decimals, so 1250 / 100 = 12.5, then the sign is put back. Reading stops at the first
// character that does not fit.
double ReadNumber(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && *p == ' ') ++p;
  if (p == end) return 0.0;
  if (*p == '*') return std::numeric_limits<double>::max();
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Accept only digits and one point, as a record holds them; from_chars
  // would also take forms ("inf", exponents) a field never holds.
  const char* const start = p;
  std::uint64_t m = 0;  // wraps past 19 digits, and is not used then
  // The cast turns characters below "0" into large values, so one comparison tests both ends of
  // the range.
  while (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
    m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    ++p;
  }
  int decimals = 0;
  const bool point = p < end && *p == '.';
  if (point) {
    const char* const first = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
      m = m * 10 + static_cast<std::uint64_t>(*p - '0');
      ++p;
    }
    decimals = static_cast<int>(p - first);
  }
  // The point lies between start and p, so it is taken off. Leading zeros count as digits and can
  // send a small number down the longer path.
  const int digits = static_cast<int>(p - start) - (point ? 1 : 0);
  if (digits == 0) return 0.0;
  double v = 0.0;
  if (digits <= kExactDigits) {
    // Most fields hold at most 15 digits: their digits are a whole number
    // that a double holds exactly, and so is the power of ten of the
    // decimals, so the one division is rounded as the full conversion
    // rounds (and costs a tenth of it).
    v = static_cast<double>(m);
    if (decimals > 0) v /= kPowersOfTen[static_cast<std::size_t>(decimals)];
  } else {
    // Converts the text again rather than using m, which may have wrapped by now.
    auto r = std::from_chars(start, p, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return 0.0;
  }
  return negative ? -v : v;
}

// The range is tested before the cast, which is undefined for a double outside 32 bits. A field of
// asterisks reads as the largest double and so gives 0; "37.00" gives 37.
std::uint32_t ReadMemoBlock(std::string_view text) {
  double v = ReadNumber(text);
  if (!(v >= 1.0) || v > 4294967295.0) return 0;
  return static_cast<std::uint32_t>(v);
}

}  // namespace runtime::data
