// The arithmetic of the numeric built-ins that the evaluator also works out
// on plain numbers (expression.cc's numeric form of a compact record): ABS,
// INT and MOD have one definition here, used by their handlers and by that
// form alike, so the two cannot give different numbers.
#ifndef RUNTIME_CORE_NUMBER_FUNCTIONS_H_
#define RUNTIME_CORE_NUMBER_FUNCTIONS_H_

#include <bit>
#include <cmath>

#include "format/status.h"
#include "runtime/core/operand_cache.h"

namespace runtime {

inline double AbsOf(double n) { return std::fabs(n); }
inline double IntOf(double n) { return std::trunc(n); }

// MOD(x, y) = x - FLOOR(x / y) * y, so the result takes y's sign; y = 0
// follows the division rule: 1082 under SET DIVIDE ERROR, else the quiet
// NaN pattern.
inline format::Status ModOf(double x, double y, bool divide_error, double& out) {
  if (y == 0) {
    if (divide_error) return format::ErrorCode::kDivideByZero;
    out = std::bit_cast<double>(0x7FF8000000000000ULL);
    return format::Status();
  }
  out = x - std::floor(x / y) * y;
  return format::Status();
}

// Which of those a function handler is (the core's own handlers only: a
// layer that installs another handler for the code gets its own calls).
NumericBuiltin NumericBuiltinOf(FunctionHandler handler);

}  // namespace runtime

#endif  // RUNTIME_CORE_NUMBER_FUNCTIONS_H_
