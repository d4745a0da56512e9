// The record-at-a-time scope of DELETE, RECALL, REPLACE, LOCATE, COUNT,
// SUM, AVERAGE, COPY TO and APPEND FROM: one record per execution of the
// instruction, the pending scope kept in the line's data state between
// executions.
#include <cassert>

#include "format/error_codes.h"
#include "runtime/core/expression.h"
#include "runtime/core/interpreter.h"
#include "runtime/data/data_errors.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/transfer_glue.h"

namespace runtime::transfer_glue {
namespace {

using format::Status;

// Turns the scope words of a command into a Scope and walks a work area through it by making the
// instruction jump back to itself. ScopeClause, or ReplayScope from a kept shape, evaluates the
// arguments again on every execution, and ApplyDefault then settles the range. StepScope positions
// the area, marks the line's PendingScope active and later judges the record on which the operands
// were just evaluated. After kTake or kPass the caller must call NextRecord, which counts, skips
// and requests the next execution.
format::Result<bool> Condition(Run& run, std::uint16_t ref) {
  Item item;
  Status s = ResolveItem(run, ref, item);
  if (!s.ok()) return s;
  if (item.type != 'L') return format::ErrorCode::kWrongElementType;
  return item.logical;
}

void JumpTo(Run& run, std::uint32_t position) {
  run.has_jump = true;
  run.jump_position = position;
}

}  // namespace

namespace {

// Scope word k (kScopeWords) with its argument at operand `arg`.
Status ApplyScopeWord(Run& run, const ValueList& v, int k, int arg, Scope& sc) {
  // The numbers follow kScopeWords, so its order cannot change without this switch; FOR and WHILE
  // share the default branch.
  switch (k) {
    case 1:
    case 4: {
      Item item;
      Status s = ResolveItem(run, Ref(v, arg), item);
      if (!s.ok()) return s;
      if (item.type != 'N') return format::ErrorCode::kWrongElementType;
      auto n = UnsignedCount(item.num);
      if (!n.ok()) return n.status();
      sc.kind = k == 1 ? ScopeKind::kRecord : ScopeKind::kNext;
      sc.n = *n;
      break;
    }
    case 2:
      sc.kind = ScopeKind::kRest;
      break;
    case 3:
      sc.kind = ScopeKind::kAll;
      break;
    default: {
      auto c = Condition(run, Ref(v, arg));
      if (!c.ok()) return c.status();
      if (k == 5) {
        sc.has_for = true;
        sc.for_value = *c;
      } else {
        sc.has_while = true;
        sc.while_value = *c;
      }
      break;
    }
  }
  return Status();
}

}  // namespace

format::Result<bool> ScopeClause(Run& run, const ValueList& v, int& i, Scope& sc, bool& has_range,
                                 ClauseShape* shape) {
  const int k = ClauseKeyword(run, v, i, ClauseList::kScope);
  if (k == 0) return false;
  if (k <= 4) {
    if (has_range) return data::code::kClauseSyntax;
    has_range = true;
  }
  // With `sc` and `has_range` fresh, these checks admit at most one range, one FOR and one WHILE,
  // so a reading notes no more than three words.
  if ((k == 5 && sc.has_for) || (k == 6 && sc.has_while)) return data::code::kClauseSyntax;
  int arg = 0;
  if (k != 2 && k != 3) {
    if (i + 1 >= v.count) return data::code::kClauseSyntax;
    // `i` stays on the argument, so a caller's loop increment lands on the next clause.
    arg = ++i;
  }
  Status s = ApplyScopeWord(run, v, k, arg, sc);
  if (!s.ok()) return s;
  if (shape != nullptr) {
    if (shape->scope_count < kShapeScopeWords) {
      shape->scope_word[static_cast<std::size_t>(shape->scope_count)] =
          static_cast<std::uint8_t>(k);
      shape->scope_arg[static_cast<std::size_t>(shape->scope_count)] =
          static_cast<std::uint8_t>(arg);
    }
    ++shape->scope_count;
    shape->has_range = has_range;
  }
  return true;
}

Status ReplayScope(Run& run, const ValueList& v, const ClauseShape& shape, Scope& sc) {
  for (int c = 0; c < shape.scope_count; ++c) {
    Status s = ApplyScopeWord(run, v, shape.scope_word[static_cast<std::size_t>(c)],
                              shape.scope_arg[static_cast<std::size_t>(c)], sc);
    if (!s.ok()) return s;
  }
  return Status();
}

void ApplyDefault(Scope& sc, bool has_range, ScopeKind none, ScopeKind with_for,
                  ScopeKind with_while) {
  if (has_range) return;
  // WHILE outweighs FOR when both are given. An explicit range was already stored in `kind` and is
  // left alone.
  sc.kind = sc.has_while ? with_while : sc.has_for ? with_for : none;
}

namespace {

bool PendingIn(const Run& run, const data::DataLine& line) {
  const data::PendingScope& p = line.scope;
  // All three must match: another instruction, or the same one after a change of area, starts its
  // scope from the beginning.
  return p.active && p.position == run.record.position && p.area == line.current;
}

}  // namespace

bool ScopePending(Run& run) { return PendingIn(run, dataeng::LineOf(run)); }

void DropScope(Run& run) { dataeng::LineOf(run).scope = data::PendingScope{}; }

format::Result<ScopeStep> StepScope(Run& run, const Scope& sc) {
  data::DataLine& line = dataeng::LineOf(run);
  const int area = line.current;
  data::WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  data::PendingScope& p = line.scope;
  if (!PendingIn(run, line)) {
    p = data::PendingScope{};
    Status s;
    switch (sc.kind) {
      case ScopeKind::kAll:
        s = dataeng::GoTop(run, area);
        break;
      case ScopeKind::kRecord:
        s = dataeng::GoRecord(run, area, sc.n);
        p.limited = true;
        p.left = 1;
        break;
      case ScopeKind::kNext:
        // NEXT 0 ends here without touching the record position.
        if (sc.n == 0) return ScopeStep::kEnd;
        p.limited = true;
        p.left = sc.n;
        break;
      case ScopeKind::kRest:
        break;
      case ScopeKind::kCurrent:  // REQUIRES: not a stepped scope
        assert(false);
        return ScopeStep::kEnd;
    }
    if (!s.ok()) return s;
    if (a.eof) return ScopeStep::kEnd;
    // Set only once the move has succeeded and found a record, so a failed or empty start leaves
    // nothing pending.
    p.active = true;
    p.position = run.record.position;
    p.area = area;
    JumpTo(run, run.record.position);
    return ScopeStep::kFirst;
  }
  if (a.eof) {
    p.active = false;
    return ScopeStep::kEnd;
  }
  Status s = CountRepetition(run);
  if (!s.ok()) {
    p.active = false;
    return s;
  }
  // WHILE is tested before FOR: a record failing both ends the scope instead of being passed over.
  if (sc.has_while && !sc.while_value) {
    p.active = false;
    return ScopeStep::kEnd;
  }
  return !sc.has_for || sc.for_value ? ScopeStep::kTake : ScopeStep::kPass;
}

format::Result<bool> NextRecord(Run& run) {
  data::DataLine& line = dataeng::LineOf(run);
  data::PendingScope& p = line.scope;
  data::WorkArea& a = line.areas[static_cast<std::size_t>(p.area)];
  // Passed records use up the count too. NEXT 3 goes 3, 2, 1, 0 and ends before a third skip,
  // leaving the area on the third record.
  if (p.limited && --p.left == 0) {
    p.active = false;
    return false;
  }
  Status s = dataeng::Skip(run, p.area, 1);
  // Skipping at EOF is no failure here; the test below ends the scope normally.
  if (!s.ok() && s.code() != data::code::kSkipAtEof) {
    p.active = false;
    return s;
  }
  if (a.eof) {
    p.active = false;
    return false;
  }
  JumpTo(run, run.record.position);
  return true;
}

}  // namespace runtime::transfer_glue
