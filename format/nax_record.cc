/*
 * Reads, checks and builds single instruction records. ParseRecord tests the framing of each
 * section in flag order and returns a RecordView of spans into the caller's bytes; the accessors
 * and list iterators then read without testing again, so they depend on it and on those bytes
 * staying alive. CheckReferences is a separate step because it needs the global glossary, which a
 * record does not carry. RecordBuilder works the other way: it appends sections behind 14 reserved
 * head bytes, in the same order, and Finish fills in the head last. Its stage_ moves forward only,
 * until Reset.
 */
#include "format/nax_record.h"

#include <cstring>

#include "format/bytes.h"
#include "format/element_types.h"
#include "format/glossary.h"
#include "format/operators.h"

namespace format {

namespace {

// Size of one expression frame (type byte, count byte, words) at rest[0].
// REQUIRES: the frame was checked by ParseRecord.
std::size_t FrameSize(std::span<const std::uint8_t> rest) { return 2 + 2 * std::size_t{rest[1]}; }

// Size of a function entry's fixed part: code, result type, IR ref, k.
constexpr std::size_t kFunctionHeadSize = 6;

// Checks `count` expression frames starting at `at` within [at, end); on
// success moves `at` behind them. min_elements: 1 for operands, 0 for
// function arguments.
Status CheckFrames(std::span<const std::uint8_t> rec, std::size_t& at, std::size_t end, int count,
                   int min_elements) {
  for (int i = 0; i < count; ++i) {
    // Both callers start with at <= end and each step keeps it so; otherwise these unsigned
    // subtractions would wrap and let any size through.
    if (end - at < 2) return ErrorCode::kInvalidInstructionFormat;
    const int c = rec[at + 1];
    if (c < min_elements || c > kMaxElements) return ErrorCode::kInvalidInstructionFormat;
    // The count byte counts words, not bytes: a count of 3 makes a frame of 2 + 6 = 8 bytes.
    const std::size_t size = 2 + 2 * static_cast<std::size_t>(c);
    if (end - at < size) return ErrorCode::kInvalidInstructionFormat;
    at += size;
  }
  return Status();
}

// Reads a list section's frame at `at`: word (bytes that follow), then the
// count byte. On success `frame_end` is the section's end.
Status ListFrame(std::span<const std::uint8_t> rec, std::size_t at, std::size_t end, int max_count,
                 std::size_t& frame_end, int& count) {
  if (end - at < 3) return ErrorCode::kInvalidInstructionFormat;
  const std::size_t body = LoadU16At(rec, at);
  // The word covers the count byte too, so a list without entries has 1 here, not 0. The test
  // above guarantees 3 bytes, which keeps the subtraction from wrapping.
  if (body < 1 || body > end - at - 2) return ErrorCode::kInvalidInstructionFormat;
  count = rec[at + 2];
  if (count > max_count) return ErrorCode::kInvalidInstructionFormat;
  frame_end = at + 2 + body;
  return Status();
}

}  // namespace

// Word i starts at byte 2 * i of the expression. The index is not tested here; the caller keeps it
// from 0 to size() - 1.
std::uint16_t Expression::element(int i) const {
  return LoadU16At(words, 2 * static_cast<std::size_t>(i));
}

Expression ExpressionList::Iterator::operator*() const {
  return {rest_[0], rest_.subspan(2, 2 * std::size_t{rest_[1]})};
}

// Frames differ in length, so each step reads the current frame's count byte to find the next one.
// There must be a current frame, which means no step past the end.
ExpressionList::Iterator& ExpressionList::Iterator::operator++() {
  rest_ = rest_.subspan(FrameSize(rest_));
  --left_;
  return *this;
}

FunctionEntry FunctionList::Iterator::operator*() const {
  FunctionEntry f;
  f.code = LoadU16At(rest_, 0);
  f.result_type = rest_[2];
  f.ir_ref = LoadU16At(rest_, 3);
  // The span runs on to the end of the list, since the entry does not store its total size; the
  // count in byte 5 is what ends the arguments.
  f.arguments = ExpressionList(rest_.subspan(kFunctionHeadSize), rest_[5]);
  return f;
}

// Finds the next entry by stepping over the fixed part and then over each argument frame in turn.
FunctionList::Iterator& FunctionList::Iterator::operator++() {
  std::span<const std::uint8_t> args = rest_.subspan(kFunctionHeadSize);
  for (int k = rest_[5]; k > 0; --k) args = args.subspan(FrameSize(args));
  rest_ = args;
  --left_;
  return *this;
}

// Walks from the front, so the cost grows with i; a loop over the whole list should use the
// iterators. REQUIRES: i below the count.
Expression ExpressionList::at(int i) const {
  Iterator it = begin();
  while (i-- > 0) ++it;
  return *it;
}

FunctionEntry FunctionList::at(int i) const {
  Iterator it = begin();
  while (i-- > 0) ++it;
  return *it;
}

// Returns the index of the first entry with this reference, fit for at(), or -1 when there is
// none.
int FunctionList::FindByIr(std::uint16_t ir_ref) const {
  int i = 0;
  for (const FunctionEntry& f : *this) {
    if (f.ir_ref == ir_ref) return i;
    ++i;
  }
  return -1;
}

// The fixed fields are read straight from the head. ParseRecord has made sure of at least 14
// bytes, so these reads need no test.
std::uint16_t RecordView::length() const { return LoadU16At(bytes_, kLengthAt); }
std::uint32_t RecordView::label_word() const { return LoadU32At(bytes_, kLabelWordAt); }
std::uint16_t RecordView::error_code() const { return LoadU16At(bytes_, kErrorCodeAt); }
std::uint16_t RecordView::line_number() const { return LoadU16At(bytes_, kLineNumberAt); }
std::uint8_t RecordView::section_flags() const { return bytes_[kSectionFlagsAt]; }
std::uint8_t RecordView::zero_byte() const { return bytes_[kZeroByteAt]; }
std::uint16_t RecordView::verb_code() const { return LoadU16At(bytes_, kVerbCodeAt); }

// FinishError sets no section flag, so its text arrives as trailing bytes: a count that includes
// the closing zero, the text, then the zero. For a 4-character text t is 5 and byte 5 must be 0.
// Zero padding has t = 0 and so does not pass for a text.
std::optional<std::string_view> RecordView::error_text() const {
  if (trailing_.empty()) return std::nullopt;
  const std::size_t t = trailing_[0];
  if (t < 1 || t + 1 > trailing_.size() || trailing_[t] != 0) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(trailing_.data()) + 1, t - 1);
}

// The bytes may run on past the record; only the first length + 2 are looked at. An end-of-file
// record fails here, its length being below 12, so a walk must recognize it before calling.
Result<RecordView> ParseRecord(std::span<const std::uint8_t> bytes) {
  constexpr ErrorCode kBad = ErrorCode::kInvalidInstructionFormat;
  if (bytes.size() < 2) return kBad;
  const std::size_t length = LoadU16At(bytes, kLengthAt);
  if (length < kMinRecordLength) return kBad;
  // Comes before the test against the given bytes, so a length of 5000 is reported as too big even
  // when the file is shorter than that.
  if (length + 2 > kMaxRecordSize) return ErrorCode::kInstructionTooBig;
  if (length + 2 > bytes.size()) return kBad;

  RecordView v;
  // Cut to this record, so that no section can reach into the next one.
  v.bytes_ = bytes.first(length + 2);
  const std::span<const std::uint8_t> rec = v.bytes_;
  const std::size_t end = rec.size();
  const std::uint8_t flags = rec[kSectionFlagsAt];
  constexpr std::uint8_t kKnown =
      kHasSourceText | kHasLocalGlossary | kHasFunctionList | kHasOperandList;
  // An unknown flag would announce a section of unknown layout, and nothing behind it could be
  // located.
  if ((flags & ~kKnown) != 0) return kBad;

  // From here on at is the start of the next section and never passes end; the subtractions below
  // rely on that.
  std::size_t at = kSectionsAt;
  if (flags & kHasSourceText) {
    if (at >= end) return kBad;
    const std::size_t t = rec[at];
    // t counts the text and its zero byte, so at + t is the section's last byte. For AB the bytes
    // are 3, A, B, 0: t is 3 and the section takes 4 bytes. An empty text has t = 1.
    if (t < 1 || t > end - at - 1 || rec[at + t] != 0) return kBad;
    v.source_text_ = std::string_view(reinterpret_cast<const char*>(rec.data()) + at + 1, t - 1);
    v.source_ = {at, 1 + t};
    at += 1 + t;
  }
  if (flags & kHasLocalGlossary) {
    if (end - at < 2) return kBad;
    const std::size_t g = LoadU16At(rec, at);
    // Tested before the bounds, so an oversized glossary gets the glossary code even if it also
    // runs past the record.
    if (g > kMaxLocalGlossary) return ErrorCode::kInvalidGlossary;
    if (g > end - at - 2) return kBad;
    v.local_glossary_ = rec.subspan(at + 2, g);
    if (Status s = CheckGlossary(v.local_glossary_); !s.ok()) return s;
    v.glossary_ = {at, 2 + g};
    at += 2 + g;
  }
  if (flags & kHasFunctionList) {
    std::size_t frame_end = 0;
    int count = 0;
    if (Status s = ListFrame(rec, at, end, kMaxFunctions, frame_end, count); !s.ok()) return s;
    std::size_t p = at + 3;
    for (int i = 0; i < count; ++i) {
      if (frame_end - p < kFunctionHeadSize) return kBad;
      const int k = rec[p + 5];
      p += kFunctionHeadSize;
      if (Status s = CheckFrames(rec, p, frame_end, k, 0); !s.ok()) return s;
    }
    // The entries must fill the frame exactly. One function with one argument of one element has a
    // word of 1 + 6 + 4 = 11.
    if (p != frame_end) return kBad;
    // The list gets only the entries, while the range kept in function_ also covers the word and
    // the count byte.
    v.functions_ = FunctionList(rec.subspan(at + 3, frame_end - at - 3), count);
    v.function_ = {at, frame_end - at};
    at = frame_end;
  }
  if (flags & kHasOperandList) {
    std::size_t frame_end = 0;
    int count = 0;
    if (Status s = ListFrame(rec, at, end, kMaxOperands, frame_end, count); !s.ok()) return s;
    std::size_t p = at + 3;
    if (Status s = CheckFrames(rec, p, frame_end, count, 1); !s.ok()) return s;
    if (p != frame_end) return kBad;
    v.operands_ = ExpressionList(rec.subspan(at + 3, frame_end - at - 3), count);
    v.operand_ = {at, frame_end - at};
    at = frame_end;
  }
  // Bytes behind the last section are no error: they are padding or the text of an error record.
  v.trailing_ = rec.subspan(at);
  return v;
}

namespace {

Status CheckElement(std::uint16_t e, const GlossaryStarts& local, const GlossaryStarts& global) {
  switch (KindOf(e)) {
    case RefKind::kOperator:
      return IsRecordOperator(e) ? Status() : Status(ErrorCode::kInvalidInstructionFormat);
    case RefKind::kLocal:
    case RefKind::kGlobal: {
      const int off = RefOffset(e);
      const GlossaryStarts& g = KindOf(e) == RefKind::kLocal ? local : global;
      // The offset must be one of the entry starts; pointing into the middle of an entry is
      // refused. The sign is tested before the cast, which would turn a negative offset into a
      // huge one.
      return off >= 0 && g.contains(static_cast<std::size_t>(off))
                 ? Status()
                 : Status(ErrorCode::kInvalidGlossary);
    }
  }
  return ErrorCode::kInvalidInstructionFormat;
}

Status CheckList(const ExpressionList& list, const GlossaryStarts& local,
                 const GlossaryStarts& global) {
  for (const Expression& x : list) {
    for (int i = 0; i < x.size(); ++i) {
      if (Status s = CheckElement(x.element(i), local, global); !s.ok()) return s;
    }
  }
  return Status();
}

}  // namespace

// Takes the global starts ready made, so a caller with many records can build them once;
// CheckReferences builds them anew on each call. The first bad reference decides the code.
Status CheckReferencesAgainst(const RecordView& record, const GlossaryStarts& global_starts) {
  const std::span<const std::uint8_t> local = record.local_glossary();
  const GlossaryStarts local_starts(local);
  for (const FunctionEntry& f : record.functions()) {
    if (KindOf(f.ir_ref) != RefKind::kLocal) return ErrorCode::kInvalidGlossary;
    const auto off = static_cast<std::size_t>(RefOffset(f.ir_ref));
    // Must precede the read of local[off], which is in bounds only for a known entry start.
    if (!local_starts.contains(off)) return ErrorCode::kInvalidGlossary;
    if (local[off] != static_cast<std::uint8_t>(ElementType::kIr)) return ErrorCode::kNotAnIr;
    if (Status s = CheckList(f.arguments, local_starts, global_starts); !s.ok()) return s;
  }
  return CheckList(record.operands(), local_starts, global_starts);
}

Status CheckReferences(const RecordView& record, std::span<const std::uint8_t> global_entries) {
  return CheckReferencesAgainst(record, GlossaryStarts(global_entries));
}

// Patches four bytes in place, so a label can be set once its target's offset is known; length and
// sections stay as they are.
void SetLabelWord(std::span<std::uint8_t> record, std::uint32_t label_word) {
  StoreU32At(record, kLabelWordAt, label_word);
}

// Clears only the head and sets size_ behind it; older bytes further on are overwritten as
// sections are added. Needed between records, and it spoils the bytes that an earlier Finish
// returned.
void RecordBuilder::Reset() {
  std::memset(buffer_.data(), 0, kRecordHeadSize);
  size_ = kRecordHeadSize;
  stage_ = Stage::kHead;
  flags_ = 0;
  section_count_ = 0;
  args_left_ = 0;
}

// Does not test for room; the callers do so with Fits before they write.
void RecordBuilder::PutU16(std::uint16_t v) {
  StoreU16At(buffer_, size_, v);
  size_ += 2;
}

// Moves to stage s; the stages only go forward, and a function entry must
// have its arguments before anything else follows it.
Status RecordBuilder::Enter(Stage s) {
  // The same stage may be entered again, so padding can be added in several pieces.
  if (s < stage_ || args_left_ != 0) return ErrorCode::kSystemProblem;
  stage_ = s;
  return Status();
}

Status RecordBuilder::AddSourceText(std::string_view text) {
  if (stage_ != Stage::kHead) return ErrorCode::kSystemProblem;
  // All tests come before the first write, so a refused call leaves the record as it was. The
  // limit of 254 lets the count, text plus zero byte, reach 255 and still fit its byte.
  if (text.size() > kMaxSourceText || !Fits(text.size() + 2)) return ErrorCode::kInstructionTooBig;
  stage_ = Stage::kSource;
  PutU8(static_cast<std::uint8_t>(text.size() + 1));
  std::memcpy(&buffer_[size_], text.data(), text.size());
  size_ += text.size();
  PutU8(0);
  flags_ |= kHasSourceText;
  return Status();
}

Status RecordBuilder::AddLocalGlossary(std::span<const std::uint8_t> entries) {
  if (stage_ >= Stage::kGlossary) return ErrorCode::kSystemProblem;
  if (entries.size() > kMaxLocalGlossary) return ErrorCode::kLocalGlossaryTooLarge;
  // An empty glossary writes no section and sets no flag, and the stage stays put, so a later call
  // can still add one.
  if (entries.empty()) return Status();
  if (!Fits(entries.size() + 2)) return ErrorCode::kInstructionTooBig;
  stage_ = Stage::kGlossary;
  PutU16(static_cast<std::uint16_t>(entries.size()));
  std::memcpy(&buffer_[size_], entries.data(), entries.size());
  size_ += entries.size();
  flags_ |= kHasLocalGlossary;
  return Status();
}

Status RecordBuilder::BeginFunctions() {
  if (stage_ >= Stage::kFunctions) return ErrorCode::kSystemProblem;
  if (!Fits(3)) return ErrorCode::kInstructionTooBig;
  stage_ = Stage::kFunctions;
  frame_at_ = size_;
  // The word starts at 1 for the count byte alone, so the section is sound even if no function
  // follows.
  PutU16(1);
  count_at_ = size_;
  PutU8(0);
  section_count_ = 0;
  flags_ |= kHasFunctionList;
  return Status();
}

// Exactly arg_count calls of AddArgument must follow; until then further functions, operands,
// padding and Finish are refused.
Status RecordBuilder::AddFunction(std::uint16_t code, std::uint8_t result_type,
                                  std::uint16_t ir_ref, int arg_count) {
  if (stage_ != Stage::kFunctions || args_left_ != 0) return ErrorCode::kSystemProblem;
  if (section_count_ >= kMaxFunctions) return ErrorCode::kTooManyFunctions;
  if (arg_count < 0 || arg_count > 0xFF) return ErrorCode::kTooManyFunctionInputs;
  if (!Fits(6)) return ErrorCode::kInstructionTooBig;
  PutU16(code);
  PutU8(result_type);
  PutU16(ir_ref);
  PutU8(static_cast<std::uint8_t>(arg_count));
  args_left_ = arg_count;
  ++section_count_;
  buffer_[count_at_] = static_cast<std::uint8_t>(section_count_);
  // Count and word are brought up to date after each piece. With the frame at 14, a first function
  // without arguments ends at 23, giving 23 - 14 - 2 = 7: the count byte and 6 bytes of entry.
  StoreU16At(buffer_, frame_at_, static_cast<std::uint16_t>(size_ - frame_at_ - 2));
  return Status();
}

// Unlike an operand, an argument may have no elements, matching the minimum of 0 that ParseRecord
// applies.
Status RecordBuilder::AddArgument(std::uint8_t type, std::span<const std::uint16_t> elements) {
  if (stage_ != Stage::kFunctions || args_left_ == 0) return ErrorCode::kSystemProblem;
  if (elements.size() > static_cast<std::size_t>(kMaxElements)) return ErrorCode::kTooManyElements;
  if (!Fits(2 + 2 * elements.size())) return ErrorCode::kInstructionTooBig;
  PutU8(type);
  PutU8(static_cast<std::uint8_t>(elements.size()));
  for (std::uint16_t e : elements) PutU16(e);
  --args_left_;
  StoreU16At(buffer_, frame_at_, static_cast<std::uint16_t>(size_ - frame_at_ - 2));
  return Status();
}

Status RecordBuilder::BeginOperands() {
  if (stage_ >= Stage::kOperands || args_left_ != 0) return ErrorCode::kSystemProblem;
  if (!Fits(3)) return ErrorCode::kInstructionTooBig;
  stage_ = Stage::kOperands;
  // The frame fields are shared with the function list, which can no longer grow once the stage
  // has moved on.
  frame_at_ = size_;
  PutU16(1);
  count_at_ = size_;
  PutU8(0);
  section_count_ = 0;
  flags_ |= kHasOperandList;
  return Status();
}

Status RecordBuilder::AddOperand(std::span<const std::uint16_t> elements) {
  if (stage_ != Stage::kOperands) return ErrorCode::kSystemProblem;
  if (elements.empty()) return ErrorCode::kNullCommandExpression;
  if (elements.size() > static_cast<std::size_t>(kMaxElements)) return ErrorCode::kTooManyElements;
  if (section_count_ >= kMaxOperands) return ErrorCode::kTooManyCommandInputs;
  if (!Fits(2 + 2 * elements.size())) return ErrorCode::kInstructionTooBig;
  PutU8(0);
  PutU8(static_cast<std::uint8_t>(elements.size()));
  for (std::uint16_t e : elements) PutU16(e);
  ++section_count_;
  buffer_[count_at_] = static_cast<std::uint8_t>(section_count_);
  // One operand of one element at frame 14 ends at 21, so the word is 5.
  StoreU16At(buffer_, frame_at_, static_cast<std::uint16_t>(size_ - frame_at_ - 2));
  return Status();
}

// Appends n zero bytes that belong to no section; no flag marks them, and ParseRecord returns them
// as trailing bytes.
Status RecordBuilder::AddPadding(std::size_t n) {
  if (Status s = Enter(Stage::kPadding); !s.ok()) return s;
  if (!Fits(n)) return ErrorCode::kInstructionTooBig;
  std::memset(&buffer_[size_], 0, n);
  size_ += n;
  return Status();
}

// Fills in the head last, when length and flags are known; a bare record has size_ 14 and length
// 12. The returned span views the builder's buffer, so it must be used or copied before the
// builder is touched again.
Result<std::span<const std::uint8_t>> RecordBuilder::Finish(std::uint16_t verb,
                                                            std::uint16_t line_number,
                                                            std::uint32_t label_word,
                                                            std::uint16_t error_code) {
  if (args_left_ != 0) return ErrorCode::kSystemProblem;
  StoreU16At(buffer_, kLengthAt, static_cast<std::uint16_t>(size_ - 2));
  StoreU32At(buffer_, kLabelWordAt, label_word);
  StoreU16At(buffer_, kErrorCodeAt, error_code);
  StoreU16At(buffer_, kLineNumberAt, line_number);
  buffer_[kSectionFlagsAt] = flags_;
  buffer_[kZeroByteAt] = 0;
  StoreU16At(buffer_, kVerbCodeAt, verb);
  return std::span<const std::uint8_t>(buffer_.data(), size_);
}

Result<std::span<const std::uint8_t>> RecordBuilder::FinishError(std::uint16_t error_code,
                                                                 std::string_view text) {
  // Drops whatever was under construction. It also leaves flags_ at 0, which error_text depends
  // on: with the source flag set, the text would be parsed as a section and not be trailing.
  Reset();
  // The scanner keeps statements within 254 characters; a longer text can
  // only be cut here, and the record is discarded with its file anyway.
  if (text.size() > kMaxSourceText) text = text.substr(0, kMaxSourceText);
  PutU8(static_cast<std::uint8_t>(text.size() + 1));
  std::memcpy(&buffer_[size_], text.data(), text.size());
  size_ += text.size();
  PutU8(0);
  // Closes the record to further sections, which would otherwise land behind the text.
  stage_ = Stage::kPadding;
  return Finish(0, 0, 0, error_code);
}

}  // namespace format
