// The function catalogue: search order, per-list abbreviations, codes from
// the shared numbering, and the /REL11 range.
#include "compiler/function_catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "format/function_codes.h"

namespace compiler {
namespace {

// Each row pairs a spelling with the code it must give. Together they pin the per-function minimum
// and the search order: UPPE is long enough and UPP is not, while LAST, LASTD and LASTK must reach
// three different codes.
TEST(FunctionCatalogueTest, Lookup) {
  const struct {
    std::string_view name;
    int code;  // -1: not found
  } kCases[] = {
      {"UPPE", 0x0046},   {"upper", 0x0046},   {"UPP", -1},         {"LAST", 0x0034},
      {"LASTD", 0x010D},  {"LASTK", 0x010E},   {"WAIT4", -1},       {"WAIT4L", 0x0128},
      {"OPDATA", 0x012F}, {"OPTDATA", 0x012F}, {"OS", 0x0030},      {"AT", 0x0004},
      {"FINDF", 0x014F},  {"FIND", -1},        {"SOUNDEX", 0x0151}, {"LEN", 0x0024},
      {"LENX", -1},       {"SUBS", 0x0041},    {"PROC", -1},        {"PROCN", 0x0113},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto f = FindFunction(c.name);
    // A code of -1 expects both lookups to refuse the word, so FindFunction and IsFunctionName
    // must always agree.
    EXPECT_EQ(f.has_value(), c.code >= 0);
    EXPECT_EQ(IsFunctionName(c.name), c.code >= 0);
    // EXPECT does not stop the test, so a failed lookup must not be dereferenced here.
    if (f) {
      EXPECT_EQ(f->code, c.code);
    }
  }
  // The signature array has no terminating zero, so the comparison passes the length 6. Here the
  // result is C, the arguments are C, N and an optional one, and two positions are unused.
  const auto substr = FindFunction("SUBSTR");
  ASSERT_TRUE(substr);
  EXPECT_EQ(std::string_view(substr->signature, 6), "CCN?--");
  const auto left = FindFunction("LEFT");
  ASSERT_TRUE(left);
  EXPECT_EQ(std::string_view(left->signature, 6), "CCN---");
}

TEST(FunctionCatalogueTest, EveryCodeHasAName) {
  std::set<std::string_view> names;
  for (const CatalogueEntry& e : FunctionCatalogue()) {
    // insert() reports false in second for a name already in the set, so a duplicate entry fails
    // under its own name.
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_TRUE(format::FunctionName(e.code).has_value()) << e.name;
    EXPECT_TRUE(e.signature.size() == 3 || e.signature.size() == 6) << e.name;
  }
  EXPECT_EQ(names.size(), 156u);
}

TEST(FunctionCatalogueTest, Rel11Range) {
  int refused = 0;
  // Counting over the whole catalogue catches a range that is too wide as well as one that is too
  // narrow.
  for (const CatalogueEntry& e : FunctionCatalogue()) refused += RefusedUnderRel11(e.code) ? 1 : 0;
  EXPECT_EQ(refused, 13);
  EXPECT_FALSE(RefusedUnderRel11(0x0151));  // SOUNDEX
  EXPECT_EQ(ArrayFunction(true).code, 511);
  EXPECT_EQ(ArrayFunction(false).code, 510);
}

}  // namespace
}  // namespace compiler
