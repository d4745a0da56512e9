// Expressions: postfix order, precedence and associativity, operand forms,
// function arguments and every error of the expression compiler.
#include <gtest/gtest.h>

#include "compiler/test_support.h"

namespace compiler {
namespace {

using testing::CompileOne;

// The expected text shows the verb number, then one bracketed list per expression. Operators of
// equal rank group to the left: 2^3^2 becomes [2 3 ** 2 **], which is 8**2 = 64 and not 2**9 =
// 512. .OR. and .AND. share a rank, a sign binds tighter than **, and .NOT. waits until the
// comparison after it is done. Two operands side by side end one list and begin the next.
TEST(ExpressionTest, PostfixOrder) {
  const struct {
    std::string_view src;
    std::string_view want;
  } kCases[] = {
      {"? A+B*C", "verb 221: [A B C * +]"},
      {"? (A+B)*C", "verb 221: [A B + C *]"},
      {"? A-B-C", "verb 221: [A B - C -]"},
      {"? 2^3^2", "verb 221: [2 3 ** 2 **]"},
      {"? 2**3", "verb 221: [2 3 **]"},
      {"? A .OR. B .AND. C", "verb 221: [A B .OR. C .AND.]"},
      {"? .NOT. A = B", "verb 221: [A B = .NOT.]"},
      {"? -A**2", "verb 221: [A -u 2 **]"},
      {"? A*-B", "verb 221: [A B -u *]"},
      {"? +A", "verb 221: [A +u]"},
      // A prefix operator after another operator waits for its operand.
      {"? - -A", "verb 221: [A -u -u]"},
      {"? .NOT. .NOT. A", "verb 221: [A .NOT. .NOT.]"},
      {"? A = .NOT. B", "verb 221: [A B .NOT. =]"},
      {"? A + -B * C", "verb 221: [A B -u C * +]"},
      {"? A B", "verb 221: [A] [B]"},
      {"? (A) B", "verb 221: [A] [B]"},
      {"? A$B, A>=B, A<=B, A<>B, A#B, A>B, A<B, A/B",
       "verb 221: [A B $] [A B >=] [A B <=] [A B <>] [A B <>] [A B >] [A B <] [A B /]"},
      {"? .T..AND.x", "verb 221: [.T. X .AND.]"},
      {"? .y., .N., .f.", "verb 221: [.T.] [.F.] [.F.]"},
      {"? 1E-5, 2.5e+3, .5", "verb 221: [1e-05] [2500] [0.5]"},
      {"? NAME-5", "verb 221: [NAME 5 -]"},
      {"? \"it's\"", "verb 221: ['it's']"},
      {"? [br]", "verb 221: ['br']"},
      {"? 'a&b'", "verb 221: [E'a&b']"},
      {"? &mac.x", "verb 221: [&&MAC.X]"},
      {"? M->X, B->X, 10->X, SALES->X, b->y", "verb 221: [0->X] [2->X] [10->X] [SALES->X] [2->Y]"},
      {"? CUSTOMERNAME1 + CUSTOMERNAME2", "verb 221: [CUSTOMERNA CUSTOMERNA +]"},
      {"? 1, 1", "verb 221: [1] [1]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.src);
    // Comparing the whole text also catches a stray list, a missing list or a changed verb number,
    // not just a wrong operator order.
    EXPECT_EQ(CompileOne(c.src).text, c.want);
  }
}

// The numeric constant takes 9 bytes and 'x' takes 3, so a repeated copy of either would push the
// function's IR entry past offset 12.
TEST(ExpressionTest, ConstantsAreSharedWithinAStatement) {
  // Two uses of 1 and of 'x' make one local entry each: the IR after them sits at 9 + 3.
  EXPECT_EQ(CompileOne("? 1+1, 'x', 'x', LEN('x')").text,
            "verb 221 fn 0024(N) IR@12 0['x']: [1 1 +] ['x'] ['x'] [IR@12]");
}

// Each fn group gives the function code, the result type in parentheses, the offset of its IR
// entry and the typed arguments, where 0 stands for a '?' in the signature. An IR entry takes 3
// bytes and follows the constants of its call: in the ACCEPT case 'x' fills 0 to 2 and 1 fills 3
// to 11, so the entries land at 12, 15 and 18. Inner calls get their entries first, yet the outer
// function is printed first. A subscript uses 01FF where a value is stored and 01FE where it is
// read.
TEST(ExpressionTest, FunctionCalls) {
  const struct {
    std::string_view src;
    std::string_view want;
  } kCases[] = {
      {"? LEN(\"ab\")", "verb 221 fn 0024(N) IR@4 0['ab']: [IR@4]"},
      {"? UPPE(x), upper(x)", "verb 221 fn 0046(C) IR@0 C[X] fn 0046(C) IR@3 C[X]: [IR@0] [IR@3]"},
      {"? LAST(), LASTK(), WAIT4L(1)",
       "verb 221 fn 0034(N) IR@0 fn 010E(N) IR@3 fn 0128(L) IR@15 N[1]: [IR@0] [IR@3] [IR@15]"},
      {"? OPDATA(), OPTDATA()", "verb 221 fn 012F(C) IR@0 fn 012F(C) IR@3: [IR@0] [IR@3]"},
      {"? SUBSTR(A,1)", "verb 221 fn 0041(C) IR@9 C[A] N[1]: [IR@9]"},
      {"? LEN()", "verb 221 fn 0024(N) IR@0: [IR@0]"},
      {"? LEN (x)", "verb 221 fn 0024(N) IR@0 0[X]: [IR@0]"},
      {"? IIF(A, 1, 'b')", "verb 221 fn 001C(0) IR@12 L[A] 0[1] 0['b']: [IR@12]"},
      {"? LEN(X) Y", "verb 221 fn 0024(N) IR@0 0[X]: [IR@0] [Y]"},
      {"? LEN(LEN(X))", "verb 221 fn 0024(N) IR@3 0[IR@0] fn 0024(N) IR@0 0[X]: [IR@3]"},
      {"? A[1]", "verb 221 fn 01FE(0) IR@9 0[A] N[1]: [IR@9]"},
      {"? A[(I)]", "verb 221 fn 01FE(0) IR@0 0[A] N[I]: [IR@0]"},
      {"X[2] = 1", "verb 223 fn 01FF(0) IR@9 0[X] N[2]: [IR@9] [1]"},
      {"STORE 1 TO A[1], B", "verb 210 fn 01FF(0) IR@9 0[A] N[1]: [1] [TO] [IR@9] [B]"},
      {"? LEN(A[1])", "verb 221 fn 0024(N) IR@12 0[IR@9] fn 01FE(0) IR@9 0[A] N[1]: [IR@12]"},
      {"ACCEPT 'x' TO A[LEN(B[1])]",
       "verb 1 fn 01FF(0) IR@18 0[A] N[IR@15] fn 0024(N) IR@15 0[IR@12] fn 01FF(0) IR@12 0[B] "
       "N[1]: ['x'] [TO] [IR@18]"},
      {"@ 1,1 GET A[1]", "verb 16 fn 01FF(0) IR@9 0[A] N[1]: [1] [1] [GET] [IR@9]"},
      {"@ 1,1 SAY A[1]", "verb 16 fn 01FE(0) IR@9 0[A] N[1]: [1] [1] [SAY] [IR@9]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(CompileOne(c.src).text, c.want);
  }
}

// Several codes depend on how far the scan got. An unclosed LEN(X reports a missing operator while
// an unclosed (A reports the parenthesis. The argument errors follow the signatures: SUBSTR needs
// two arguments, ABS takes one, and ACOPY has room for five, so a sixth is too many.
TEST(ExpressionTest, Errors) {
  const struct {
    std::string_view src;
    ErrorCode want;
  } kCases[] = {
      {"? A +", ErrorCode::kMissingExprElements},
      {"? A == B", ErrorCode::kMissingExprElements},
      {"? ,A", ErrorCode::kMissingExprElements},
      {"? 'abc", ErrorCode::kMissingQuote},
      {"? 'abc'def", ErrorCode::kInvalidOperator},
      {"? A .XOR. B", ErrorCode::kMissingOperator},
      {"? A .ANDX. B", ErrorCode::kInvalidOperator},
      {"? .X.", ErrorCode::kMissingOperator},
      {"? A .AND", ErrorCode::kInvalidOperator},
      {"? A ! B", ErrorCode::kInvalidOperator},
      {"? A)", ErrorCode::kMissingOpenParen},
      {"? (A", ErrorCode::kMissingCloseParen},
      {"? A .NOT. B", ErrorCode::kMissingOperator},
      {"? F(1)(2)", ErrorCode::kUnknownFunction},
      {"? LEN(1)(2)", ErrorCode::kMissingOperator},
      {"? LEN((A) B)", ErrorCode::kMissingOperator},
      {"? LEN(X) Y(", ErrorCode::kUnknownFunction},
      {"? UPP(x)", ErrorCode::kUnknownFunction},
      {"? WAIT4(x)", ErrorCode::kUnknownFunction},
      {"? SUBSTR(A)", ErrorCode::kMissingFunctionExpression},
      {"? ABS(1,2)", ErrorCode::kUnexpectedFunctionExpression},
      {"? A[1,2]", ErrorCode::kUnexpectedFunctionExpression},
      {"? ACOPY(1,2,3,4,5,6)", ErrorCode::kTooManyFunctionInputs},
      {"? LEN(,)", ErrorCode::kMissingExprElements},
      {"? LEN(X", ErrorCode::kMissingOperator},
      {"? 1(2)", ErrorCode::kInvalidVariableName},
      {"? ->X", ErrorCode::kInvalidVariableName},
      {"? A->", ErrorCode::kInvalidVariableName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.src);
    // CompileOne gives the code as an int, with 0 for success, so the enumerator is converted
    // before the comparison.
    EXPECT_EQ(CompileOne(c.src).code, static_cast<int>(c.want));
  }
}

// The refused codes run from 0x0144 to 0x0150. FSIZE is 0x014E, FINDNEXT sits on the upper end,
// and SOUNDEX at 0x0151 is the first one past it, so it still compiles.
TEST(ExpressionTest, Rel11RefusesTheNewerFunctions) {
  Options rel11;
  rel11.rel11 = true;
  EXPECT_EQ(CompileOne("? FSIZE(x)", rel11).code, static_cast<int>(ErrorCode::kNotAllowedRel11));
  EXPECT_EQ(CompileOne("? FINDNEXT(x)", rel11).code, static_cast<int>(ErrorCode::kNotAllowedRel11));
  EXPECT_EQ(CompileOne("? SOUNDEX(x)", rel11).text, "verb 221 fn 0151(C) IR@0 C[X]: [IR@0]");
  // The same call compiles under default options, which shows that the refusal comes from the
  // option and not from the source.
  EXPECT_EQ(CompileOne("? FSIZE(x)").code, 0);
}

// Nesting: twenty nested calls compile, twenty-one fail.
TEST(ExpressionTest, NestingLimit) {
  // nested(2) gives "? LEN(LEN(1))". Each level adds five characters, so 21 levels make 108, well
  // inside the statement length; the depth limit is what gets tested.
  auto nested = [](int n) {
    std::string s = "? ";
    for (int i = 0; i < n; ++i) s += "LEN(";
    s += "1";
    for (int i = 0; i < n; ++i) s += ")";
    return s;
  };
  EXPECT_EQ(CompileOne(nested(20)).code, 0);
  EXPECT_EQ(CompileOne(nested(21)).code, static_cast<int>(ErrorCode::kTooManyFunctionNestLevels));
}

// 100 elements fit one expression, the 101st does not.
TEST(ExpressionTest, ElementLimit) {
  // sum(3) gives "? A+A+A", a list of 2n - 1 elements for n operands.
  auto sum = [](int operands) {
    std::string s = "? A";
    for (int i = 1; i < operands; ++i) s += "+A";
    return s;
  };
  EXPECT_EQ(CompileOne(sum(50)).code, 0);  // 50 operands + 49 operators = 99
  // Each further "+A" adds an operand and an operator, so the count steps from 99 straight to 101.
  std::string hundred = sum(50) + "+A";    // 51 + 50 = 101
  EXPECT_EQ(CompileOne(hundred).code, static_cast<int>(ErrorCode::kTooManyElements));
  // The second list holds A and -u. Counted together with the first it would reach 99 + 2 = 101
  // and fail.
  EXPECT_EQ(CompileOne(sum(50) + ",-A").code, 0);  // the second list counts on its own
}

// The per-statement tables are bounded by a statement's 254 characters
// before their own limits; their limits are tested on the tables.
TEST(ExpressionTest, TableLimits) {
  // The tables are filled by calling the compiler's methods directly, without any source text.
  // Each block begins with ResetStatementState so that its counts start from empty tables.
  platform::MemoryDos dos;
  Output out(dos, nullptr);
  auto c = std::make_unique<Compiler>(dos, Options{}, out);
  c->ResetStatementState();
  // ASSERT stops the test at the first early refusal; otherwise the overflow check below could
  // pass for the wrong reason.
  for (int i = 0; i < kMaxOperatorStack; ++i) ASSERT_TRUE(c->PushOperator(0x80).ok());
  EXPECT_EQ(c->PushOperator(0x80).code(), ErrorCode::kOperatorStackOverflow);

  c->ResetStatementState();
  int index = 0;
  // The returned index is not needed here, so one variable takes every result.
  for (int i = 0; i < kMaxFunctions; ++i) ASSERT_TRUE(c->TakeFunctionRecord(index).ok());
  EXPECT_EQ(c->TakeFunctionRecord(index).code(), ErrorCode::kTooManyFunctions);

  // Pool: a list of n elements needs n + 1 words and used + n + 1 below 500.
  c->ResetStatementState();
  ElementList list;
  // Setting count is enough, since the room needed follows from it. Five lists of 98 take 5 * 99 =
  // 495 words.
  list.count = 98;
  std::uint16_t ref = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(c->StoreList(list, ref).ok());  // 495 words
  list.count = 3;
  EXPECT_TRUE(c->StoreList(list, ref).ok());  // 495 + 4 = 499
  // An empty list still needs one word, which is enough to reach the refused total of 500.
  list.count = 0;
  EXPECT_EQ(c->StoreList(list, ref).code(), ErrorCode::kExpressionPoolOverflow);  // 499 + 1

  // Local glossary: entries may end at byte 1000.
  c->ResetStatementState();
  // A character entry of 100 bytes: the type 'C', 98 characters and the closing zero left by the
  // initializer. The fill loop stops at index 98 to keep that zero.
  std::array<std::uint8_t, 100> entry{};
  entry[0] = 'C';
  for (std::size_t i = 1; i + 1 < entry.size(); ++i)
    entry[i] = static_cast<std::uint8_t>('a' + i % 26);
  for (int i = 0; i < 10; ++i) {
    // Equal constants can share one entry, so a different digit keeps the ten entries apart and
    // the glossary really grows to 1000 bytes.
    entry[1] = static_cast<std::uint8_t>('0' + i);
    ASSERT_TRUE(c->AddLocal(entry, true, ref).ok());
  }
  EXPECT_EQ(c->local_glossary().size(), 1000u);
  // A two-byte entry is enough to cross the limit once the glossary is exactly full.
  const std::uint8_t logical[] = {'L', 1};
  EXPECT_EQ(c->AddLocal(logical, true, ref).code(), ErrorCode::kLocalGlossaryTooLarge);

  // Record buffer: 4096 bytes, length word included.
  c->ResetStatementState();
  // After 4095 bytes one more still fits, and the byte after that is refused. This pins both sides
  // of the limit.
  std::array<std::uint8_t, 4095> big{};
  ASSERT_TRUE(c->AppendToRecord(big).ok());
  const std::uint8_t one[] = {0};
  EXPECT_TRUE(c->AppendToRecord(one).ok());
  EXPECT_EQ(c->AppendToRecord(one).code(), ErrorCode::kInstructionTooBig);
}

}  // namespace
}  // namespace compiler

namespace compiler {
namespace {

// Numeric constants are the value the standard conversion gives, to the bit.
TEST(ExpressionTest, NumericConstantsAreExact) {
  // The list mixes fractions with no exact binary form, integers too long for a double's
  // precision, exponents, and a point with no digit before or after it.
  const char* kNumbers[] = {"1.05",
                            "0.1",
                            ".5",
                            "123456789012345",
                            "1234567890123456789",
                            "3.14159265358979",
                            "999992222222222222222222222222222222",
                            "1E-5",
                            "2.5e+3",
                            "7.",
                            "0.000001",
                            "99999.99999"};
  for (const char* n : kNumbers) {
    SCOPED_TRACE(n);
    // A fresh compiler for each number leaves its constant as the sole entry of the local
    // glossary, so it can be read from offset 0.
    platform::MemoryDos dos;
    Output out(dos, nullptr);
    auto c = std::make_unique<Compiler>(dos, Options{}, out);
    c->SetStatement(std::string("? ") + n);
    // The reset comes before the compile, so the glossary read afterwards holds what this
    // statement added.
    c->ResetStatementState();
    ASSERT_TRUE(c->CompileCurrentStatement().ok());
    const auto local = c->local_glossary();
    // One type byte and the eight bytes of a double. ASSERT is needed because the reads below
    // would run past a shorter glossary.
    ASSERT_EQ(local.size(), 9u);
    EXPECT_EQ(local[0], 'N');
    // EXPECT_EQ compares doubles without tolerance, so a result one rounding step away from strtod
    // fails.
    EXPECT_EQ(format::LoadF64At(local, 1), std::strtod(n, nullptr));
  }
}

}  // namespace
}  // namespace compiler
