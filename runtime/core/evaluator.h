// The core's own operand evaluation, used until the expression evaluator
// joins through the hooks of dispatch.h. It handles what the loop itself
// needs: operands of one element (constants, and names passed on as
// references for the handler to interpret). An operand that needs operators
// or function calls, and every variable, macro and function-result value,
// answers 1998 "(Not yet implemented)": nothing is reported as done that is
// not.
#ifndef RUNTIME_CORE_EVALUATOR_H_
#define RUNTIME_CORE_EVALUATOR_H_

#include <array>
#include <cstdint>
#include <span>

#include "format/status.h"
#include "runtime/core/dispatch.h"

namespace runtime {

// Fills `h` with the core defaults.
void SetCoreHooks(Hooks& h);

// One operand expression of the current record: where its element words
// start in the instruction windows and how many there are.
struct OperandExpr {
  std::uint32_t at = 0;
  int count = 0;
};
struct OperandExprs {
  int count = 0;
  std::array<OperandExpr, kMaxOperands> items{};
};

// Splits the current record's operand section into its expressions. 1053
// for a section that does not hold what its counts say.
format::Status ReadOperandExprs(const Run& run, OperandExprs& out);

// The element word `i` of an expression.
std::uint16_t ElementWord(const Run& run, const OperandExpr& e, int i);

format::Status EvaluateOperandsMinimal(Run& run, ValueList& values);
format::Result<Value> ResolveConstant(Run& run, std::uint16_t ref);
format::Status DisplayValueMinimal(Run& run, const Value& value);

// Resolves through the installed hook.
format::Result<Value> Resolve(Run& run, std::uint16_t ref);

// The integer value of a number: truncated toward zero, except that a
// fraction of at least 31/32 rounds the magnitude up. 1085 beyond 32 bits
// (unsigned form: the magnitude, below 2^32).
format::Result<std::uint32_t> UnsignedCount(double v);

// Matches an operand that is a bare name against keywords, each with its
// minimum length; returns the 1-based index. 1083 for a name that matches
// none, 1084 for an operand that is not a name.
struct Keyword {
  const char* word;
  int min;
};
format::Result<int> MatchKeyword(Run& run, std::uint16_t ref, std::span<const Keyword> keywords);

}  // namespace runtime

#endif  // RUNTIME_CORE_EVALUATOR_H_
