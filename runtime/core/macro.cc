/*
 * Replaces &name references in text with the contents of text variables and turns the result into
 * an operand reference. ExpandText stores the expanded text as a temporary value. ExpandMacro
 * treats it as code instead: a name is looked up, a constant is stored, and other text is compiled
 * into a small record and evaluated at once. Both read an entry from its second byte up to a zero
 * byte and pass that text through ExpandNames.
 */
#include "runtime/core/macro.h"

#include <array>

#include "format/operators.h"
#include "runtime/core/expression.h"
#include "runtime/core/memvars.h"
#include "runtime/core/run.h"
#include "runtime/core/runtime_compiler.h"
#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// '(' is accepted but ')' is not, so "&AB(1)" looks up the name "AB(1".
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '('; }

constexpr int kMaxMacroDepth = 8;

}  // namespace

// Returns the number of characters put in `out`, without a terminator. Inserted values are not
// scanned again for further names.
format::Result<int> ExpandNames(Run& run, std::string_view text, std::span<char, 256> out) {
  int n = 0;
  auto put = [&](char c) -> bool {
    if (n >= kMaxText) return false;
    out[static_cast<std::size_t>(n++)] = c;
    return true;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '&' && i + 1 < text.size() && IsLetter(text[i + 1])) {
      // At most 10 characters are taken: in "&ABCDEFGHIJK" the name is ABCDEFGHIJ, and K follows
      // as plain text.
      std::size_t j = i + 1;
      while (j < text.size() && j - i - 1 < 10 && IsNameChar(text[j])) ++j;
      const std::string_view name = text.substr(i + 1, j - i - 1);
      auto ref = FindName(run, name, false);
      Item v;
      // A failed lookup or a value of another type is no error: the '&' and what follows are
      // copied as they stand.
      if (ref.ok() && ReadVariable(run, *ref, v).ok() && v.type == 'B') {
        for (int k = 0; k < v.len; ++k)
          if (!put(static_cast<char>(v.text[k]))) return codes::kMacroTooLong;
        // One period ends the name and is dropped: with AB holding "xy", "&AB.C" gives "xyC" and
        // "&AB..C" gives "xy.C".
        if (j < text.size() && text[j] == '.') ++j;
        i = j;
        continue;
      }
    }
    if (!put(c)) return codes::kMacroTooLong;
    ++i;
  }
  return n;
}

format::Result<std::uint16_t> ExpandText(Run& run, std::span<const std::uint8_t> entry) {
  std::size_t end = 1;
  while (end < entry.size() && entry[end] != 0) ++end;
  // No zero byte before the end of the entry; an empty entry fails here too.
  if (end >= entry.size()) return ErrorCode::kInvalidGlossary;
  if (end - 1 > static_cast<std::size_t>(kMaxText)) return codes::kMacroTooLong;
  const std::string_view text(reinterpret_cast<const char*>(entry.data() + 1), end - 1);
  std::array<char, 256> buf{};
  auto n = ExpandNames(run, text, buf);
  if (!n.ok()) return n.status();
  return StoreTemp(run, Item::Text(reinterpret_cast<const std::uint8_t*>(buf.data()), *n));
}

format::Result<std::uint16_t> ExpandMacro(Run& run, std::uint16_t ref) {
  RunMemory& m = Memory(run);
  if (m.macro_depth >= kMaxMacroDepth) return ErrorCode::kInvalidGlossary;
  auto entry = EntryAt(run, ref);
  if (!entry.ok()) return entry.status();
  std::size_t end = 1;
  while (end < entry->size() && (*entry)[end] != 0) ++end;
  if (end >= entry->size()) return ErrorCode::kInvalidGlossary;
  const std::string_view text(reinterpret_cast<const char*>(entry->data() + 1), end - 1);
  std::array<char, 256> buf{};
  auto n = ExpandNames(run, text, buf);
  if (!n.ok()) return n.status();
  const std::string_view expanded(buf.data(), static_cast<std::size_t>(*n));

  // Empty, or only blanks and tabs: the empty operand behind the global
  // glossary.
  bool blank = true;
  for (char c : expanded) blank = blank && (c == ' ' || c == '\t');
  if (blank) return format::GlobalRef(static_cast<std::uint16_t>(run.global_glossary_size - 2));

  ++m.macro_depth;
  // Lowers the depth on every return below, errors included.
  struct Leave {
    RunMemory& m;
    ~Leave() { --m.macro_depth; }
  } leave{m};
  auto token = ClassifyToken(expanded);
  if (!token.ok()) return token.status();
  if (token->kind == TokenKind::kName) return FindName(run, token->name, true);
  if (token->kind == TokenKind::kConstant) return StoreTemp(run, token->value);

  // Any other text: compiled into a one-operand record and evaluated now.
  std::array<std::uint8_t, kMacroRecordSize> record{};
  auto compiled = CompileText(run, expanded, record,
                              m.macro_target ? CompileContext::kTarget : CompileContext::kValue);
  if (!compiled.ok()) return compiled.status();
  // Evaluation works on the same run memory, so the outer record's calls are saved before the view
  // changes.
  const auto saved_calls = m.calls;
  const int saved_count = m.call_count;
  const RecordView saved = SwapView(run, *compiled);
  ValueList values;
  Status s = EvaluateRecord(run, *compiled, values);
  std::uint16_t result = 0;
  if (s.ok() && values.count != 1) s = ErrorCode::kInvalidInstructionFormat;
  Item item;
  if (s.ok()) {
    result = values.refs[0];
    // Local references die with the compiled record: keep the value.
    if (format::KindOf(result) == format::RefKind::kLocal) {
      // Done while the compiled record is still the current view; after the swap back it would be
      // too late.
      s = ResolveItem(run, result, item);
      if (s.ok()) {
        auto t = StoreTemp(run, item);
        if (t.ok())
          result = *t;
        else
          s = t.status();
      }
    }
  }
  // The outer record's calls come back: the compiled record had its own.
  SwapView(run, saved);
  m.calls = saved_calls;
  m.call_count = saved_count;
  // Errors wait until here so that a failed evaluation also restores the outer record's state.
  if (!s.ok()) return s;
  return result;
}

}  // namespace runtime
