// The editor's text store: memory up to 1024 bytes, the work file's block
// chain beyond, against a plain string model.
#include "runtime/screen/editor_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tests/editor/editor_fixture.h"

namespace {

using runtime::screen::TextStore;

// These tests run the text store over an in-memory DOS and compare what it holds with an ordinary
// std::string that takes the same edits. The store keeps a closing 0x1A after the text, so its
// size is one more than the model's and every comparison appends "\x1A". Contents are checked
// through the store's own byte access, and after a Flush also by following the block chain in the
// raw work file, which does not rely on the store's reading code.
constexpr std::string_view kWork = "C:\\NLC$ME03.$$$";

std::string Contents(TextStore& t) {
  std::string s;
  for (std::uint32_t i = 0; i < t.size(); ++i) s += static_cast<char>(t.At(i));
  return s;
}

// Little-endian: bytes 0x34 0x12 give 0x1234. Without the unsigned casts a byte such as 0xFF would
// widen to -1 and its sign bits would swamp the other byte. The caller makes sure that at + 1 lies
// inside the file.
std::uint16_t WordAt(const std::string& f, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(f[at]) |
                                    static_cast<unsigned char>(f[at + 1]) << 8);
}

// Walks the work file's chain from `first` the way a reader of the layout
// would; "<broken>" when a back link, a used count or a block is wrong.
std::string ChainText(const std::string& file, std::uint16_t first) {
  // A block is 512 bytes: previous block number at 0, next at 2, used count at 4, then up to 506
  // bytes of text from 6. 0xFFFF stands for no block at either end of the chain.
  std::string text;
  std::uint16_t prev = 0xFFFF;
  for (std::uint16_t b = first; b != 0xFFFF;) {
    const std::size_t at = b * 512u;
    // The size test comes first because WordAt does not check bounds. Text longer than the file
    // could only come from blocks visited twice, so the last test also bounds the walk.
    if (at + 512 > file.size() || WordAt(file, at) != prev || WordAt(file, at + 4) > 506 ||
        text.size() > file.size()) {
      return "<broken>";
    }
    text += file.substr(at + 6, WordAt(file, at + 4));
    prev = b;
    b = WordAt(file, at + 2);
  }
  return text;
}

struct StoreBench {
  StoreBench() { store.Bind(&dos, editor_test::TestDosCode, kWork); }
  // An absent file and an emptied one both read as "", so a test for deletion has to ask HostFile
  // itself.
  std::string WorkFile() { return dos.HostFile('C', "NLC$ME03.$$$").value_or(""); }
  // Declared before the store, which holds its address: members are destroyed in reverse order, so
  // the DOS outlives the store.
  platform::MemoryDos dos;
  TextStore store;
};

TEST(TextStore, MemoryUpTo1024BytesThenWorkFileWithoutChange) {
  StoreBench b;
  b.store.Clear();
  // 1023 letters and the end mark make exactly 1024 bytes, the most that stays in memory.
  std::string want(1023, 'a');
  // 506 is not a multiple of 26, so neighbouring full blocks start with different letters ('a',
  // then 'm') and swapped blocks would show.
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(
      b.store.Insert(0, std::span(reinterpret_cast<const std::uint8_t*>(want.data()), want.size()))
          .ok());
  EXPECT_TRUE(b.store.in_memory());
  EXPECT_EQ(b.store.size(), 1024u);
  EXPECT_FALSE(b.store.work_open()) << "no work file while the text fits in memory";

  const std::uint8_t x = 'X';
  ASSERT_TRUE(b.store.Insert(500, std::span(&x, 1)).ok());
  want.insert(500, "X");
  EXPECT_FALSE(b.store.in_memory());
  EXPECT_EQ(Contents(b.store), want + "\x1A");
  ASSERT_TRUE(b.store.Flush().ok());
  // 1025 bytes: the move wrote 506 + 506 + 12, and the X split the first block.
  const std::string file = b.WorkFile();
  EXPECT_EQ(file.size() % 512, 0u);
  EXPECT_EQ(ChainText(file, 0), want + "\x1A");
  EXPECT_EQ(file.size(), 4 * 512u) << "three blocks from the move, one from the split";

  ASSERT_TRUE(b.store.EndEdit().ok());
  EXPECT_EQ(b.WorkFile(), "") << "the work file is emptied when an edit ends";
  b.store.Close();
  EXPECT_FALSE(b.dos.HostFile('C', "NLC$ME03.$$$").has_value()) << "and deleted at the end";
}

TEST(TextStore, RandomEditsMatchAStringAcrossSplitsAndUnlinks) {
  StoreBench b;
  b.store.Clear();
  std::string model;
  // The fixed seed repeats the same edits on every run, so the step number in a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  for (int step = 0; step < 6000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    const auto pos = static_cast<std::uint32_t>(rng() % (model.size() + 1));
    // Seven of ten steps insert, and so does any step on an empty model. Op 0 may insert up to 700
    // bytes, more than a block's 506; the others insert 1 to 3.
    if (op < 7 || model.empty()) {
      const std::size_t n = 1 + rng() % (op == 0 ? 700 : 3);
      std::string ins(n, 'a');
      for (char& c : ins) c = static_cast<char>('a' + rng() % 26);
      ASSERT_TRUE(
          b.store.Insert(pos, std::span(reinterpret_cast<const std::uint8_t*>(ins.data()), n))
              .ok());
      model.insert(pos, ins);
    } else {
      // The count may run past the end, and the store must then stop before its end mark as the
      // string stops at its last letter: with 10 letters, erasing 4 at position 8 removes 2 and
      // leaves a size of 9.
      const auto n = static_cast<std::uint32_t>(1 + rng() % (op == 9 ? 900 : 4));
      ASSERT_TRUE(b.store.Erase(pos, n).ok());
      if (pos < model.size()) model.erase(pos, n);
    }
    ASSERT_EQ(b.store.size(), model.size() + 1) << "step " << step;
    if (step % 500 == 0) {
      ASSERT_EQ(Contents(b.store), model + "\x1A") << "step " << step;
    }
  }
  ASSERT_FALSE(b.store.in_memory());
  EXPECT_EQ(Contents(b.store), model + "\x1A");
  ASSERT_TRUE(b.store.Flush().ok());
  // The file holds the same text when its chain is followed from the head:
  // find the block without a previous one that the text starts in.
  const std::string file = b.WorkFile();
  std::uint16_t head = 0xFFFF;
  for (std::size_t at = 0; at + 512 <= file.size(); at += 512) {
    // Linked blocks are reachable; the head is the one whose chain yields
    // the whole text.
    if (WordAt(file, at) == 0xFFFF &&
        ChainText(file, static_cast<std::uint16_t>(at / 512)) == model + "\x1A") {
      head = static_cast<std::uint16_t>(at / 512);
    }
  }
  EXPECT_NE(head, 0xFFFF) << "no chain in the work file holds the text";
}

TEST(TextStore, LoadKeepsShortTextsInMemoryAndLongOnesInTheWorkFile) {
  const struct {
    std::size_t length;
    bool in_memory;
  } kCases[] = {{0, true}, {1023, true}, {1024, false}, {3000, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    StoreBench b;
    std::string text(c.length, 'q');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 23);
    b.dos.PutHostFile('C', "M.DBT", editor_test::MemoImage(20, {{2, text}}));
    auto h = b.dos.Open("C:\\M.DBT", platform::Access::kRead);
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(b.store.Load(*h, 2 * 512).ok());
    EXPECT_EQ(b.store.in_memory(), c.in_memory);
    EXPECT_EQ(Contents(b.store), text + "\x1A");
    (void)b.dos.Close(*h);
  }
}

TEST(TextStore, TextWithoutEndMarkIs1207) {
  // One length below the 1024-byte memory limit and one above it, so the missing mark is met by a
  // short and by a long text.
  for (std::size_t length : {std::size_t{100}, std::size_t{2000}}) {
    SCOPED_TRACE(length);
    StoreBench b;
    std::string img = editor_test::MemoImage(2, {});
    img += std::string(length, 'z');
    b.dos.PutHostFile('C', "M.DBT", img);
    auto h = b.dos.Open("C:\\M.DBT", platform::Access::kRead);
    ASSERT_TRUE(h.ok());
    // The image is two blocks long, so offset 1024 is the first 'z', and no 0x1A follows before
    // the file ends.
    EXPECT_EQ(b.store.Load(*h, 1024).code(), format::ErrorCodeFromNumber(1207));
    (void)b.dos.Close(*h);
  }
}

TEST(TextStore, WorkFileFailureIsStickyAndReported) {
  StoreBench b;
  b.store.Clear();
  std::string big(1023, 'k');
  ASSERT_TRUE(
      b.store.Insert(0, std::span(reinterpret_cast<const std::uint8_t*>(big.data()), big.size()))
          .ok());
  // Set only now: the 1023 letters fit in memory and need no disk, while the next byte forces the
  // move to the work file.
  b.dos.SetCapacity(0);  // the medium is full: the work file cannot take a block
  const std::uint8_t x = 'x';
  const format::Status s = b.store.Insert(0, std::span(&x, 1));
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(b.store.status().code(), s.code());
}

}  // namespace
