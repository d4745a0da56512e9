#include "compiler/set_forms.h"

#include <gtest/gtest.h>

#include <set>

#include "format/verb_codes.h"

namespace compiler {
namespace {

// The SET forms are derived from the compiler's own table: each code they
// name is a SET verb, and every SET verb of the verb table has a form (a
// verb the compiler could never produce would show up here).
TEST(SetForms, CoverEverySetVerbAndNothingElse) {
  std::set<std::uint16_t> set_verbs;
  for (const format::VerbRow& row : format::VerbTable()) {
    if (row.name.starts_with("SET ")) set_verbs.insert(static_cast<std::uint16_t>(row.code));
  }
  std::set<std::uint16_t> seen;
  for (const SetForm& f : SetForms()) {
    SCOPED_TRACE(f.statement);
    EXPECT_TRUE(f.statement.starts_with("SET " + std::string(f.keyword)));
    if (f.code == 0) {
      EXPECT_TRUE(f.refusal == 1015 || f.refusal == 1014);
      continue;
    }
    EXPECT_TRUE(set_verbs.contains(f.code)) << f.code;
    seen.insert(f.code);
  }
  EXPECT_EQ(seen, set_verbs);
}

}  // namespace
}  // namespace compiler
