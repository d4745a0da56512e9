/*
 * Turns a compiled program file or a pass-1 temp file into a plain ASCII listing and says whether
 * it was sound. DumpFile hands the bytes to a Dumper, which picks the form and walks the file
 * front to back: header, global glossary, procedure table and records for a compiled file, header
 * and records for a temp file. The glossary and record starts are gathered before the lines that
 * refer to them, so that references can be checked and named. Findings come in two grades: damage,
 * which marks the file as broken, and problems, which are noted under their line while the walk
 * goes on.
 */
#include "tools/naxdump/dump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "format/bytes.h"
#include "format/error_codes.h"
#include "format/function_codes.h"
#include "format/glossary.h"
#include "format/nax_file.h"
#include "format/nax_layout.h"
#include "format/nax_record.h"
#include "format/operators.h"
#include "format/verb_codes.h"

namespace tools {

namespace {

using format::ElementType;
using format::ErrorCode;
using format::GlossaryEntry;
using format::RecordView;

// Formats into a stack buffer first; vsnprintf returns the full length even when the text is cut,
// so a longer text gets a buffer of exactly that size plus the NUL, which is then popped. The copy
// of ap must be taken before the first call, because that call uses ap up.
[[gnu::format(printf, 2, 0)]] void AppendV(std::string& s, const char* fmt, va_list ap) {
  char buf[512];
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) {
    s.append(buf, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, again);
    big.pop_back();
    s += big;
  }
  va_end(again);
}

[[gnu::format(printf, 2, 3)]] void Append(std::string& s, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AppendV(s, fmt, ap);
  va_end(ap);
}

// Text in double quotes; a quote, a backslash and any byte outside 0x20-0x7E
// as \xHH, so that every dump is plain ASCII and unambiguous.
std::string Quoted(std::string_view text) {
  std::string s = "\"";
  for (char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and compare wrongly with 0x7E,
    // and %02X would print it sign-extended.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      Append(s, "\\x%02X", c);
    } else {
      s += ch;
    }
  }
  s += '"';
  return s;
}

// Pairs of digits with a blank between them and none at the ends: the bytes 10 and 255 give "0A
// FF".
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (std::size_t i = 0; i < bytes.size(); ++i) Append(s, i ? " %02X" : "%02X", bytes[i]);
  return s;
}

// A double as %.17g (exact and reproducible) with its bit pattern.
std::string Double(double v) {
  std::string s;
  Append(s, "%.17g (0x%016" PRIX64 ")", v, std::bit_cast<std::uint64_t>(v));
  return s;
}

// The value without its bit pattern, for use inside expressions; 17 significant digits are enough
// to read the same double back.
std::string Short(double v) {
  std::string s;
  Append(s, "%.17g", v);
  return s;
}

// A type byte of a function result or argument: the letter, "-" for 0.
std::string TypeByte(std::uint8_t t) {
  std::string s;
  if (t == 0) return "-";
  if (t >= 0x21 && t <= 0x7E && t != '"' && t != '\\') return std::string(1, static_cast<char>(t));
  Append(s, "\\x%02X", t);
  return s;
}

// Code 0 stands alone as "0"; another code is followed by its quoted message or by a note that it
// has none.
std::string CodeText(std::uint16_t code) {
  std::string s;
  Append(s, "%u", code);
  if (code == 0) return s;
  auto m = format::CompilerMessage(static_cast<ErrorCode>(code));
  s += ' ';
  s += m ? Quoted(*m) : "(unknown code)";
  return s;
}

// The state of one dump. out_ and errors_ are references to the caller's strings and are only
// appended to. Nothing resets the counters or the start lists, so an object serves for one Run.
class Dumper {
 public:
  Dumper(std::span<const std::uint8_t> file, std::string& out, std::string& errors)
      : file_(file), out_(out), errors_(errors) {}

  int Run(DumpForm form) {
    if (form == DumpForm::kDetect) {
      form = format::LooksLikePass1(file_) ? DumpForm::kPass1 : DumpForm::kCompiled;
    }
    if (form == DumpForm::kPass1) {
      DumpPass1();
    } else {
      DumpCompiled();
    }
    // A problem noted after the last Out has no later line to carry it, so what is still pending
    // is written here. Either grade of finding makes the result kDumpDamaged.
    out_ += pending_;
    pending_.clear();
    if (problems_ > 0 || damaged_) {
      return kDumpDamaged;
    }
    return kDumpSound;
  }

 private:
  // Damage: the dump cannot go on past it.
  void Damage(std::size_t at, ErrorCode code, std::string_view what) {
    damaged_ = true;
    std::string text;
    Append(text, "offset 0x%04zX: %.*s (%s)", at, static_cast<int>(what.size()), what.data(),
           CodeText(static_cast<std::uint16_t>(code)).c_str());
    // Pending notes belong to what came before, so they go out ahead of the damage line; otherwise
    // Out would place them under it.
    out_ += pending_;
    pending_.clear();
    Out("*** damage at %s\n", text.c_str());
    Append(errors_, "%s\n", text.c_str());
  }
  // A problem: the frame is sound and the dump goes on. Shown under the
  // next line written, the one it belongs to.
  void Problem(std::size_t at, std::string_view what) {
    // errors_ gets its line with the offset at once, while the note for the listing waits in
    // pending_ until the next Out. Callers therefore report a problem before they write the line
    // it concerns.
    ++problems_;
    Append(pending_, "    *** %.*s\n", static_cast<int>(what.size()), what.data());
    Append(errors_, "offset 0x%04zX: %.*s\n", at, static_cast<int>(what.size()), what.data());
  }

  // Writes one line of the dump, then the problems found while making it.
  [[gnu::format(printf, 2, 3)]] void Out(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    AppendV(out_, fmt, ap);
    va_end(ap);
    out_ += pending_;
    pending_.clear();
  }

  // --- the compiled file -------------------------------------------------

  void DumpCompiled() {
    Out("compiled program file, %zu bytes\n", file_.size());
    auto h = format::ReadHeader(file_);
    if (!h.ok()) {
      Damage(0, h.status().code(), "header");
      return;
    }
    DumpHeader(*h);

    // Global glossary block.
    std::size_t at = h->size();
    // The glossary and the procedure table each start with a two-byte length word that does not
    // count itself. With the glossary at 0x20 and a length of 5, the next block starts at 0x20 + 2
    // + 5 = 0x27.
    if (file_.size() - at < 2) return Damage(at, ErrorCode::kInvalidNaxHeader, "no glossary block");
    const std::size_t l = format::LoadU16At(file_, at);
    Out("\nglobal glossary at 0x%04zX, %zu bytes\n", at, l);
    std::size_t avail = file_.size() - at - 2;
    if (l > format::kMaxGlobalGlossary) {
      return Damage(at, ErrorCode::kInvalidGlossary, "glossary longer than 12288 bytes");
    }
    // For a glossary cut short only the bytes present are listed. If the cut falls inside an
    // entry, DumpGlossary marks the damage itself and no second report follows.
    if (l > avail) {
      // Dump the entries that are there before calling it damage.
      if (!DumpGlossary(file_.subspan(at + 2, avail), at + 2, true, "  ")) return;
      return Damage(file_.size(), ErrorCode::kInvalidGlossary, "glossary runs past the file");
    }
    // Set only once the length is known to fit, and before the listing, because alias entries look
    // up their names in global_ while they are being printed.
    global_ = file_.subspan(at + 2, l);
    // The sound entries' starts once, so that resolving a reference (an
    // alias's names already in this listing) costs no walk.
    has_global_ = true;
    global_starts_ = format::GlossaryStarts(global_);
    if (!DumpGlossary(global_, at + 2, true, "  ")) return;
    at += 2 + l;

    // Procedure name table block.
    if (file_.size() - at < 2) {
      return Damage(at, ErrorCode::kInvalidNaxHeader, "no procedure table block");
    }
    // The count is printed before it is checked, so the listing shows the figures that failed. A
    // length of 30 gives 2 entries and a rest of 6, which is damage.
    const std::size_t n = format::LoadU16At(file_, at);
    const std::size_t count = n / format::kProcEntrySize;
    Out("\nprocedure table at 0x%04zX, %zu bytes, %zu entries\n", at, n, count);
    if (n % format::kProcEntrySize != 0) {
      return Damage(at, ErrorCode::kInvalidNaxHeader, "procedure table not whole 12-byte entries");
    }
    if (count > static_cast<std::size_t>(format::kMaxProcedures)) {
      return Damage(at, ErrorCode::kInvalidNaxHeader, "more than 199 procedures");
    }
    if (n > file_.size() - at - 2) {
      return Damage(at, ErrorCode::kInvalidNaxHeader, "procedure table runs past the file");
    }
    const format::ProcedureTable procs(file_.subspan(at + 2, n));
    const std::size_t procs_at = at + 2;
    at += 2 + n;

    // The header's own offsets.
    bool sound = true;
    // A wrong offset or size in the header is damage, yet the dump goes on, since the position
    // reached by walking the blocks does not depend on either field.
    if (h->first_record_offset != at) {
      std::string w;
      Append(w, "first record offset 0x%08" PRIX32 ", but the records start at 0x%04zX",
             h->first_record_offset, at);
      Damage(format::kFirstRecordAt, ErrorCode::kInvalidNaxHeader, w);
      sound = false;
    }
    std::size_t end = file_.size();
    if (h->file_size != file_.size()) {
      std::string w;
      Append(w, "file size field %" PRIu32 ", but the file has %zu bytes", h->file_size,
             file_.size());
      Damage(format::kFileSizeAt, ErrorCode::kInvalidNaxHeader, w);
      sound = false;
      // The smaller of the two sizes bounds the record walk. A size field of 900 in a file of 1000
      // bytes stops it at 900; a field of 1200 leaves it at 1000, so it never reads past the bytes
      // there are.
      end = std::min<std::size_t>(end, h->file_size);
    }
    if (end < at + 2) {
      return Damage(at, ErrorCode::kInvalidInstructionFormat, "no room for the end record");
    }

    // Record starts first, so that label words and procedure offsets can
    // name the record they point at.
    const std::span<const std::uint8_t> area = file_.first(end);
    {
      // The cursor moves forward, so starts_ comes out in ascending order, which the binary
      // searches below rely on. The end record gives a status that is not ok and is not added, so
      // an offset to it names no record.
      format::RecordCursor c(area, at, format::RecordCursor::Ending::kEndRecord);
      while (!c.done()) {
        const std::size_t start = c.offset();
        if (c.Next().ok()) starts_.push_back(start);
      }
    }

    for (int i = 0; i < procs.count(); ++i) {
      // File offset of the table entry itself, for the listing and the report: entry 2 lies 24
      // bytes after the first.
      const std::size_t e = procs_at + static_cast<std::size_t>(i) * format::kProcEntrySize;
      const std::uint32_t off = procs.offset(i);
      if (!IsRecordStart(off)) Problem(e, "procedure offset names no record");
      Out("  %04zX %-10s 0x%08" PRIX32 " -> %s\n", e, Quoted(procs.name(i)).c_str(), off,
          RecordName(off).c_str());
    }

    Out("\nrecords at 0x%04zX\n", at);
    // The first cursor is used up, so the listing walks the same area again with a new one; both
    // walks number the records alike.
    format::RecordCursor c(area, at, format::RecordCursor::Ending::kEndRecord);
    int index = 0;
    for (;;) {
      const std::size_t start = c.offset();
      auto r = c.Next();
      if (!r.ok()) {
        // The cursor reports the end as a status too, so kNormalEnd has to be told apart from a
        // real failure.
        if (r.status().code() == ErrorCode::kNormalEnd) {
          Out("\nend record at 0x%04zX\n", start);
        } else {
          Out("\n");
          Damage(start, r.status().code(), "record " + std::to_string(index));
        }
        break;
      }
      DumpRecord(index++, start, *r, false);
    }
    // The views must agree with what the walk found.
    if (sound && !damaged_) {
      // Opening the file as a whole may refuse what the walk did not test. It is skipped after
      // earlier damage, when a refusal would only repeat what is already reported.
      auto v = format::CompiledFileView::Open(file_);
      if (!v.ok()) Damage(0, v.status().code(), "file refused as a whole");
    }
  }

  // The offsets at the line starts are fixed text, so they must be kept in step with the header
  // layout by hand. The lines from 0010 on are written for the full form only.
  void DumpHeader(const format::Header& h) {
    const bool full = h.form == format::HeaderForm::kFull;
    Out("\nheader, %zu bytes (%s)\n", h.size(), full ? "full form" : "release 1.1 form");
    Out("  0000 signature              \"NX\"\n");
    Out("  0002 version                %u %u\n", h.version1, h.version2);
    Out("  0004 first record offset    0x%08" PRIX32 "\n", h.first_record_offset);
    Out("  0008 file size              %" PRIu32 "\n", h.file_size);
    Out("  000C glossary request       %d\n", h.glossary_request);
    const std::uint16_t dib = h.dynamic_index_buffers;
    if ((dib & format::kDynamicBuffersOn) == 0) {
      Out("  000E dynamic index buffers  0x%04X (off)\n", dib);
    } else {
      // The minimum is the low 15 bits of the word: if they hold 0x0014, it prints 20.
      Out("  000E dynamic index buffers  0x%04X (on, free-glossary minimum %u)\n", dib,
          dib & 0x7FFFu);
    }
    if (!full) return;
    Out("  0010 release marker         0x%04X\n", h.release_marker);
    const std::uint16_t gp = h.getpool_request;
    // Two values are special, 0 for no request and kGetpoolSmallest; any other is printed as a
    // number of bytes.
    if (gp == 0) {
      Out("  0012 GETPOOL request        0 (none)\n");
    } else if (gp == format::kGetpoolSmallest) {
      Out("  0012 GETPOOL request        0xFFFF (smallest)\n");
    } else {
      Out("  0012 GETPOOL request        %u bytes\n", gp);
    }
    const bool zero = std::all_of(h.reserved.begin(), h.reserved.end(), [](auto b) { return !b; });
    Out("  0014 reserved               %s\n", zero ? "zero" : Hex(h.reserved).c_str());
  }

  // REQUIRES for a true result's use: has_global_ (else always false).
  bool IsGlobalStart(int off) const {
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // one.
    return has_global_ && off >= 0 && global_starts_.contains(static_cast<std::size_t>(off));
  }

  bool IsRecordStart(std::size_t off) const {
    return std::binary_search(starts_.begin(), starts_.end(), off);
  }
  // The place in starts_ is the number under which DumpRecord lists the record. With starts 0x40,
  // 0x60 and 0x90, offset 0x60 gives "record 1"; 0x70 finds 0x90, which differs, and gives "no
  // record".
  std::string RecordName(std::size_t off) const {
    auto it = std::lower_bound(starts_.begin(), starts_.end(), off);
    if (it == starts_.end() || *it != off) return "no record";
    return "record " + std::to_string(it - starts_.begin());
  }

  // --- the pass-1 temp file ----------------------------------------------

  void DumpPass1() {
    Out("pass-1 temp file, %zu bytes\n", file_.size());
    // This form has no global glossary block, so has_global_ stays false and Element prints global
    // references as bare offsets.
    auto v = format::Pass1FileView::Open(file_);
    if (!v.ok()) {
      Damage(0, v.status().code(), "temp file header");
      return;
    }
    Out("\nheader, %zu bytes (%s)\n", v->header_size(),
        v->form() == format::HeaderForm::kFull ? "full form" : "release 1.1 form");
    Out("  0000 signature              \"NX\"\n");
    Out("  0002 version                %u %u\n", file_[2], file_[3]);
    Out("  0004 (the rest)             zero\n");
    Out("\nrecords at 0x%04zX\n", v->header_size());
    format::RecordCursor c = v->records();
    int index = 0;
    for (;;) {
      const std::size_t start = c.offset();
      auto r = c.Next();
      if (!r.ok()) {
        // The records may end in two ways: exactly at the end of the file or at a zero length
        // word.
        if (r.status().code() == ErrorCode::kNormalEnd) {
          if (start == file_.size()) {
            Out("\nend of file at 0x%04zX\n", start);
          } else {
            Out("\nzero length word at 0x%04zX: the end\n", start);
            // Bytes beyond the zero word are a problem, not damage, as the records are already
            // listed. A zero word at 0x100 in a file of 0x10A bytes leaves 0x10A - 0x100 - 2 = 8.
            // No Out follows, so Run writes the note.
            if (start + 2 < file_.size()) {
              std::string w;
              Append(w, "%zu bytes after the zero length word", file_.size() - start - 2);
              Problem(start, w);
            }
          }
        } else {
          Out("\n");
          Damage(start, r.status().code(), "record " + std::to_string(index));
        }
        break;
      }
      DumpRecord(index++, start, *r, true);
    }
  }

  // --- records -----------------------------------------------------------

  void DumpRecord(int index, std::size_t at, const RecordView& r, bool pass1) {
    // Must come first: IsIr and Element look up local references in this set, and the one left
    // from the record before would accept wrong offsets.
    local_starts_ = format::GlossaryStarts(r.local_glossary());
    Out("\nrecord %d at 0x%04zX, length %u\n", index, at, r.length());
    const std::uint32_t label = r.label_word();
    // The same word has two meanings. In a temp file it packs a kind, a depth and a start; in a
    // compiled file it is a file offset that has to hit a record start.
    if (label == 0) {
      Out("  label word    0\n");
    } else if (pass1) {
      const format::Pass1Label l = format::DecodePass1Label(label);
      // The names are printed with %s through data(), so the name tables have to hold
      // NUL-terminated text.
      auto kind = format::VerbName(l.kind);
      Out("  label word    0x%08" PRIX32 " (kind %u %s, depth %u, start %u)\n", label, l.kind,
          kind ? kind->data() : "(unknown)", l.depth, l.start);
    } else {
      if (!IsRecordStart(label)) Problem(at + format::kLabelWordAt, "label word names no record");
      Out("  label word    0x%08" PRIX32 " -> %s\n", label, RecordName(label).c_str());
    }
    // Error records may stand in a temp file; in a compiled file they are reported, but still
    // listed in full.
    if (r.error_code() != 0 && !pass1) {
      Problem(at + format::kErrorCodeAt, "error record in a compiled file");
    }
    Out("  error code    %s\n", CodeText(r.error_code()).c_str());
    Out("  line          %u\n", r.line_number());
    // Each name is added with a leading ", " and the first two characters are skipped when
    // printing, so source and operands together show as " (source, operands)".
    std::string flags;
    if (r.has(format::kHasSourceText)) flags += ", source";
    if (r.has(format::kHasLocalGlossary)) flags += ", local glossary";
    if (r.has(format::kHasFunctionList)) flags += ", functions";
    if (r.has(format::kHasOperandList)) flags += ", operands";
    if (r.zero_byte() != 0) {
      std::string w;
      Append(w, "byte 11 is 0x%02X, not 0", r.zero_byte());
      Problem(at + format::kZeroByteAt, w);
    }
    Out("  flags         0x%02X%s%s%s\n", r.section_flags(), flags.empty() ? "" : " (",
        flags.empty() ? "" : flags.c_str() + 2, flags.empty() ? "" : ")");
    auto verb = format::VerbName(r.verb_code());
    if (!verb) Problem(at + format::kVerbCodeAt, "unknown verb code");
    Out("  verb          %u %s\n", r.verb_code(), verb ? verb->data() : "(unknown)");

    if (auto text = r.source_text()) {
      Out("  source        %s\n", Quoted(*text).c_str());
    }
    if (r.has(format::kHasLocalGlossary)) {
      // The "+" offset counts from the record start, while the entries below it show file offsets.
      // A record at 0x200 with its glossary section at 20 has its first entry at 0x200 + 0x14 + 2
      // = 0x216, past the section's length word.
      Out("  local glossary at +%zu, %zu bytes\n", r.glossary_section().at,
          r.local_glossary().size());
      // The record's parse walked the glossary already, so this cannot fail.
      DumpGlossary(r.local_glossary(), at + r.glossary_section().at + 2, false, "    ");
    }
    if (r.has(format::kHasFunctionList)) {
      Out("  functions at +%zu, count %d\n", r.function_section().at, r.functions().count());
      int f = 0;
      for (const format::FunctionEntry& e : r.functions()) {
        auto name = format::FunctionName(e.code);
        if (!name) Problem(at, "unknown function code");
        // Expressions refer to a function through its IR entry in the local glossary, so this
        // reference has to hit an entry of that type.
        if (!IsIr(r, e.ir_ref)) Problem(at, "IR reference names no local IR entry");
        Out("    f%d 0x%04X %s, result %s, IR %04X, args %d\n", f, e.code,
            name ? name->data() : "(unknown)", TypeByte(e.result_type).c_str(), e.ir_ref,
            e.arguments.count());
        int a = 0;
        for (const format::Expression& x : e.arguments) {
          // Elements runs before Out writes, so problems it finds in the argument appear under
          // this very line.
          Out("      arg %d %s:%s\n", a++, TypeByte(x.type).c_str(), Elements(r, x, at).c_str());
        }
        ++f;
      }
    }
    if (r.has(format::kHasOperandList)) {
      Out("  operands at +%zu, count %d\n", r.operand_section().at, r.operands().count());
      int o = 0;
      for (const format::Expression& x : r.operands()) {
        // Operands and function arguments share the Expression form, but an operand's first byte
        // must be 0, where an argument carries its type. Any other value is shown and reported.
        if (x.type != 0) {
          Problem(at, "operand item does not start with 0");
          Out("    op %d (type byte 0x%02X):%s\n", o, x.type, Elements(r, x, at).c_str());
        } else {
          Out("    op %d:%s\n", o, Elements(r, x, at).c_str());
        }
        ++o;
      }
    }
    if (!r.trailing().empty()) {
      // Bytes after the last section are read as error text only when the record has an error
      // code; otherwise they are shown as hex.
      if (auto text = r.error_text(); text && r.error_code() != 0) {
        Out("  error text    %s\n", Quoted(*text).c_str());
      } else {
        Out("  trailing      %s\n", Hex(r.trailing()).c_str());
      }
    }
  }

  // The order matters: the offset is looked up among the entry starts before it indexes the
  // glossary, which keeps the index in range. The byte at an entry's start is its type.
  bool IsIr(const RecordView& r, std::uint16_t ref) const {
    if (format::KindOf(ref) != format::RefKind::kLocal) return false;
    const auto off = static_cast<std::size_t>(format::RefOffset(ref));
    return local_starts_.contains(off) &&
           r.local_glossary()[off] == static_cast<std::uint8_t>(ElementType::kIr);
  }

  // One expression: " WORD:TEXT" for each element.
  std::string Elements(const RecordView& r, const format::Expression& x, std::size_t at) {
    std::string s;
    for (int i = 0; i < x.size(); ++i) {
      const std::uint16_t w = x.element(i);
      Append(s, " %04X:", w);
      s += Element(r, w, at);
    }
    return s;
  }

  // Resolves one word of an expression to text. A word that fits nothing gives a note in brackets
  // and a problem, so one bad reference does not stop the rest of the record from being shown.
  std::string Element(const RecordView& r, std::uint16_t w, std::size_t at) {
    switch (format::KindOf(w)) {
      case format::RefKind::kOperator: {
        auto op = format::OperatorName(w);
        if (op) return std::string(*op);
        Problem(at, "unknown operator code");
        return "(unknown operator)";
      }
      case format::RefKind::kLocal: {
        const auto off = static_cast<std::size_t>(format::RefOffset(w));
        if (!local_starts_.contains(off)) {
          Problem(at, "local reference names no entry");
          return "(no local entry)";
        }
        auto e = format::ReadGlossaryEntry(r.local_glossary(), off);
        if (!e.ok()) return "(no local entry)";  // the start map holds sound entries only
        if (e->type == ElementType::kIr) return IrName(r, w);
        return Value(*e);
      }
      case format::RefKind::kGlobal: {
        const int off = format::RefOffset(w);
        // Without a global glossary there is nothing to look up, so offset 0x12 prints as
        // "global+0012". A negative offset is refused even then; the 0 formatted for it is dropped
        // by the return below.
        if (!has_global_) {
          std::string s;
          Append(s, "global+%04X", off < 0 ? 0 : off);
          if (off < 0) {
            Problem(at, "global reference below 0x8100");
            return "(bad global reference)";
          }
          return s;
        }
        if (!IsGlobalStart(off)) {
          Problem(at, "global reference names no entry");
          return "(no global entry)";
        }
        auto e = format::ReadGlossaryEntry(global_, static_cast<std::size_t>(off));
        if (!e.ok()) return "(no global entry)";  // the start map holds sound entries only
        return Value(*e);
      }
    }
    return "";
  }

  // The function entry whose IR this is: "f0(LEN)".
  std::string IrName(const RecordView& r, std::uint16_t ref) {
    // A negative index means that no function entry of this record owns the IR.
    const int i = r.functions().FindByIr(ref);
    if (i < 0) return "IR(no function entry)";
    auto name = format::FunctionName(r.functions().at(i).code);
    std::string s;
    Append(s, "f%d(%s)", i, name ? name->data() : "?");
    return s;
  }

  // A global name for an ALIAS part: the VNAM text, or a note.
  std::string GlobalName(std::uint16_t ref) const {
    const int off = format::RefOffset(ref);
    // Tells two faults apart: a word that hits no global entry, and one that hits an entry which
    // is not a name. As a const method it leaves only the note in the text and counts no problem.
    if (format::KindOf(ref) != format::RefKind::kGlobal || !IsGlobalStart(off)) {
      std::string s;
      Append(s, "(bad name %04X)", ref);
      return s;
    }
    auto e = format::ReadGlossaryEntry(global_, static_cast<std::size_t>(off));
    if (!e.ok() || e->type != ElementType::kVnam) {
      std::string s;
      Append(s, "(not a name %04X)", ref);
      return s;
    }
    return std::string(e->text());
  }

  // An alias word of 0 prints as M, 1 to 10 as the number, and a larger one is taken as a
  // reference to a global name. Word 3 with the name TOTAL gives "3->TOTAL".
  std::string AliasText(const GlossaryEntry& e) const {
    const std::uint16_t a = e.alias_word();
    std::string s;
    if (a == 0) {
      s = "M";
    } else if (a <= 10) {
      Append(s, "%u", a);
    } else {
      s = GlobalName(a);
    }
    return s + "->" + GlobalName(e.alias_name_ref());
  }

  // An entry as it stands in an expression.
  std::string Value(const GlossaryEntry& e) const {
    // The letters E, Y and D before a value keep apart types that would otherwise print alike.
    // kTextC and kOChar do share one form here; the glossary listing shows their type letters.
    switch (e.type) {
      case ElementType::kVnam:
        return std::string(e.text());
      case ElementType::kAlias:
        return AliasText(e);
      case ElementType::kTextC:
      case ElementType::kOChar:
        return Quoted(e.text());
      case ElementType::kMChar:
        return "E" + Quoted(e.text());
      case ElementType::kMacro:
        return "Y" + Quoted(e.text());
      case ElementType::kNumeric:
        return Short(e.number());
      case ElementType::kDate:
        return "D" + Short(e.number());
      case ElementType::kLogical:
        return e.logical() ? ".T." : ".F.";
      case ElementType::kIr:
        return "IR";
    }
    // Reached only by a type outside the cases above.
    return "";
  }

  // Lists a glossary's entries; false (after marking the damage) when the
  // walk meets a bad entry. base: file offset of the first entry byte.
  bool DumpGlossary(std::span<const std::uint8_t> entries, std::size_t base, bool global,
                    const char* indent) {
    format::GlossaryWalker w(entries);
    while (!w.done()) {
      // Read before Next, which moves the walker on to the following entry.
      const std::size_t off = w.offset();
      auto e = w.Next();
      if (!e.ok()) {
        Damage(base + off, e.status().code(), "glossary entry");
        return false;
      }
      // The reference is printed as the word an expression would hold, so an element can be
      // searched for in the listing. The cast to 16 bits loses nothing for the global glossary,
      // whose offsets stay below 12288.
      const std::uint16_t ref = global ? format::GlobalRef(static_cast<std::uint16_t>(off))
                                       : format::LocalRef(static_cast<std::uint16_t>(off));
      Out("%s%04zX +%04zX ref %04X %c %s\n", indent, base + off, off, ref,
          static_cast<char>(e->type), EntryText(*e).c_str());
    }
    return true;
  }

  // An entry as the glossary listing shows it: its value and the bytes a
  // value does not show.
  std::string EntryText(const GlossaryEntry& e) const {
    std::string s;
    switch (e.type) {
      case ElementType::kVnam: {
        s = Quoted(e.text());
        // The bytes between the type and the name are shown only when they differ from the usual
        // pattern. This form of std::equal does not know the length of kInitial, so init must not
        // be longer than that array.
        const auto init = e.bytes.subspan(1, format::kVnamNameAt - 1);
        constexpr std::uint8_t kInitial[] = {0x00, 0xFF, 0xFF, 0x00, 0x00};
        if (!std::equal(init.begin(), init.end(), kInitial)) s += " [" + Hex(init) + "]";
        return s;
      }
      case ElementType::kAlias:
        Append(s, "%s (alias %04X, name %04X)", AliasText(e).c_str(), e.alias_word(),
               e.alias_name_ref());
        return s;
      case ElementType::kTextC:
      case ElementType::kOChar:
      case ElementType::kMChar:
      case ElementType::kMacro:
        // The length is that of the text alone, without the entry's other bytes; it also helps
        // where escapes make the quoted form longer.
        Append(s, "%s (length %zu)", Quoted(e.text()).c_str(), e.text().size());
        return s;
      case ElementType::kNumeric:
      case ElementType::kDate:
        return Double(e.number());
      case ElementType::kLogical:
        s = e.logical() ? ".T." : ".F.";
        // Value shows only .T. or .F., so a stored byte other than 0 or 1 is added here.
        if (e.bytes[1] > 1) Append(s, " (byte %02X)", e.bytes[1]);
        return s;
      case ElementType::kIr:
        return "[" + Hex(e.bytes.subspan(1)) + "]";
    }
    return s;
  }

  // A view of the caller's bytes, like global_ below, so the file must stay in memory for the
  // whole dump.
  std::span<const std::uint8_t> file_;
  std::string& out_;
  std::string& errors_;
  std::span<const std::uint8_t> global_;
  bool has_global_ = false;
  format::GlossaryStarts global_starts_;
  format::GlossaryStarts local_starts_;  // of the record being dumped
  // File offsets of the sound records, ascending; filled for compiled files only.
  std::vector<std::size_t> starts_;
  // Notes of problems waiting for the line they belong under; emptied by Out, Damage and Run.
  std::string pending_;
  int problems_ = 0;
  bool damaged_ = false;
};

}  // namespace

// Appends to both strings without clearing them, so a caller can collect several files in one
// report. The result is kDumpSound or kDumpDamaged.
int DumpFile(std::span<const std::uint8_t> file, DumpForm form, std::string& out,
             std::string& errors) {
  Dumper d(file, out, errors);
  return d.Run(form);
}

}  // namespace tools
