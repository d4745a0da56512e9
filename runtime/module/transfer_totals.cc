// COUNT, SUM and AVERAGE: record at a time over a scope of the current
// table; the running values live in the target memory variables from the
// first execution on, AVERAGE divides them by its count at the end.
#include <array>

#include "format/verb_codes.h"
#include "runtime/core/expression.h"
#include "runtime/core/glossary.h"
#include "runtime/core/memory.h"
#include "runtime/core/memvars.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/transfer_format.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/layers.h"
#include "runtime/module/transfer_glue.h"

namespace runtime::transfer_glue {
namespace {

using format::ErrorCode;
using format::Status;
using format::VerbCode;

// What SUM and AVERAGE read from their operands.
struct Totals {
  // Only the first item_count and var_count entries are written and read:
  // the arrays are left unfilled, as this runs once per record of a scope.
  int item_count = 0;
  std::array<int, data::kMaxFields> items;  // field numbers
  int var_count = 0;
  std::array<std::uint16_t, kMaxOperands> vars;
  std::array<std::uint8_t, kMaxOperands> var_at;  // their operand places
  Scope scope;
};

// AVERAGE's count of records taken, kept in the line's transfer state
// between executions.
std::uint32_t& AverageCount(Run& run) {
  return LayersOf(run).transfer[static_cast<std::size_t>(run.slot)].average_count;
}

// The field operand i names in the current area, or -1.
int FieldNamed(Run& run, const ValueList& v, int i) {
  data::WorkArea& a = dataeng::Current(run);
  if (!a.open || !a.table.has_value()) return -1;
  const std::string_view name = ClauseName(run, v, i);
  return name.empty() ? -1 : dataeng::FieldNumber(a, name);
}

// Reads "[items] [TO vars] [scope]"; with `items_allowed` false (COUNT)
// any operand before TO is an error.
Status ReadTotals(Run& run, const ValueList& v, bool items_allowed, Totals& t) {
  if (const ClauseShape* kept = KeptShape(run, v)) {
    // The executions after the first: the same words in the same places,
    // only the scope's values are read again.
    Status s = ReplayScope(run, v, *kept, t.scope);
    if (!s.ok()) return s;
    t.var_count = kept->list_count;
    for (int i = 0; i < t.var_count; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      t.var_at[at] = kept->at[at];
      t.vars[at] = Ref(v, kept->at[at]);
    }
    t.item_count = kept->field_count;
    for (int i = 0; i < t.item_count; ++i)
      t.items[static_cast<std::size_t>(i)] = kept->field[static_cast<std::size_t>(i)];
    ApplyDefault(t.scope, kept->has_range, ScopeKind::kAll, ScopeKind::kAll, ScopeKind::kRest);
    return Status();
  }
  ClauseShape shape;
  bool has_range = false;
  bool after_to = false;
  bool saw_to = false;
  for (int i = 0; i < v.count; ++i) {
    auto clause = ScopeClause(run, v, i, t.scope, has_range, &shape);
    if (!clause.ok()) return clause.status();
    if (*clause) {
      after_to = false;  // the variables end at the first scope word
      continue;
    }
    if (!saw_to && ClauseKeyword(run, v, i, ClauseList::kTo) == 1) {
      saw_to = after_to = true;
      continue;
    }
    if (after_to) {
      if (t.var_count == kMaxOperands) return data::code::kClauseSyntax;
      t.var_at[static_cast<std::size_t>(t.var_count)] = static_cast<std::uint8_t>(i);
      t.vars[static_cast<std::size_t>(t.var_count++)] = Ref(v, i);
      continue;
    }
    if (!items_allowed) return data::code::kClauseSyntax;
    const int f = FieldNamed(run, v, i);
    if (f < 0 || dataeng::Current(run).table->field(f).type != 'N') {
      return ErrorCode::kWrongElementType;
    }
    if (t.item_count == data::kMaxFields) return data::code::kClauseSyntax;
    t.items[static_cast<std::size_t>(t.item_count++)] = f;
  }
  if (!saw_to || t.var_count == 0) return data::code::kMissingToOperand;
  for (int i = 0; i < t.var_count; ++i) {
    if (FieldNamed(run, v, t.var_at[static_cast<std::size_t>(i)]) >= 0) {
      return ErrorCode::kWrongElementType;
    }
  }
  if (items_allowed && t.item_count == 0) {
    const data::DbfTable& table = *dataeng::Current(run).table;
    for (int f = 0; f < table.field_count() && t.item_count < data::kMaxFields; ++f) {
      if (table.field(f).type == 'N') t.items[static_cast<std::size_t>(t.item_count++)] = f;
    }
  }
  ApplyDefault(t.scope, has_range, ScopeKind::kAll, ScopeKind::kAll, ScopeKind::kRest);
  if (t.var_count <= kClauseMemoOperands && t.item_count <= kClauseMemoOperands) {
    shape.list_count = t.var_count;
    for (int i = 0; i < t.var_count; ++i)
      shape.at[static_cast<std::size_t>(i)] = t.var_at[static_cast<std::size_t>(i)];
    shape.field_count = t.item_count;
    for (int i = 0; i < t.item_count; ++i)
      shape.field[static_cast<std::size_t>(i)] =
          static_cast<std::int16_t>(t.items[static_cast<std::size_t>(i)]);
    KeepShape(run, v, shape, 0);
  }
  return Status();
}

Status AddTo(Run& run, std::uint16_t var, double amount) {
  Item now;
  Status s = ResolveItem(run, var, now);
  if (!s.ok()) return s;
  if (now.type != 'N') return ErrorCode::kWrongElementType;
  return Assign(run, var, Item::Number(now.num + amount));
}

enum class Kind { kCount, kSum, kAverage };

template <Kind kKind>
Status VerbTotal(Run& run, const ValueList& v) {
  auto area = dataeng::OpenArea(run);
  if (!area.ok()) return area.status();
  Totals t;
  Status s = ReadTotals(run, v, kKind != Kind::kCount, t);
  if (!s.ok()) return s;
  const bool first = !ScopePending(run);
  const int pairs = kKind == Kind::kCount ? 1 : std::min(t.item_count, t.var_count);
  if (first) {
    for (int i = 0; i < t.var_count; ++i) {
      s = Assign(run, t.vars[static_cast<std::size_t>(i)], Item::Number(0));
      if (!s.ok()) return s;
    }
    if (kKind == Kind::kAverage) AverageCount(run) = 0;
  }
  auto step = StepScope(run, t.scope);
  if (!step.ok()) return step.status();
  if (*step == ScopeStep::kTake) {
    for (int i = 0; i < pairs; ++i) {
      double amount = 1;
      if (kKind != Kind::kCount) {
        Item value;
        s = dataeng::FieldItem(run, dataeng::LineOf(run).current,
                               t.items[static_cast<std::size_t>(i)], value);
        if (!s.ok()) break;
        amount = value.num;
      }
      s = AddTo(run, t.vars[static_cast<std::size_t>(i)], amount);
      if (!s.ok()) break;
    }
    if (!s.ok()) {
      DropScope(run);
      return s;
    }
    if (kKind == Kind::kAverage) ++AverageCount(run);
  }
  if (*step == ScopeStep::kTake || *step == ScopeStep::kPass) {
    auto more = NextRecord(run);
    if (!more.ok()) return more.status();
    if (*more) return Status();
  } else if (*step == ScopeStep::kFirst) {
    return Status();
  }
  if (kKind != Kind::kAverage) return Status();
  // The scope is over: each total divided by the count, with the division
  // of expressions (a count of 0 follows SET DIVIDE).
  const Item count = Item::Number(AverageCount(run));
  for (int i = 0; i < pairs; ++i) {
    const std::uint16_t var = t.vars[static_cast<std::size_t>(i)];
    Item total, result;
    TextScratch scratch;
    s = ResolveItem(run, var, total);
    if (!s.ok()) return s;
    s = ApplyBinary(0xA1, total, count, Memory(run).settings, scratch, result);
    if (!s.ok()) return s;
    s = Assign(run, var, result);
    if (!s.ok()) return s;
  }
  return Status();
}

}  // namespace

void InstallTotals(Dispatch& d) {
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kCount), VerbTotal<Kind::kCount>);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kSum), VerbTotal<Kind::kSum>);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kAverage), VerbTotal<Kind::kAverage>);
}

}  // namespace runtime::transfer_glue
