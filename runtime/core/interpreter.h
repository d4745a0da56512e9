// The interpreter loop: one step fetches a record, checks the event traps,
// evaluates the operands, dispatches to the verb's handler and leaves the
// next position in the registers. The control verbs (jumps, DO, RETURN,
// RETRY, the ON traps, QUIT, HALT, ON/SET DISCONNECT, SET ESCAPE) are the
// core's own handlers; every other verb joins through the dispatch table.
//
// Trap states: disarmed -> armed (ON with an action) -> routine running
// (called by the event check or the error path) -> armed again at the
// routine's RETURN. Routines never nest: while one runs no trap fires.
#ifndef RUNTIME_CORE_INTERPRETER_H_
#define RUNTIME_CORE_INTERPRETER_H_

#include <cstdint>

#include "format/status.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/run.h"

namespace runtime {

// Installs the core's verb handlers.
void RegisterCoreVerbs(Dispatch& d);

// Executes one record. Code 1003 is the normal end.
format::Status Step(Run& run);

// Runs steps until the program ends; applies the error path, ON DISCONNECT
// and its budgets, and the poll. Returns the code that ended the run (1003
// for a normal end).
format::Status RunLoop(Run& run);

// Calls the routine at `routine` as an event routine that returns to
// `return_position`. 1091 at depth 100.
format::Status CallRoutine(Run& run, std::uint32_t routine, std::uint32_t return_position);

// The polling rules: PollStep after each step; ArmPoll makes the next
// PollStep call the host at once; RestartPoll starts a new period.
void PollStep(Run& run);
void ArmPoll(Run& run);
void RestartPoll(Run& run);

// For scoped record commands: one more record repetition. While the ON
// DISCONNECT routine runs, repetitions count against MAXREPS (1212 when used
// up) instead of MAXINST.
format::Status CountRepetition(Run& run);

// The file position of the record after the current one.
std::uint32_t NextRecordPosition(const Run& run);

// The core's handlers of IF / DO WHILE / CASE and of the jump verbs: the
// evaluator does their work itself for a record it holds in compact form
// while the dispatch table still has them.
VerbHandler ConditionalHandler();
VerbHandler JumpHandler();

// For handlers: the next record is the one at `position` (the jump target
// register); CONTINUE-like verbs also leave a one-shot position.
inline void SetJump(Run& run, std::uint32_t position) {
  run.jump_position = position;
  run.has_jump = true;
}
void SetOneShot(Run& run, std::uint32_t position);

}  // namespace runtime

#endif  // RUNTIME_CORE_INTERPRETER_H_
