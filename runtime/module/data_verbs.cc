// The verbs and functions of tables, work areas, shared access and indexes:
// operands are read and clause words matched here, the work is done by the
// engine (data_engine.h).
#include "runtime/module/data_verbs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "format/function_codes.h"
#include "format/verb_codes.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/expression.h"
#include "runtime/core/glossary.h"
#include "runtime/core/host_services.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/memory.h"
#include "runtime/core/memvars.h"
#include "runtime/core/shared_tables.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/key_of_record.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/file_verbs.h"
#include "runtime/module/layers.h"
#include "runtime/module/screen_glue.h"
#include "runtime/module/transfer_glue.h"

namespace runtime {
namespace {

using data::DataLine;
using data::WorkArea;
using dataeng::Current;
using dataeng::LineOf;
using format::ErrorCode;
using format::FunctionCode;
using format::Status;
using format::VerbCode;
namespace code = data::code;

#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

// The next record is the one at `position` (a scoped command's own record).
void JumpTo(Run& run, std::uint32_t position) {
  run.has_jump = true;
  run.jump_position = position;
}

std::uint16_t Ref(const ValueList& v, int i) { return v.refs[static_cast<std::size_t>(i)]; }

// The text of an operand: a character value, or a bare name's own text.
format::Result<std::string_view> OperandText(Run& run, std::uint16_t ref) {
  std::string_view name = GlossaryName(run, ref);
  Item item;
  Status s = ResolveItem(run, ref, item);
  if (s.ok() && item.type == 'B') return item.view();
  if (!name.empty()) return name;
  return s.ok() ? Status(ErrorCode::kWrongElementType) : s;
}

// Keyword of an operand, 0 when it is none of the list.
int KeywordOf(Run& run, std::uint16_t ref, std::span<const Keyword> list) {
  auto k = MatchKeyword(run, ref, list);
  return k.ok() ? *k : 0;
}

format::Result<Item> OperandItem(Run& run, std::uint16_t ref) {
  Item item;
  Status s = ResolveItem(run, ref, item);
  if (!s.ok()) return s;
  return item;
}

// --- USE, SELECT, CLOSE ----------------------------------------------------------

// The name of a table or index to open: resolved, and refused when it is
// one of the files the module keeps from programs (the protected names).
Status ResolveDataName(Run& run, std::string_view text, std::string_view extension, FileSpec& out) {
  Status s = dataeng::ResolveName(run, text, extension, out);
  if (!s.ok()) return s;
  if (IsProtectedFile(run, out)) return code::kProtectedName;
  return Status();
}

// USE [file] [ALIAS name] [INDEX file-list] [EXCLUSIVE] [MAILBOX] [JOURNAL] [READONLY]
Status VerbUse(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"ALIAS", 4},   {"INDEX", 4},   {"EXCLUSIVE", 4},
                                       {"MAILBOX", 4}, {"JOURNAL", 4}, {"READONLY", 8}};
  DataLine& line = LineOf(run);
  Status s = dataeng::CloseArea(run, line.current);
  if (!s.ok()) return s;
  s = dataeng::WritePending(run);
  if (!s.ok()) return s;
  if (v.count == 0) return Status();
  TRY_ASSIGN(name, OperandText(run, Ref(v, 0)));
  FileSpec spec;
  s = ResolveDataName(run, name, "DBF", spec);
  if (!s.ok()) return s;
  std::uint16_t mode = line.set_exclusive ? dataeng::kModeExclusive : 0;
  std::array<char, 11> alias{};
  std::array<FileSpec, data::kMaxIndexesPerArea> indexes;
  int index_count = 0;
  bool index_clause = false;
  for (int i = 1; i < v.count; ++i) {
    const int k = KeywordOf(run, Ref(v, i), kWords);
    switch (k) {
      case 1: {
        if (i + 1 >= v.count) return code::kClauseSyntax;
        TRY_ASSIGN(a, OperandText(run, Ref(v, ++i)));
        const std::size_t n = std::min<std::size_t>(a.size(), 10);
        std::memcpy(alias.data(), a.data(), n);
        alias[n] = 0;
        break;
      }
      case 2:
        index_clause = true;
        while (i + 1 < v.count && KeywordOf(run, Ref(v, i + 1), kWords) == 0) {
          if (index_count == data::kMaxIndexesPerArea) return code::kTooManyUseIndexes;
          TRY_ASSIGN(f, OperandText(run, Ref(v, ++i)));
          s = ResolveDataName(run, f, "NDX", indexes[static_cast<std::size_t>(index_count)]);
          if (!s.ok()) return s;
          ++index_count;
        }
        break;
      case 3:
        mode |= dataeng::kModeExclusive;
        break;
      case 4:
        mode |= dataeng::kModeMailbox;
        break;
      case 5:
        mode |= dataeng::kModeJournal;
        break;
      case 6:
        mode |= dataeng::kModeReadOnly;
        break;
      default:
        return code::kClauseSyntax;
    }
  }
  if (index_clause && (mode & (dataeng::kModeMailbox | dataeng::kModeJournal)) != 0)
    return code::kWriteRefused;
  s = dataeng::OpenTable(run, spec, std::string_view(alias.data()), mode);
  if (!s.ok()) return s;
  for (int i = 0; i < index_count; ++i) {
    s = dataeng::OpenIndex(run, line.current, indexes[static_cast<std::size_t>(i)]);
    if (!s.ok()) {
      (void)dataeng::CloseIndexes(run, line.current);
      return s;
    }
  }
  if (index_count > 0) return dataeng::GoTop(run, line.current);
  return Status();
}

// SELECT n | letter | alias
Status VerbSelect(Run& run, const ValueList& v) {
  if (v.count != 1) return code::kClauseSyntax;
  Item item;
  Status s = ResolveItem(run, Ref(v, 0), item);
  std::string_view text;
  if (s.ok() && item.type == 'N') {
    TRY_ASSIGN(n, ToSigned32(item.num));
    if (n < 1 || n > data::kMaxWorkAreas) return code::kClauseSyntax;
    dataeng::SelectArea(run, n);
    return Status();
  }
  if (s.ok() && item.type == 'B') {
    text = item.view();
  } else {
    text = GlossaryName(run, Ref(v, 0));
    if (text.empty()) return s.ok() ? Status(ErrorCode::kWrongElementType) : s;
  }
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    int n = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return code::kClauseSyntax;
      n = n * 10 + (c - '0');
      if (n > 10) return code::kClauseSyntax;
    }
    if (n < 1) return code::kClauseSyntax;
    dataeng::SelectArea(run, n);
    return Status();
  }
  const int area = dataeng::AreaOfAlias(run, text);
  if (area == 0) return code::kNoTable;
  dataeng::SelectArea(run, area);
  return Status();
}

Status VerbCloseDatabases(Run& run, const ValueList&) {
  Status s = dataeng::CloseAllAreas(run);
  dataeng::SelectArea(run, 1);
  return s;
}
// CLEAR ALL: every table and index closed, area 1 selected, then the
// memory variables released as by CLEAR MEMORY. A failure to write back a
// table's changes is reported, after the variables are gone all the same.
Status VerbClearAll(Run& run, const ValueList& v) {
  if (v.count != 0) return code::kClauseSyntax;
  Status s = dataeng::CloseAllAreas(run);
  dataeng::SelectArea(run, 1);
  ClearMemory(run);
  return s;
}
Status VerbCloseIndex(Run& run, const ValueList&) {
  DataLine& line = LineOf(run);
  return dataeng::CloseIndexes(run, line.current);
}

// --- Movement ---------------------------------------------------------------------

// GO n | TOP | BOTTOM
Status VerbGo(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"TOP", 4}, {"BOTTOM", 4}};
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  (void)a;
  if (v.count != 1) return code::kClauseSyntax;
  const int area = LineOf(run).current;
  if (!GlossaryName(run, Ref(v, 0)).empty()) {
    const int k = KeywordOf(run, Ref(v, 0), kWords);
    if (k == 1) return dataeng::GoTop(run, area);
    if (k == 2) return dataeng::GoBottom(run, area);
  }
  TRY_ASSIGN(item, OperandItem(run, Ref(v, 0)));
  if (item.type != 'N') return ErrorCode::kWrongElementType;
  TRY_ASSIGN(n, ToUnsigned32(item.num));
  return dataeng::GoRecord(run, area, n);
}

// SKIP [n]
Status VerbSkip(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  (void)a;
  std::int32_t n = 1;
  if (v.count > 0) {
    TRY_ASSIGN(item, OperandItem(run, Ref(v, 0)));
    if (item.type != 'N') return ErrorCode::kWrongElementType;
    TRY_ASSIGN(c, ToSigned32(item.num));
    n = c;
  }
  return dataeng::Skip(run, LineOf(run).current, n);
}

Status VerbAppendBlank(Run& run, const ValueList&) {
  return dataeng::AppendBlank(run, LineOf(run).current);
}

Status VerbZap(Run& run, const ValueList&) { return dataeng::Zap(run, LineOf(run).current); }

// --- Scoped commands ----------------------------------------------------------------

// The scopes of DELETE, RECALL, REPLACE and LOCATE are read and stepped as
// those of the transfer commands are (transfer_scope.cc).
using transfer_glue::ApplyDefault;
using transfer_glue::Scope;
using transfer_glue::ScopeClause;
using transfer_glue::ScopeKind;
using transfer_glue::ScopeStep;

// What a scoped command does with one record; `stop` ends the command
// after it (LOCATE's match).
using RecordAction = Status (*)(Run& run, const ValueList& v, void* ctx, bool& stop);

// One execution of a scoped command, record at a time (StepScope); the
// current record alone is the one scope of this file's commands that needs
// no pending state. `ended_without_match` tells that the scope ran out
// without `act` stopping it.
Status RunScoped(Run& run, const ValueList& v, const Scope& sc, RecordAction act, void* ctx,
                 bool* ended_without_match) {
  if (ended_without_match != nullptr) *ended_without_match = false;
  if (sc.kind == ScopeKind::kCurrent) {
    transfer_glue::DropScope(run);
    const WorkArea& a = Current(run);
    if (a.eof || (a.bof && a.table->record_count() == 0)) return Status();
    if ((sc.has_while && !sc.while_value) || (sc.has_for && !sc.for_value)) return Status();
    bool stop = false;
    return act(run, v, ctx, stop);
  }
  TRY_ASSIGN(step, transfer_glue::StepScope(run, sc));
  if (step == ScopeStep::kFirst) return Status();
  if (step == ScopeStep::kEnd) {
    if (ended_without_match != nullptr) *ended_without_match = true;
    return Status();
  }
  if (step == ScopeStep::kTake) {
    bool stop = false;
    Status s = act(run, v, ctx, stop);
    if (!s.ok() || stop) {
      transfer_glue::DropScope(run);
      return s;
    }
  }
  TRY_ASSIGN(more, transfer_glue::NextRecord(run));
  if (!more && ended_without_match != nullptr) *ended_without_match = true;
  return Status();
}

// DELETE / RECALL [scope]
template <bool kDelete>
Status VerbDeleteRecall(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  (void)a;
  Scope sc;
  bool has_range = false;
  for (int i = 0; i < v.count; ++i) {
    TRY_ASSIGN(ok, ScopeClause(run, v, i, sc, has_range));
    if (!ok) return code::kClauseSyntax;
  }
  ApplyDefault(sc, has_range, ScopeKind::kCurrent, ScopeKind::kAll, ScopeKind::kRest);
  auto act = [](Run& r, const ValueList&, void*, bool&) -> Status {
    return dataeng::SetDeleted(r, LineOf(r).current, kDelete);
  };
  return RunScoped(run, v, sc, act, nullptr, nullptr);
}

// The field a REPLACE target (operand i) names in the current area, or -1.
int TargetField(Run& run, DataLine& line, const ValueList& v, int i, int& area) {
  area = line.current;
  // A name entry (the usual target) is no alias-and-field entry: its text
  // comes from the record's clause memo.
  const std::string_view name = transfer_glue::ClauseName(run, v, i);
  if (name.empty()) {
    std::string_view field;
    if (!dataeng::AliasEntryOf(run, Ref(v, i), area, field) || area == 0) return -1;
    return dataeng::FieldNumber(line.areas[static_cast<std::size_t>(area)], field);
  }
  WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  return a.open ? dataeng::FieldNumber(a, name) : -1;
}

// The field-and-value pairs REPLACE's clause reading found in this
// execution, so that the store need not look for them again: nothing
// between the two (scope values, FOR and WHILE, the values stored, the
// built-ins they call) opens, closes or selects a work area.
struct ReplaceTargets {
  int pairs = 0;
  std::array<std::uint8_t, kMaxOperands / 3 + 1> at;  // operand of the target
  std::array<std::int16_t, kMaxOperands / 3 + 1> field;
  std::array<std::int8_t, kMaxOperands / 3 + 1> area;
};

// REPLACE field WITH value [, field WITH value ...] [scope]
Status VerbReplace(Run& run, const ValueList& v) {
  using transfer_glue::ClauseKeyword;
  using transfer_glue::ClauseList;
  DataLine& line = LineOf(run);
  if (!line.areas[static_cast<std::size_t>(line.current)].open) return code::kNoTable;
  Scope sc;
  ReplaceTargets targets;
  if (const ClauseShape* kept = transfer_glue::KeptShape(run, v)) {
    // The same words and targets as the last execution of this record
    // (the scope's next record): only the scope's values are read again.
    Status s = transfer_glue::ReplayScope(run, v, *kept, sc);
    if (!s.ok()) return s;
    targets.pairs = kept->list_count;
    for (int p = 0; p < targets.pairs; ++p) {
      const std::size_t at = static_cast<std::size_t>(p);
      targets.at[at] = kept->at[at];
      targets.field[at] = kept->field[at];
      targets.area[at] = kept->area[at];
    }
    ApplyDefault(sc, kept->has_range, ScopeKind::kCurrent, ScopeKind::kAll, ScopeKind::kRest);
  } else {
    ClauseShape shape;
    std::uint32_t values = 0;  // the operands stored, read as values
    bool has_range = false;
    for (int i = 0; i < v.count; ++i) {
      TRY_ASSIGN(clause, ScopeClause(run, v, i, sc, has_range, &shape));
      if (clause) continue;
      if (i + 2 >= v.count || ClauseKeyword(run, v, i + 1, ClauseList::kWith) != 1) {
        return code::kClauseSyntax;
      }
      int area = 0;
      const int f = TargetField(run, line, v, i, area);
      if (f < 0) return format::ErrorCodeFromNumber(12);
      const std::size_t p = static_cast<std::size_t>(targets.pairs++);
      targets.at[p] = static_cast<std::uint8_t>(i);
      targets.field[p] = static_cast<std::int16_t>(f);
      targets.area[p] = static_cast<std::int8_t>(area);
      if (i + 2 < 32) values |= 1u << (i + 2);
      i += 2;
    }
    if (targets.pairs == 0) return code::kClauseSyntax;
    ApplyDefault(sc, has_range, ScopeKind::kCurrent, ScopeKind::kAll, ScopeKind::kRest);
    if (targets.pairs <= kClauseMemoOperands) {
      shape.list_count = targets.pairs;
      for (int p = 0; p < targets.pairs; ++p) {
        const std::size_t at = static_cast<std::size_t>(p);
        shape.at[at] = targets.at[at];
        shape.field[at] = targets.field[at];
        shape.area[at] = targets.area[at];
      }
      transfer_glue::KeepShape(run, v, shape, values);
    }
  }
  auto act = [](Run& r, const ValueList& vl, void* ctx, bool&) -> Status {
    const ReplaceTargets& found = *static_cast<const ReplaceTargets*>(ctx);
    for (int p = 0; p < found.pairs; ++p) {
      const std::size_t at = static_cast<std::size_t>(p);
      Item item;
      Status s = ResolveItem(r, Ref(vl, found.at[at] + 2), item);
      if (!s.ok()) return s;
      s = dataeng::ReplaceField(r, found.area[at], found.field[at], item);
      if (!s.ok()) return s;
    }
    return Status();
  };
  return RunScoped(run, v, sc, act, &targets, nullptr);
}

// LOCATE [scope]; CONTINUE
Status VerbLocate(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  DataLine& line = LineOf(run);
  Scope sc;
  bool has_range = false;
  for (int i = 0; i < v.count; ++i) {
    TRY_ASSIGN(ok, ScopeClause(run, v, i, sc, has_range));
    if (!ok) return code::kClauseSyntax;
  }
  ApplyDefault(sc, has_range, ScopeKind::kAll, ScopeKind::kAll, ScopeKind::kRest);
  const bool pending = line.scope.active && line.scope.position == run.record.position;
  if (!pending) {
    a->found = false;
    a->locate_valid = true;
    a->locate_position = run.record.position;
    // Until a match says how much is left, a limited scope is used up.
    a->locate_limited = sc.kind == ScopeKind::kNext || sc.kind == ScopeKind::kRecord;
    a->locate_left = 0;
  }
  auto act = [](Run& r, const ValueList&, void* ctx, bool& stop) -> Status {
    const data::PendingScope& p = static_cast<DataLine*>(ctx)->scope;
    WorkArea& cur = Current(r);
    cur.found = true;
    cur.locate_limited = p.limited;
    cur.locate_left = p.left;
    stop = true;
    return Status();
  };
  bool ended = false;
  Status s = RunScoped(run, v, sc, act, &line, &ended);
  if (!s.ok()) return s;
  if (ended) a->found = false;
  // A CONTINUE that came here goes back after itself once this ends.
  if (!line.scope.active && a->continue_return != 0) {
    JumpTo(run, a->continue_return);
    a->continue_return = 0;
  }
  return Status();
}

Status VerbContinue(Run& run, const ValueList&) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  if (!a->locate_valid) return code::kContinueWithoutLocate;
  DataLine& line = LineOf(run);
  a->found = false;
  // NEXT n and RECORD n end where LOCATE's scope ended: a match on its last
  // record leaves nothing to go on with.
  if (a->locate_limited && a->locate_left <= 1) return Status();
  Status s = dataeng::Skip(run, line.current, 1);
  if (!s.ok() && s.code() != code::kSkipAtEof) return s;
  if (a->eof) return Status();
  line.scope = data::PendingScope{};
  line.scope.limited = a->locate_limited;
  line.scope.left = a->locate_limited ? a->locate_left - 1 : 0;
  line.scope.active = true;
  line.scope.position = a->locate_position;
  line.scope.area = line.current;
  a->continue_return = NextRecordPosition(run);
  JumpTo(run, a->locate_position);
  return Status();
}

// --- Indexes --------------------------------------------------------------------

// INDEX ON key TO file [UNIQUE]: the key's value, its text, TO, the file.
Status VerbIndexOn(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"TO", 2}, {"UNIQUE", 4}};
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  (void)a;
  if (v.count < 4) return code::kClauseSyntax;
  TRY_ASSIGN(key, OperandText(run, Ref(v, 1)));
  if (key.size() > data::kMaxKeyExpressionLength) return code::kKeyTextTooLong;
  if (KeywordOf(run, Ref(v, 2), kWords) != 1) return code::kClauseSyntax;
  TRY_ASSIGN(file, OperandText(run, Ref(v, 3)));
  bool unique = LineOf(run).set_unique;
  for (int i = 4; i < v.count; ++i) {
    if (KeywordOf(run, Ref(v, i), kWords) != 2) return code::kClauseSyntax;
    unique = true;
  }
  std::array<char, data::kMaxKeyExpressionLength + 1> key_copy{};
  std::memcpy(key_copy.data(), key.data(), key.size());
  FileSpec spec;
  Status s = ResolveDataName(run, file, "NDX", spec);
  if (!s.ok()) return s;
  // The file is made anew: not over a file another area or line has open
  // (its handle would go on with the old file, and its changes be lost).
  if (transfer_glue::OpenInArea(run, spec.full.view(), LineOf(run).current))
    return code::kFileInUse;
  // The key's value on the current record came as the first operand.
  TRY_ASSIGN(probe, OperandItem(run, Ref(v, 0)));
  return dataeng::CreateIndex(run, std::string_view(key_copy.data(), key.size()), spec, unique,
                              &probe);
}

// SET INDEX TO [f1, ..., f7]
Status VerbSetIndex(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  (void)a;
  const int area = LineOf(run).current;
  Status s = dataeng::CloseIndexes(run, area);
  if (!s.ok()) return s;
  if (v.count > data::kMaxIndexesPerArea) return code::kTooManySetIndexes;
  for (int i = 0; i < v.count; ++i) {
    TRY_ASSIGN(f, OperandText(run, Ref(v, i)));
    FileSpec spec;
    s = ResolveDataName(run, f, "NDX", spec);
    if (s.ok()) s = dataeng::OpenIndex(run, area, spec);
    if (!s.ok()) {
      (void)dataeng::CloseIndexes(run, area);
      return s;
    }
  }
  if (v.count > 0) return dataeng::GoTop(run, area);
  return Status();
}

// SET ORDER TO n
Status VerbSetOrder(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  if (v.count != 1) return code::kClauseSyntax;
  TRY_ASSIGN(item, OperandItem(run, Ref(v, 0)));
  if (item.type != 'N') return ErrorCode::kWrongElementType;
  TRY_ASSIGN(n, ToSigned32(item.num));
  if (n < 0 || n > a->index_count) return code::kOrderOutOfRange;
  const int area = LineOf(run).current;
  a->order = n;
  if (a->eof) return Status();
  if (a->bof) return dataeng::GoTop(run, area);
  Status s = dataeng::GoRecord(run, area, a->recno);
  return s.code() == code::kGoOutOfRange ? Status() : s;
}

Status VerbSeek(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  (void)a;
  if (v.count != 1) return code::kClauseSyntax;
  TRY_ASSIGN(item, OperandItem(run, Ref(v, 0)));
  return dataeng::Seek(run, LineOf(run).current, item, false);
}

Status VerbFind(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  (void)a;
  if (v.count != 1) return code::kClauseSyntax;
  TRY_ASSIGN(text, OperandText(run, Ref(v, 0)));
  return dataeng::Seek(
      run, LineOf(run).current,
      Item::Text(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size())),
      true);
}

// SET RELATION TO [key INTO alias [, key INTO alias ...]] [ADDITIVE]: each
// key comes as its value and its text, then INTO and the alias.
Status SetRelations(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"RECNO()", 4}, {"INTO", 4}, {"ADDITIVE", 4}};
  DataLine& line = LineOf(run);
  bool additive = false;
  for (int i = 0; i < v.count; ++i)
    if (!GlossaryName(run, Ref(v, i)).empty() && KeywordOf(run, Ref(v, i), kWords) == 3)
      additive = true;
  if (!additive)
    for (data::Relation& r : line.relations)
      if (r.in_use && r.parent == line.current) r = data::Relation{};
  for (int i = 0; i < v.count;) {
    if (!GlossaryName(run, Ref(v, i)).empty() && KeywordOf(run, Ref(v, i), kWords) == 3) {
      ++i;
      continue;
    }
    if (i + 3 >= v.count || KeywordOf(run, Ref(v, i + 2), kWords) != 2) return code::kClauseSyntax;
    TRY_ASSIGN(text, OperandText(run, Ref(v, i + 1)));
    TRY_ASSIGN(alias, OperandText(run, Ref(v, i + 3)));
    i += 4;
    const int child = dataeng::AreaOfAlias(run, alias);
    if (child == 0) return code::kNoTable;
    data::Relation* slot = nullptr;
    for (data::Relation& r : line.relations) {
      if (!r.in_use) {
        slot = &r;
        break;
      }
    }
    if (slot == nullptr) return code::kClauseSyntax;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.size() >= slot->expression.size()) return code::kKeyTextTooLong;
    *slot = data::Relation{};
    slot->in_use = true;
    slot->parent = line.current;
    slot->child = child;
    std::string upper(text);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    slot->by_recno = upper == "RECNO()";
    std::memcpy(slot->expression.data(), text.data(), text.size());
    slot->expression[text.size()] = 0;
  }
  data::NoteRelations(line);
  WorkArea& a = Current(run);
  if (!a.open) return Status();
  Status s = dataeng::GoRecord(run, line.current, a.eof ? a.table->record_count() + 1 : a.recno);
  return s.code() == code::kGoOutOfRange ? Status() : s;
}
Status VerbSetRelation(Run& run, const ValueList& v) {
  Status s = SetRelations(run, v);
  // Also after a clause that failed half way: the relations made stand.
  data::NoteRelations(LineOf(run));
  return s;
}

// SET FILTER TO [condition]: the condition comes as its text.
Status VerbSetFilter(Run& run, const ValueList& v) {
  TRY_ASSIGN(a, dataeng::OpenArea(run));
  a->filter[0] = 0;
  if (v.count == 0) return Status();
  TRY_ASSIGN(text, OperandText(run, Ref(v, 0)));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() >= a->filter.size()) return code::kClauseSyntax;
  std::memcpy(a->filter.data(), text.data(), text.size());
  a->filter[text.size()] = 0;
  return Status();
}

// SET <word> ON | OFF for the data settings.
format::Result<bool> OnOff(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"OFF", 3}, {"ON", 2}};
  if (v.count == 0) return true;
  if (v.count != 1) return code::kClauseSyntax;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  return k == 2;
}
template <bool DataLine::*kMember>
Status VerbSetFlag(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  LineOf(run).*kMember = on;
  return Status();
}

// UNLOCK [ALL]
Status VerbUnlock(Run& run, const ValueList& v) {
  DataLine& line = LineOf(run);
  if (v.count > 0) {
    for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar) dataeng::Unlock(run, ar);
    return Status();
  }
  dataeng::Unlock(run, line.current);
  return Status();
}

// --- Functions ---------------------------------------------------------------------

// The area an optional argument names (number or alias), else the current.
format::Result<int> AreaArg(Run& run, const FunctionArgs& a, int i) {
  if (!HasArg(a, i)) return LineOf(run).current;
  const Item& it = a.items[static_cast<std::size_t>(i)];
  if (it.type == 'N') {
    TRY_ASSIGN(n, ToSigned32(it.num));
    if (n < 1 || n > data::kMaxWorkAreas) return code::kAreaNumber;
    return n;
  }
  if (it.type == 'B') {
    const int n = dataeng::AreaOfAlias(run, it.view());
    if (n == 0) return code::kAreaNumber;
    return n;
  }
  return ErrorCode::kWrongTypeForFunction;
}

WorkArea& AreaRef(Run& run, int area) { return LineOf(run).areas[static_cast<std::size_t>(area)]; }

Status FnRecno(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  const WorkArea& w = AreaRef(run, n);
  o.SetNumber(w.open ? static_cast<double>(w.recno) : 0);
  return Status();
}
Status FnReccount(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  const WorkArea& w = AreaRef(run, n);
  o.SetNumber(w.open ? static_cast<double>(w.table->record_count()) : 0);
  return Status();
}
Status FnRecsize(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  const WorkArea& w = AreaRef(run, n);
  o.SetNumber(w.open ? w.table->record_length() : 0);
  return Status();
}
Status FnFcount(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  const WorkArea& w = AreaRef(run, n);
  o.SetNumber(w.open ? w.table->field_count() : 0);
  return Status();
}
Status FnField(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(i, ArgNumber(a, 0));
  TRY_ASSIGN(n, ToSigned32(i));
  TRY_ASSIGN(area, AreaArg(run, a, 1));
  const WorkArea& w = AreaRef(run, area);
  if (!w.open || n < 1 || n > w.table->field_count() || w.table->field(n - 1).type == 'U') {
    o.SetText("");
    return Status();
  }
  o.SetText(w.table->field(n - 1).name);
  return Status();
}
Status FnDbf(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  const WorkArea& w = AreaRef(run, n);
  o.SetText(w.open ? std::string_view(w.path.data()) : std::string_view());
  return Status();
}
Status FnAlias(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  const WorkArea& w = AreaRef(run, n);
  o.SetText(w.open ? std::string_view(w.alias.data()) : std::string_view());
  return Status();
}
Status FnSelect(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetNumber(LineOf(run).current);
  return Status();
}
template <bool WorkArea::*kMember>
Status FnAreaFlag(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  WorkArea& w = AreaRef(run, n);
  o.SetLogical(w.open && w.*kMember);
  return Status();
}
Status FnEof(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  WorkArea& w = AreaRef(run, n);
  o.SetLogical(!w.open || w.eof);
  return Status();
}
Status FnDeleted(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  WorkArea& w = AreaRef(run, n);
  if (!w.open || w.eof) {
    o.SetLogical(false);
    return Status();
  }
  Status s = dataeng::EnsureRecord(run, w);
  if (!s.ok()) return s;
  o.SetLogical(w.deleted);
  return Status();
}
Status FnLupdate(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, AreaArg(run, a, 0));
  WorkArea& w = AreaRef(run, n);
  if (!w.open) {
    o.SetDate(kBlankDate);
    return Status();
  }
  const data::DbfDate d = w.table->header().last_update;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  o.SetDate(data::JulianDayOfText(text));
  return Status();
}
Status FnIndexkey(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(i, ArgNumber(a, 0));
  TRY_ASSIGN(n, ToSigned32(i));
  WorkArea& w = Current(run);
  if (!w.open || n < 1 || n > w.index_count) {
    o.SetText("");
    return Status();
  }
  o.SetText(w.indexes[static_cast<std::size_t>(n - 1)].index->header().expression);
  return Status();
}
Status FnIndexord(Run& run, const FunctionArgs&, FunctionOut& o) {
  WorkArea& w = Current(run);
  o.SetNumber(w.open ? w.order : 0);
  return Status();
}
Status FnNdx(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(i, ArgNumber(a, 0));
  TRY_ASSIGN(n, ToSigned32(i));
  WorkArea& w = Current(run);
  if (!w.open || n < 1 || n > w.index_count) {
    o.SetText("");
    return Status();
  }
  o.SetText(std::string_view(w.indexes[static_cast<std::size_t>(n - 1)].path.data()));
  return Status();
}
Status FnIndexext(Run&, const FunctionArgs&, FunctionOut& o) {
  o.SetText("NDX");
  return Status();
}
Status FnHomepath(Run& run, const FunctionArgs&, FunctionOut& o) {
  std::array<char, 96> t{};
  std::size_t n = 0;
  if (run.program.drive != 0) {
    t[n++] = run.program.drive;
    t[n++] = ':';
  }
  const std::string_view d = run.program.directory.view();
  for (char c : d)
    if (n < t.size()) t[n++] = c;
  o.SetText(std::string_view(t.data(), n));
  return Status();
}

// Lock and mail waits (WAIT4FLOCK, WAIT4RLOCK, WAIT4MAIL [n]): the keys
// waiting at the host go into the type-ahead first, so none is lost while
// the line waits. Then the operation is tried; on failure, with the
// type-ahead on, the line waits 50 timer units (a key ends the wait
// early) and tries again, at most 2n times (n = 0: without limit). After
// the waits, after a key arrived (it is taken into the type-ahead too), or
// at once with SET TYPEAHEAD TO 0, one last try decides.
template <bool (*kTry)(Run&, int)>
Status Wait(Run& run, const FunctionArgs& a, FunctionOut& o) {
  std::uint32_t n = 0;
  if (HasArg(a, 0)) {
    TRY_ASSIGN(x, ArgNumber(a, 0));
    TRY_ASSIGN(c, ToUnsigned32(x));
    n = c;
  }
  const int area = LineOf(run).current;
  Status s = screen_glue::CollectTypeahead(run);
  if (!s.ok()) return s;
  if (kTry(run, area)) {
    o.SetLogical(true);
    return Status();
  }
  const bool typeahead = screen_glue::LineOf(run).keys.size > 0;
  // A key at the host: collected, and the waiting is over.
  auto key_came = [&run]() -> format::Result<bool> {
    auto key = HostKeyWaiting(run);
    if (!key.ok()) return key.status();
    if (!*key) return false;
    Status collected = screen_glue::CollectTypeahead(run);
    if (!collected.ok()) return collected;
    return true;
  };
  for (std::uint64_t waits = 0; typeahead && (n == 0 || waits < 2ull * n); ++waits) {
    TRY_ASSIGN(before, key_came());
    if (before) break;
    HostStartTimer(run, 50);
    s = WaitForEvents(run, NALOOM_EVENT_KEYBOARD | NALOOM_EVENT_TIMER);
    if (!s.ok()) return s;
    TRY_ASSIGN(during, key_came());
    if (during) break;
    if (kTry(run, area)) {
      o.SetLogical(true);
      return Status();
    }
  }
  o.SetLogical(kTry(run, area));
  return Status();
}
bool TryFlock(Run& run, int area) { return dataeng::FileLock(run, area); }
bool TryRlock(Run& run, int area) { return dataeng::RecordLock(run, area); }
bool TryMail(Run& run, int area) { return dataeng::TakeNewMail(run, area); }

Status FnFlock(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetLogical(dataeng::FileLock(run, LineOf(run).current));
  return Status();
}
Status FnRlock(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetLogical(dataeng::RecordLock(run, LineOf(run).current));
  return Status();
}
format::Result<int> MailArea(Run& run, const FunctionArgs& a) {
  if (!HasArg(a, 0)) return LineOf(run).current;
  TRY_ASSIGN(x, ArgNumber(a, 0));
  TRY_ASSIGN(n, ToSigned32(x));
  if (n < 1 || n > data::kMaxWorkAreas) return code::kAreaNumber;
  return n;
}
Status FnNewmail(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, MailArea(run, a));
  o.SetLogical(dataeng::TakeNewMail(run, n));
  return Status();
}
Status FnMailbox(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, MailArea(run, a));
  WorkArea& w = AreaRef(run, n);
  o.SetLogical(w.open &&
               (run.module->shared->files[static_cast<std::size_t>(w.file_entry - 1)].flags &
                kFileMailbox) != 0);
  return Status();
}
Status FnUsing(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(n, MailArea(run, a));
  std::array<char, 65> map{};
  dataeng::UsingMap(run, n, false, map);
  o.SetText(std::string_view(map.data(), map.size()));
  return Status();
}
Status FnIsshare(Run& run, const FunctionArgs& a, FunctionOut& o) {
  TRY_ASSIGN(map, ArgText(a, 0));
  bool other = false;
  for (std::size_t i = 0; i < map.size(); ++i)
    if ((map[i] == 'X' || map[i] == 'x') && i != run.line) other = true;
  o.SetLogical(other);
  return Status();
}

// AFIELDS(names [, types [, lengths [, decimals]]]): each array given gets
// one element per field, as far as it reaches; the result is how many
// fields went into the first array.
Status FnAfields(Run& run, const FunctionArgs& a, FunctionOut& o) {
  WorkArea& w = Current(run);
  o.SetNumber(0);
  if (!w.open) return Status();
  int first = -1;
  for (int i = 0; i < 4 && i < a.count; ++i) {
    const Item& arr = a.items[static_cast<std::size_t>(i)];
    if (arr.type != 'W' || a.refs[static_cast<std::size_t>(i)] == 0) continue;
    const std::uint8_t* block = Memory(run).pool.data() + arr.ref;
    const int length = block[1] | block[2] << 8;
    const int n = std::min(length, w.table->field_count());
    for (int f = 0; f < n; ++f) {
      const data::FieldInfo& fi = w.table->field(f);
      const std::string type(1, fi.type);
      Item v;
      switch (i) {
        case 0:
          v = Item::Text(reinterpret_cast<const std::uint8_t*>(fi.name.data()),
                         static_cast<int>(fi.name.size()));
          break;
        case 1:
          v = Item::Text(reinterpret_cast<const std::uint8_t*>(type.data()), 1);
          break;
        case 2:
          v = Item::Number(fi.length);
          break;
        default:
          v = Item::Number(fi.decimals);
          break;
      }
      Item q;
      q.type = 'Q';
      q.num = f + 1;
      q.ref = a.refs[static_cast<std::size_t>(i)];
      auto t = StoreTemp(run, q);
      if (!t.ok()) return t.status();
      Status s = Assign(run, *t, v);
      if (!s.ok()) return s;
    }
    if (first < 0) first = n;
  }
  o.SetNumber(first < 0 ? 0 : first);
  return Status();
}

// The end of a run: every area is written back and closed, so the open
// marks go and the shared entries are freed for the other lines. The hook
// before ours (the core's) has nothing to close.
void HookCloseRun(Run& run) {
  if (run.slot == 0) return;
  transfer_glue::ForgetClauses(run);
  DataLine& line = LayersOf(run).data[static_cast<std::size_t>(run.slot)];
  if (line.owner != &run) return;
  (void)dataeng::CloseAllAreas(run);
  // The next run in this slot may have the same data area: it starts from
  // fresh settings all the same.
  line.owner = nullptr;
}
bool HookNewMail(Run& run) {
  if (run.slot == 0) return false;
  DataLine& line = LineOf(run);
  for (int ar = 1; ar <= data::kMaxWorkAreas; ++ar)
    if (line.areas[static_cast<std::size_t>(ar)].changed_elsewhere && dataeng::TakeNewMail(run, ar))
      return true;
  return false;
}

}  // namespace

void InstallDataVerbs(Dispatch& d) {
  auto V = [&](VerbCode c, VerbHandler h) { RegisterVerb(d, static_cast<std::uint16_t>(c), h); };
  V(VerbCode::kUse, VerbUse);
  V(VerbCode::kSelect, VerbSelect);
  V(VerbCode::kCloseDatabases, VerbCloseDatabases);
  V(VerbCode::kCloseIndex, VerbCloseIndex);
  V(VerbCode::kCloseAll, VerbCloseDatabases);
  V(VerbCode::kClearAll, VerbClearAll);
  V(VerbCode::kGo, VerbGo);
  V(VerbCode::kSkip, VerbSkip);
  V(VerbCode::kAppendBlank, VerbAppendBlank);
  V(VerbCode::kZap, VerbZap);
  V(VerbCode::kDelete, VerbDeleteRecall<true>);
  V(VerbCode::kRecall, VerbDeleteRecall<false>);
  V(VerbCode::kReplace, VerbReplace);
  V(VerbCode::kLocate, VerbLocate);
  V(VerbCode::kContinue, VerbContinue);
  V(VerbCode::kIndexOn, VerbIndexOn);
  V(VerbCode::kSetIndexTo, VerbSetIndex);
  V(VerbCode::kSetOrderTo, VerbSetOrder);
  V(VerbCode::kSeek, VerbSeek);
  V(VerbCode::kFind, VerbFind);
  V(VerbCode::kSetRelationTo, VerbSetRelation);
  V(VerbCode::kSetFilterTo, VerbSetFilter);
  V(VerbCode::kSetDeleted, VerbSetFlag<&DataLine::set_deleted>);
  V(VerbCode::kSetSoftseek, VerbSetFlag<&DataLine::set_softseek>);
  V(VerbCode::kSetUnique, VerbSetFlag<&DataLine::set_unique>);
  V(VerbCode::kSetExclusive, VerbSetFlag<&DataLine::set_exclusive>);
  V(VerbCode::kUnlock, VerbUnlock);
  d.hooks.write_pending_changes = dataeng::WritePending;
  d.hooks.settle_updates = dataeng::WritePending;
  d.hooks.new_mail = HookNewMail;
  d.hooks.close_run_resources = HookCloseRun;
  dataeng::InstallFieldResolvers();

  auto F = [](FunctionCode c, FunctionHandler h) {
    RegisterFunction(static_cast<std::uint16_t>(c), h);
  };
  F(FunctionCode::kRecno, FnRecno);
  F(FunctionCode::kReccount, FnReccount);
  F(FunctionCode::kRecsize, FnRecsize);
  F(FunctionCode::kFcount, FnFcount);
  F(FunctionCode::kField, FnField);
  F(FunctionCode::kDbf, FnDbf);
  F(FunctionCode::kAlias, FnAlias);
  F(FunctionCode::kSelect, FnSelect);
  F(FunctionCode::kEof, FnEof);
  F(FunctionCode::kBof, FnAreaFlag<&WorkArea::bof>);
  F(FunctionCode::kFound, FnAreaFlag<&WorkArea::found>);
  F(FunctionCode::kDeleted, FnDeleted);
  F(FunctionCode::kLupdate, FnLupdate);
  F(FunctionCode::kAfields, FnAfields);
  F(FunctionCode::kIndexkey, FnIndexkey);
  F(FunctionCode::kIndexord, FnIndexord);
  F(FunctionCode::kNdx, FnNdx);
  F(FunctionCode::kIndexext, FnIndexext);
  F(FunctionCode::kHomepath, FnHomepath);
  F(FunctionCode::kFlock, FnFlock);
  F(FunctionCode::kRlock, FnRlock);
  F(FunctionCode::kLock, FnRlock);
  F(FunctionCode::kWait4flock, Wait<TryFlock>);
  F(FunctionCode::kWait4rlock, Wait<TryRlock>);
  F(FunctionCode::kWait4mail, Wait<TryMail>);
  F(FunctionCode::kNewmail, FnNewmail);
  F(FunctionCode::kMailbox, FnMailbox);
  F(FunctionCode::kUsing, FnUsing);
  F(FunctionCode::kIsshare, FnIsshare);
}

}  // namespace runtime
