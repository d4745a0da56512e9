// Clause words matched once per record. The scoped commands (REPLACE,
// DELETE, COUNT, SUM ...) run once per record of their scope and read their
// clauses anew every time; the words among their operands are the same each
// time, so their answers are kept per instruction in the line's ClauseMemo
// (transfer_line.h). This file must give exactly the answers of KeywordOf
// and GlossaryName: it keeps an answer only for a reference whose entry is
// fixed text, and trusts it only for the same reference at the same place.
#include <cstring>

#include "format/operators.h"
#include "runtime/core/expression.h"
#include "runtime/core/glossary.h"
#include "runtime/core/memory.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/layers.h"
#include "runtime/module/transfer_glue.h"

namespace runtime::transfer_glue {
namespace {

constexpr Keyword kWithWord[] = {{"WITH", 4}};
constexpr Keyword kToWord[] = {{"TO", 2}};

std::span<const Keyword> WordsOf(ClauseList list) {
  switch (list) {
    case ClauseList::kScope:
      return kScopeWords;
    case ClauseList::kWith:
      return kWithWord;
    case ClauseList::kTo:
      return kToWord;
  }
  return {};
}

// Whether what the matching reads of `ref` can never change while the
// program runs: a name entry (its text), or a constant of the record's own
// local glossary. Temporaries, results, macros, fields and variables read
// as values can.
bool FixedText(Run& run, std::uint16_t ref) {
  if (ref < format::kLocalRefBase || ref >= kTempRefBase) return false;
  auto entry = EntryAt(run, ref);
  if (!entry.ok() || entry->empty()) return false;
  const std::uint8_t type = (*entry)[0];
  if (type == 'V') return !GlossaryName(run, ref).empty();
  if ((ref & format::kGlobalRefBit) != 0) return false;
  return type == 'N' || type == 'D' || type == 'L' || type == 'B' || type == 'C';
}

void ClearRecord(ClauseMemoRecord& r, std::uint32_t position) {
  r.position = position;
  r.refs.fill(0);
  r.shape.valid = false;
}

// The transfer states of all lines, found once (the memo is asked several
// times in every execution of a scoped command).
std::array<TransferLine, kRunSlots + 1>& TransferLines() {
  static std::array<TransferLine, kRunSlots + 1>& lines = ModuleLayers().transfer;
  return lines;
}

// The memo of the record being executed; a new run in the slot, or
// another program, forgets what the last one kept.
ClauseMemoRecord& RecordMemo(Run& run) {
  ClauseMemo& m = TransferLines()[static_cast<std::size_t>(run.slot)].clauses;
  // The same execution as the last call (a verb asks several times).
  ClauseMemoRecord& last = m.records[static_cast<std::size_t>(m.last)];
  if (m.owner == &run && m.steps == run.steps && m.steps != 0 &&
      last.position == run.record.position) {
    return last;
  }
  if (m.owner != &run || m.program_entry != run.program_entry ||
      m.program_handle != run.program_handle || run.steps < m.steps) {
    m = ClauseMemo{};
    m.owner = &run;
    m.program_entry = run.program_entry;
    m.program_handle = run.program_handle;
  }
  m.steps = run.steps;
  const std::uint32_t position = run.record.position;
  if (m.records[static_cast<std::size_t>(m.last)].position == position) {
    return m.records[static_cast<std::size_t>(m.last)];
  }
  for (int i = 0; i < kClauseMemoRecords; ++i) {
    if (m.records[static_cast<std::size_t>(i)].position == position) {
      m.last = i;
      return m.records[static_cast<std::size_t>(i)];
    }
  }
  m.last = m.next;
  m.next = (m.next + 1) % kClauseMemoRecords;
  ClauseMemoRecord& r = m.records[static_cast<std::size_t>(m.last)];
  ClearRecord(r, position);
  return r;
}

// The place of operand i in `r`, made ready for `ref`: false when nothing
// about it may be kept.
bool PlaceFor(Run& run, ClauseMemoRecord& r, int i, std::uint16_t ref) {
  const std::size_t at = static_cast<std::size_t>(i);
  if (ref != 0 && r.refs[at] == ref) return true;
  if (!FixedText(run, ref)) return false;
  r.refs[at] = ref;
  r.answers[at].fill(kClauseUnknown);
  r.name_size[at] = kClauseUnknown;
  return true;
}

}  // namespace

int ClauseKeyword(Run& run, const ValueList& v, int i, ClauseList list) {
  const std::uint16_t ref = Ref(v, i);
  if (i >= kClauseMemoOperands || run.slot <= 0 || run.slot > kRunSlots) {
    return KeywordOf(run, ref, WordsOf(list));
  }
  ClauseMemoRecord& r = RecordMemo(run);
  const std::size_t at = static_cast<std::size_t>(i);
  std::uint8_t& answer = r.answers[at][static_cast<std::size_t>(list)];
  if (ref != 0 && r.refs[at] == ref && answer != kClauseUnknown) return answer;
  const int k = KeywordOf(run, ref, WordsOf(list));
  if (PlaceFor(run, r, i, ref)) answer = static_cast<std::uint8_t>(k);
  return k;
}

std::string_view ClauseName(Run& run, const ValueList& v, int i) {
  const std::uint16_t ref = Ref(v, i);
  if (i >= kClauseMemoOperands || run.slot <= 0 || run.slot > kRunSlots) {
    return GlossaryName(run, ref);
  }
  ClauseMemoRecord& r = RecordMemo(run);
  const std::size_t at = static_cast<std::size_t>(i);
  if (ref != 0 && r.refs[at] == ref && r.name_size[at] != kClauseUnknown) {
    return {r.names[at].data(), r.name_size[at]};
  }
  const std::string_view name = GlossaryName(run, ref);
  if (name.size() <= static_cast<std::size_t>(kClauseMemoName) && PlaceFor(run, r, i, ref)) {
    std::memcpy(r.names[at].data(), name.data(), name.size());
    r.name_size[at] = static_cast<std::uint8_t>(name.size());
  }
  return name;
}

const ClauseShape* KeptShape(Run& run, const ValueList& v) {
  if (v.count > kClauseMemoOperands || run.slot <= 0 || run.slot > kRunSlots) return nullptr;
  const ClauseShape& shape = RecordMemo(run).shape;
  if (!shape.valid || shape.count != v.count) return nullptr;
  const data::DataLine& line = dataeng::LineOf(run);
  if (shape.current != line.current || shape.area_changes != line.area_changes) return nullptr;
  if (std::memcmp(shape.refs.data(), v.refs.data(),
                  static_cast<std::size_t>(v.count) * sizeof(std::uint16_t)) != 0)
    return nullptr;
  return &shape;
}

void KeepShape(Run& run, const ValueList& v, const ClauseShape& shape, std::uint32_t values) {
  if (v.count > kClauseMemoOperands || run.slot <= 0 || run.slot > kRunSlots) return;
  if (shape.scope_count > kShapeScopeWords) return;
  for (int c = 0; c < shape.scope_count; ++c) {
    const int arg = shape.scope_arg[static_cast<std::size_t>(c)];
    if (arg != 0) values |= 1u << arg;
  }
  ClauseMemoRecord& r = RecordMemo(run);
  // Every operand read as a word must be one whose answers the memo keeps
  // (fixed text): anything else may read differently next time.
  for (int i = 0; i < v.count; ++i) {
    if ((values & (1u << i)) != 0) continue;
    const std::uint16_t ref = Ref(v, i);
    if (ref == 0 || r.refs[static_cast<std::size_t>(i)] != ref) return;
  }
  const data::DataLine& line = dataeng::LineOf(run);
  r.shape = shape;
  r.shape.count = static_cast<std::uint8_t>(v.count);
  r.shape.current = line.current;
  r.shape.area_changes = line.area_changes;
  std::memcpy(r.shape.refs.data(), v.refs.data(),
              static_cast<std::size_t>(v.count) * sizeof(std::uint16_t));
  r.shape.valid = true;
}

void ForgetClauses(Run& run) {
  if (run.slot <= 0 || run.slot > kRunSlots) return;
  TransferLines()[static_cast<std::size_t>(run.slot)].clauses = ClauseMemo{};
}

}  // namespace runtime::transfer_glue
