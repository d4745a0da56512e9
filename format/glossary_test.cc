/*
 * Pins down the entry layouts, reference words, limits and error codes of the glossary reader and
 * builder. Entries are mostly made with GlossaryBuilder and read back through the walker, while
 * damaged ones are spelled out as bytes because the builder refuses to make them. Expected
 * references are literal numbers, so a change of an entry's size shows up as a shift in those
 * after it.
 */
#include "format/glossary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace format {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each expected reference is 0x0100 plus the sizes of the entries before it: the numeric takes 9
// bytes, so the text after it is at 0x0109.
TEST(Glossary, BuilderEntriesReadBackWithTheirReferences) {
  GlossaryBuilder g(GlossaryScope::kLocal);
  EXPECT_EQ(*g.AddNumeric(5), 0x0100);     // 9 bytes at 0
  EXPECT_EQ(*g.AddTextC("ab"), 0x0109);    // 4 bytes at 9
  EXPECT_EQ(*g.AddOChar(""), 0x010D);      // 2 bytes at 13
  EXPECT_EQ(*g.AddMChar("&x"), 0x010F);    // 4 bytes at 15
  EXPECT_EQ(*g.AddIr(), 0x0113);           // 3 bytes at 19
  EXPECT_EQ(*g.AddLogical(true), 0x0116);  // 2 bytes at 22
  EXPECT_EQ(*g.AddDate(2451545), 0x0118);  // 9 bytes at 24
  EXPECT_EQ(*g.AddMacro("NAME"), 0x0121);  // 6 bytes at 33
  EXPECT_EQ(g.size(), 39u);
  // The double is stored low byte first: 5.0 is 0x4014000000000000, so 0x14 and 0x40 come last.
  // The prefix covers the first six entries, 9 + 4 + 2 + 4 + 3 + 2 = 24 bytes.
  const Bytes want_prefix = {'N', 0,   0, 0,   0,   0,   0, 0x14, 0x40, 'B',  2,   'a',
                             'b', 'C', 0, 'E', '&', 'x', 0, 'I',  0xFF, 0xFF, 'L', 1};
  EXPECT_EQ(Bytes(g.bytes().begin(), g.bytes().begin() + 24), want_prefix);

  GlossaryWalker w(g.bytes());
  std::vector<GlossaryEntry> got;
  while (!w.done()) {
    auto e = w.Next();
    ASSERT_TRUE(e.ok()) << e.status().number();
    got.push_back(*e);
  }
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0].number(), 5.0);
  EXPECT_EQ(got[1].text(), "ab");
  EXPECT_EQ(got[2].text(), "");
  EXPECT_EQ(got[3].text(), "&x");
  EXPECT_EQ(got[4].type, ElementType::kIr);
  EXPECT_TRUE(got[5].logical());
  EXPECT_EQ(got[6].number(), 2451545.0);
  EXPECT_EQ(got[7].text(), "NAME");
  EXPECT_EQ(got[7].offset, 33u);

  GlossaryBuilder gg(GlossaryScope::kGlobal);
  EXPECT_EQ(*gg.AddVnam("X"), 0x8100);
  EXPECT_EQ(*gg.AddVnam("CUSTOMER"), 0x8108);
  // The two names take 8 and 6 + 8 + 1 = 15 bytes, which puts the alias at 23, or 0x17.
  EXPECT_EQ(*gg.AddAlias(3, 0x8108), 0x8117);
  const Bytes vnam_x = {'V', 0, 0xFF, 0xFF, 0, 0, 'X', 0};
  EXPECT_EQ(Bytes(gg.bytes().begin(), gg.bytes().begin() + 8), vnam_x);
  auto alias = ReadGlossaryEntry(gg.bytes(), 0x17);
  ASSERT_TRUE(alias.ok());
  EXPECT_EQ(alias->alias_word(), 3);
  EXPECT_EQ(alias->alias_name_ref(), 0x8108);
  EXPECT_EQ(gg.FindVnam("CUSTOMER"), 0x8108);
  // A name that is only the beginning of a stored one must not match.
  EXPECT_EQ(gg.FindVnam("CUST"), std::nullopt);
  EXPECT_EQ(gg.Find(vnam_x), 0x8100);
}

TEST(Glossary, CapacityLimitsAndRefusedEntries) {
  GlossaryBuilder local(GlossaryScope::kLocal);
  // 111 numerics take 999 bytes: no 2-byte entry fits behind them.
  for (int i = 0; i < 111; ++i) ASSERT_TRUE(local.AddNumeric(i).ok());
  EXPECT_EQ(local.AddLogical(true).status().code(), ErrorCode::kLocalGlossaryTooLarge);
  EXPECT_EQ(local.size(), 999u);
  // The raw entry is sound, so the capacity is what refuses it and not the reader's checks.
  EXPECT_TRUE(local.AddRaw(Bytes{'C', 0}).status().code() == ErrorCode::kLocalGlossaryTooLarge);
  // Exactly 1000 bytes fit.
  local.Clear();
  for (int i = 0; i < 110; ++i) ASSERT_TRUE(local.AddNumeric(i).ok());  // 990
  ASSERT_TRUE(local.AddTextC("abcdefgh").ok());                         // 1000
  EXPECT_EQ(local.size(), 1000u);
  EXPECT_EQ(local.AddOChar("").status().code(), ErrorCode::kLocalGlossaryTooLarge);

  GlossaryBuilder global(GlossaryScope::kGlobal);
  for (int i = 0; i < 1365; ++i) ASSERT_TRUE(global.AddNumeric(i).ok());  // 12285
  // 1365 numerics leave exactly 3 bytes, which the IR entry fills, so the limit itself is shown to
  // be usable.
  ASSERT_TRUE(global.AddIr().ok());                                       // 12288
  EXPECT_EQ(global.AddLogical(false).status().code(), ErrorCode::kGlobalGlossaryTooLarge);
  EXPECT_EQ(global.size(), kMaxGlobalGlossary);

  GlossaryBuilder g(GlossaryScope::kLocal);
  // The calls run while the array is being initialised, all on the same builder; the size check
  // after the loop then shows that none of them left bytes behind.
  const struct {
    Result<std::uint16_t> got;
    ErrorCode want;
  } kRefused[] = {
      {g.AddVnam(""), ErrorCode::kInvalidVariableName},
      {g.AddVnam("ABCDEFGHIJK"), ErrorCode::kInvalidVariableName},
      {g.AddOChar(std::string_view("a\0b", 3)), ErrorCode::kSystemProblem},
      {g.AddTextC(std::string(256, 'x')), ErrorCode::kSystemProblem},
      {g.AddRaw(Bytes{'C', 'a'}), ErrorCode::kInvalidGlossary},
      {g.AddRaw(Bytes{'L', 1, 0}), ErrorCode::kInvalidGlossary},
      {g.AddRaw(Bytes{'Q', 1}), ErrorCode::kInvalidElementType},
  };
  for (const auto& c : kRefused) EXPECT_EQ(c.got.status().code(), c.want);
  EXPECT_EQ(g.size(), 0u);
  // The longest accepted lengths, one below the refused 11 and 256 above.
  EXPECT_TRUE(g.AddVnam("ABCDEFGHIJ").ok());
  EXPECT_TRUE(g.AddTextC(std::string(255, 'x')).ok());
}

TEST(Glossary, ReaderRefusesDamagedEntries) {
  // Each row gives the bytes, the offset to read at and the error wanted. Unknown types must be
  // told apart from entries that are cut short, badly named or out of range.
  const struct {
    Bytes bytes;
    std::size_t offset;
    ErrorCode want;
  } kCases[] = {
      {{'Z', 0}, 0, ErrorCode::kInvalidElementType},
      {{0, 0}, 0, ErrorCode::kInvalidElementType},
      {{'N', 0, 0, 0}, 0, ErrorCode::kInvalidGlossary},                 // cut short
      {{'B', 5, 'a'}, 0, ErrorCode::kInvalidGlossary},                  // count past the end
      {{'V', 0, 0xFF, 0xFF, 0, 0, 0}, 0, ErrorCode::kInvalidGlossary},  // empty name
      {{'V', 0, 0xFF, 0xFF, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 0},
       0,
       ErrorCode::kInvalidGlossary},               // 11-character name
      {{'L', 1}, 2, ErrorCode::kInvalidGlossary},  // offset at the end
      {{'L', 1}, 9, ErrorCode::kInvalidGlossary},  // offset past the end
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ReadGlossaryEntry(c.bytes, c.offset).status().code(), c.want);
  }
  // A walk stops at the first bad entry and stays stopped.
  const Bytes two = {'L', 1, 'Z', 0, 'L', 0};
  GlossaryWalker w(two);
  EXPECT_TRUE(w.Next().ok());
  EXPECT_EQ(w.Next().status().code(), ErrorCode::kInvalidElementType);
  EXPECT_TRUE(w.done());
  EXPECT_EQ(CheckGlossary(two).code(), ErrorCode::kInvalidElementType);
  // An empty glossary is valid: the walk is done before it reads anything.
  EXPECT_TRUE(CheckGlossary(Bytes{}).ok());
}

TEST(Glossary, EntryStartsAreExactBoundaries) {
  // The entries take 9 and 2 bytes, so 0 and 9 are the only starts and 11 is the end.
  GlossaryBuilder g(GlossaryScope::kLocal);
  ASSERT_TRUE(g.AddNumeric(1).ok());
  ASSERT_TRUE(g.AddLogical(false).ok());
  EXPECT_TRUE(IsEntryStart(g.bytes(), 0));
  EXPECT_TRUE(IsEntryStart(g.bytes(), 9));
  EXPECT_FALSE(IsEntryStart(g.bytes(), 1));
  EXPECT_FALSE(IsEntryStart(g.bytes(), 10));
  EXPECT_FALSE(IsEntryStart(g.bytes(), 11));  // the end is no entry
  const GlossaryStarts starts(g.bytes());
  // Both lookups must agree on each offset, the inside of entries and the end included.
  for (std::size_t off = 0; off < 12; ++off) {
    EXPECT_EQ(starts.contains(off), IsEntryStart(g.bytes(), off)) << off;
  }
  // Past a bad entry nothing is an entry, for either form.
  const Bytes damaged = {'L', 1, 'N', 0, 'L', 0};  // the numeric runs past the end
  // Offset 2 is where the walk arrives, but only 4 of the numeric's 9 bytes are there, so arriving
  // is not enough.
  EXPECT_FALSE(IsEntryStart(damaged, 2));
  EXPECT_FALSE(GlossaryStarts(damaged).contains(2));
  EXPECT_TRUE(GlossaryStarts(damaged).contains(0));
}

TEST(Glossary, OCharBecomesTextCInPlace) {
  GlossaryBuilder g(GlossaryScope::kLocal);
  ASSERT_TRUE(g.AddOChar("ab").ok());
  ASSERT_TRUE(g.AddNumeric(2).ok());
  ASSERT_TRUE(g.AddOChar("").ok());
  ASSERT_TRUE(g.AddMChar("&m").ok());
  // Copied because the builder hands out read-only bytes and the conversion writes in place.
  Bytes b(g.bytes().begin(), g.bytes().end());
  ASSERT_TRUE(ConvertOCharToTextC(b).ok());
  // The zero bytes inside the numeric stay as they are, since the conversion steps by whole
  // entries. The empty text turns from 'C' 0 into 'B' 0, and the MCHAR is left alone.
  const Bytes want = {'B', 2, 'a', 'b', 'N', 0, 0, 0, 0, 0, 0, 0, 0x40, 'B', 0, 'E', '&', 'm', 0};
  EXPECT_EQ(b, want);
  EXPECT_TRUE(CheckGlossary(b).ok());

  Bytes bad = {'C', 'a', 0, 'Q', 0};
  // The unknown type is reported as a system problem here, unlike in CheckGlossary, which has a
  // code of its own for it.
  EXPECT_EQ(ConvertOCharToTextC(bad).code(), ErrorCode::kSystemProblem);
  EXPECT_EQ(bad[0], 'B');  // converted as far as it got
}

}  // namespace
}  // namespace format
