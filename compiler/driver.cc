// The driver and the two passes. Pass 1 compiles every statement into the
// temp file "NALO$P$1.$$$"; pass 2 reads it back and writes the compiled
// program file: header, global glossary block, relocated procedure name
// table, the records with resolved label words and converted character
// constants, and the end-of-file record.
#include <cstring>
#include <optional>

#include "compiler/compiler.h"
#include "compiler/file_name.h"
#include "format/bytes.h"
#include "format/element_types.h"
#include "format/nax_layout.h"
#include "format/verb_codes.h"

namespace compiler {
namespace {

using format::VerbCode;

constexpr std::uint16_t V(VerbCode v) { return static_cast<std::uint16_t>(v); }

constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 2;
// The maker's notice, the same in the banner and the page header.
constexpr const char* kNotice = "NALO for Linux, open source edition";

// The number printed after "ecode" for each failed write of a temp or compiled file.
constexpr std::uint16_t kWriteError = static_cast<std::uint16_t>(ErrorCode::kBinaryWrite);
constexpr int kGlossaryShare = 10;  // percent of the glossary block
constexpr int kMinDefaultRequest = 1024;
constexpr int kRequestFloor = 4300;  // block plus request reaches at least this
constexpr int kBytesPerIndexBuffer = 512;
constexpr int kMaxIndexBuffers = 27;

std::string VersionText() {
  char buf[64];
  std::snprintf(buf, sizeof buf, "NALO Compiler [%d.%01d], %s", kMajorVersion, kMinorVersion,
                kNotice);
  return buf;
}

}  // namespace

// All readers and writers share the one Dos object, which must outlive the compiler, as must
// `out`: both are kept as references. The header size is settled here because both passes measure
// file offsets from it.
Compiler::Compiler(platform::Dos& dos, Options options, Output& out)
    : dos_(dos),
      opt_(std::move(options)),
      out_(out),
      source_(dos),
      control_(dos),
      temp_out_(dos),
      temp_in_(dos),
      nax_out_(dos) {
  header_size_ = opt_.rel11 ? static_cast<int>(format::kRel11HeaderSize)
                            : static_cast<int>(format::kHeaderSize);
  const platform::ClockReading now = dos_.Now();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, " %2.2d/%2.2d/%2.2d - %2.2d:%2.2d", now.month, now.day,
                now.year % 100, now.hour, now.minute);
  page_header_ = VersionText() + " " + stamp;
}

int RunCompiler(platform::Dos& dos, std::span<const std::string> args, Output::Sink console) {
  Output out(dos, std::move(console));
  // The banner goes out before the arguments are parsed, so it also precedes the usage and
  // conflict texts. Every return below flushes the output first.
  out.Console(VersionText());
  out.Console("\n\n");
  Options options;
  std::string conflicts;
  const ParseOutcome parsed = ParseArguments(args, options, conflicts);
  if (parsed == ParseOutcome::kConflict) {
    out.Console(conflicts);
    out.Flush();
    return kExitFailed;
  }
  if (parsed == ParseOutcome::kUsage) {
    out.Console(UsageText());
    out.Flush();
    return kExitFailed;
  }
  // The object goes on the heap because it holds every table by value; its five file buffers alone
  // take 5 * 32768 = 163840 bytes. It is declared after `out`, so it is destroyed first and its
  // reference stays valid.
  auto compiler = std::make_unique<Compiler>(dos, std::move(options), out);
  const int status = compiler->Run();
  out.Flush();
  return status;
}

// Closes both ends of the temp file before deleting it, whichever pass failed; closing one that is
// not open does nothing. Results are dropped because the compile has already failed.
void Compiler::DeleteTemp() {
  (void)temp_out_.Close();
  temp_in_.Close();
  (void)dos_.Delete(kTempFileName);
}

// A compiled file that pass 2 did not finish would run the first part of
// the program and stop at the cut (or not even that): it goes.
void Compiler::DeletePartialOutput() {
  // The open handle is the sign that pass 2 created the file. Without it output_path_ may still be
  // empty, or the file may already have been dealt with at the end of Pass2, so nothing is
  // deleted.
  if (!nax_out_.is_open()) return;
  (void)nax_out_.Close();
  (void)dos_.Delete(output_path_);
}

// Whether two paths name one file (by the drive's full form of each).
bool Compiler::SameFile(const std::string& a, const std::string& b) const {
  // If the full form of either path cannot be had, the two texts are compared as given.
  const auto fa = dos_.FullPath(a);
  const auto fb = dos_.FullPath(b);
  return fa.ok() && fb.ok() ? *fa == *fb : a == b;
}

// A compiled file or listing named like the source or control file would
// be written over it before it is read (the listing is made first, the
// compiled file deletes its name's file), and one named like the other
// would be lost: such a compile is refused before any file is touched.
bool Compiler::OutputsOverInputs() {
  // The control file, when there is one, counts as the input in place of the source file. Its base
  // name also gives the compiled file's name when the command line sets none.
  const FileName input = opt_.has_control ? ApplyFileNameRule(opt_.control_name, ".NLC")
                                          : ApplyFileNameRule(opt_.source_name, ".PRG");
  const FileName nax = ApplyFileNameRule(opt_.has_output ? opt_.output_name : input.base, ".NAX");
  std::optional<FileName> lst;
  if (opt_.has_listing) lst = ApplyFileNameRule(opt_.listing_name, ".LST");
  // The null pointer stands for "no listing". Its cast gives both list elements the type const
  // FileName*, which the braced list needs for its type to be deduced.
  for (const FileName* out : {&nax, lst ? &*lst : static_cast<const FileName*>(nullptr)}) {
    if (out != nullptr && SameFile(out->path, input.path)) {
      out_.ConsoleF("\n%s is the source file: it is not written over\n", input.path.c_str());
      return true;
    }
  }
  if (lst && SameFile(lst->path, nax.path)) {
    out_.ConsoleF("\n%s is named for the listing and the compiled file\n", nax.path.c_str());
    return true;
  }
  return false;
}

// Runs the passes in order and turns their results into the exit status. fault_ is tested before
// the status after each pass, because a faulted pass also returns an error and would otherwise
// print the abort line.
int Compiler::Run() {
  if (opt_.rel11) out_.Console("(Generating NALO 1.1 compatible code)\n");
  if (OutputsOverInputs()) {
    out_.Console("-- Aborted during PASS 1 --\n");
    return kExitFailed;
  }
  Status s = Pass1();
  if (fault_) return kExitFailed;
  if (!s.ok()) {
    DeleteTemp();
    out_.Console("-- Aborted during PASS 1 --\n");
    return kExitFailed;
  }
  s = Pass2();
  if (fault_) {
    DeletePartialOutput();
    return kExitFailed;
  }
  if (!s.ok()) {
    DeleteTemp();
    DeletePartialOutput();
    out_.Console("-- Aborted during PASS 2 --\n");
    return kExitFailed;
  }
  out_.Console("-- End of compile --\n");
  // A compile that reported diagnostics fails, so that build tools see it.
  return error_count_ > 0 ? kExitFailed : kExitOk;
}

// Appends one record to the temp file and adds its size to bytes_generated_, from which Pass2
// works out the final file size. The write is buffered, so a failure reported here may concern
// bytes of earlier records too.
Status Compiler::WriteRecordPass1(std::span<const std::uint8_t> record) {
  bytes_generated_ += static_cast<std::uint32_t>(record.size());
  ++file_records_;
  anything_compiled_ = true;
  if (opt_.dump) HexDump("PASS1 - instbuf", record);
  if (temp_out_.Write(record) != platform::DosError::kOk) {
    out_.ConsoleF("PASS1 - error writing instruction [ecode = %x]\n", kWriteError);
    return ErrorCode::kBinaryWrite;
  }
  return {};
}

Status Compiler::Pass1() {
  pass_ = 1;
  section_start_ = 1;
  line_counter_ = 0;
  if (opt_.dump) ggl_.fill(0);
  if (opt_.has_listing) {
    const FileName fn = ApplyFileNameRule(opt_.listing_name, ".LST");
    if (!out_.OpenListing(fn.path)) {
      out_.ConsoleF("\nCan't open LST output file %s\n", fn.path.c_str());
      return ErrorCode::kAccessDenied;
    }
    out_.ConsoleF("(Writing listing file to %s)\n", fn.path.c_str());
  }
  Status s = OpenFirstInput();
  if (!s.ok()) {
    ReportError(s, 0);
    return s;
  }
  if (temp_out_.Create(kTempFileName) != platform::DosError::kOk) {
    out_.Console("\nCan't open NALO intermediate temp output file\n");
    return ErrorCode::kAccessDenied;
  }
  // Only the signature and version bytes are known now; the rest stays zero until Pass2 has the
  // sizes and offsets to fill in.
  std::array<std::uint8_t, format::kHeaderSize> thdr{};
  thdr[0] = format::kSignature0;
  thdr[1] = format::kSignature1;
  thdr[2] = format::kVersion1;
  thdr[3] = format::kVersion2;
  const std::span<const std::uint8_t> head(thdr.data(), static_cast<std::size_t>(header_size_));
  // Counting starts at the header size, so the counter equals the length of the temp file as
  // records are added.
  bytes_generated_ = static_cast<std::uint32_t>(header_size_);
  if (opt_.dump) HexDump("PASS1 - thdr", head);
  // The header goes to DOS at once, so that a temp file that cannot be
  // written stops pass 1 here; records are written in blocks.
  if (temp_out_.Write(head) != platform::DosError::kOk ||
      temp_out_.Flush() != platform::DosError::kOk) {
    out_.ConsoleF("PASS1 - error writing thdr [ecode = %x]\n", kWriteError);
    out_.Console("\nCan't write NALO header to intermediate tempfile\n");
    return ErrorCode::kWriteErrorDiskFull;
  }
  // Each round compiles one statement and hands its record to HandleRecord. A statement that fails
  // is reported and still goes on to HandleRecord, so one compile can show many diagnostics; a
  // global glossary that is too large ends the pass.
  for (;;) {
    s = CompileStatement();
    if (fault_) return ErrorCode::kSystemProblem;
    // The end of one source does not end the pass. Open structures are closed and the closing
    // record is made before NextInput, while line_counter_ still belongs to the finished file.
    // Only an end of file from NextInput itself, meaning no further input, leaves the loop.
    if (s.code() == ErrorCode::kEndOfFile) {
      text_mode_ = false;
      Status c = CloseStructures();
      if (c.ok()) c = ClosingRecord();
      if (!c.ok()) ReportError(c, line_counter_);
      s = NextInput();
      if (s.code() == ErrorCode::kEndOfFile) break;
      if (!s.ok()) {
        ReportError(s, 0);
        return s;
      }
      continue;
    }
    if (!s.ok()) {
      ReportError(s, line_counter_);
      if (s.code() == ErrorCode::kGlobalGlossaryTooLarge) {
        out_.BothF("(More than %d glossary bytes generated)\n", ggl_len_);
        out_.BothF("\nPASS 1 Aborted!\n");
        return s;
      }
    }
    if (opt_.dump) {
      HexDump("gloss", local_);
      // The pool holds 16-bit words, hence twice its size in bytes. Tables are dumped whole,
      // unused parts included.
      HexDump("r_elp", std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(pool_.data()), pool_.size() * 2));
      // Lays the calls out as entries of 22 bytes, 100 of them at most: code at 0, result at 2, ir
      // at 4, argument types from 6 and argument references from 12. Entry 3 starts at byte 66,
      // and its fifth reference fills the entry's last two bytes, 20 and 21.
      std::array<std::uint8_t, 2200> flst{};
      for (int i = 0; i < func_count_; ++i) {
        const FunctionRecord& f = funcs_[static_cast<std::size_t>(i)];
        const std::span<std::uint8_t> e(flst.data() + i * 22, 22);
        format::StoreU16At(e, 0, f.code);
        e[2] = static_cast<std::uint8_t>(f.result);
        format::StoreU16At(e, 4, f.ir);
        for (int a = 0; a < kMaxArguments; ++a) {
          e[static_cast<std::size_t>(6 + a)] =
              static_cast<std::uint8_t>(f.types[static_cast<std::size_t>(a)]);
          format::StoreU16At(e, static_cast<std::size_t>(12 + 2 * a),
                             f.refs[static_cast<std::size_t>(a)]);
        }
      }
      HexDump("r_flst", flst);
      // The verb sits at 0 and the operand references start at 102, which leaves room for (302 -
      // 102) / 2 = 100 of them; the bytes between stay zero.
      std::array<std::uint8_t, 302> clst{};
      format::StoreU16At(clst, 0, verb_);
      for (int i = 0; i < cmd_count_; ++i) {
        format::StoreU16At(clst, static_cast<std::size_t>(102 + 2 * i),
                           cmd_refs_[static_cast<std::size_t>(i)]);
      }
      HexDump("r_clst", clst);
    }
    Status h = HandleRecord();
    // A failure here is reported against the current line and the pass goes on, unless a fault was
    // raised.
    if (!h.ok()) ReportError(h, line_counter_);
    if (fault_) return ErrorCode::kSystemProblem;
  }
  SectionEndCount(line_counter_);
  bool missing = false;
  // This can be judged only after all inputs are read, since a procedure may be referenced before
  // the file that defines it.
  MissingProcedureCheck(missing);
  if (missing) {
    out_.BothF("\nPASS 1 Aborted!\n");
    return ErrorCode::kUndefinedProcedureNames;
  }
  out_.ConsoleF("\nPASS 1 completed\n");
  out_.ConsoleF("%ld bytes generated\n", static_cast<long>(bytes_generated_));
  out_.ListingF("\n\nPASS 1 completed\n");
  out_.ListingF("%ld bytes generated\n", static_cast<long>(bytes_generated_));
  // Closing writes out the last partly filled block, so a full disk may show only here. The pass
  // still succeeds, but the reported error is counted, and a nonzero count makes Pass2 discard the
  // compiled file.
  if (temp_out_.Close() != platform::DosError::kOk) {
    out_.ConsoleF("PASS1 - error writing instruction [ecode = %x]\n", kWriteError);
    ReportError(ErrorCode::kWriteErrorDiskFull, 0);
  }
  source_.Close();
  control_.Close();
  // The length goes into the two bytes in front of the entries, so that Pass2 can write word and
  // entries as one block of ggl_len_ + 2 bytes.
  format::StoreU16At(ggl_, 0, static_cast<std::uint16_t>(ggl_len_));
  if (opt_.dump) {
    HexDump("PASS1 - ggl", std::span<const std::uint8_t>(ggl_.data() + 2, kMaxGlobalGlossary));
    HexDump("PASS1 - pnm_tabl", pnm_);
  }
  return {};
}

// Works out how many glossary bytes the program asks for beyond its own block. A negative option
// means that none was given. With a block of 1000, ten percent is 100, raised to 1024; 1000 + 1024
// is below 4300, so the request becomes 3300. With a block of 30000 it is simply 3000. A request
// given on the command line is held only to the format's minimum.
std::uint16_t Compiler::GlossaryRequest() const {
  const int block = ggl_len_ + 2;
  int request = opt_.glossary_request;
  if (request < 0) {
    request = static_cast<int>(static_cast<std::int32_t>(block) * kGlossaryShare / 100);
    if (request < kMinDefaultRequest) request = kMinDefaultRequest;
    if (block + request < kRequestFloor) request = kRequestFloor - block;
  }
  if (request < format::kMinGlossaryRequest) request = format::kMinGlossaryRequest;
  return static_cast<std::uint16_t>(request);
}

// Pass-2 label resolution: the label table is searched from the start
// index of the label word for the entry its kind wants.
Status Compiler::ResolveLabel(std::span<std::uint8_t> r) {
  // The label word packs the kind in the low byte, the depth in the next and the start index in
  // the upper half: 0x000302F5 is kind 245 at depth 2, searched from entry 3.
  const std::uint32_t word = format::LoadU32At(r, format::kLabelWordAt);
  const std::uint8_t kind = static_cast<std::uint8_t>(word);
  const int depth = static_cast<std::uint8_t>(word >> 8);
  const int start = static_cast<int>(word >> 16);
  int found = -1;
  ErrorCode fail = ErrorCode::kSystemProblem;
  // Only entries of kinds a and b matter; one below the depth ends the
  // search; `want` (0: either) at the depth is found, `refuse` there fails.
  auto forward = [&](std::uint8_t a, std::uint8_t b, std::uint8_t want, std::uint8_t refuse) {
    for (int i = start; i < label_count_; ++i) {
      const Label& l = labels_[static_cast<std::size_t>(i)];
      if (l.kind != a && l.kind != b) continue;
      if (l.depth < depth) return;
      if (l.depth > depth) continue;
      if (want == 0 || l.kind == want) {
        found = i;
        return;
      }
      if (l.kind == refuse) return;
    }
  };
  // Kinds 245 and 240 take the next entry of their pair at the same depth, while 246 and 242 pass
  // over the other kind to reach their own. With entries 245 at depth 1, 245 and 246 at depth 2,
  // then 246 at depth 1, a word of kind 246, depth 1 and start 0 skips the first three and finds
  // the fourth.
  switch (kind) {
    case 245:
      fail = ErrorCode::kMissingEndifs;
      forward(245, 246, 0, 0);
      break;
    case 246:
      fail = ErrorCode::kMissingEndifs;
      forward(245, 246, 246, 0);
      break;
    case 240:
      fail = ErrorCode::kMissingEndcases;
      forward(240, 242, 0, 0);
      break;
    case 242:
      fail = ErrorCode::kMissingEndcases;
      forward(240, 242, 242, 0);
      break;
    case 244:
      fail = ErrorCode::kMissingEnddos;
      // A 45 at the same depth ends the search without a result, because another loop begins there
      // before the wanted 244.
      forward(244, 45, 244, 45);
      break;
    case 45:
      fail = ErrorCode::kMissingDoWhile;
      // This is the one search that runs backwards, from the entry before the start index. The
      // nearest 45 or 244 at the depth decides: a 45 is the target, a 244 belongs to a loop that
      // is already closed and fails the search.
      for (int i = start - 1; i >= 0; --i) {
        const Label& l = labels_[static_cast<std::size_t>(i)];
        if (l.kind != 45 && l.kind != 244) continue;
        if (l.depth < depth) break;
        if (l.depth > depth) continue;
        if (l.kind == 45) found = i;
        break;
      }
      break;
    case 247:
      // Depth plays no part for this kind; the first 247 at or after the start index is taken.
      for (int i = start; i < label_count_; ++i) {
        if (labels_[static_cast<std::size_t>(i)].kind == 247) {
          found = i;
          break;
        }
      }
      break;
    default:
      break;
  }
  if (found < 0) return fail;
  // The file offset replaces the packed word, so a record can be resolved only once. Label offsets
  // do not yet allow for the glossary and name table that come before the records in the compiled
  // file; adding relocation_ does. An offset of 500 with a relocation of 300 becomes 800.
  format::StoreU32At(r, format::kLabelWordAt,
                     labels_[static_cast<std::size_t>(found)].offset + relocation_);
  return {};
}

// Puts the offset of the named procedure into the record. For the format verb, a name that cannot
// be had is no error and the word stays as it was. A macro name is known only at run time, so its
// word is set to 0.
Status Compiler::ResolveProcedure(std::span<std::uint8_t> r, bool set_format) {
  std::array<char, 9> name{};
  bool macro = false;
  Status s = ProcedureName(r, name, macro);
  if (!s.ok()) return set_format ? Status() : s;
  if (macro) {
    format::StoreU32At(r, format::kLabelWordAt, 0);
    return {};
  }
  const int i = FindProcedure(name);
  if (i < 0) return ErrorCode::kUndefinedProcedure;
  // No relocation is added, since Pass2 has already relocated the table by the time records are
  // read. Entries are 12 bytes after a two-byte head, with the offset at byte 8 of each: entry 2
  // has it at 2 + 24 + 8 = 34.
  format::StoreU32At(r, format::kLabelWordAt,
                     format::LoadU32At(pnm_, static_cast<std::size_t>(2 + i * 12 + 8)));
  return {};
}

// Character constants become length-prefixed: "C" text 0 turns into "B" n
// text in place, of the same size.
Status Compiler::ConvertCharacterConstants(std::span<std::uint8_t> r) {
  const std::uint8_t flags = r[format::kSectionFlagsAt];
  if ((flags & format::kHasLocalGlossary) == 0) return {};
  std::size_t at = format::kSectionsAt;
  // The source text comes before the local glossary as a length byte and that many characters, so
  // both are stepped over.
  if (flags & format::kHasSourceText) at += 1u + r[at];
  if (at + 2 > r.size()) return ErrorCode::kSystemProblem;
  const std::size_t size = format::LoadU16At(r, at);
  at += 2;
  // The end is held to the record, so a glossary length that is too large cannot lead the walk
  // beyond it.
  const std::size_t end = std::min(r.size(), at + size);
  while (at < end) {
    const std::span<std::uint8_t> entries = r.subspan(at, end - at);
    const std::uint8_t type = entries[0];
    if (!format::IsKnownElementType(type)) {
      char msg[64];
      std::snprintf(msg, sizeof msg, "Compiler Fault! (gelesz) unknown type = %x\n", type);
      FaultStop(msg);
      return ErrorCode::kSystemProblem;
    }
    const std::size_t n = format::EntrySize(entries);
    // A size of 0 would leave `at` where it is and the loop would never end.
    if (n == 0) {
      out_.Console("Error converting ET_OCHAR to ET_TEXTC in local glossary!\n");
      return ErrorCode::kSystemProblem;
    }
    if (type == static_cast<std::uint8_t>(format::ElementType::kOChar)) {
      const std::size_t chars = n - 2;
      // The text must move before the length is stored, because the length takes the place of its
      // first character. For "AB" the entry has n = 4 and chars = 2: C A B 0 becomes B 2 A B.
      // Source and target overlap, hence memmove.
      std::memmove(entries.data() + 2, entries.data() + 1, chars);
      entries[0] = static_cast<std::uint8_t>(format::ElementType::kTextC);
      entries[1] = static_cast<std::uint8_t>(chars);
    }
    at += n;
  }
  return {};
}

// Chooses by verb which records need an offset and follows the nesting a second time, with
// counters that Pass2 has reset. Openers raise their counter before resolving, so it stays in step
// with the closing record even when the label is not found. Other verbs pass unchanged.
Status Compiler::ProcessRecordPass2(std::span<std::uint8_t> r) {
  const std::uint16_t verb = format::LoadU16At(r, format::kVerbCodeAt);
  switch (verb) {
    case V(VerbCode::kIf):
      if (if_depth_ >= kMaxDepth) return ErrorCode::kTooManyNestedIfs;
      ++if_depth_;
      return ResolveLabel(r);
    case V(VerbCode::kDoWhile):
      if (while_depth_ >= kMaxDepth) return ErrorCode::kTooManyNestedDoWhiles;
      ++while_depth_;
      return ResolveLabel(r);
    case V(VerbCode::kDoCase):
      if (case_depth_ >= kMaxDepth) return ErrorCode::kTooManyNestedDoCases;
      ++case_depth_;
      return ResolveLabel(r);
    case V(VerbCode::kExit):
    case V(VerbCode::kLoop):
    case V(VerbCode::kCase):
    case V(VerbCode::kOtherwise):
    case V(VerbCode::kEndDo):
    case V(VerbCode::kJump):
      return ResolveLabel(r);
    case V(VerbCode::kOnKey):
    case V(VerbCode::kOnEscape):
    case V(VerbCode::kOnError):
    case V(VerbCode::kOnDisconnect):
    case V(VerbCode::kOnNewmail):
      // A zero label word means that the record has no jump to resolve.
      if (format::LoadU32At(r, format::kLabelWordAt) == 0) return {};
      return ResolveLabel(r);
    case V(VerbCode::kDo):
      return ResolveProcedure(r, false);
    case V(VerbCode::kSetFormatTo):
      return ResolveProcedure(r, true);
    // The loop counter is lowered by this verb and not by kEndDo, which only has its label
    // resolved.
    case V(VerbCode::kLoopExit):
      if (while_depth_ == 0) return ErrorCode::kUnexpectedEnddos;
      --while_depth_;
      return {};
    case V(VerbCode::kEndCase):
      if (case_depth_ == 0) return ErrorCode::kUnexpectedEndcases;
      --case_depth_;
      return {};
    case V(VerbCode::kEndIf):
      if (if_depth_ == 0) return ErrorCode::kUnexpectedEndifs;
      --if_depth_;
      return {};
    default:
      return {};
  }
}

Status Compiler::Pass2() {
  pass_ = 2;
  // Both blocks include a two-byte head. With 998 glossary bytes and three procedures they take
  // 1000 and 38 bytes, so relocation_ is 1038. The file size adds the pass 1 total, header
  // included, and two bytes for the end record; it must be computed before the counter is reset.
  const std::uint32_t ggl_block = static_cast<std::uint32_t>(ggl_len_) + 2;
  const std::uint32_t pnm_block = static_cast<std::uint32_t>(proc_entries_) * 12 + 2;
  relocation_ = ggl_block + pnm_block;
  const std::uint32_t file_size = relocation_ + bytes_generated_ + 2;
  bytes_generated_ = 0;
  if_depth_ = while_depth_ = case_depth_ = 0;
  // The temp file is opened first, so that if it is missing an older compiled file of the same
  // name is still there; Create would delete it.
  if (temp_in_.Open(kTempFileName) != platform::DosError::kOk) {
    out_.Console("\nCan't open NALO intermediate temp input file\n");
    return ErrorCode::kFileNotFound;
  }
  const FileName out_name =
      ApplyFileNameRule(opt_.has_output ? opt_.output_name : main_name_, ".NAX");
  output_path_ = out_name.path;
  if (nax_out_.Create(output_path_) != platform::DosError::kOk) {
    out_.ConsoleF("\nCan't open output file %s\n", output_path_.c_str());
    return ErrorCode::kAccessDenied;
  }
  out_.ConsoleF("\nPASS 2 - Creating %s...\n", output_path_.c_str());
  auto invalid = [this]() -> Status {
    out_.Console("\nInvalid NALO intermediate temp file\n");
    return ErrorCode::kMiscIo;
  };
  // The two extra bytes take the length word of the first record, which the loop below needs in
  // advance. The array starts as zeros, so a temp file that ends after its header gives length 0
  // and no records.
  std::array<std::uint8_t, format::kHeaderSize + 2> thdr{};
  const std::size_t want = static_cast<std::size_t>(header_size_) + 2;
  const std::size_t got = temp_in_.Read(std::span<std::uint8_t>(thdr.data(), want));
  if (temp_in_.error() != platform::DosError::kOk) {
    out_.ConsoleF("PASS2 - error reading thdr [ecode = %x]\n",
                  static_cast<unsigned>(ErrorCode::kMiscIo));
    return invalid();
  }
  if (got < 2 || thdr[0] != format::kSignature0 || thdr[1] != format::kSignature1) {
    out_.Console("PASS2 - Invalid temp file header\n");
    return invalid();
  }
  std::uint16_t next_length = format::LoadU16At(thdr, static_cast<std::size_t>(header_size_));
  // From here the counter follows the compiled file: the records begin after the header, the
  // glossary and the name table.
  bytes_generated_ = static_cast<std::uint32_t>(header_size_) + relocation_;
  const std::uint16_t request = GlossaryRequest();
  const int fmin = opt_.free_glossary_minimum >= 0
                       ? opt_.free_glossary_minimum
                       : static_cast<int>(format::kDefaultFreeGlossaryMinimum);
  format::StoreU32At(thdr, format::kFirstRecordAt, bytes_generated_);
  format::StoreU32At(thdr, format::kFileSizeAt, file_size);
  format::StoreU16At(thdr, format::kGlossaryRequestAt, request);
  // The minimum is cut to 15 bits before it shares the word with the "on" marker; the word is 0
  // when dynamic buffers are off.
  format::StoreU16At(thdr, format::kDynamicBuffersAt,
                     opt_.dynamic_index_buffers
                         ? static_cast<std::uint16_t>(format::kDynamicBuffersOn | (fmin & 0x7FFF))
                         : 0);
  // These fields are written only for the newer header. A GETPOOL option of -1 stores 0, an option
  // of 0 stores the format's smallest value, and other values are stored as given.
  if (!opt_.rel11) {
    format::StoreU16At(thdr, format::kReleaseMarkerAt, format::kReleaseMarker);
    std::uint16_t getpool = 0;
    if (opt_.getpool_size == 0) {
      getpool = format::kGetpoolSmallest;
    } else if (opt_.getpool_size != -1) {
      getpool = static_cast<std::uint16_t>(opt_.getpool_size);
    }
    format::StoreU16At(thdr, format::kGetpoolRequestAt, getpool);
    std::memset(thdr.data() + format::kReservedAt, 0, format::kHeaderSize - format::kReservedAt);
  }
  const std::span<const std::uint8_t> head(thdr.data(), static_cast<std::size_t>(header_size_));
  if (opt_.dump) HexDump("PASS2 - thdr", head);
  // Flushed at once, like the temp header, so that an output that cannot be written stops the pass
  // before any record is handled.
  if (nax_out_.Write(head) != platform::DosError::kOk ||
      nax_out_.Flush() != platform::DosError::kOk) {
    out_.ConsoleF("PASS2 - error writing thdr [ecode = %x]\n", kWriteError);
    return invalid();
  }
  const std::span<const std::uint8_t> ggl(ggl_.data(), ggl_block);
  if (opt_.dump) HexDump("PASS2 - ggl", ggl);
  if (nax_out_.Write(ggl) != platform::DosError::kOk) {
    out_.ConsoleF("PASS2 - error writing global glossary [ecode = %x]\n", kWriteError);
    return invalid();
  }
  // This must come before the table is written and before the first record is resolved, since
  // ResolveProcedure copies these offsets as they stand.
  for (int i = 0; i < proc_entries_; ++i) {
    const std::size_t at = static_cast<std::size_t>(2 + i * 12 + 8);
    format::StoreU32At(pnm_, at, format::LoadU32At(pnm_, at) + relocation_);
  }
  const std::span<const std::uint8_t> pnm(pnm_.data(), pnm_block);
  if (opt_.dump) HexDump("PASS2 - pnm_tabl", pnm);
  if (nax_out_.Write(pnm) != platform::DosError::kOk) {
    out_.ConsoleF("PASS2 - error writing proc name table [ecode = %x]\n", kWriteError);
    return invalid();
  }
  // Records: each read brings the next record's length word along.
  while (next_length != 0) {
    // The length word does not count itself: a length of 40 means 42 bytes in all, of which 40 are
    // read here, followed by the two bytes of the next length. The total is limited to the record
    // buffer.
    const std::size_t total = std::min<std::size_t>(next_length + 2u, rec_.size());
    format::StoreU16At(rec_, 0, next_length);
    std::array<std::uint8_t, 2> tail{};
    const std::size_t body = total - 2;
    const std::size_t read = temp_in_.Read(std::span<std::uint8_t>(rec_.data() + 2, body));
    // A short read is filled with zeros so that nothing of the previous record is left in the
    // shared buffer.
    if (read < body) std::memset(rec_.data() + 2 + read, 0, body - read);
    const std::size_t tail_read = temp_in_.Read(tail);
    for (std::size_t i = tail_read; i < tail.size(); ++i) tail[i] = 0;  // the end reads as length 0
    if (temp_in_.error() != platform::DosError::kOk) {
      out_.ConsoleF("PASS2 - error reading PASS1 temp file [ecode = %x]\n",
                    static_cast<unsigned>(ErrorCode::kMiscIo));
      break;
    }
    next_length = format::LoadU16(tail);
    const std::span<std::uint8_t> r(rec_.data(), total);
    if (opt_.dump) HexDump("PASS2 - (PASS 1) ver of inst", r);
    Status s;
    if (!opt_.rel11) {
      s = ConvertCharacterConstants(r);
      if (fault_) return ErrorCode::kSystemProblem;
      if (opt_.dump) HexDump("PASS2 - (PASS 1) ver of inst (after TEXTC conversion)", r);
    }
    const int line = format::LoadU16At(r, format::kLineNumberAt);
    // A failed conversion is reported, but the record still goes through label and procedure
    // resolution.
    if (!s.ok()) ReportError(s, line);
    s = ProcessRecordPass2(r);
    if (!s.ok()) {
      ReportError(s, line);
      // The record is left out of the file and out of the byte count. Offsets after it would no
      // longer fit, but the reported error causes the whole output to be discarded below.
      continue;
    }
    bytes_generated_ += static_cast<std::uint32_t>(total);
    if (opt_.dump) HexDump("PASS2 - instbuf", r);
    if (nax_out_.Write(r) != platform::DosError::kOk) {
      out_.ConsoleF("PASS2 - error writing instruction [ecode = %x]\n", kWriteError);
      ReportError(ErrorCode::kWriteErrorDiskFull, line);
    }
  }
  // The end record is a length word of 0, the same value that ends the loop above, and accounts
  // for the extra 2 in the file size.
  const std::array<std::uint8_t, 2> eof{};
  bytes_generated_ += 2;
  if (opt_.dump) HexDump("PASS2 - eofbuf", eof);
  if (nax_out_.Write(eof) != platform::DosError::kOk ||
      nax_out_.Flush() != platform::DosError::kOk) {
    out_.ConsoleF("PASS2 - error writing EOF inst [ecode = %x]\n", kWriteError);
    return ErrorCode::kBinaryWrite;
  }
  int buffers = 0;
  if (opt_.dynamic_index_buffers) {
    // Counts the 512-byte buffers that fit into the request above the free minimum, at most 27. A
    // request of 3300 with a minimum of 1000 gives 2300 / 512 = 4.
    buffers = (static_cast<int>(request) - fmin) / kBytesPerIndexBuffer;
    if (buffers > kMaxIndexBuffers) buffers = kMaxIndexBuffers;
  }
  char stats[512];
  int n = std::snprintf(stats, sizeof stats,
                        "PASS 2 completed.\n%ld Bytes written.\n\n%d Glossary bytes generated.\n"
                        "%d Additional bytes will be requested.\n",
                        static_cast<long>(bytes_generated_), static_cast<int>(ggl_block),
                        static_cast<int>(request));
  if (buffers != 0) {
    // Each further line starts at n, on the terminator of the text before it, and gets only the
    // room that is left.
    n += std::snprintf(stats + n, sizeof stats - static_cast<std::size_t>(n),
                       "(MAX DYNAMIC index buffers = %d).\n", buffers);
  }
  if (opt_.getpool_size != -1) {
    n += std::snprintf(stats + n, sizeof stats - static_cast<std::size_t>(n),
                       "%d Bytes requested for GETPOOL.\n", opt_.getpool_size);
  }
  out_.Console(stats);
  out_.Listing(stats);
  // The listing gets its note before it is closed; the console gets the same one afterwards.
  if (error_count_ > 0) {
    out_.ListingF("(%d Errors reported, %s discarded)\n", error_count_, output_path_.c_str());
  }
  out_.CloseListing();
  (void)nax_out_.Close();
  if (error_count_ > 0) {
    out_.ConsoleF("(%d Errors reported, %s discarded)\n", error_count_, output_path_.c_str());
    // The file is closed by now, so this deletion is done here and not by DeletePartialOutput,
    // which acts only on an open file. The pass still returns success; Run turns the error count
    // into a failed exit status.
    if (dos_.Delete(output_path_) != platform::DosError::kOk) {
      out_.ConsoleF("Error deleting %s [ecode %x]\n", output_path_.c_str(),
                    static_cast<unsigned>(ErrorCode::kFileDelete));
    }
  }
  temp_in_.Close();
  (void)dos_.Delete(kTempFileName);
  return {};
}

}  // namespace compiler
