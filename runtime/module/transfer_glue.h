// What the glue files of data transfer, totals and file commands share:
// operand helpers and their installers. Only the glue sees the core, the
// data engine and the screen together.
#ifndef RUNTIME_MODULE_TRANSFER_GLUE_H_
#define RUNTIME_MODULE_TRANSFER_GLUE_H_

#include <span>
#include <string_view>

#include "format/status.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/run.h"
#include "runtime/core/value.h"
#include "runtime/module/transfer_line.h"

namespace runtime::transfer_glue {

inline std::uint16_t Ref(const ValueList& v, int i) { return v.refs[static_cast<std::size_t>(i)]; }

// The text of an operand: a character value, or a bare name's own text.
format::Result<std::string_view> OperandText(Run& run, std::uint16_t ref);
// The keyword of an operand (1-based in `list`), 0 when it is none.
int KeywordOf(Run& run, std::uint16_t ref, std::span<const Keyword> list);

// Clause words matched once per record (ClauseMemo, transfer_line.h): the
// same answers as KeywordOf and GlossaryName for operand i of `v`, which
// must be the value list of the record being executed.
enum class ClauseList : std::uint8_t {
  kScope,  // kScopeWords
  kWith,   // "WITH" (4)
  kTo,     // "TO" (2)
};
int ClauseKeyword(Run& run, const ValueList& v, int i, ClauseList list);
std::string_view ClauseName(Run& run, const ValueList& v, int i);
// Forgets the records of the run in this slot (the run ends).
void ForgetClauses(Run& run);
// The whole reading of the operands a verb kept for the record being
// executed (ClauseShape, transfer_line.h), when it still holds for `v`;
// nullptr otherwise.
const ClauseShape* KeptShape(Run& run, const ValueList& v);
// Keeps `shape`, filled by a successful reading of `v`, for the record;
// `values` has the bit of each operand read as a value (besides the scope
// arguments the shape noted), every other operand must name fixed text in
// the clause memo, or nothing is kept.
void KeepShape(Run& run, const ValueList& v, const ClauseShape& shape, std::uint32_t values);

// The full path of a file operand without default extension (or with
// `extension`), with the HOMEPATH rule; a protected file is 1235.
format::Status ResolvePath(Run& run, std::string_view text, std::string_view extension,
                           FileSpec& out);

// Whether a work area of this line or of another line has the file open
// (as its table, its memo file or one of its indexes): such a file is not
// written over or erased by name. The indexes of this line's area
// `except_indexes_of` (1..10; 0 = none) do not count: INDEX ON closes them
// before it writes.
bool OpenInArea(Run& run, std::string_view path, int except_indexes_of = 0);

// The scope of a scoped command, read from its operands. kCurrent (the
// current record alone, without a clause) is the default of DELETE, RECALL
// and REPLACE, which act on it at once; StepScope is not for it.
enum class ScopeKind { kCurrent, kRecord, kRest, kAll, kNext };
struct Scope {
  ScopeKind kind = ScopeKind::kAll;
  std::uint32_t n = 0;
  bool has_for = false, for_value = true;
  bool has_while = false, while_value = true;
};
// The scope words, numbered in this order (1 RECORD ... 6 WHILE).
inline constexpr Keyword kScopeWords[] = {{"RECORD", 4}, {"REST", 4}, {"ALL", 3},
                                          {"NEXT", 4},   {"FOR", 3},  {"WHILE", 4}};
// Reads a scope clause at operand i (advancing i past its argument); false
// when operand i is no scope word. A second range, FOR or WHILE is 10.
// With `shape`, the clause (word and argument operand) is noted there.
format::Result<bool> ScopeClause(Run& run, const ValueList& v, int& i, Scope& sc, bool& has_range,
                                 ClauseShape* shape = nullptr);
// The scope clauses a kept shape noted, their arguments read anew (the
// values FOR, WHILE, NEXT and RECORD have in this execution).
format::Status ReplayScope(Run& run, const ValueList& v, const ClauseShape& shape, Scope& sc);
// The command's defaults: without a clause, with FOR only, with WHILE.
void ApplyDefault(Scope& sc, bool has_range, ScopeKind none, ScopeKind with_for,
                  ScopeKind with_while);

// One execution of a scoped command, record at a time:
//   kFirst  the scope was positioned; no record is taken in this execution
//           (its operands were evaluated before the move) and the
//           instruction runs again
//   kTake   the current record is taken: act on it, then call NextRecord
//   kPass   FOR is false on the current record: call NextRecord
//   kEnd    the scope is exhausted (EOF, WHILE false, count used up)
enum class ScopeStep { kFirst, kTake, kPass, kEnd };
format::Result<ScopeStep> StepScope(Run& run, const Scope& sc);
// Moves to the next record of the scope; false when the scope is over.
format::Result<bool> NextRecord(Run& run);
// True while a scoped command at this instruction is between executions.
bool ScopePending(Run& run);
// Drops a pending scope (an error ended the command).
void DropScope(Run& run);

void InstallFileCommands(Dispatch& d);
void InstallTotals(Dispatch& d);
void InstallTransfers(Dispatch& d);
// The end of a run: a transfer still under way is ended (its text file
// closed, its temporary area closed).
void EndRunTransfer(Run& run);

}  // namespace runtime::transfer_glue

#endif  // RUNTIME_MODULE_TRANSFER_GLUE_H_
