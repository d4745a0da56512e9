/*
 * Checks the binary layout of instruction records from both ends: builder output is compared with
 * hand-written bytes, and ParseRecord is run on sound and on damaged records. Two helpers supply
 * most of the samples: one glossary-and-operands record, and one that adds a function list and, on
 * request, source text. Local references come from a GlossaryBuilder and go into the elements, so
 * the glossary is filled before the operands that name its entries. Parsing tests framing, while
 * CheckReferences afterwards tests what the element words point to, so a record can pass the first
 * and fail the second. The damage tests patch fixed byte offsets, which ties them to the exact
 * size of the helper records.
 */
#include "format/nax_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/glossary.h"
#include "format/verb_codes.h"

namespace format {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// Finish returns a span into the builder's own buffer. The helpers build with a local builder, so
// the bytes must be copied out before it goes away.
Bytes Copy(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

// `X = 5`: the local glossary's numeric, operands X (global) and 5 (local).
Bytes AssignX5() {
  GlossaryBuilder g(GlossaryScope::kLocal);
  // A local reference is 0x0100 plus the entry's offset in the glossary. The numeric is the first
  // entry, so five is 0x0100.
  const std::uint16_t five = *g.AddNumeric(5);
  RecordBuilder b;
  EXPECT_TRUE(b.AddLocalGlossary(g.bytes()).ok());
  EXPECT_TRUE(b.BeginOperands().ok());
  EXPECT_TRUE(b.AddOperand(Words{0x8100}).ok());
  EXPECT_TRUE(b.AddOperand(Words{five}).ok());
  return Copy(*b.Finish(static_cast<std::uint16_t>(VerbCode::kAssign), 1, 0));
}

// `? LEN("ab")` in DIAG mode, with a nested call for the walk: the source
// text, "ab" and the IR, one function entry, one operand.
Bytes PrintLen(bool diag) {
  GlossaryBuilder g(GlossaryScope::kLocal);
  const std::uint16_t ab = *g.AddTextC("ab");
  // The text entry takes 4 bytes (type, length, two characters), so the IR entry starts at offset
  // 4 and its reference is 0x0104.
  const std::uint16_t ir = *g.AddIr();
  RecordBuilder b;
  // Source text is the first section after the head, so it has to be added before the glossary; a
  // later call would be refused with 1999.
  if (diag) {
    EXPECT_TRUE(b.AddSourceText("? LEN(\"ab\")").ok());
  }
  EXPECT_TRUE(b.AddLocalGlossary(g.bytes()).ok());
  EXPECT_TRUE(b.BeginFunctions().ok());
  EXPECT_TRUE(b.AddFunction(0x0024, 'N', ir, 1).ok());
  EXPECT_TRUE(b.AddArgument(0, Words{ab}).ok());
  EXPECT_TRUE(b.BeginOperands().ok());
  EXPECT_TRUE(b.AddOperand(Words{ir}).ok());
  return Copy(*b.Finish(static_cast<std::uint16_t>(VerbCode::kPrint), 7, 0));
}

TEST(Record, BuiltRecordsHaveTheContractBytes) {
  // Section length words do not count themselves. The numeric entry is 1 type byte and 8 bytes of
  // double, so G is 9; two operands of 4 bytes and the count byte make P 9. With 14 + 11 + 11 = 36
  // bytes in the record, the leading length word is 34.
  const Bytes want_assign = {34, 0, 0,   0, 0, 0,    0,    0, 1, 0,    0x50, 0, 223, 0,  // head
                             9,  0, 'N', 0, 0, 0,    0,    0, 0, 0x14, 0x40,   // local glossary
                             9,  0, 2,   0, 1, 0x00, 0x81, 0, 1, 0x00, 0x01};  // operands
  EXPECT_EQ(AssignX5(), want_assign);

  // F is 11: the count byte, 6 bytes of entry head (code, result type, IR reference, argument
  // count) and 4 bytes for the one argument. The record is 14 + 9 + 13 + 7 = 43 bytes, so its
  // length word is 41.
  const Bytes want_len = {
      41, 0, 0,   0,    0,    0,    0,    0,    7,    0, 0x70, 0,    221,  0,  // head
      7,  0, 'B', 2,    'a',  'b',  'I',  0xFF, 0xFF,                          // local glossary
      11, 0, 1,   0x24, 0x00, 'N',  0x04, 0x01, 1,    0, 1,    0x00, 0x01,     // functions
      5,  0, 1,   0,    1,    0x04, 0x01};                                     // operands
  EXPECT_EQ(PrintLen(false), want_len);
}

TEST(Record, ParseReadsBackEverySection) {
  const Bytes rec = PrintLen(true);
  // The view and all lists taken from it point into rec, so rec has to outlive them.
  auto v = ParseRecord(rec);
  ASSERT_TRUE(v.ok()) << v.status().number();
  EXPECT_EQ(v->size(), rec.size());
  EXPECT_EQ(v->verb_code(), 221);
  EXPECT_EQ(v->line_number(), 7);
  EXPECT_EQ(v->section_flags(), 0xF0);
  EXPECT_EQ(v->source_text(), "? LEN(\"ab\")");
  EXPECT_EQ(v->source_section().at, kSectionsAt);
  // One T byte, 11 characters of text and the zero byte make 13.
  EXPECT_EQ(v->source_section().size, 13u);
  EXPECT_EQ(v->local_glossary().size(), 7u);
  ASSERT_EQ(v->functions().count(), 1);
  const FunctionEntry f = *v->functions().begin();
  EXPECT_EQ(f.code, 0x0024);
  EXPECT_EQ(f.result_type, 'N');
  EXPECT_EQ(f.ir_ref, 0x0104);
  ASSERT_EQ(f.arguments.count(), 1);
  EXPECT_EQ((*f.arguments.begin()).element(0), 0x0100);
  ASSERT_EQ(v->operands().count(), 1);
  EXPECT_EQ((*v->operands().begin()).element(0), 0x0104);
  EXPECT_TRUE(v->trailing().empty());
  // An empty global glossary is enough here because the record's elements are all local
  // references.
  EXPECT_TRUE(CheckReferences(*v, {}).ok());
}

TEST(Record, WalksSeveralFunctionsAndArguments) {
  // SUBSTR(a, 2, LEN(b)) as the list gives it: SUBSTR's entry first.
  RecordBuilder b;
  GlossaryBuilder g(GlossaryScope::kLocal);
  const std::uint16_t two = *g.AddNumeric(2);
  // The numeric before it takes 9 bytes and an IR entry 3, so ir1 is 0x0109 and ir2 is 0x010C.
  const std::uint16_t ir1 = *g.AddIr();
  const std::uint16_t ir2 = *g.AddIr();
  ASSERT_TRUE(b.AddLocalGlossary(g.bytes()).ok());
  ASSERT_TRUE(b.BeginFunctions().ok());
  ASSERT_TRUE(b.AddFunction(0x0040, 'C', ir1, 3).ok());
  ASSERT_TRUE(b.AddArgument('C', Words{0x8100}).ok());
  ASSERT_TRUE(b.AddArgument('N', Words{two}).ok());
  ASSERT_TRUE(b.AddArgument('N', Words{ir2}).ok());
  ASSERT_TRUE(b.AddFunction(0x0024, 'N', ir2, 1).ok());
  ASSERT_TRUE(b.AddArgument('C', Words{0x8108, 0x8100, 0x80}).ok());
  // Reuses ir2 on purpose, so that the search by IR reference has two candidates, and takes no
  // arguments, so that the walk has to step over an empty argument list.
  ASSERT_TRUE(b.AddFunction(0x000B, 'D', ir2, 0).ok());
  auto rec = b.Finish(221, 3, 0);
  ASSERT_TRUE(rec.ok());
  auto v = ParseRecord(*rec);
  ASSERT_TRUE(v.ok());
  std::vector<std::pair<int, std::vector<int>>> seen;  // code, element counts
  // Entries differ in length, so each step of the walk depends on the argument and element counts
  // of the entry before. A wrong stride would show up as a wrong code or size further on.
  for (const FunctionEntry& f : v->functions()) {
    std::vector<int> sizes;
    for (const Expression& x : f.arguments) sizes.push_back(x.size());
    seen.emplace_back(f.code, sizes);
  }
  const std::vector<std::pair<int, std::vector<int>>> want = {
      {0x40, {1, 1, 1}}, {0x24, {3}}, {0x0B, {}}};
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(v->has(kHasOperandList));
  EXPECT_EQ(v->functions().at(2).code, 0x000B);
  EXPECT_EQ(v->functions().at(0).arguments.at(2).element(0), ir2);
  EXPECT_EQ(v->functions().at(1).arguments.at(0).element(2), 0x80);
  EXPECT_EQ(v->functions().FindByIr(ir1), 0);
  EXPECT_EQ(v->functions().FindByIr(ir2), 1);  // the first entry naming it
  // The reference does exist in the glossary, but no function entry carries it as its IR
  // reference.
  EXPECT_EQ(v->functions().FindByIr(two), -1);
}

TEST(Record, HeadOnlyJumpAndErrorRecords) {
  RecordBuilder b;
  auto endif = b.Finish(246, 0, 0);
  ASSERT_TRUE(endif.ok());
  EXPECT_EQ(endif->size(), 14u);
  EXPECT_EQ(LoadU16At(*endif, 0), 12);

  b.Reset();
  ASSERT_TRUE(b.AddPadding(2).ok());
  auto jump = b.Finish(255, 0, 0x1234);
  ASSERT_TRUE(jump.ok());
  auto jv = ParseRecord(*jump);
  ASSERT_TRUE(jv.ok());
  EXPECT_EQ(jv->length(), 14);
  EXPECT_EQ(jv->label_word(), 0x1234u);
  EXPECT_EQ(Copy(jv->trailing()), (Bytes{0, 0}));

  // FinishError drops the padding built before and sets no section flag. The statement is
  // therefore found among the trailing bytes through error_text, and source_text stays empty.
  auto err = b.FinishError(1026, "? \"abc");
  ASSERT_TRUE(err.ok());
  auto ev = ParseRecord(*err);
  ASSERT_TRUE(ev.ok());
  EXPECT_EQ(ev->error_code(), 1026);
  EXPECT_EQ(ev->verb_code(), 0);
  EXPECT_EQ(ev->line_number(), 0);
  EXPECT_EQ(ev->section_flags(), 0);
  EXPECT_EQ(ev->source_text(), std::nullopt);
  EXPECT_EQ(ev->error_text(), "? \"abc");
  EXPECT_EQ(jv->error_text(), std::nullopt);  // two zeros are no text
}

TEST(Record, BuilderLimits) {
  RecordBuilder b;
  EXPECT_EQ(b.AddSourceText(std::string(255, 'x')).code(), ErrorCode::kInstructionTooBig);
  // The longest text that fits: 254 characters and the zero byte make 255, the largest value of
  // the T byte. It also shows that the refused call before it left the builder usable.
  EXPECT_TRUE(b.AddSourceText(std::string(254, 'x')).ok());
  b.Reset();
  EXPECT_EQ(b.AddLocalGlossary(Bytes(1001, 'L')).code(), ErrorCode::kLocalGlossaryTooLarge);
  ASSERT_TRUE(b.BeginOperands().ok());
  EXPECT_EQ(b.AddOperand(Words{}).code(), ErrorCode::kNullCommandExpression);
  EXPECT_EQ(b.AddOperand(Words(101, 0x80)).code(), ErrorCode::kTooManyElements);
  // One hundred operands of 4 bytes stay far below 4096, so the next refusal comes from the
  // operand count and not from the record size.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(b.AddOperand(Words{0x8100}).ok());
  EXPECT_EQ(b.AddOperand(Words{0x8100}).code(), ErrorCode::kTooManyCommandInputs);

  b.Reset();
  ASSERT_TRUE(b.BeginFunctions().ok());
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(b.AddFunction(1, 'N', 0x100, 0).ok());
  EXPECT_EQ(b.AddFunction(1, 'N', 0x100, 0).code(), ErrorCode::kTooManyFunctions);
  ASSERT_TRUE(ParseRecord(*b.Finish(221, 1, 0)).ok());

  // 4096 bytes is the whole record: reach it exactly, then one more byte.
  b.Reset();
  ASSERT_TRUE(b.BeginOperands().ok());
  Status s;
  // Each operand takes 2 + 200 bytes. From 17 bytes (head, P word, count) twenty of them reach
  // 4057, and the next would make 4259, so the size limit stops the loop long before the limit of
  // 100 operands.
  while ((s = b.AddOperand(Words(100, 0x80))).ok()) {
  }
  EXPECT_EQ(s.code(), ErrorCode::kInstructionTooBig);
  ASSERT_LE(b.size(), kMaxRecordSize);
  // Fills the remaining 39 bytes. The refused operand must not have changed the size, or the sum
  // would miss 4096.
  ASSERT_TRUE(b.AddPadding(kMaxRecordSize - b.size()).ok());
  EXPECT_EQ(b.AddPadding(1).code(), ErrorCode::kInstructionTooBig);
  auto full = b.Finish(221, 1, 0);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->size(), kMaxRecordSize);
  EXPECT_TRUE(ParseRecord(*full).ok());
}

TEST(Record, BuilderRefusesStepsOutOfOrder) {
  RecordBuilder b;
  ASSERT_TRUE(b.BeginOperands().ok());
  EXPECT_EQ(b.AddLocalGlossary(Bytes{'L', 1}).code(), ErrorCode::kSystemProblem);
  EXPECT_EQ(b.BeginFunctions().code(), ErrorCode::kSystemProblem);
  EXPECT_EQ(b.AddSourceText("x").code(), ErrorCode::kSystemProblem);
  EXPECT_EQ(b.BeginOperands().code(), ErrorCode::kSystemProblem);

  b.Reset();
  EXPECT_EQ(b.AddOperand(Words{1}).code(), ErrorCode::kSystemProblem);
  EXPECT_EQ(b.AddFunction(1, 'N', 0x100, 0).code(), ErrorCode::kSystemProblem);
  ASSERT_TRUE(b.BeginFunctions().ok());
  EXPECT_EQ(b.AddArgument(0, Words{1}).code(), ErrorCode::kSystemProblem);
  ASSERT_TRUE(b.AddFunction(1, 'N', 0x100, 2).ok());
  // Leaves one of the two declared arguments open, which has to block both the next section and
  // Finish.
  ASSERT_TRUE(b.AddArgument(0, Words{0x100}).ok());
  EXPECT_EQ(b.BeginOperands().code(), ErrorCode::kSystemProblem);  // one argument short
  EXPECT_EQ(b.Finish(221, 1, 0).status().code(), ErrorCode::kSystemProblem);
}

// Damage at named offsets of the `? LEN("ab")` record (no source text):
// head 0-13, glossary G at 14, entries 16-22, function F at 23, count 25,
// entry 26-31 (k at 31), argument 32-35, operand P at 36, count 38, item 39.
TEST(Record, DamageGivesItsCode) {
  const Bytes good = PrintLen(false);
  ASSERT_TRUE(ParseRecord(good).ok());
  // Each case changes one byte of a good record. Flag 0xF0, for example, makes the parser read the
  // glossary's 7 as a T byte; the seventh byte after it is 0xFF instead of zero, so the source
  // text is refused. A function frame of 10 cuts the last argument, and one of 12 leaves a byte
  // over.
  const struct {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    ErrorCode want;
  } kCases[] = {
      {"length below 12", 0, 11, ErrorCode::kInvalidInstructionFormat},
      {"length past the bytes", 0, 42, ErrorCode::kInvalidInstructionFormat},
      {"unknown section flag", kSectionFlagsAt, 0x71, ErrorCode::kInvalidInstructionFormat},
      {"flag of a missing section", kSectionFlagsAt, 0xF0, ErrorCode::kInvalidInstructionFormat},
      {"glossary past the record", 15, 0x01, ErrorCode::kInvalidInstructionFormat},
      {"glossary entry type", 16, 'Q', ErrorCode::kInvalidElementType},
      {"glossary entry cut", 17, 9, ErrorCode::kInvalidGlossary},
      {"function frame short", 23, 10, ErrorCode::kInvalidInstructionFormat},
      {"function frame long", 23, 12, ErrorCode::kInvalidInstructionFormat},
      {"function count", 25, 2, ErrorCode::kInvalidInstructionFormat},
      {"function count over 100", 25, 101, ErrorCode::kInvalidInstructionFormat},
      {"argument count", 31, 2, ErrorCode::kInvalidInstructionFormat},
      {"argument elements", 33, 101, ErrorCode::kInvalidInstructionFormat},
      {"operand frame", 36, 6, ErrorCode::kInvalidInstructionFormat},
      {"operand count", 38, 0, ErrorCode::kInvalidInstructionFormat},
      {"operand without elements", 40, 0, ErrorCode::kInvalidInstructionFormat},
      {"operand elements", 40, 2, ErrorCode::kInvalidInstructionFormat},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    bad[c.at] = c.value;
    EXPECT_EQ(ParseRecord(bad).status().code(), c.want);
  }
  Bytes big = good;
  StoreU16At(big, 0, 4095);  // 4097 bytes with its length word
  // Enough bytes must follow, or the length would run past the input and answer 1053 before the
  // size limit could show.
  big.resize(5000);
  EXPECT_EQ(ParseRecord(big).status().code(), ErrorCode::kInstructionTooBig);
  Bytes g1001 = good;
  // 1001 is above the glossary limit of 1000 and answers 1059, although it also runs past the
  // record. The table's 0x0107 (263) is under the limit and gets 1053 for the overrun.
  StoreU16At(g1001, 14, 1001);
  EXPECT_EQ(ParseRecord(g1001).status().code(), ErrorCode::kInvalidGlossary);

  Bytes src = PrintLen(true);
  src[kSectionsAt + src[kSectionsAt]] = '!';  // the text's zero byte
  EXPECT_EQ(ParseRecord(src).status().code(), ErrorCode::kInvalidInstructionFormat);
  // A T of 0 leaves no room even for the zero byte that every source text ends with.
  src[kSectionsAt] = 0;
  EXPECT_EQ(ParseRecord(src).status().code(), ErrorCode::kInvalidInstructionFormat);

  // Every cut of the record fails cleanly.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    // The length word still says 41, so any shorter input lacks bytes; with 0 or 1 bytes there is
    // not even a length word to read.
    EXPECT_FALSE(ParseRecord(std::span(good).first(n)).ok());
  }
}

TEST(Record, ReferencesMustNameEntries) {
  GlossaryBuilder global(GlossaryScope::kGlobal);
  ASSERT_TRUE(global.AddVnam("X").ok());
  const Bytes sound = AssignX5();
  auto v = ParseRecord(sound);
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(CheckReferences(*v, global.bytes()).ok());
  EXPECT_EQ(CheckReferences(*v, {}).code(), ErrorCode::kInvalidGlossary);  // no global X

  // Offset 30 is the word of the first operand (X) and 34 that of the second (5). The local
  // glossary holds 9 bytes, so 0x0109 points just behind its end, and 0x0101 points into the
  // middle of the numeric.
  const struct {
    const char* what;
    std::size_t at;  // low byte of the word changed
    std::uint16_t word;
    ErrorCode want;
  } kCases[] = {
      {"unknown operator", 30, 0x0010, ErrorCode::kInvalidInstructionFormat},
      {"operator zero", 30, 0x0000, ErrorCode::kInvalidInstructionFormat},
      {"global inside an entry", 30, 0x8101, ErrorCode::kInvalidGlossary},
      {"global without offset", 30, 0x8005, ErrorCode::kInvalidGlossary},
      {"local inside an entry", 34, 0x0101, ErrorCode::kInvalidGlossary},
      {"local past the glossary", 34, 0x0109, ErrorCode::kInvalidGlossary},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes bad = sound;
    StoreU16At(bad, c.at, c.word);
    auto bv = ParseRecord(bad);
    // Parsing must still succeed, since it checks framing and leaves the element words alone.
    ASSERT_TRUE(bv.ok());
    EXPECT_EQ(CheckReferences(*bv, global.bytes()).code(), c.want);
    EXPECT_EQ(CheckReferencesAgainst(*bv, GlossaryStarts(global.bytes())).code(), c.want);
  }

  Bytes not_ir = PrintLen(false);
  // Offset 29 is the IR reference in the function entry. The new value names a real entry of the
  // wrong type, hence 1060 and not the 1059 of a reference to nothing.
  StoreU16At(not_ir, 29, 0x0100);  // the IR reference now names "ab"
  auto nv = ParseRecord(not_ir);
  ASSERT_TRUE(nv.ok());
  EXPECT_EQ(CheckReferences(*nv, {}).code(), ErrorCode::kNotAnIr);
}

TEST(Record, Pass1LabelWord) {
  const Pass1Label l{245, 2, 0x0102};
  // From the low byte up: kind 245 is 0xF5, depth is 0x02, and start 0x0102 fills the upper half.
  EXPECT_EQ(EncodePass1Label(l), 0x010202F5u);
  const Pass1Label back = DecodePass1Label(0x010202F5u);
  EXPECT_EQ(back.kind, 245);
  EXPECT_EQ(back.depth, 2);
  EXPECT_EQ(back.start, 0x0102);
  Bytes rec = AssignX5();
  SetLabelWord(rec, 0xA1B2C3D4u);
  EXPECT_EQ(ParseRecord(rec)->label_word(), 0xA1B2C3D4u);
  // The label word follows the two length bytes and is stored low byte first.
  EXPECT_EQ(rec[2], 0xD4);
}

}  // namespace
}  // namespace format
