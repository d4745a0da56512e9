// One open table file: its header and fields, records read and written
// through a caller's record buffer, APPEND BLANK, ZAP and the header
// update. Values are bytes and text here; turning them into run-time
// values and back is the work area's job. Lock checks and write-through to
// other lines happen above this class, before it is asked to write.
//
// What is written when (the order keeps the file openable after a failed
// or interrupted write; a reader trusts the header's record count):
//   WriteRecord   the record's bytes at its offset; nothing else.
//   AppendBlank   the blank record and the end-of-data byte in one write,
//                 then the in-memory count grows; the header follows at the
//                 next FlushHeader, so a short append leaves the old count.
//   FlushHeader   bytes 1..7 (date and count) of the header, only when the
//                 count changed or the date differs from the stored one.
//   Zap           header (count 0), then the end-of-data byte, then the
//                 file is cut after it.
#ifndef RUNTIME_DATA_DBF_TABLE_H_
#define RUNTIME_DATA_DBF_TABLE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/data/dbf_layout.h"

namespace runtime::data {

class DbfTable {
 public:
  // Reads and checks the header and the descriptors of an open file.
  static format::Result<DbfTable> Open(platform::Dos& dos, int handle);

  // Writes a new, empty table through `handle` (created by the caller): the
  // header (version 0x03, or 0x83 with a memo field), the descriptors, and
  // the bytes 0x0D 0x1A. An empty list, more than 128 fields, a field type
  // outside C N D L M or a record length of 4001 or more is refused.
  static format::Status Create(platform::Dos& dos, int handle, std::span<const FieldSpec> fields,
                               DbfDate today);

  const DbfHeader& header() const { return header_; }
  std::uint32_t record_count() const { return header_.record_count; }
  int header_length() const { return header_.header_length; }
  int record_length() const { return header_.record_length; }
  int field_count() const { return static_cast<int>(fields_.size()); }
  const FieldInfo& field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  std::span<const FieldInfo> fields() const { return fields_; }
  bool has_memo() const;
  // The 0-based number of the field named `name` (case-insensitive), or -1.
  int FindField(std::string_view name) const;
  int handle() const { return handle_; }

  // Writes are refused with 1133 while set (USE ... READONLY and the like).
  void set_read_only(bool on) { read_only_ = on; }
  bool read_only() const { return read_only_; }

  // Byte offset of record r (1-based).
  std::uint64_t RecordOffset(std::uint32_t r) const;

  // REQUIRES: buf.size() == record_length(), 1 <= r.
  format::Status ReadRecord(std::uint32_t r, std::span<std::uint8_t> buf);
  // Reads records first.. into `buf` (a whole number of records, all of
  // them within the count): one read for many records, for scans such as
  // the build of an index. REQUIRES: buf.size() % record_length() == 0.
  format::Status ReadRecords(std::uint32_t first, std::span<std::uint8_t> buf);
  // Record r will be read soon: the DOS may start bringing it nearer (a
  // walk in index order says so when it stands on a record, before the
  // record's fields are read). Changes nothing.
  void PrefetchRecord(std::uint32_t r) {
    dos_->Prefetch(handle_, RecordOffset(r), static_cast<std::size_t>(header_.record_length));
  }
  // REQUIRES: buf.size() == record_length(), 1 <= r <= record_count().
  format::Status WriteRecord(std::uint32_t r, std::span<const std::uint8_t> buf);

  // Fills `buf` with blanks, writes it with the end-of-data byte after the
  // last record and makes the count one larger. REQUIRES: buf.size() ==
  // record_length(), or one more: then the end-of-data byte is put in the
  // last byte and the write goes out from `buf` itself.
  format::Status AppendBlank(std::span<std::uint8_t> buf);

  // The header update, due after any record write: rewrites bytes 1..7
  // when the count changed or `today` differs from the stored date, and
  // skips the write otherwise.
  format::Status FlushHeader(DbfDate today);
  bool header_dirty() const { return header_dirty_; }

  // Another line wrote the header of the same file: its count and date
  // become this object's, with nothing written.
  void AdoptHeader(std::uint32_t record_count, DbfDate last_update) {
    header_.record_count = record_count;
    header_.last_update = last_update;
  }

  // Empties the table: count 0, header written with `today`, end-of-data
  // byte at the header length, file cut after it. Exclusive use is the
  // caller's check.
  format::Status Zap(DbfDate today);

  // Writes the open marks (handle and stamp words) without changing the
  // file's DOS date and time; zeros clear them.
  format::Status WriteMarks(std::uint16_t mark_handle, std::uint16_t mark_stamp);

 private:
  DbfTable(platform::Dos& dos, int handle) : dos_(&dos), handle_(handle) {}
  format::Status WriteHeaderBytes(DbfDate today);

  platform::Dos* dos_;
  int handle_;
  DbfHeader header_;
  std::vector<FieldInfo> fields_;
  bool read_only_ = false;
  bool header_dirty_ = false;
  bool count_changed_ = false;
};

// Field bytes inside a record buffer. REQUIRES for all: the field lies in
// `record` (DecodeFields guarantees it for buffers of the record length).
std::string_view FieldBytes(std::span<const std::uint8_t> record, const FieldInfo& f);
// C: copies the text, ended by a NUL or the field length, blank-padded.
void PutCharField(std::span<std::uint8_t> record, const FieldInfo& f, std::string_view text);
// N and M: `text` right-aligned; text that does not fit is written as
// asterisks over the whole field.
void PutNumericText(std::span<std::uint8_t> record, const FieldInfo& f, std::string_view text);
// L: "T" or "F".
void PutLogicalField(std::span<std::uint8_t> record, const FieldInfo& f, bool value);
// D: "YYYYMMDD", or blanks for the empty date (an empty `yyyymmdd`).
void PutDateField(std::span<std::uint8_t> record, const FieldInfo& f, std::string_view yyyymmdd);
// M: the block number; block 0 (no memo) is written as blanks, which other
// programs read as "no memo" (a digit 0 is refused by some).
void PutMemoBlock(std::span<std::uint8_t> record, const FieldInfo& f, std::uint32_t block);

// Readings of field text that this layer needs for keys and memo links.
// L: true for "Y" or "T" in either case.
bool ReadLogical(std::string_view text);
// N text to a number: blanks are 0, a first "*" the largest double, text
// that does not convert 0 (leading blanks skipped, the longest number
// prefix taken).
double ReadNumber(std::string_view text);
// M: the block number, 0 for blanks or text that is no block number.
std::uint32_t ReadMemoBlock(std::string_view text);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DBF_TABLE_H_
