// Memo printing for ? and ??, the pending list and the hold file, and the
// texts written into memo files at the end of READ.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/editor.h"
#include "runtime/screen/memo_print.h"
#include "tests/editor/editor_fixture.h"

namespace {

using runtime::screen::PrintMemo;

class StringSink : public runtime::screen::OutputSink {
 public:
  format::Status Write(std::string_view bytes) override {
    out.append(bytes);
    return format::Status();
  }
  std::string out;
};

TEST(MemoPrint, WrapsToTheWidthInABlock) {
  const struct {
    std::string_view text;
    int width, start_col;
    std::string_view want;
  } kCases[] = {
      {"", 5, 0, "     "},
      {"abc", 0, 0, ""},
      {"abc", 6, 0, "abc   "},
      // A 30-letter word: cut at the width, the rest indented under the start.
      {"abcdefghijklmnopqrstuvwxyzABCD", 20, 3, "abcdefghijklmnopqrst\r   uvwxyzABCD          "},
      // Cut after the last blank; the blanks after a cut are skipped.
      {"one two three", 8, 0, "one two \rthree   "},
      {"one two   three", 7, 0, "one two\rthree  "},
      // CR ends a line, LF and the soft line end are skipped.
      {"ab\r\ncd", 4, 2, "ab  \r  cd  "},
      {"ab\x8D\ncd ef", 5, 0, "abcd \ref   "},
      // The text ends at its first 0x1A.
      {"ab\x1A"
       "cd",
       3, 0, "ab "},
      // Soft line ends between the letters of a carried word are no letters.
      {"xy ab\x8D"
       "cdef",
       6, 0, "xy    \rabcdef"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    StringSink sink;
    ASSERT_TRUE(PrintMemo(c.text, c.width, c.start_col, 0x8D, sink).ok());
    EXPECT_EQ(sink.out, c.want);
  }
}

TEST(MemoHold, FileNamesKeepTwoDigitsAndStayDistinctPast99) {
  std::array<char, 13> w{}, h{};
  runtime::screen::WorkFileName(7, w);
  runtime::screen::HoldFileName(7, h);
  EXPECT_STREQ(w.data(), "NLC$ME07.$$$");
  EXPECT_STREQ(h.data(), "NLC$MH07.$$$");
  runtime::screen::WorkFileName(99, w);
  EXPECT_STREQ(w.data(), "NLC$ME99.$$$");
  // Line 123 would cut to "NLC$ME12" (line 12's name) with three digits.
  runtime::screen::WorkFileName(123, w);
  runtime::screen::HoldFileName(123, h);
  EXPECT_STREQ(w.data(), "NLC$E123.$$$");
  EXPECT_STREQ(h.data(), "NLC$H123.$$$");
  std::set<std::string> names;
  for (int line = 0; line <= 255; ++line) {
    runtime::screen::WorkFileName(line, w);
    runtime::screen::HoldFileName(line, h);
    EXPECT_LE(std::string(w.data()).find('.'), 8u);
    names.insert(w.data());
    names.insert(h.data());
  }
  EXPECT_EQ(names.size(), 512u);
}

// A memo target over the in-memory DOS: the fields it was asked to set.
class Target : public runtime::screen::MemoTarget {
 public:
  explicit Target(platform::Dos& dos) : dos_(dos) {}
  format::Result<int> OpenMemo(std::uint8_t area) override {
    auto h = dos_.Open(area == 1 ? "C:\\NOTES.DBT" : "C:\\OTHER.DBT", platform::Access::kReadWrite);
    if (!h.ok()) return editor_test::TestDosCode(h.error());
    return *h;
  }
  void CloseMemo(std::uint8_t, int handle) override { (void)dos_.Close(handle); }
  format::Status SetField(std::uint8_t area, std::uint16_t field, std::uint32_t block) override {
    set.push_back({area, field, block});
    return format::Status();
  }
  struct Set {
    std::uint8_t area;
    std::uint16_t field;
    std::uint32_t block;
    bool operator==(const Set&) const = default;
  };
  std::vector<Set> set;

 private:
  platform::Dos& dos_;
};

TEST(MemoHold, PendingTextsGoToNewBlocksAtTheEndOfRead) {
  editor_test::Bench b;
  const std::string old_memo = editor_test::MemoImage(3, {{1, "old text"}, {2, "second"}});
  b.dos.PutHostFile('C', "NOTES.DBT", old_memo);
  b.request.block = 1;
  // Two edits of the same field, one of another: one new text per field.
  b.host.Keys("A\x17");
  ASSERT_TRUE(b.Edit().ok());
  b.host.Keys(
      "\x16"
      "B\x17");  // the pending text is what the second edit starts from
  ASSERT_TRUE(b.Edit().ok());
  b.request.field = 0x8200;
  b.request.block = 2;
  b.host.Keys("\x06!\x17");
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.line.hold.count(), 2);
  EXPECT_EQ(b.PendingText(0), "BAld text");
  EXPECT_EQ(b.PendingText(1), "second!");
  EXPECT_EQ(b.dos.HostFile('C', "NOTES.DBT"), old_memo) << "nothing written before the READ ends";

  Target target(b.dos);
  ASSERT_TRUE(runtime::screen::EndReadMemos(b.line, b.ctx, false, target).ok());
  EXPECT_EQ(b.dos.HostFile('C', "NOTES.DBT"),
            editor_test::MemoImage(
                5, {{1, "old text"}, {2, "second"}, {3, "BAld text"}, {4, "second!"}}));
  EXPECT_EQ(target.set, (std::vector<Target::Set>{{1, 0x8123, 3}, {1, 0x8200, 4}}));
  EXPECT_EQ(b.line.hold.count(), 0);
  EXPECT_EQ(b.HoldFile(), "") << "the hold file is emptied when the READ ends";
  b.line.EndProgram();
  EXPECT_EQ(b.HoldFile(), "<none>") << "and deleted when the program ends";
}

TEST(MemoHold, ReadEndedWithEscLeavesTheMemoFileAlone) {
  editor_test::Bench b;
  b.PutMemo("keep me");
  const auto before = b.dos.HostFile('C', "NOTES.DBT");
  b.host.Keys("xyz\x17");
  ASSERT_TRUE(b.Edit().ok());
  Target target(b.dos);
  ASSERT_TRUE(runtime::screen::EndReadMemos(b.line, b.ctx, true, target).ok());
  EXPECT_EQ(b.dos.HostFile('C', "NOTES.DBT"), before);
  EXPECT_TRUE(target.set.empty());
  EXPECT_EQ(b.line.hold.count(), 0);
}

TEST(MemoHold, EndMarkAtTheEndOfABlockGetsOneMoreBlock) {
  // 511 bytes: the first 0x1A is the last byte of its block.
  editor_test::Bench b;
  b.dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(1, {}));
  const std::string text(511, 'm');
  b.host.Keys(std::string("\x16") + text + "\x17");
  ASSERT_TRUE(b.Edit().ok());
  Target target(b.dos);
  ASSERT_TRUE(runtime::screen::EndReadMemos(b.line, b.ctx, false, target).ok());
  const std::string memo = b.dos.HostFile('C', "NOTES.DBT").value();
  EXPECT_EQ(memo, editor_test::MemoImage(3, {{1, text}}));
  EXPECT_EQ(memo.size(), 3 * 512u);
  EXPECT_EQ(memo[1024], '\x1A');
}

TEST(MemoHold, PendingEntriesPastFiveUseTheGetPoolThen1203) {
  for (std::size_t room : {std::size_t{0}, std::size_t{5}, std::size_t{9}}) {
    SCOPED_TRACE(room);
    editor_test::Bench b;
    std::vector<std::uint8_t> pool(room, 0xEE);
    b.line.BeginRead(pool);
    const int fits = 5 + static_cast<int>(room / 5);
    for (int i = 0; i <= fits; ++i) {
      b.request.field = static_cast<std::uint16_t>(0x8100 + i);
      b.host.Keys(std::string(1, static_cast<char>('a' + i)) + "\x17");
      auto r = b.Edit();
      if (i < fits) {
        ASSERT_TRUE(r.ok()) << i;
      } else {
        EXPECT_EQ(r.status().code(), format::ErrorCodeFromNumber(1203));
      }
    }
    EXPECT_EQ(b.line.hold.count(), fits);
    for (int i = 0; i < fits; ++i) {
      EXPECT_EQ(b.line.hold.entry(i).field, 0x8100 + i);
      EXPECT_EQ(b.PendingText(i), std::string(1, static_cast<char>('a' + i)));
    }
    if (room == 5) {
      EXPECT_EQ(pool, (std::vector<std::uint8_t>{1, 0x05, 0x81, 5, 0}))
          << "the sixth entry: area, field, block, little-endian";
    }
  }
}

TEST(MemoHold, OnlyTheLastTextIsRewrittenInPlace) {
  editor_test::Bench b;
  b.request.field = 1;
  b.host.Keys(std::string(600, 'a') + "\x17");  // blocks 0-1
  ASSERT_TRUE(b.Edit().ok());
  b.request.field = 2;
  b.host.Keys("b\x17");  // block 2
  ASSERT_TRUE(b.Edit().ok());
  b.request.field = 2;
  b.host.Keys(
      "\x16"
      "c\x17");  // the last text: again block 2
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.line.hold.entry(1).block, 2);
  b.request.field = 1;
  b.host.Keys("\x7F\x17");  // not the last: goes to the end, block 3
  ASSERT_TRUE(b.Edit().ok());
  EXPECT_EQ(b.line.hold.entry(0).block, 3);
  EXPECT_EQ(b.PendingText(0), std::string(599, 'a'));
  EXPECT_EQ(b.PendingText(1), "cb");
}

TEST(MemoHold, AHoldFileThatCannotBeWrittenEndsTheEditWithItsCode) {
  editor_test::Bench b;
  b.PutMemo("abc");
  b.dos.SetCapacity(b.dos.HostFile('C', "NOTES.DBT")->size());  // the disk is full
  b.host.Keys("x\x17");
  EXPECT_EQ(b.Edit().status().code(), editor_test::TestDosCode(platform::DosError::kDiskFull));
  EXPECT_EQ(b.line.hold.count(), 0) << "nothing is pending";
}

TEST(MemoHold, MissingMemoFileIs41) {
  editor_test::Bench b;
  b.request.block = 4;
  b.host.Keys("\x1B");
  EXPECT_EQ(b.Edit().status().code(), format::ErrorCodeFromNumber(41));
}

}  // namespace
