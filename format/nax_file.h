// The compiled program file as a whole: bounds-checked views over the
// header, the global glossary block, the procedure name table block and
// the record sequence up to the end-of-file record, for the loader and the
// dump tool; and the file builder for writers and tests. The pass-1 temp
// file (same header signature, pass-1 label words, no end record) has a
// view of its own. Layouts in nax_layout.h. No I/O: the caller brings the
// bytes.
//
// Codes, chosen so that the loader can pass them on unchanged:
//   1051 "Invalid NAX header"   the bytes are too short for a header, the
//        signature is not "NX", the first record offset or the file size
//        disagrees with the blocks or with the bytes given, or the procedure
//        name table block is malformed (not whole 12-byte entries, more
//        than 199, or past the file)
//   1052 "Invalid NAX file version"  version bytes other than 1 and 20
//   1059 "Invalid glossary" / 1062 "Invalid element type"  the global
//        glossary block is longer than 12288 bytes, runs past the file or
//        holds a bad entry (glossary.h)
//   1053 "Invalid instruction format", 1037 "Instruction too big"  a record
//        (nax_record.h), or a record sequence that does not end in the
//        end-of-file record as the file's last two bytes
#ifndef FORMAT_NAX_FILE_H_
#define FORMAT_NAX_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/nax_layout.h"
#include "format/nax_record.h"
#include "format/status.h"

namespace format {

enum class HeaderForm {
  kFull,   // 32 bytes, release marker at offset 16
  kRel11,  // 16 bytes, the release 1.1 form
};

constexpr std::size_t HeaderSize(HeaderForm f) {
  return f == HeaderForm::kFull ? kHeaderSize : kRel11HeaderSize;
}

// The header's fields. For the release 1.1 form the fields past offset 15
// read as 0 (and the dynamic index buffers word is 0 in such files).
struct Header {
  HeaderForm form = HeaderForm::kFull;
  std::uint8_t version1 = kVersion1;
  std::uint8_t version2 = kVersion2;
  std::uint32_t first_record_offset = 0;
  std::uint32_t file_size = 0;
  std::int16_t glossary_request = kMinGlossaryRequest;
  std::uint16_t dynamic_index_buffers = 0;
  std::uint16_t release_marker = kReleaseMarker;  // kFull only
  std::uint16_t getpool_request = 0;              // kFull only
  std::array<std::uint8_t, 12> reserved{};        // kFull only

  std::size_t size() const { return HeaderSize(form); }
};

// Decodes the header at the start of `file`, telling the forms apart by the
// word at offset 16. Checks the signature (1051), that the bytes hold the
// header and the word at 16 (1051), and the version bytes (1052).
Result<Header> ReadHeader(std::span<const std::uint8_t> file);

// Writes h.size() bytes. REQUIRES: out.size() >= h.size().
void EncodeHeader(const Header& h, std::span<std::uint8_t> out);

// The procedure name table's entries, as stored.
class ProcedureTable {
 public:
  ProcedureTable() = default;
  explicit ProcedureTable(std::span<const std::uint8_t> entries) : entries_(entries) {}
  int count() const { return static_cast<int>(entries_.size() / kProcEntrySize); }
  // The name without its zero padding. REQUIRES: 0 <= i < count().
  std::string_view name(int i) const;
  std::uint32_t offset(int i) const;
  std::span<const std::uint8_t> bytes() const { return entries_; }

 private:
  std::span<const std::uint8_t> entries_;
};

// Walks records one after another from `at`. A compiled file's walk ends
// at the end-of-file record (a zero length word), which must be the last
// two bytes of the instruction area; a pass-1 walk ends at the end of the
// bytes. After an error the walk is done.
class RecordCursor {
 public:
  enum class Ending { kEndRecord, kEndOfBytes };
  RecordCursor(std::span<const std::uint8_t> file, std::size_t at, Ending ending)
      : file_(file), at_(at), ending_(ending) {}

  bool done() const { return done_; }
  // Offset of the record Next() returns next (or of the end record).
  std::size_t offset() const { return at_; }
  // The next record; when none is left, done() turns true and Next()
  // returns kNormalEnd (1003): the walk met its proper end.
  Result<RecordView> Next();

 private:
  std::span<const std::uint8_t> file_;
  std::size_t at_;
  Ending ending_;
  bool done_ = false;
};

// A compiled program file: header, global glossary, procedure table checked
// at Open; records walked on demand.
class CompiledFileView {
 public:
  static Result<CompiledFileView> Open(std::span<const std::uint8_t> file);

  const Header& header() const { return header_; }
  std::span<const std::uint8_t> bytes() const { return file_; }
  std::size_t glossary_block_at() const { return header_.size(); }
  // The global glossary's entry bytes (after its length word).
  std::span<const std::uint8_t> global_glossary() const { return global_; }
  std::size_t procedure_block_at() const { return header_.size() + 2 + global_.size(); }
  const ProcedureTable& procedures() const { return procedures_; }
  std::size_t first_record_at() const { return header_.first_record_offset; }
  // Offset of the end-of-file record.
  std::size_t end_record_at() const { return header_.file_size - 2; }

  RecordCursor records() const {
    return RecordCursor(file_.first(header_.file_size), first_record_at(),
                        RecordCursor::Ending::kEndRecord);
  }

 private:
  std::span<const std::uint8_t> file_;
  Header header_;
  std::span<const std::uint8_t> global_;
  ProcedureTable procedures_;
};

// The pass-1 temp file: signature and version, every other header byte 0,
// records to the end of the bytes. The header is 32 bytes unless the file
// is 16 bytes long or its word at 16 is not 0 (then it is a record's length
// word behind a 16-byte header).
class Pass1FileView {
 public:
  static Result<Pass1FileView> Open(std::span<const std::uint8_t> file);
  // For a reader that knows the form (pass 2 knows whether /REL11 is on).
  static Result<Pass1FileView> Open(std::span<const std::uint8_t> file, HeaderForm form);

  HeaderForm form() const { return form_; }
  std::size_t header_size() const { return HeaderSize(form_); }
  std::span<const std::uint8_t> bytes() const { return file_; }
  RecordCursor records() const {
    return RecordCursor(file_, header_size(), RecordCursor::Ending::kEndOfBytes);
  }

 private:
  std::span<const std::uint8_t> file_;
  HeaderForm form_ = HeaderForm::kFull;
};

// True when `file` starts like a pass-1 temp file: signature, then zero
// first record offset and file size (a compiled file never has those).
bool LooksLikePass1(std::span<const std::uint8_t> file);

// One procedure name table entry: the name (1-8 characters, stored as
// given, zero padded; 1141 otherwise) and the file offset of its first
// record. For writers that stream the block themselves.
Status EncodeProcedureEntry(std::string_view name, std::uint32_t offset,
                            std::span<std::uint8_t, kProcEntrySize> out);

// Lays out a whole compiled file (or a pass-1 temp file) in memory. Records
// are appended in order; label words and procedure offsets may name a
// record by its index, resolved to file offsets by Build. The header's
// first record offset and file size are always computed; the other fields
// are as set.
class FileBuilder {
 public:
  explicit FileBuilder(HeaderForm form = HeaderForm::kFull) { header_.form = form; }

  Header& header() { return header_; }
  // 1032 beyond 12288 bytes.
  Status SetGlobalGlossary(std::span<const std::uint8_t> entries);
  // Name of 1-8 characters (1141 otherwise); 1139 past 199 entries.
  Status AddProcedure(std::string_view name, int record_index);
  Status AddProcedureAt(std::string_view name, std::uint32_t offset);
  // Appends a record as built (its label word kept); returns its index.
  // 1053 when the bytes are not one sound record.
  Result<int> AddRecord(std::span<const std::uint8_t> record);
  // Makes record `from`'s label word the file offset of record `to`.
  void Link(int from, int to);

  // The file offset record `index` will have. REQUIRES: index <= count,
  // and the glossary and procedures are final.
  std::uint32_t RecordOffset(int index) const;

  std::vector<std::uint8_t> Build() const;
  // The pass-1 form: bare header (signature, version, zeros), then the
  // records with their label words as given; no glossary, table or end.
  std::vector<std::uint8_t> BuildPass1() const;

 private:
  struct Proc {
    std::string name;
    int record_index = -1;  // or -1 for a raw offset
    std::uint32_t offset = 0;
  };
  Status AddProc(std::string_view name, int record_index, std::uint32_t offset);

  Header header_;
  std::vector<std::uint8_t> global_;
  std::vector<Proc> procs_;
  std::vector<std::vector<std::uint8_t>> records_;
  std::vector<std::pair<int, int>> links_;
};

}  // namespace format

#endif  // FORMAT_NAX_FILE_H_
