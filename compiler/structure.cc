// Control structures and procedures in pass 1: nesting depths, the label
// table, the pass-1 label words that pass 2 resolves, the records that the
// structures need but the source does not hold (jumps, loop exits, closing
// records, RETURN and QUIT), ON lines with a command, the procedure name
// table and the procedure file list.
//
// A pass-1 label word: byte 0 the label kind wanted, byte 1 the depth of
// the structure, bytes 2-3 the number of labels when it was built (where
// pass 2 starts its search).
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/word_match.h"
#include "format/bytes.h"
#include "format/element_types.h"
#include "format/nax_layout.h"
#include "format/operators.h"
#include "format/verb_codes.h"

namespace compiler {
namespace {

using format::VerbCode;

// Gives a verb the type of the verb word in a record. It has to be constexpr because HandleRecord
// uses it in case labels.
constexpr std::uint16_t V(VerbCode v) { return static_cast<std::uint16_t>(v); }

// Label kinds.
constexpr std::uint8_t kLoopTop = 45;
// Wanted by DO CASE and by each CASE or OTHERWISE, and made at the start of each CASE or
// OTHERWISE.
constexpr std::uint8_t kCaseEntry = 240;
constexpr std::uint8_t kCaseEnd = 242;
// Made behind the jump back of a loop; DO WHILE and EXIT want it.
constexpr std::uint8_t kLoopExit = 244;
constexpr std::uint8_t kElse = 245;
constexpr std::uint8_t kEndIf = 246;
// Marks the end of the command on an ON line, where execution goes on when the handler is only
// being set up.
constexpr std::uint8_t kHandlerEnd = 247;

// Shares a word with the procedure's offset, so that word reads 0 for a name only referenced, 1
// for this mark, and otherwise the place of the definition.
constexpr std::uint32_t kTriedMark = 1;  // a procedure name whose file the search tried

}  // namespace

// Depends on the depth counters and label count at the moment of the call, so callers must raise a
// depth before asking and lower it only afterwards. For example, wanting kEndIf (246) at IF depth
// 2 with 5 labels made gives 0x000502F6.
std::uint32_t Compiler::MakeLabelWord(std::uint8_t kind) const {
  int depth = 1;
  switch (kind) {
    case kElse:
    case kEndIf:
      depth = if_depth_;
      break;
    case kCaseEntry:
    case kCaseEnd:
      depth = case_depth_;
      break;
    case kLoopTop:
    case kLoopExit:
      depth = while_depth_;
      break;
    // kHandlerEnd has no depth counter, so the ON line and its label both use 1.
    default:
      depth = 1;
      break;
  }
  return static_cast<std::uint32_t>(kind) | static_cast<std::uint32_t>(depth & 0xFF) << 8 |
         static_cast<std::uint32_t>(label_count_) << 16;
}

// Adds a label at the current output position, so it marks whatever is written next. Calling it
// before or after a write therefore decides whether a jump lands on that record or behind it. A
// full table is left unchanged.
Status Compiler::MakeLabel(std::uint8_t kind) {
  if (label_count_ >= kMaxLabels) return ErrorCode::kTooManyLabels;
  // Built only to pick the depth that belongs to this kind; the cast below keeps byte 1 of the
  // word.
  const std::uint32_t w = MakeLabelWord(kind);
  labels_[static_cast<std::size_t>(label_count_++)] =
      Label{kind, static_cast<std::uint8_t>(w >> 8), bytes_generated_};
  return {};
}

// An inserted record: head only (length 12), or the jump record with two
// zero bytes behind the head (length 14).
Status Compiler::WriteInserted(std::uint16_t verb, std::uint32_t label_word, bool jump) {
  std::array<std::uint8_t, format::kSectionsAt + 2> r{};
  const std::size_t size = jump ? r.size() : format::kSectionsAt;
  // The length field does not count its own two bytes: it holds 10 for a bare head and 12 for a
  // jump.
  format::StoreU16At(r, format::kLengthAt, static_cast<std::uint16_t>(size - 2));
  format::StoreU32At(r, format::kLabelWordAt, label_word);
  format::StoreU16At(r, format::kVerbCodeAt, verb);
  return WriteRecordPass1(std::span<const std::uint8_t>(r.data(), size));
}

// Ends the section now being left, so it must run before procedure_count_ goes up. The first
// PROCEDURE after main code thus closes the main program with QUIT, and the next one closes a
// procedure with RETURN.
Status Compiler::ClosingRecord() {
  return WriteInserted(procedure_count_ != 0 ? V(VerbCode::kReturn) : V(VerbCode::kQuit), 0, false);
}

// Writes the closings that the source left out, so that labels already wanted get a target and all
// three depths return to 0. Each kind of structure is reported once, however many are open. The
// reports do not make the result a failure; only a full label table or a failed write does.
Status Compiler::CloseStructures() {
  Status s;
  if (if_depth_ != 0) {
    ReportError(ErrorCode::kMissingEndifs, line_counter_);
    while (if_depth_ != 0) {
      // The label comes before the decrement because it must carry the depth of the structure it
      // closes.
      if (!(s = MakeLabel(kEndIf)).ok()) return s;
      --if_depth_;
      if (!(s = WriteInserted(V(VerbCode::kEndIf), 0, false)).ok()) return s;
    }
  }
  if (while_depth_ != 0) {
    ReportError(ErrorCode::kMissingEnddos, line_counter_);
    while (while_depth_ != 0) {
      // The jump back is written first, so that the exit label made next lies behind it. In the
      // other order, leaving the loop would run straight into the jump back.
      if (!(s = WriteInserted(V(VerbCode::kEndDo), MakeLabelWord(kLoopTop), false)).ok()) return s;
      if (!(s = MakeLabel(kLoopExit)).ok()) return s;
      --while_depth_;
      if (!(s = WriteInserted(V(VerbCode::kLoopExit), 0, false)).ok()) return s;
    }
  }
  if (case_depth_ != 0) {
    ReportError(ErrorCode::kMissingEndcases, line_counter_);
    while (case_depth_ != 0) {
      if (!(s = MakeLabel(kCaseEnd)).ok()) return s;
      --case_depth_;
      if (!(s = WriteInserted(V(VerbCode::kEndCase), 0, false)).ok()) return s;
    }
  }
  return {};
}

// procedure_name: the record's first operand as a procedure name. A name
// entry gives its first 8 characters up to a "."; a macro gives "&".
Status Compiler::ProcedureName(std::span<const std::uint8_t> r, std::array<char, 9>& name,
                               bool& macro) const {
  // Zero filling pads short names for the memcmp in FindProcedure and leaves a terminator after a
  // full 8 characters.
  name.fill(0);
  macro = false;
  const std::uint8_t flags = r[format::kSectionFlagsAt];
  if ((flags & format::kHasOperandList) == 0) return ErrorCode::kInvalidProcedureName;
  std::size_t at = format::kSectionsAt;
  const std::uint8_t* local = nullptr;
  std::size_t local_size = 0;
  // The sections are optional but have a fixed order, and each one present must be skipped to
  // reach the operand list. Source text has a one-byte length, so 9 characters move the position
  // by 10; the next two have a two-byte length.
  if (flags & format::kHasSourceText) at += 1u + r[at];
  if (flags & format::kHasLocalGlossary) {
    local_size = format::LoadU16At(r, at);
    local = r.data() + at + 2;
    at += 2 + local_size;
  }
  if (flags & format::kHasFunctionList) at += 2u + format::LoadU16At(r, at);
  // Operand list: word size, byte count, then byte 0, byte c, c words.
  if (at + 5 > r.size() || r[at + 2] == 0) return ErrorCode::kInvalidProcedureName;
  // Counts the words of the first operand, not the operands.
  const std::uint8_t count = r[at + 4];
  if (count == 0 || at + 7 > r.size()) return ErrorCode::kInvalidProcedureName;
  const std::uint16_t first = format::LoadU16At(r, at + 5);
  // A plain name is exactly one word that refers to a name entry; more words mean an expression,
  // which cannot name a procedure.
  if (format::KindOf(first) == format::RefKind::kGlobal) {
    const std::uint8_t* e = GlobalEntry(first);
    if (count != 1 || e == nullptr ||
        e[0] != static_cast<std::uint8_t>(format::ElementType::kVnam)) {
      return ErrorCode::kInvalidProcedureName;
    }
    const char* text = reinterpret_cast<const char*>(e + format::kVnamNameAt);
    // "procs.prg" gives "procs", and a longer name is cut, so two names that agree in their first
    // 8 characters are the same procedure.
    for (int i = 0; i < kProcNameSignificant && text[i] != '\0' && text[i] != '.'; ++i) {
      name[static_cast<std::size_t>(i)] = text[i];
    }
    return {};
  }
  if (format::KindOf(first) == format::RefKind::kLocal) {
    const int off = format::RefOffset(first);
    // The offset is checked against the glossary size before the type byte is read.
    const bool is_macro = local != nullptr && off >= 0 &&
                          static_cast<std::size_t>(off) < local_size &&
                          local[off] == static_cast<std::uint8_t>(format::ElementType::kMacro);
    // Pass 1 looks at the entry and takes only a macro; pass 2 takes any local reference as one.
    if (pass_ == 2 || is_macro) {
      name[0] = '&';
      macro = true;
      return {};
    }
  }
  return ErrorCode::kInvalidProcedureName;
}

// The table is a two-byte size followed by 12-byte entries, 8 for the name and 4 for the offset.
// The comparison is exact, without case folding. Returns the entry's index, or -1.
int Compiler::FindProcedure(const std::array<char, 9>& name) const {
  for (int i = 0; i < proc_entries_; ++i) {
    if (std::memcmp(pnm_.data() + 2 + i * 12, name.data(), format::kProcNameSize) == 0) return i;
  }
  return -1;
}

// Makes sure the name has an entry; a known name is left as it is, offset included. A new one
// starts with offset 0, which means not yet defined.
Status Compiler::ReferenceProcedure(const std::array<char, 9>& name) {
  if (FindProcedure(name) >= 0) return {};
  if (proc_entries_ >= kMaxProcedures) return ErrorCode::kTooManyProcedures;
  std::uint8_t* e = pnm_.data() + 2 + proc_entries_ * 12;
  std::memcpy(e, name.data(), format::kProcNameSize);
  format::StoreU32(std::span<std::uint8_t, 4>(e + 8, 4), 0);
  ++proc_entries_;
  // The size in front counts entry bytes only: 3 entries give 36.
  format::StoreU16At(pnm_, 0, static_cast<std::uint16_t>(proc_entries_ * 12));
  return {};
}

// Records the current output position as the start of the procedure, so it must run after the
// previous section is closed and before the procedure's first record is written. An entry made by
// an earlier DO is filled in, not doubled.
Status Compiler::DefineProcedure(const std::array<char, 9>& name) {
  Status s = ReferenceProcedure(name);
  if (!s.ok()) return s;
  // The lookup cannot return -1 here, since ReferenceProcedure has just succeeded.
  std::uint8_t* e = pnm_.data() + 2 + FindProcedure(name) * 12;
  const std::uint32_t offset = format::LoadU32(std::span<const std::uint8_t, 4>(e + 8, 4));
  if (offset != 0 && offset != kTriedMark) return ErrorCode::kDoublyDefinedProcedure;
  format::StoreU32(std::span<std::uint8_t, 4>(e + 8, 4), bytes_generated_);
  return {};
}

// Lists a file once for later compilation. A macro is passed over because its name is not known
// yet, and so is the main program. Neither is an error, nor is a repeated name.
Status Compiler::AddProcedureFile(std::span<const std::uint8_t> r) {
  if (control_mode_) return {};
  std::array<char, 9> name{};
  bool macro = false;
  Status s = ProcedureName(r, name, macro);
  if (!s.ok()) return s;
  const std::string_view n(name.data());
  if (macro || SameFolded(n, main_name_)) return {};
  for (int i = 0; i < proc_file_count_; ++i) {
    if (n == std::string_view(proc_files_[static_cast<std::size_t>(i)].name.data())) return {};
  }
  if (proc_file_count_ >= kMaxProcedureFiles) return ErrorCode::kTooManySetProcedure;
  proc_files_[static_cast<std::size_t>(proc_file_count_++)] = ProcedureFile{name, false};
  return {};
}

// handle_record: the record just compiled, before (and for most verbs by)
// its write to the temp file.
Status Compiler::HandleRecord() {
  Status s;
  const std::span<std::uint8_t> r(rec_.data(), static_cast<std::size_t>(rec_len_));
  const std::uint16_t verb = format::LoadU16At(r, format::kVerbCodeAt);
  // Patches the label word inside rec_, so it has to run before the record is written.
  auto set_label = [&](std::uint8_t kind) {
    format::StoreU32At(r, format::kLabelWordAt, MakeLabelWord(kind));
  };
  const std::span<const std::uint8_t> whole(rec_.data(), static_cast<std::size_t>(rec_len_));
  // A failed write of the record itself is "* Write Error - Disk Full? *".
  auto write = [&]() -> Status {
    return WriteRecordPass1(whole).ok() ? Status() : Status(ErrorCode::kWriteErrorDiskFull);
  };
  if (file_records_ == 0 && verb != V(VerbCode::kProcedure) && anything_compiled_) {
    // A later file that starts with ordinary statements is a procedure of its own name.
    if (!(s = ClosingRecord()).ok()) return s;
    ++procedure_count_;
    StartSection(current_base_);
    std::array<char, 9> name{};
    for (std::size_t i = 0; i < current_base_.size() && i < 8; ++i) name[i] = current_base_[i];
    if (!(s = DefineProcedure(name)).ok()) return s;
  }
  // Set only by ENDDO, which must write its own record in the middle of its case.
  bool written = false;
  switch (verb) {
    case V(VerbCode::kIf):
      if (if_depth_ >= kMaxDepth) return ErrorCode::kTooManyNestedIfs;
      // Raised before the label word is built, so the IF looks for an ELSE at its own depth.
      ++if_depth_;
      set_label(kElse);
      break;
    case V(VerbCode::kElse):
      if (if_depth_ == 0) return ErrorCode::kMissingIf;
      // The jump ends the true branch and skips the ELSE part. The label follows it, so that a
      // false condition lands behind the jump.
      if (!(s = WriteInserted(V(VerbCode::kJump), MakeLabelWord(kEndIf), true)).ok()) return s;
      if (!(s = MakeLabel(kElse)).ok()) return s;
      break;
    case V(VerbCode::kEndIf):
      if (if_depth_ == 0) return ErrorCode::kMissingIf;
      if (!(s = MakeLabel(kEndIf)).ok()) return s;
      --if_depth_;
      break;
    case V(VerbCode::kDoWhile):
      if (while_depth_ >= kMaxDepth) return ErrorCode::kTooManyNestedDoWhiles;
      ++while_depth_;
      // Made before the record is written, so each turn comes back to the DO WHILE record and
      // tests the condition again.
      if (!(s = MakeLabel(kLoopTop)).ok()) return s;
      set_label(kLoopExit);
      break;
    case V(VerbCode::kLoop):
      if (while_depth_ == 0) return ErrorCode::kMissingDoWhile;
      set_label(kLoopTop);
      break;
    case V(VerbCode::kExit):
      if (while_depth_ == 0) return ErrorCode::kMissingDoWhile;
      set_label(kLoopExit);
      break;
    case V(VerbCode::kEndDo):
      if (while_depth_ == 0) return ErrorCode::kMissingDoWhile;
      set_label(kLoopTop);
      if (!(s = WriteRecordPass1(whole)).ok()) return s;
      written = true;
      if (!(s = MakeLabel(kLoopExit)).ok()) return s;
      --while_depth_;
      if (!(s = WriteInserted(V(VerbCode::kLoopExit), 0, false)).ok()) return s;
      break;
    case V(VerbCode::kDoCase):
      if (case_depth_ >= kMaxDepth) return ErrorCode::kTooManyNestedDoCases;
      ++case_depth_;
      set_label(kCaseEntry);
      break;
    case V(VerbCode::kCase):
    case V(VerbCode::kOtherwise):
      if (case_depth_ == 0) return ErrorCode::kMissingDoCase;
      // Ends the branch before this one. It is also written ahead of the first CASE, where DO
      // CASE's own label word leads past it.
      if (!(s = WriteInserted(V(VerbCode::kJump), MakeLabelWord(kCaseEnd), true)).ok()) return s;
      if (!(s = MakeLabel(kCaseEntry)).ok()) return s;
      // Asked for after this CASE's own label was made, so the search starts behind that label and
      // finds the next CASE.
      set_label(kCaseEntry);
      break;
    case V(VerbCode::kEndCase):
      if (case_depth_ == 0) return ErrorCode::kMissingDoCase;
      if (!(s = MakeLabel(kCaseEnd)).ok()) return s;
      --case_depth_;
      break;
    case V(VerbCode::kOnKey):
    case V(VerbCode::kOnEscape):
    case V(VerbCode::kOnError):
    case V(VerbCode::kOnDisconnect):
    case V(VerbCode::kOnNewmail):
      // An ON line without a command has no handler to skip and keeps its label word.
      if (inside_on_) set_label(kHandlerEnd);
      break;
    case V(VerbCode::kProcedure): {
      // Order matters: open structures and the closing record belong to the old section and must
      // be out before the count, section and offset change.
      if (!(s = CloseStructures()).ok()) return s;
      if (!(s = ClosingRecord()).ok()) return s;
      ++procedure_count_;
      SectionEndCount(line_counter_ - 1);
      section_start_ = line_counter_;
      std::array<char, 9> name{};
      bool macro = false;
      if (!(s = ProcedureName(r, name, macro)).ok()) return s;
      if (macro) return ErrorCode::kInvalidProcedureName;
      StartSection(name.data());
      if (!(s = DefineProcedure(name)).ok()) return s;
      break;
    }
    case V(VerbCode::kDo): {
      std::array<char, 9> name{};
      bool macro = false;
      if (!(s = ProcedureName(r, name, macro)).ok()) return s;
      // A name not defined yet is entered with offset 0, so DO may come before its PROCEDURE.
      if (!macro && !(s = ReferenceProcedure(name)).ok()) return s;
      break;
    }
    case V(VerbCode::kSetFormatTo): {
      s = AddProcedureFile(r);
      if (s.ok()) {
        std::array<char, 9> name{};
        bool macro = false;
        s = ProcedureName(r, name, macro);
        if (s.ok() && !macro) s = ReferenceProcedure(name);
      }
      // An operand that is no procedure name is accepted here and the record is still written; SET
      // PROCEDURE below returns that error.
      if (!s.ok() && s.code() != ErrorCode::kInvalidProcedureName) return s;
      break;
    }
    case V(VerbCode::kSetProcedureTo):
      if (!(s = AddProcedureFile(r)).ok()) return s;
      break;
    default:
      break;
  }
  if (!written && !(s = write()).ok()) return s;
  // What follows concerns only an ON line with a command. The ON record passes through first and
  // leaves inside_on_ set; the command's record comes next and completes the handler.
  if (!inside_on_) return {};
  switch (verb) {
    case V(VerbCode::kOnKey):
    case V(VerbCode::kOnEscape):
    case V(VerbCode::kOnError):
    case V(VerbCode::kOnDisconnect):
    case V(VerbCode::kOnNewmail):
      return {};
    case V(VerbCode::kIf):
    case V(VerbCode::kElse):
    case V(VerbCode::kEndIf):
    case V(VerbCode::kDoWhile):
    case V(VerbCode::kLoop):
    case V(VerbCode::kExit):
    case V(VerbCode::kEndDo):
    case V(VerbCode::kDoCase):
    case V(VerbCode::kCase):
    case V(VerbCode::kOtherwise):
    case V(VerbCode::kEndCase):
    case V(VerbCode::kProcedure):
      return ErrorCode::kNotAllowedInsideOn;
    default:
      break;
  }
  // The output is now ON, command, RETURN, handler end. The label is made after RETURN, so the ON
  // record's jump skips both the command and the RETURN.
  inside_on_ = false;
  if (!(s = WriteInserted(V(VerbCode::kReturn), 0, false)).ok()) return s;
  if (!(s = MakeLabel(kHandlerEnd)).ok()) return s;
  return WriteInserted(V(VerbCode::kHandlerEnd), 0, false);
}

}  // namespace compiler
