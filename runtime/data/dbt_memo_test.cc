/*
 * Runs the memo file code on an in-memory DOS and checks block numbers, returned texts and raw
 * bytes. Texts are appended to one file, read back and copied into a second file, with lengths
 * chosen around the 512-byte block border. A hand-made file without an end mark covers texts that
 * run past the end.
 */
#include "runtime/data/dbt_memo.h"

#include <gtest/gtest.h>

#include "format/bytes.h"
#include "platform/dos/memory_dos.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/test_util.h"

namespace runtime::data {
namespace {

using testing::ReadAll;

class MemoTest : public ::testing::Test {
 protected:
  // The MemoFile is returned by value and its handle stays open in dos_, so both remain usable for
  // the whole test.
  MemoFile NewMemo(const char* name) {
    auto h = dos_.Create(name);
    EXPECT_TRUE(h.ok());
    EXPECT_TRUE(MemoFile::Create(dos_, *h).ok());
    auto m = MemoFile::Open(dos_, *h);
    EXPECT_TRUE(m.ok());
    return *m;
  }
  platform::MemoryDos dos_;
};

TEST_F(MemoTest, TextsGoToNewBlocksAndReadBack) {
  MemoFile m = NewMemo("C:\\T.DBT");
  auto b = ReadAll(dos_, m.handle());
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(format::LoadU32At(b, 0), 1u);
  // The order matters, since each text starts where the one before ended. 512 characters and two
  // marks take 514 bytes, so blocks 5 and 6, and even the empty text uses a block for its marks.
  const struct {
    std::string text;
    std::uint32_t want_block;
    std::uint32_t want_next;
  } kCases[] = {
      {"Hello", 1, 2},
      {std::string(510, 'a'), 2, 3},  // text and both marks fill the block
      {std::string(511, 'b'), 3, 5},  // the first 0x1A ends the block: one more
      {std::string(512, 'c'), 5, 7},
      {"", 7, 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.size());
    auto block = m.AppendText(c.text);
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(*block, c.want_block);
    EXPECT_EQ(m.next_free(), c.want_next);
  }
  // Reading starts only after the last append, so a text overwritten by a later one would show
  // here.
  for (const auto& c : kCases) {
    auto t = m.ReadText(c.want_block);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(*t, c.text);
  }
  b = ReadAll(dos_, m.handle());
  EXPECT_EQ(b.size(), 8u * 512);
  EXPECT_EQ(format::LoadU32At(b, 0), 8u);
  EXPECT_EQ(b[2 * 512 + 510], 0x1A);
  EXPECT_EQ(b[2 * 512 + 511], 0x1A);
  EXPECT_EQ(b[3 * 512 + 511], 0x1A);
  EXPECT_EQ(b[4 * 512], 0x1A);
  // Block 4 holds just the second mark of the 511-character text, with zeros after it.
  EXPECT_EQ(b[4 * 512 + 1], 0);
  EXPECT_EQ(b[1 * 512 + 5], 0x1A);
  EXPECT_EQ(b[1 * 512 + 6], 0x1A);
  EXPECT_EQ(b[1 * 512 + 7], 0);
  auto none = m.ReadText(0);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "");
  // The next open sees the same next free block.
  auto again = MemoFile::Open(dos_, m.handle());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->next_free(), 8u);
  // ZAP makes the memo file anew: the header block alone.
  ASSERT_TRUE(MemoFile::Create(dos_, m.handle()).ok());
  // `m` still holds the old next free number 8 in memory; only a new Open would pick up the 1
  // written here.
  b = ReadAll(dos_, m.handle());
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(format::LoadU32At(b, 0), 1u);
}

TEST_F(MemoTest, CopyMovesWholeBlocksAndStopsAtTheEndMark) {
  MemoFile from = NewMemo("C:\\A.DBT");
  MemoFile to = NewMemo("C:\\B.DBT");
  // Fills block 1 of the target, so the copy gets another number than its source.
  ASSERT_TRUE(to.AppendText("first").ok());
  auto src = from.AppendText(std::string(700, 'x'));
  ASSERT_TRUE(src.ok());
  auto copied = to.CopyTextFrom(from, *src);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(*copied, 2u);
  // 700 characters and two marks take two blocks, so the copy fills 2 and 3.
  EXPECT_EQ(to.next_free(), 4u);
  auto t = to.ReadText(*copied);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(*t, std::string(700, 'x'));
  // A text whose first end mark ends its block comes with the next block.
  auto edge = from.AppendText(std::string(511, 'e'));
  ASSERT_TRUE(edge.ok());
  auto edge_copy = to.CopyTextFrom(from, *edge);
  ASSERT_TRUE(edge_copy.ok());
  EXPECT_EQ(to.next_free(), *edge_copy + 2);
  auto copied_bytes = ReadAll(dos_, to.handle());
  EXPECT_EQ(copied_bytes[(*edge_copy + 1) * 512], 0x1A);
  auto zero = to.CopyTextFrom(from, 0);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(*zero, 0u);

  // A text that runs past the end of its file is 1207.
  auto h = dos_.Create("C:\\C.DBT");
  ASSERT_TRUE(h.ok());
  // Block 1 has only 300 bytes and none of them is 0x1A, although the header claims that blocks 1
  // and 2 are in use.
  std::vector<std::uint8_t> bytes(512 + 300, 'y');
  format::StoreU32At(bytes, 0, 3);
  ASSERT_TRUE(testing::WriteAll(dos_, *h, bytes));
  auto cut = MemoFile::Open(dos_, *h);
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut->ReadText(1).status().code(), code::kMemoPastEnd);
  EXPECT_EQ(to.CopyTextFrom(*cut, 1).status().code(), code::kMemoPastEnd);
  // Block 9 starts beyond the end of the file; reading nothing there is an error, not an empty
  // text.
  EXPECT_EQ(cut->ReadText(9).status().code(), code::kMemoPastEnd);
}

}  // namespace
}  // namespace runtime::data
