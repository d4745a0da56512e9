// The record builder: one instruction record in the 4096-byte record
// buffer, from the statement's source text, local glossary, function list
// and operand list (the layout is in format/nax_layout.h).
#include <cstring>

#include "compiler/compiler.h"
#include "format/bytes.h"
#include "format/nax_layout.h"

namespace compiler {

// Adds all of the bytes or none: on overflow rec_len_ stays as it was. A record of exactly
// kMaxRecord bytes still fits.
Status Compiler::AppendToRecord(std::span<const std::uint8_t> bytes) {
  if (rec_len_ + static_cast<int>(bytes.size()) > kMaxRecord) return ErrorCode::kInstructionTooBig;
  std::memcpy(rec_.data() + rec_len_, bytes.data(), bytes.size());
  rec_len_ += static_cast<int>(bytes.size());
  return {};
}

namespace {

// The source text section: T, then the statement and its zero byte.
// The text is the statement as read: an assignment's "=" is shown again.
void SourceSection(std::span<const char> stmt, int length_byte, int assign_at,
                   std::array<std::uint8_t, 264>& out, std::size_t& n) {
  n = 0;
  out[n++] = static_cast<std::uint8_t>(length_byte);
  // The length byte counts the closing zero, so "? 1" is stored as 4, three characters and 0. A
  // length of 0 gives an empty text.
  const std::size_t text = static_cast<std::size_t>(length_byte > 0 ? length_byte - 1 : 0);
  for (std::size_t i = 0; i < text; ++i) out[n++] = static_cast<std::uint8_t>(stmt[i]);
  // assign_at is an index in the statement, hence one further on in out, behind the length byte; a
  // negative value leaves the text as it is.
  if (assign_at >= 0 && static_cast<std::size_t>(assign_at) < text)
    out[1 + static_cast<std::size_t>(assign_at)] = '=';
  out[n++] = 0;
}

}  // namespace

// Sections are appended in a fixed order behind a reserved head, and the head is filled in last,
// once the total length and the section flags are known. On an early error return the record is
// left half built with its head still zero.
Status Compiler::BuildRecord() {
  rec_len_ = 0;
  std::array<std::uint8_t, format::kSectionsAt> head{};
  Status s = AppendToRecord(head);
  if (!s.ok()) return s;
  std::uint8_t flags = 0;
  if (diag_) {
    std::array<std::uint8_t, 264> text;
    std::size_t n = 0;
    SourceSection(stmt_, source_len_byte_, assign_at_, text, n);
    s = AppendToRecord(std::span<const std::uint8_t>(text.data(), n));
    if (!s.ok()) return s;
    flags |= format::kHasSourceText;
  }
  if (local_len_ > 0) {
    // local_len_ leaves out the two-byte length at the front of local_, so 10 bytes of glossary
    // append 12.
    format::StoreU16At(local_, 0, static_cast<std::uint16_t>(local_len_));
    s = AppendToRecord(
        std::span<const std::uint8_t>(local_.data(), static_cast<std::size_t>(local_len_) + 2));
    if (!s.ok()) return s;
    flags |= format::kHasLocalGlossary;
  }
  // Each write checks that the record stays within 4096 bytes.
  auto room = [this](int n) { return rec_len_ + n <= kMaxRecord; };
  // Neither put_byte nor put_word checks for space; word and byte must call room first.
  auto put_byte = [this](std::uint8_t v) { rec_[static_cast<std::size_t>(rec_len_++)] = v; };
  auto put_word = [this](std::uint16_t v) {
    rec_[static_cast<std::size_t>(rec_len_++)] = static_cast<std::uint8_t>(v);
    rec_[static_cast<std::size_t>(rec_len_++)] = static_cast<std::uint8_t>(v >> 8);
  };
  auto word = [&](std::uint16_t v) -> Status {
    if (!room(2)) return ErrorCode::kInstructionTooBig;
    put_word(v);
    return {};
  };
  auto byte = [&](std::uint8_t v) -> Status {
    if (!room(1)) return ErrorCode::kInstructionTooBig;
    put_byte(v);
    return {};
  };
  // pool_[ref] holds the number of words that follow it. Three words take 2 + 2 * 3 = 8 bytes, and
  // the room for the whole list is checked once, before the first store.
  auto list = [&](std::uint16_t ref, std::uint8_t tag) -> Status {
    const std::uint16_t count = pool_[ref];
    if (!room(2 + 2 * count)) return ErrorCode::kInstructionTooBig;
    // A local cursor: stores through the byte buffer would otherwise reload the length.
    std::uint8_t* out = rec_.data() + rec_len_;
    *out++ = tag;
    *out++ = static_cast<std::uint8_t>(count);
    const std::uint16_t* in = pool_.data() + ref + 1;
    for (std::uint16_t i = 0; i < count; ++i) {
      *out++ = static_cast<std::uint8_t>(in[i]);
      *out++ = static_cast<std::uint8_t>(in[i] >> 8);
    }
    rec_len_ += 2 + 2 * count;
    return {};
  };
  if (func_count_ > 0) {
    const int size_at = rec_len_;
    // Placeholder for the section size, patched after the loop. The size leaves out its own two
    // bytes: one function without arguments gives 1 + 6 = 7.
    s = word(0);
    if (s.ok()) s = byte(static_cast<std::uint8_t>(func_count_));
    // The first failed write ends both loops and keeps its status in s.
    for (int f = 0; f < func_count_ && s.ok(); ++f) {
      const FunctionRecord& fr = funcs_[static_cast<std::size_t>(f)];
      s = word(fr.code);
      if (s.ok()) s = byte(static_cast<std::uint8_t>(fr.result));
      if (s.ok()) s = word(fr.ir);
      if (s.ok()) s = byte(static_cast<std::uint8_t>(fr.given));
      for (int a = 0; a < fr.given && s.ok(); ++a) {
        // A '?' type is written as tag 0, other types as their own character.
        const char type = fr.types[static_cast<std::size_t>(a)];
        s = list(fr.refs[static_cast<std::size_t>(a)],
                 static_cast<std::uint8_t>(type == '?' ? 0 : type));
      }
    }
    if (!s.ok()) return s;
    format::StoreU16At(rec_, static_cast<std::size_t>(size_at),
                       static_cast<std::uint16_t>(rec_len_ - size_at - 2));
    flags |= format::kHasFunctionList;
  }
  if (cmd_count_ > 0) {
    const int size_at = rec_len_;
    s = word(0);
    if (s.ok()) s = byte(static_cast<std::uint8_t>(cmd_count_));
    // Operand lists have the same form as argument lists, with the tag fixed at 0.
    for (int i = 0; i < cmd_count_ && s.ok(); ++i)
      s = list(cmd_refs_[static_cast<std::size_t>(i)], 0);
    if (!s.ok()) return s;
    format::StoreU16At(rec_, static_cast<std::size_t>(size_at),
                       static_cast<std::uint16_t>(rec_len_ - size_at - 2));
    flags |= format::kHasOperandList;
  }
  // The length leaves out its own two bytes, so a reader reaches the next record by adding length
  // + 2.
  format::StoreU16At(rec_, format::kLengthAt, static_cast<std::uint16_t>(rec_len_ - 2));
  format::StoreU16At(rec_, format::kLineNumberAt, static_cast<std::uint16_t>(line_counter_));
  rec_[format::kSectionFlagsAt] = flags;
  format::StoreU16At(rec_, format::kVerbCodeAt, verb_);
  return {};
}

// A statement that failed: the zeroed head with the error code, then its
// source text (without the flag bit).
void Compiler::BuildErrorRecord(Status code) {
  // Clears what BuildRecord may have left when it stopped halfway, including bytes that a shorter
  // error record would not overwrite.
  rec_.fill(0);
  std::array<std::uint8_t, 264> text;
  std::size_t n = 0;
  SourceSection(stmt_, source_len_byte_, assign_at_, text, n);
  std::memcpy(rec_.data() + format::kSectionsAt, text.data(), n);
  rec_len_ = static_cast<int>(format::kSectionsAt + n);
  format::StoreU16At(rec_, format::kLengthAt, static_cast<std::uint16_t>(rec_len_ - 2));
  format::StoreU16At(rec_, format::kErrorCodeAt, code.raw());
  verb_ = 0;
}

}  // namespace compiler
