/*
 * Supplies the default hooks of a dispatch table and the helpers that take the current record's
 * operands from raw bytes to usable values. ReadOperandExprs splits the operand section,
 * EvaluateOperandsMinimal reduces each one-element expression to a reference, and Resolve turns a
 * reference into a Value. Resolve goes through the dispatch table, so an installed layer can
 * replace ResolveConstant without its callers changing. The constants ResolveConstant returns are
 * views into the entry's bytes, not copies.
 */
#include "runtime/core/evaluator.h"

#include <cmath>
#include <cstdio>

#include "format/bytes.h"
#include "format/element_types.h"
#include "format/operators.h"
#include "runtime/core/glossary.h"
#include "runtime/core/output.h"
#include "runtime/core/run.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

Status WritePendingNone(Run&) { return Status(); }
bool NoMail(Run&) { return false; }
void Nothing(Run&) {}
void NoDepth(Run&, int) {}
Status PassNotYet(Run&, std::uint16_t, std::uint16_t&) { return ErrorCode::kNotYetImplemented; }

// Folds only ASCII a-z, so the result does not depend on the locale; other bytes must match
// exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// InstallValueLayer overwrites several of these entries, so calling this after it would bring the
// minimal forms back. The execute_compact hook is not touched here.
void SetCoreHooks(Hooks& h) {
  h.evaluate_operands = EvaluateOperandsMinimal;
  h.resolve = ResolveConstant;
  h.release_temporaries = Nothing;
  h.write_pending_changes = WritePendingNone;
  h.settle_updates = WritePendingNone;
  h.new_mail = NoMail;
  h.release_depth = NoDepth;
  h.pass_parameter = PassNotYet;
  h.drop_parameters = Nothing;
  h.display_value = DisplayValueMinimal;
  h.write_text = nullptr;
  h.close_redirection = Nothing;
  h.close_run_resources = Nothing;
}

// The section is a count byte, then for each operand two header bytes, the second its element
// count, and that many 2-byte words. With operands of 1 and 3 elements the words start at offsets
// 3 and 7, and the section needs 13 bytes.
Status ReadOperandExprs(const Run& run, OperandExprs& out) {
  out.count = 0;
  if (run.record.operands_size == 0) return Status();
  const std::uint8_t* p = run.windows.data() + run.record.operands_at;
  const std::uint32_t size = run.record.operands_size;
  const int count = p[0];
  if (count > kMaxOperands) return ErrorCode::kInvalidInstructionFormat;
  std::uint32_t at = 1;
  for (int i = 0; i < count; ++i) {
    if (at + 2 > size) return ErrorCode::kInvalidInstructionFormat;
    const int elements = p[at + 1];
    at += 2;
    if (elements == 0 || at + 2u * static_cast<std::uint32_t>(elements) > size) {
      return ErrorCode::kInvalidInstructionFormat;
    }
    // The offset is stored relative to the windows, not the section, which is what ElementWord
    // loads from.
    out.items[static_cast<std::size_t>(i)] = {run.record.operands_at + at, elements};
    at += 2u * static_cast<std::uint32_t>(elements);
  }
  // Set only after the whole section has passed, so a failed split leaves a count of 0.
  out.count = count;
  return Status();
}

std::uint16_t ElementWord(const Run& run, const OperandExpr& e, int i) {
  return format::LoadU16At(run.windows, e.at + 2u * static_cast<std::uint32_t>(i));
}

Status EvaluateOperandsMinimal(Run& run, ValueList& values) {
  values.count = 0;
  OperandExprs exprs;
  Status s = ReadOperandExprs(run, exprs);
  if (!s.ok()) return s;
  for (int i = 0; i < exprs.count; ++i) {
    const OperandExpr& e = exprs.items[static_cast<std::size_t>(i)];
    if (e.count != 1) return ErrorCode::kNotYetImplemented;  // operators: the evaluator's
    const std::uint16_t ref = ElementWord(run, e, 0);
    if (format::KindOf(ref) == format::RefKind::kOperator)
      return ErrorCode::kUnbalancedExpressionStack;
    auto entry = EntryBytes(run, ref);
    if (!entry.ok()) return entry.status();
    if ((*entry)[0] == '-') continue;  // the empty operand contributes nothing
    // The list closes up over empty operands, so an index here is not always the operand's
    // position in the record.
    values.refs[static_cast<std::size_t>(values.count++)] = ref;
  }
  return Status();
}

format::Result<Value> ResolveConstant(Run& run, std::uint16_t ref) {
  auto entry = EntryBytes(run, ref);
  if (!entry.ok()) return entry.status();
  std::span<const std::uint8_t> e = *entry;
  const std::uint8_t type = e[0];
  if (type == '-') return Value{'-', {}};
  switch (type) {
    case 'N':
    case 'D':
    case 'L':
    case 'B':
    case 'C': {
      const std::size_t size = format::EntrySize(e);
      if (size == 0) return ErrorCode::kInvalidGlossary;
      if (type == 'B') return Value{'B', e.subspan(2, size - 2)};
      // Drops the type byte and the last byte, and answers 'B' so callers meet a single text type:
      // an entry of size 4 gives 2 characters.
      if (type == 'C') return Value{'B', e.subspan(1, size - 2)};
      return Value{type, e.subspan(1, size - 1)};
    }
    case 'V':
    case 'A':
    case 'E':
    case 'Y':
    case 'I':
    case 'T':
    case 'R':
    case 'Z':
    case 'W':
      return ErrorCode::kNotYetImplemented;  // variables, macros, results: later layers
    default:
      return ErrorCode::kInvalidElementType;
  }
}

format::Result<Value> Resolve(Run& run, std::uint16_t ref) {
  return run.module->dispatch->hooks.resolve(run, ref);
}

Status DisplayValueMinimal(Run& run, const Value& v) {
  switch (v.type) {
    case 'B':
      WriteText(run, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size()));
      return Status();
    case 'L':
      WriteText(run, v.data[0] == 1 ? ".T." : ".F.");
      return Status();
    case 'N': {
      const double d = format::LoadF64(v.data.first<8>());
      char buf[64];
      const double mag = std::fabs(d);
      if (!std::isfinite(d) || mag >= 1e10) {
        std::snprintf(buf, sizeof buf, "%.15E", d);
      } else {
        // Magnitudes below 1 are taken apart because log10 of zero is not finite. For 123.456 this
        // gives 3 integer digits and 12 decimals.
        int int_digits = mag < 1 ? 1 : static_cast<int>(std::floor(std::log10(mag))) + 1;
        int decimals = 15 - int_digits;
        if (decimals < 0) decimals = 0;
        char raw[64];
        std::snprintf(raw, sizeof raw, "%.*f", decimals, d);
        std::string_view t(raw);
        // Zeros are stripped only behind a decimal point; otherwise 100 would shrink to 1.
        if (t.find('.') != std::string_view::npos) {
          while (!t.empty() && t.back() == '0') t.remove_suffix(1);
          if (!t.empty() && t.back() == '.') t.remove_suffix(1);
        }
        const std::size_t point = t.find('.');
        const std::size_t int_len = point == std::string_view::npos ? t.size() : point;
        // Right-aligns the integer part, sign included, in 10 columns: 123.456 gets 7 blanks, -5
        // gets 8.
        const int pad = int_len < 10 ? static_cast<int>(10 - int_len) : 0;
        std::snprintf(buf, sizeof buf, "%*s%.*s", pad, "", static_cast<int>(t.size()), t.data());
      }
      WriteText(run, buf);
      return Status();
    }
    default:
      return ErrorCode::kNotYetImplemented;  // dates and memos: the screen layer's formats
  }
}

format::Result<std::uint32_t> UnsignedCount(double v) {
  double mag = std::fabs(v);
  // Written as a negated comparison so that NaN is refused too.
  if (!(mag < 4294967296.0)) return ErrorCode::kInputOutOfRange;
  double whole = std::floor(mag);
  // 2.97 becomes 3, while 2.9 stays 2.
  if (mag - whole >= 31.0 / 32.0) whole += 1;
  // Rounding up can reach 2^32 from an input just below it, which the cast could not hold.
  if (whole >= 4294967296.0) return ErrorCode::kInputOutOfRange;
  return static_cast<std::uint32_t>(whole);
}

// The first match in table order wins, so keywords sharing a prefix depend on their order and
// minimum lengths.
format::Result<int> MatchKeyword(Run& run, std::uint16_t ref, std::span<const Keyword> keywords) {
  std::string_view name = GlossaryName(run, ref);
  if (name.empty()) {
    auto v = Resolve(run, ref);
    // A failed resolve is also answered as a missing keyword; its own code is not passed on.
    if (!v.ok() || v->type != 'B') return ErrorCode::kKeywordExpected;
    name = std::string_view(reinterpret_cast<const char*>(v->data.data()), v->data.size());
    if (name.size() > 10) name = name.substr(0, 10);
  }
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    const std::string_view k = keywords[i].word;
    if (name.size() > k.size()) continue;
    // The minimum applies to abbreviations only: with a minimum of 4, DELE matches DELETED and DEL
    // does not.
    if (name.size() < k.size() && static_cast<int>(name.size()) < keywords[i].min) continue;
    if (EqualsIgnoringCase(name, k.substr(0, name.size()))) return static_cast<int>(i + 1);
  }
  return ErrorCode::kUnknownKeyword;
}

}  // namespace runtime
