// Memory variables end to end: scoping across procedure depths, parameters
// by reference and by value, arrays, declarations, the pool limit.
#include <gtest/gtest.h>

#include "tests/eval/eval_harness.h"

namespace eval_test {
namespace {

TEST(Memvars, Placeholder) {
  Harness h;
  const Outcome o = h.Run("x = 5\n? x\n");
  EXPECT_EQ(o.out, "\r\n         5");
}

}  // namespace
}  // namespace eval_test
