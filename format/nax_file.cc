/*
 * Reads and writes the file container: a header, a length-prefixed global glossary, a
 * length-prefixed procedure table, then records and a two-byte zero end record. A pass-1 file has
 * just a mostly zero header and records. The Open functions check the framing and return views
 * that hold spans into the caller's bytes, so those bytes must outlive the views; records are
 * parsed later, one per RecordCursor step. FileBuilder goes the other way: it collects parts in
 * any order and works out offsets only in Build, when the sizes are final.
 */
#include "format/nax_file.h"

#include <algorithm>
#include <cstring>

#include "format/bytes.h"
#include "format/glossary.h"

namespace format {

namespace {

bool HasSignature(std::span<const std::uint8_t> file) {
  return file.size() >= 2 && file[kSignatureAt] == kSignature0 &&
         file[kSignatureAt + 1] == kSignature1;
}

}  // namespace

// Reads the fields common to both forms first, then lets the word at 16 decide whether the longer
// header follows. Offsets and sizes are returned as found; CompiledFileView::Open compares them
// with the real bytes.
Result<Header> ReadHeader(std::span<const std::uint8_t> file) {
  // Even the 16-byte form is followed by the glossary block's length word,
  // so the word at 16 is always there to tell the forms apart.
  if (file.size() < kRel11HeaderSize + 2 || !HasSignature(file)) {
    return ErrorCode::kInvalidNaxHeader;
  }
  Header h;
  h.version1 = file[kVersion1At];
  h.version2 = file[kVersion2At];
  if (h.version1 != kVersion1 || h.version2 != kVersion2) return ErrorCode::kInvalidNaxVersion;
  h.first_record_offset = LoadU32At(file, kFirstRecordAt);
  h.file_size = LoadU32At(file, kFileSizeAt);
  h.glossary_request = static_cast<std::int16_t>(LoadU16At(file, kGlossaryRequestAt));
  h.dynamic_index_buffers = LoadU16At(file, kDynamicBuffersAt);
  if (LoadU16At(file, kReleaseMarkerAt) == kReleaseMarker) {
    // The check at the top covers only the short form, so the longer one needs its own before the
    // fields past the marker are read.
    if (file.size() < kHeaderSize) return ErrorCode::kInvalidNaxHeader;
    h.form = HeaderForm::kFull;
    h.release_marker = kReleaseMarker;
    h.getpool_request = LoadU16At(file, kGetpoolRequestAt);
    std::copy_n(file.begin() + kReservedAt, h.reserved.size(), h.reserved.begin());
  } else {
    h.form = HeaderForm::kRel11;
    h.release_marker = 0;
    h.getpool_request = 0;
  }
  return h;
}

// The caller provides at least h.size() bytes. The signature is constant, while the versions come
// from h.
void EncodeHeader(const Header& h, std::span<std::uint8_t> out) {
  // Cleared first so that bytes no field covers have a fixed value whatever the buffer held.
  std::fill_n(out.begin(), h.size(), std::uint8_t{0});
  out[kSignatureAt] = kSignature0;
  out[kSignatureAt + 1] = kSignature1;
  out[kVersion1At] = h.version1;
  out[kVersion2At] = h.version2;
  StoreU32At(out, kFirstRecordAt, h.first_record_offset);
  StoreU32At(out, kFileSizeAt, h.file_size);
  StoreU16At(out, kGlossaryRequestAt, static_cast<std::uint16_t>(h.glossary_request));
  StoreU16At(out, kDynamicBuffersAt, h.dynamic_index_buffers);
  if (h.form == HeaderForm::kFull) {
    StoreU16At(out, kReleaseMarkerAt, h.release_marker);
    StoreU16At(out, kGetpoolRequestAt, h.getpool_request);
    std::copy(h.reserved.begin(), h.reserved.end(), out.begin() + kReservedAt);
  }
}

// A name that fills its field has no zero byte behind it, so the scan is bounded by kProcNameSize.
// The index is not checked, and the view points into the table's bytes.
std::string_view ProcedureTable::name(int i) const {
  const auto* p =
      reinterpret_cast<const char*>(entries_.data()) + kProcEntrySize * static_cast<std::size_t>(i);
  std::size_t n = 0;
  while (n < kProcNameSize && p[n] != 0) ++n;
  return {p, n};
}

std::uint32_t ProcedureTable::offset(int i) const {
  return LoadU32At(entries_, kProcEntrySize * static_cast<std::size_t>(i) + kProcOffsetAt);
}

// Hands out one record per call. The end of the walk is also reported as an error status,
// kNormalEnd, so callers must tell it from real failures. After an end or a failure done_ is set,
// and further calls return kNormalEnd.
Result<RecordView> RecordCursor::Next() {
  if (done_) return ErrorCode::kNormalEnd;
  const std::size_t size = file_.size();
  auto fail = [this](ErrorCode c) -> Result<RecordView> {
    done_ = true;
    return c;
  };
  // Without an end record, running out of bytes exactly at a record boundary is the regular end.
  if (ending_ == Ending::kEndOfBytes && at_ == size) {
    done_ = true;
    return ErrorCode::kNormalEnd;
  }
  // Fewer than two bytes cannot hold a length word. This also catches a compiled file whose
  // records run out with no end record.
  if (at_ > size || size - at_ < 2) return fail(ErrorCode::kInvalidInstructionFormat);
  if (LoadU16At(file_, at_) == 0) {
    // The end record: in a compiled file only as the last two bytes; in a
    // pass-1 file a zero length ends the walk as it ends pass 2's reading.
    if (ending_ == Ending::kEndRecord && at_ + 2 != size) {
      return fail(ErrorCode::kInvalidInstructionFormat);
    }
    done_ = true;
    return ErrorCode::kNormalEnd;
  }
  // A compiled file's records must leave the end record's two bytes.
  const std::size_t limit = ending_ == Ending::kEndRecord ? size - 2 : size;
  // The check above leaves at_ at size - 2 or less, so this catches a nonzero word standing where
  // the end record belongs.
  if (at_ >= limit) return fail(ErrorCode::kInvalidInstructionFormat);
  Result<RecordView> r = ParseRecord(file_.subspan(at_, limit - at_));
  if (!r.ok()) return fail(r.status().code());
  // Advances only after a successful parse, by the size the record itself reports.
  at_ += r->size();
  return r;
}

// Moves at over the blocks in file order, each length being checked against the bytes left before
// it is used. Records and procedure offsets are not looked at here.
Result<CompiledFileView> CompiledFileView::Open(std::span<const std::uint8_t> file) {
  Result<Header> h = ReadHeader(file);
  if (!h.ok()) return h.status();
  CompiledFileView v;
  v.file_ = file;
  v.header_ = *h;
  const std::size_t size = file.size();
  std::size_t at = h->size();
  // Global glossary block.
  if (size - at < 2) return ErrorCode::kInvalidNaxHeader;
  const std::size_t l = LoadU16At(file, at);
  // The test above guarantees two bytes for the length word, so size - at - 2 cannot wrap.
  if (l > kMaxGlobalGlossary || l > size - at - 2) return ErrorCode::kInvalidGlossary;
  v.global_ = file.subspan(at + 2, l);
  if (Status s = CheckGlossary(v.global_); !s.ok()) return s;
  at += 2 + l;
  // Procedure name table block.
  if (size - at < 2) return ErrorCode::kInvalidNaxHeader;
  const std::size_t n = LoadU16At(file, at);
  // The word counts bytes, not entries, so it must be a whole multiple of the entry size.
  if (n % kProcEntrySize != 0 || n / kProcEntrySize > static_cast<std::size_t>(kMaxProcedures) ||
      n > size - at - 2) {
    return ErrorCode::kInvalidNaxHeader;
  }
  v.procedures_ = ProcedureTable(file.subspan(at + 2, n));
  at += 2 + n;
  // The header's offsets must agree with the blocks and the bytes.
  if (h->first_record_offset != at || h->file_size != size || size - at < 2) {
    return ErrorCode::kInvalidNaxHeader;
  }
  return v;
}

// Both words are zero in a pass-1 header, while a compiled file has its first record behind the
// header and so a nonzero offset. The versions are left to Pass1FileView::Open.
bool LooksLikePass1(std::span<const std::uint8_t> file) {
  return file.size() >= kRel11HeaderSize && HasSignature(file) &&
         LoadU32At(file, kFirstRecordAt) == 0 && LoadU32At(file, kFileSizeAt) == 0;
}

Result<Pass1FileView> Pass1FileView::Open(std::span<const std::uint8_t> file) {
  // A 16-byte header is followed by a record's length word (never 0); a
  // 32-byte one has zero bytes there.
  const bool rel11 = file.size() < kRel11HeaderSize + 2 || LoadU16At(file, kRel11HeaderSize) != 0;
  return Open(file, rel11 ? HeaderForm::kRel11 : HeaderForm::kFull);
}

// For callers that know the form already; the overload above only guesses it and ends up here.
Result<Pass1FileView> Pass1FileView::Open(std::span<const std::uint8_t> file, HeaderForm form) {
  Pass1FileView v;
  v.file_ = file;
  v.form_ = form;
  if (file.size() < v.header_size() || !HasSignature(file)) return ErrorCode::kInvalidNaxHeader;
  if (file[kVersion1At] != kVersion1 || file[kVersion2At] != kVersion2) {
    return ErrorCode::kInvalidNaxVersion;
  }
  // Pass 2 tests only the signature, but every other header byte is
  // written as zero; anything else is not a temp file we made.
  for (std::size_t i = kFirstRecordAt; i < v.header_size(); ++i) {
    if (file[i] != 0) return ErrorCode::kInvalidNaxHeader;
  }
  return v;
}

// The zero fill pads a short name, which is what ProcedureTable::name stops at. A name of full
// length is stored without a zero.
Status EncodeProcedureEntry(std::string_view name, std::uint32_t offset,
                            std::span<std::uint8_t, kProcEntrySize> out) {
  if (name.empty() || name.size() > kProcNameSize) return ErrorCode::kInvalidProcedureName;
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  std::copy(name.begin(), name.end(), out.begin());
  StoreU32At(out, kProcOffsetAt, offset);
  return Status();
}

// Only the size is checked; the entries themselves are checked when the built file is opened.
Status FileBuilder::SetGlobalGlossary(std::span<const std::uint8_t> entries) {
  if (entries.size() > kMaxGlobalGlossary) return ErrorCode::kGlobalGlossaryTooLarge;
  global_.assign(entries.begin(), entries.end());
  return Status();
}

Status FileBuilder::AddProc(std::string_view name, int record_index, std::uint32_t offset) {
  if (name.empty() || name.size() > kProcNameSize) return ErrorCode::kInvalidProcedureName;
  if (procs_.size() >= static_cast<std::size_t>(kMaxProcedures)) {
    return ErrorCode::kTooManyProcedures;
  }
  // An index of 0 or more is turned into an offset by Build; -1 means that offset is used as
  // given.
  Proc p;
  p.name = std::string(name);
  p.record_index = record_index;
  p.offset = offset;
  procs_.push_back(p);
  return Status();
}

// The offset cannot be known yet, since later records, names or glossary bytes may still move it.
// The index is kept instead.
Status FileBuilder::AddProcedure(std::string_view name, int record_index) {
  return AddProc(name, record_index, 0);
}

Status FileBuilder::AddProcedureAt(std::string_view name, std::uint32_t offset) {
  return AddProc(name, -1, offset);
}

Result<int> FileBuilder::AddRecord(std::span<const std::uint8_t> record) {
  Result<RecordView> r = ParseRecord(record);
  if (!r.ok()) return r.status();
  // Surplus bytes would be read as the length word of the next record.
  if (r->size() != record.size()) return ErrorCode::kInvalidInstructionFormat;
  records_.emplace_back(record.begin(), record.end());
  // The index is what AddProcedure and Link take to name this record.
  return static_cast<int>(records_.size() - 1);
}

void FileBuilder::Link(int from, int to) { links_.emplace_back(from, to); }

// Sums header, both blocks with their length words, and the records before index. With a 32-byte
// header, 10 glossary bytes and no procedures, record 0 is at 32 + 2 + 10 + 2 = 46. An index equal
// to the record count gives the end record's place.
std::uint32_t FileBuilder::RecordOffset(int index) const {
  std::size_t at = header_.size() + 2 + global_.size() + 2 + procs_.size() * kProcEntrySize;
  for (int i = 0; i < index; ++i) at += records_[static_cast<std::size_t>(i)].size();
  return static_cast<std::uint32_t>(at);
}

std::vector<std::uint8_t> FileBuilder::Build() const {
  std::vector<std::uint8_t> out;
  Header h = header_;
  h.first_record_offset = RecordOffset(0);
  // The 2 is the end record, which RecordOffset does not count.
  h.file_size = RecordOffset(static_cast<int>(records_.size())) + 2;
  out.resize(h.size());
  EncodeHeader(h, out);
  // Low byte first, the order LoadU16At has to find when the file is opened.
  auto put16 = [&out](std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16(global_.size());
  out.insert(out.end(), global_.begin(), global_.end());
  put16(procs_.size() * kProcEntrySize);
  for (const Proc& p : procs_) {
    const std::uint32_t off = p.record_index >= 0 ? RecordOffset(p.record_index) : p.offset;
    std::array<std::uint8_t, kProcEntrySize> entry{};
    // AddProc checked the name, so the encoding cannot fail.
    (void)EncodeProcedureEntry(p.name, off, entry);
    out.insert(out.end(), entry.begin(), entry.end());
  }
  for (const auto& r : records_) out.insert(out.end(), r.begin(), r.end());
  put16(0);
  // Done last because the label words lie inside records already copied to out. The patch replaces
  // whatever the record had there and leaves records_ unchanged.
  for (const auto& [from, to] : links_) {
    StoreU32At(out, RecordOffset(from) + kLabelWordAt, RecordOffset(to));
  }
  return out;
}

// Glossary, procedures and links are left out, and no end record is written, so a cursor over this
// file has to accept the end of the bytes. From header_ only the size is used, which selects the
// form.
std::vector<std::uint8_t> FileBuilder::BuildPass1() const {
  std::vector<std::uint8_t> out(header_.size(), 0);
  out[kSignatureAt] = kSignature0;
  out[kSignatureAt + 1] = kSignature1;
  out[kVersion1At] = kVersion1;
  out[kVersion2At] = kVersion2;
  for (const auto& r : records_) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace format
