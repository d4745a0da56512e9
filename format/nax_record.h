// Instruction records: the bounds-checked view over one record (its head
// and its four optional sections) and the builder that assembles one in a
// 4096-byte buffer. The framing is drawn in nax_layout.h. The same framing
// serves the compiled file and the pass-1 temp file; only the label word
// and the error records differ (see Pass1Label and RecordView::error_text).
//
// ParseRecord checks the whole record once, so that the walks it hands out
// (function entries, their arguments, operand expressions) cannot fail
// later. Codes:
//   1037  the record is longer than 4096 bytes ("Instruction too big", as the
//         loader answers such a record)
//   1053  any other framing fault: a length below 12 or past the bytes given,
//         an unknown section flag, a section or item running past its frame,
//         a count above its limit, a frame with bytes left over, a source
//         text without its zero byte
//   1059 / 1062  from the local glossary walk (see glossary.h)
// Element words are not resolved here: CheckReferences does that against
// the glossaries.
#ifndef FORMAT_NAX_RECORD_H_
#define FORMAT_NAX_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/glossary.h"
#include "format/nax_layout.h"
#include "format/status.h"

namespace format {

// One postfix element list: a type byte (an argument's type, or the 0 that
// opens an operand item) and c element words.
struct Expression {
  std::uint8_t type = 0;
  std::span<const std::uint8_t> words;  // 2c bytes, little-endian words

  int size() const { return static_cast<int>(words.size() / 2); }
  // REQUIRES: 0 <= i < size().
  std::uint16_t element(int i) const;
};

// A run of `count` expressions framed as: byte type, byte c, c words. Only
// made by ParseRecord, which has checked the frame.
class ExpressionList {
 public:
  ExpressionList() = default;
  ExpressionList(std::span<const std::uint8_t> bytes, int count) : bytes_(bytes), count_(count) {}
  int count() const { return count_; }
  // The i-th expression, found by walking. REQUIRES: 0 <= i < count().
  Expression at(int i) const;

  class Iterator {
   public:
    Iterator(std::span<const std::uint8_t> rest, int left) : rest_(rest), left_(left) {}
    Expression operator*() const;
    Iterator& operator++();
    bool operator==(const Iterator& o) const { return left_ == o.left_; }

   private:
    std::span<const std::uint8_t> rest_;
    int left_;
  };
  Iterator begin() const { return {bytes_, count_}; }
  Iterator end() const { return {{}, 0}; }

 private:
  std::span<const std::uint8_t> bytes_;
  int count_ = 0;
};

// One function list entry.
struct FunctionEntry {
  std::uint16_t code = 0;        // function code (function_codes.h)
  std::uint8_t result_type = 0;  // 'N', 'C', 'L', 'D' or 0
  std::uint16_t ir_ref = 0;      // local reference of the call's IR entry
  ExpressionList arguments;
};

// The function list section's entries, in order.
class FunctionList {
 public:
  FunctionList() = default;
  FunctionList(std::span<const std::uint8_t> entries, int count) : bytes_(entries), count_(count) {}
  int count() const { return count_; }
  // The i-th entry, found by walking. REQUIRES: 0 <= i < count().
  FunctionEntry at(int i) const;
  // The index of the first entry whose IR reference is `ir_ref` (the call
  // an expression's IR element stands for); -1 when none.
  int FindByIr(std::uint16_t ir_ref) const;

  class Iterator {
   public:
    Iterator(std::span<const std::uint8_t> rest, int left) : rest_(rest), left_(left) {}
    FunctionEntry operator*() const;
    Iterator& operator++();
    bool operator==(const Iterator& o) const { return left_ == o.left_; }

   private:
    std::span<const std::uint8_t> rest_;
    int left_;
  };
  Iterator begin() const { return {bytes_, count_}; }
  Iterator end() const { return {{}, 0}; }

 private:
  std::span<const std::uint8_t> bytes_;
  int count_ = 0;
};

// Where a section lies inside its record: offset of its first framing byte
// and its whole size, framing included; size 0 when absent.
struct SectionSpan {
  std::size_t at = 0;
  std::size_t size = 0;
};

class RecordView {
 public:
  // The record's own bytes, length word included.
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }  // length + 2

  std::uint16_t length() const;
  std::uint32_t label_word() const;
  std::uint16_t error_code() const;
  std::uint16_t line_number() const;
  std::uint8_t section_flags() const;
  std::uint8_t zero_byte() const;  // offset 11; 0 in a sound record
  std::uint16_t verb_code() const;

  bool has(std::uint8_t flag) const { return (section_flags() & flag) != 0; }

  // The statement text of the source text section, without its zero byte.
  std::optional<std::string_view> source_text() const { return source_text_; }
  // The entry bytes of the local glossary (after its G word); empty if absent.
  std::span<const std::uint8_t> local_glossary() const { return local_glossary_; }
  const FunctionList& functions() const { return functions_; }
  const ExpressionList& operands() const { return operands_; }

  SectionSpan source_section() const { return source_; }
  SectionSpan glossary_section() const { return glossary_; }
  SectionSpan function_section() const { return function_; }
  SectionSpan operand_section() const { return operand_; }

  // Bytes after the last present section: the two zero bytes of a jump
  // record, the unflagged statement text of an error record; else empty.
  std::span<const std::uint8_t> trailing() const { return trailing_; }
  // An error record's statement: the trailing bytes read as a source text
  // section (byte T, T bytes ending in zero), when they hold one.
  std::optional<std::string_view> error_text() const;

 private:
  friend Result<RecordView> ParseRecord(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes_;
  std::optional<std::string_view> source_text_;
  std::span<const std::uint8_t> local_glossary_;
  FunctionList functions_;
  ExpressionList operands_;
  SectionSpan source_, glossary_, function_, operand_;
  std::span<const std::uint8_t> trailing_;
};

// Parses the record that starts at bytes[0]; bytes may run on past it (a
// file's rest), the view takes only length + 2 of them.
Result<RecordView> ParseRecord(std::span<const std::uint8_t> bytes);

// Checks every element word of the record's function arguments and operand
// expressions: an operator must be one of the record operators, a local
// reference must name an entry start of the record's local glossary, a
// global one an entry start of `global_entries`, and a function entry's
// IR reference must name a local IR entry. 1053 for an unknown operator,
// 1059 for a reference to no entry, 1060 ("Not an IR") for an IR reference
// to another type. Entries behind a bad global entry count as no entry.
Status CheckReferences(const RecordView& record, std::span<const std::uint8_t> global_entries);
// The same with the global glossary's entry starts found beforehand, for a
// reader that checks many records against one glossary.
Status CheckReferencesAgainst(const RecordView& record, const GlossaryStarts& global_starts);

// The pass-1 label word: byte 0 label kind, byte 1 nesting depth, bytes 2-3
// the number of label table entries when the record was compiled.
struct Pass1Label {
  std::uint8_t kind = 0;
  std::uint8_t depth = 0;
  std::uint16_t start = 0;
};
constexpr Pass1Label DecodePass1Label(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8 & 0xFF),
          static_cast<std::uint16_t>(word >> 16)};
}
constexpr std::uint32_t EncodePass1Label(Pass1Label l) {
  return static_cast<std::uint32_t>(l.kind) | static_cast<std::uint32_t>(l.depth) << 8 |
         static_cast<std::uint32_t>(l.start) << 16;
}

// In-place patch of a written record's label word (pass 2 relocation).
// REQUIRES: record.size() >= kRecordHeadSize.
void SetLabelWord(std::span<std::uint8_t> record, std::uint32_t label_word);

// Assembles one record in the order of the contract: head, source text,
// local glossary, function list, operand list (then, for the inserted jump
// record only, padding). Each step checks that the record stays within
// 4096 bytes (1037) and its own limit; a refused step leaves the record as
// it was. A step out of order is a caller fault: 1999.
//
//   RecordBuilder b;
//   b.AddLocalGlossary(gloss.bytes());
//   b.BeginOperands();
//   b.AddOperand(elements);
//   auto rec = b.Finish(VerbCode::kStore, line, 0);
class RecordBuilder {
 public:
  RecordBuilder() { Reset(); }
  void Reset();

  // Statement text, at most 254 characters (1037 beyond: the T byte counts
  // the text and its zero byte).
  Status AddSourceText(std::string_view text);
  // The G entry bytes of a local glossary (at most 1000: 1031). Empty adds
  // nothing.
  Status AddLocalGlossary(std::span<const std::uint8_t> entries);

  Status BeginFunctions();
  // Opens an entry that takes `arg_count` arguments next (1020 past 100
  // entries). REQUIRES: the previous entry has all its arguments (1999).
  Status AddFunction(std::uint16_t code, std::uint8_t result_type, std::uint16_t ir_ref,
                     int arg_count);
  // One argument of the open entry: 0-100 element words (1027 beyond).
  Status AddArgument(std::uint8_t type, std::span<const std::uint16_t> elements);

  Status BeginOperands();
  // 1 to 100 element words (1027 beyond; 1035 for none); 1036 past 100
  // operands.
  Status AddOperand(std::span<const std::uint16_t> elements);

  // n zero bytes behind the last section (the jump record's two).
  Status AddPadding(std::size_t n);

  // Fills the head and returns the record. The span stays valid until the
  // next change of the builder. 1999 when a function entry lacks arguments.
  Result<std::span<const std::uint8_t>> Finish(std::uint16_t verb, std::uint16_t line_number,
                                               std::uint32_t label_word,
                                               std::uint16_t error_code = 0);

  // An error record: the head with the error code (verb and line 0)
  // followed by the statement as a source text section without its flag
  // (cut to 254 characters). Discards what was built before.
  Result<std::span<const std::uint8_t>> FinishError(std::uint16_t error_code,
                                                    std::string_view text);

  std::size_t size() const { return size_; }

 private:
  enum class Stage { kHead, kSource, kGlossary, kFunctions, kOperands, kPadding };
  Status Enter(Stage s);
  bool Fits(std::size_t n) const { return n <= kMaxRecordSize - size_; }
  void PutU8(std::uint8_t v) { buffer_[size_++] = v; }
  void PutU16(std::uint16_t v);

  std::array<std::uint8_t, kMaxRecordSize> buffer_{};
  std::size_t size_ = 0;
  Stage stage_ = Stage::kHead;
  std::uint8_t flags_ = 0;
  std::size_t frame_at_ = 0;  // the F or P word of the open list section
  std::size_t count_at_ = 0;  // its count byte
  int section_count_ = 0;     // entries or operands so far
  int args_left_ = 0;         // arguments the open function entry still takes
};

}  // namespace format

#endif  // FORMAT_NAX_RECORD_H_
