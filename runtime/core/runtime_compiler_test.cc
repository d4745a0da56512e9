// The run-time expression compiler directly: the record it writes for a
// text (the compiled-file encoding of a one-operand record), the lookup
// by the runtime's lists, token classification, and one code per failure.
#include "runtime/core/runtime_compiler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "format/operators.h"
#include "runtime/core/function_table.h"
#include "runtime/core/memvars.h"
#include "runtime/core/test_host.h"
#include "runtime/core/test_program.h"

namespace runtime {
namespace {

using format::VerbCode;
using testing::Op;
using testing::TestHost;
using testing::TestProgram;

// Each test gets its own host, which has already run a two-record program to its QUIT; CompileText
// and FindName then work on the Run which that program left in the host's area.
class RuntimeCompilerTest : public ::testing::Test {
 protected:
  RuntimeCompilerTest() {
    TestProgram p;
    // The PRIVATE record puts X in the program's global glossary, so a later compile of X has an
    // entry to find rather than one to add.
    p.Add(VerbCode::kPrivate, {Op::Name("X")});
    p.Add(VerbCode::kQuit);
    host_.PutFile("P.NAX", p.Build());
    (void)host_.Run("P /Q");  // leaves the loaded glossary area in the run
  }
  runtime::Run& run() { return host_.run(); }
  // Gives 0 when the lookup fails, so a test asserts a non-zero result before it builds expected
  // bytes from it.
  std::uint16_t NameRef(const char* n) {
    auto ref = FindName(run(), n, false);
    return ref.ok() ? *ref : 0;
  }
  TestHost host_;
};

std::vector<std::uint8_t> Bytes(const std::uint8_t* p, std::uint32_t n) { return {p, p + n}; }

TEST_F(RuntimeCompilerTest, RecordOfAnExpression) {
  std::array<std::uint8_t, kMacroRecordSize> buffer{};
  auto view = CompileText(run(), "1 + X", buffer, CompileContext::kValue);
  ASSERT_TRUE(view.ok()) << view.status().number();
  // Local glossary: the number 1.
  std::vector<std::uint8_t> want_glossary = {'N'};
  const double one = 1.0;
  // A number entry is its type byte and the 8 bytes of the double, 9 in all.
  want_glossary.resize(9);
  std::memcpy(want_glossary.data() + 1, &one, 8);
  EXPECT_EQ(Bytes(view->glossary, view->glossary_size), want_glossary);
  EXPECT_EQ(view->functions, nullptr);
  // One operand of three elements: 0x0100, X's global reference, +.
  const std::uint16_t x = NameRef("X");
  ASSERT_NE(x, 0);
  // Elements are words with the low byte first, in postfix order: both values come before the
  // operator, 0x80. Three leading bytes and three words make the 9 bytes.
  const std::vector<std::uint8_t> want_operands = {1,
                                                   0,
                                                   3,
                                                   0x00,
                                                   0x01,
                                                   static_cast<std::uint8_t>(x & 0xFF),
                                                   static_cast<std::uint8_t>(x >> 8),
                                                   0x80,
                                                   0x00};
  EXPECT_EQ(Bytes(view->operands, view->operands_size), want_operands);
}

TEST_F(RuntimeCompilerTest, FunctionCallsAndNewNames) {
  std::array<std::uint8_t, kMacroRecordSize> buffer{};
  // The text has the name in lower case, and the lookup in capitals below must still reach the
  // entry it added.
  auto view = CompileText(run(), "LEFT('ab', newname)", buffer, CompileContext::kValue);
  ASSERT_TRUE(view.ok()) << view.status().number();
  // A new name entry was added to the glossary area.
  const std::uint16_t name = NameRef("NEWNAME");
  ASSERT_NE(name, 0);
  // Local glossary: the result slot 'I' FF FF, reserved when the name is
  // met, then 'B' "ab".
  EXPECT_EQ(Bytes(view->glossary, view->glossary_size),
            (std::vector<std::uint8_t>{'I', 0xFF, 0xFF, 'B', 2, 'a', 'b'}));
  // One call: LEFT (0x0023), result type 0, slot 0x0100, two arguments of
  // the signature's types C and N.
  const std::vector<std::uint8_t> want_functions = {1,
                                                    0x23,
                                                    0x00,
                                                    0,
                                                    0x00,
                                                    0x01,
                                                    2,
                                                    'C',
                                                    1,
                                                    0x03,
                                                    0x01,
                                                    'N',
                                                    1,
                                                    static_cast<std::uint8_t>(name & 0xFF),
                                                    static_cast<std::uint8_t>(name >> 8)};
  // A local reference is 0x0100 plus the entry's offset in the local glossary. The result slot
  // takes 3 bytes from offset 0, so the text after it is 0x0103, stored as 03 01 in the first
  // argument.
  EXPECT_EQ(Bytes(view->functions, view->functions_size), want_functions);
  // The operand is just the slot's reference, 0x0100: the expression takes the call's result from
  // there.
  EXPECT_EQ(Bytes(view->operands, view->operands_size),
            (std::vector<std::uint8_t>{1, 0, 1, 0x00, 0x01}));
}

TEST_F(RuntimeCompilerTest, FailureCodes) {
  // Similar texts are paired to pin down which code each one gets: an operator with nothing on its
  // left is 1183, while one with nothing on its right is 1200. A unary operator after a complete
  // operand, as in X .NOT. Y, gives the same 1182 as a second argument list after a call.
  const struct {
    const char* text;
    int code;
  } kCases[] = {
      {"", 1193},          {"   ", 1193},      {"1+", 1200},          {"(1", 1185},
      {"1)", 1184},        {"'abc", 1199},     {"1 2", 107},          {"NOFUNC(1)", 31},
      {"LEN(,)", 1190},    {"LEN(1,2)", 1188}, {"SUBSTR('a')", 1181}, {"ACOPY(a,b,1,2,3,4)", 1187},
      {"* 2", 1183},       {"->X", 1183},      {"A->", 1201},         {"LEN(1)(2)", 1182},
      {"X .NOT. Y", 1182},
  };
  // ASSERT_FALSE leaves the whole test at the first text that compiles, so later cases are not run
  // then; the trace names the text.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::array<std::uint8_t, kMacroRecordSize> buffer{};
    auto view = CompileText(run(), c.text, buffer, CompileContext::kValue);
    ASSERT_FALSE(view.ok());
    EXPECT_EQ(view.status().number(), c.code);
  }
  // A buffer too small for the record.
  std::array<std::uint8_t, 8> small{};
  // One number entry alone takes 9 bytes, so 8 bytes cannot hold this record whatever else is in
  // it.
  EXPECT_EQ(CompileText(run(), "1 + 2 + 3", small, CompileContext::kValue).status().number(), 1191);
}

TEST_F(RuntimeCompilerTest, NestingLimit) {
  // Wraps the constant in n calls: nested(2) is ABS(ABS(1)).
  auto nested = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "ABS(";
    t += "1";
    for (int i = 0; i < n; ++i) t += ")";
    return t;
  };
  std::array<std::uint8_t, kMacroRecordSize> buffer{};
  // The limit is exclusive: 19 open calls compile, and the 20th, equal to kMaxTextNesting, fails.
  // Both depths stay below kMaxTextCalls (25), so it is the nesting check that is met.
  EXPECT_TRUE(CompileText(run(), nested(19), buffer, CompileContext::kValue).ok());
  EXPECT_EQ(CompileText(run(), nested(20), buffer, CompileContext::kValue).status().number(), 1189);
}

TEST(RuntimeFunctionTable, ListsAndAbbreviations) {
  const struct {
    const char* text;
    const char* name;  // nullptr: no match
  } kCases[] = {
      {"SUBS", "SUBSTR"},     {"subst", "SUBSTR"},  {"SUB", nullptr},       {"LASTR", "LASTREC"},
      {"LASTD", "LASTDAY"},   {"LASTK", "LASTKEY"}, {"PROCL", "PROCLINE"},  {"PROC", nullptr},
      {"WAIT4L", "WAIT4LPT"}, {"WAIT4", nullptr},   {"FINDF", "FINDFIRST"}, {"FIND", nullptr},
      {"OPTD", "OPTDATA"},    {"LEN", "LEN"},       {"IIF", "IIF"},
  };
  // The cases sit on each side of a minimum length: SUBS is long enough and SUB is not. Where
  // names share a beginning, one more letter decides, as with LASTR, LASTD and LASTK. Case does
  // not matter, as subst shows.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const FunctionTableEntry* e = FindFunction(c.text);
    if (c.name == nullptr) {
      EXPECT_EQ(e, nullptr);
    } else {
      // Must stop the test on null, since the next line reads through the pointer.
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->name, c.name);
    }
  }
  // Pins the table's size, so adding or removing a function means changing this number too.
  EXPECT_EQ(RuntimeFunctionTable().size(), 156u);
}

TEST(ClassifyToken, NamesAndConstants) {
  // The blanks around the name are dropped before the ten characters are counted, and its letters
  // keep their case, because the result is a view into the text.
  auto t = ClassifyToken("  abcdefghijkl ");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->kind, TokenKind::kName);
  EXPECT_EQ(t->name, "abcdefghij");  // 10 significant characters
  // Square brackets delimit a text just as quotes do; they are not part of the value.
  t = ClassifyToken("[x y]");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->kind, TokenKind::kConstant);
  EXPECT_EQ(t->value.view(), "x y");
  // The plus sign belongs to the exponent here, so this is one constant. In A-1 below the minus is
  // an operator, which makes that text neither a name nor a constant.
  t = ClassifyToken("1E+5");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->kind, TokenKind::kConstant);
  EXPECT_EQ(t->value.num, 100000.0);
  t = ClassifyToken(".n.");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->kind, TokenKind::kConstant);
  EXPECT_FALSE(t->value.logical);
  t = ClassifyToken("A-1");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->kind, TokenKind::kOther);
  EXPECT_EQ(ClassifyToken("'open").status().number(), 1199);
}

}  // namespace
}  // namespace runtime
