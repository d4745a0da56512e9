#include "runtime/data/ndx_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/dos/memory_dos.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/file_io.h"
#include "runtime/data/ndx_check.h"
#include "runtime/data/test_dos.h"
#include "runtime/data/test_util.h"

namespace runtime::data {
namespace {

using testing::ReadAll;

std::vector<std::uint8_t> CharKey(std::string_view s, int len) {
  std::vector<std::uint8_t> k(static_cast<std::size_t>(len));
  MakeCharKey(s, k);
  return k;
}

std::vector<std::uint8_t> NumKey(double d) {
  std::vector<std::uint8_t> k(8);
  MakeNumericKey(d, std::span<std::uint8_t, 8>(k.data(), 8));
  return k;
}

class NdxTest : public ::testing::Test {
 protected:
  int MakeFile(const NdxHeader& h, const char* name = "C:\\T.NDX") {
    auto hd = dos_.Create(name);
    EXPECT_TRUE(hd.ok());
    EXPECT_TRUE(NdxIndex::Create(dos_, *hd, h).ok());
    return *hd;
  }
  std::unique_ptr<NdxIndex> OpenIndex(int handle, std::uint16_t id = 1) {
    auto r = NdxIndex::Open(dos_, handle, cache_, id);
    EXPECT_TRUE(r.ok()) << r.status().number();
    return r.ok() ? std::move(*r) : nullptr;
  }
  // Every entry by walking the index forward.
  std::vector<IndexEntry> Walk(NdxIndex& ix) {
    std::vector<IndexEntry> out;
    auto r = ix.First();
    while (r.ok() && *r) {
      out.push_back({std::string(ix.key().begin(), ix.key().end()), ix.record()});
      r = ix.Next();
    }
    EXPECT_TRUE(r.ok());
    return out;
  }
  std::vector<IndexEntry> WalkBack(NdxIndex& ix) {
    std::vector<IndexEntry> out;
    auto r = ix.Last();
    while (r.ok() && *r) {
      out.push_back({std::string(ix.key().begin(), ix.key().end()), ix.record()});
      r = ix.Prev();
    }
    EXPECT_TRUE(r.ok());
    return out;
  }

  platform::MemoryDos dos_;
  PageCache cache_;
};

TEST_F(NdxTest, NewFileHasHeaderAndOneEmptyPage) {
  const struct {
    KeyType type;
    int key_length;
    int want_length, want_entry, want_max, want_type;
  } kCases[] = {
      {KeyType::kCharacter, 10, 10, 20, 25, 0},
      {KeyType::kCharacter, 1, 1, 12, 42, 0},
      {KeyType::kCharacter, 100, 100, 108, 4, 0},
      {KeyType::kNumeric, 8, 8, 16, 31, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key_length);
    int h = MakeFile(NewNdxHeader(c.type, c.key_length, true, "NAME"));
    auto bytes = ReadAll(dos_, h);
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(format::LoadU32At(bytes, 0), 1u);
    EXPECT_EQ(format::LoadU32At(bytes, 4), 2u);
    EXPECT_EQ(format::LoadU16At(bytes, 12), c.want_length);
    EXPECT_EQ(format::LoadU16At(bytes, 14), c.want_max);
    EXPECT_EQ(format::LoadU16At(bytes, 16), c.want_type);
    EXPECT_EQ(format::LoadU16At(bytes, 18), c.want_entry);
    EXPECT_EQ(bytes[23], 1);
    EXPECT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 29), std::string("NAME\0", 5));
    EXPECT_TRUE(
        std::all_of(bytes.begin() + 512, bytes.end(), [](std::uint8_t b) { return b == 0; }));
    dos_.Close(h);
  }
}

TEST(NdxHeaderForKey, TypesAndLimits) {
  const std::string long_text(221, 'A');
  const struct {
    char type;
    int length;
    std::string_view text;
    format::ErrorCode want;
  } kCases[] = {
      {'C', 10, "NAME", format::ErrorCode::kOk},
      {'C', 100, "NAME", format::ErrorCode::kOk},
      {'C', 101, "NAME", code::kCharKeyTooLong},
      {'C', 0, "NAME", code::kEmptyCharKey},
      {'N', 10, "AMOUNT", format::ErrorCode::kOk},
      {'D', 8, "BORN", format::ErrorCode::kOk},
      {'L', 1, "FLAG", code::kKeyExpressionType},
      {'C', 5, std::string_view(long_text).substr(0, 220), format::ErrorCode::kOk},
      {'C', 5, long_text, code::kKeyTextTooLong},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(1, c.type) + std::to_string(c.length));
    auto r = HeaderForKey(c.type, c.length, false, c.text);
    EXPECT_EQ(r.ok() ? format::ErrorCode::kOk : r.status().code(), c.want);
  }
  auto n = HeaderForKey('D', 8, false, "BORN");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->key_type, KeyType::kNumeric);
  EXPECT_EQ(n->entry_size, 16);
}

// Inserts random keys (many equal ones) and checks the file, both walks and
// the order of equal keys against a model, for small and large pages.
TEST_F(NdxTest, RandomInsertionsKeepOrderAndStructure) {
  for (int key_length : {100, 6}) {
    SCOPED_TRACE(key_length);
    int h = MakeFile(NewNdxHeader(KeyType::kCharacter, key_length, false, "K"),
                     key_length == 100 ? "C:\\A.NDX" : "C:\\B.NDX");
    auto ix = OpenIndex(h, static_cast<std::uint16_t>(key_length));
    std::mt19937 rng(7);
    std::vector<IndexEntry> model;
    for (std::uint32_t r = 1; r <= 600; ++r) {
      std::string k = "K" + std::to_string(rng() % 150);
      auto key = CharKey(k, key_length);
      ASSERT_TRUE(ix->Insert(key, r).ok());
      model.push_back({std::string(key.begin(), key.end()), r});
    }
    std::stable_sort(model.begin(), model.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
    auto check = CheckIndexFile(ReadAll(dos_, h));
    ASSERT_TRUE(check.status.ok()) << check.problem;
    EXPECT_EQ(check.entries, model);
    EXPECT_GE(check.depth, key_length == 100 ? 4 : 2);
    EXPECT_EQ(Walk(*ix), model);
    auto back = WalkBack(*ix);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, model);
  }
}

TEST_F(NdxTest, NumericKeysSortAsNumbers) {
  int h = MakeFile(NewNdxHeader(KeyType::kNumeric, 8, false, "AMOUNT"));
  auto ix = OpenIndex(h);
  const double kValues[] = {10, -2.5, 3, 1e100, 0, -1e9, 2.25, 3};
  std::uint32_t r = 0;
  for (double v : kValues) ASSERT_TRUE(ix->Insert(NumKey(v), ++r).ok());
  std::vector<std::uint32_t> order;
  for (auto& e : Walk(*ix)) order.push_back(e.record);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{6, 2, 5, 7, 3, 8, 1, 4}));
}

// Character keys sort as memcmp sorts them (bytes unsigned): the first
// difference decides, wherever it falls against the eight-byte steps.
TEST(NdxKeyBytes, CompareAsUnsignedBytesAtEveryPosition) {
  std::mt19937 random(11);
  const std::uint8_t kBytes[] = {0x00, 0x20, 0x41, 0x7F, 0x80, 0xE9, 0xFF};
  for (std::size_t n = 0; n <= 24; ++n) {
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> a(n), b(n);
      for (auto& c : a) c = kBytes[random() % std::size(kBytes)];
      b = a;
      if (n > 0 && round % 4 != 0) {
        // One or two bytes differ; the earlier one decides.
        b[random() % n] = kBytes[random() % std::size(kBytes)];
        if (round % 3 == 0) b[random() % n] = kBytes[random() % std::size(kBytes)];
      }
      const int want = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
      const int got = CompareKeyBytes(a.data(), b.data(), n);
      ASSERT_EQ(got, want < 0 ? -1 : (want > 0 ? 1 : 0)) << "length " << n << " round " << round;
      ASSERT_EQ(CompareKeyBytes(b.data(), a.data(), n), -got);
    }
  }
}

// INDEX ON's build in memory leaves exactly the bytes of key-by-key
// insertion through the cache.
TEST_F(NdxTest, BuildWritesTheSameBytesAsInsertion) {
  const struct {
    KeyType type;
    int length;
    bool unique;
  } kCases[] = {{KeyType::kCharacter, 100, false},
                {KeyType::kCharacter, 12, true},
                {KeyType::kNumeric, 8, false}};
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(++n);
    std::mt19937 rng(11);
    std::vector<std::vector<std::uint8_t>> keys;
    for (int i = 0; i < 2000; ++i) {
      const unsigned v = static_cast<unsigned>(rng() % 700);
      keys.push_back(c.type == KeyType::kNumeric ? NumKey(v * 1.5)
                                                 : CharKey("X" + std::to_string(v), c.length));
    }
    const NdxHeader hd = NewNdxHeader(c.type, c.length, c.unique, "KEY");
    int a = MakeFile(hd, "C:\\INS.NDX");
    int b = MakeFile(hd, "C:\\BLD.NDX");
    auto ins = OpenIndex(a, 10);
    auto bld = OpenIndex(b, 11);
    // The last case's build outgrows memory half way and goes on through
    // the cache.
    if (n == 3) bld->set_max_build_pages(40);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      ASSERT_TRUE(ins->Insert(keys[i], static_cast<std::uint32_t>(i + 1)).ok());
    }
    std::size_t next = 0;
    ASSERT_TRUE(
        bld->Build([&](std::uint32_t& rec, std::span<std::uint8_t> key) -> format::Result<bool> {
             if (next == keys.size()) return false;
             std::copy(keys[next].begin(), keys[next].end(), key.begin());
             rec = static_cast<std::uint32_t>(++next);
             return true;
           })
            .ok());
    auto ib = ReadAll(dos_, a);
    EXPECT_EQ(ib, ReadAll(dos_, b));
    EXPECT_TRUE(CheckIndexFile(ib).status.ok()) << CheckIndexFile(ib).problem;
    // The built index is usable as it stands.
    EXPECT_EQ(Walk(*bld), Walk(*ins));
    dos_.Close(a);
    dos_.Close(b);
    dos_.Delete("C:\\INS.NDX");
    dos_.Delete("C:\\BLD.NDX");
  }
}

TEST_F(NdxTest, SeekExactSoftAndPrefix) {
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 6, false, "NAME"));
  auto ix = OpenIndex(h);
  const char* kKeys[] = {"ABC", "ABD", "ABC", "B", "ABCDEF", "C  X"};
  std::uint32_t r = 0;
  for (const char* k : kKeys) ASSERT_TRUE(ix->Insert(CharKey(k, 6), ++r).ok());
  // Order: ABC(1) ABC(3) ABCDEF(5) ABD(2) B(4) C  X(6)
  const struct {
    std::string_view search;
    bool exact, soft;
    bool found, eof;
    std::uint32_t record;
  } kCases[] = {
      {"ABC", false, false, true, false, 1},    // first of equal keys
      {"AB", false, false, true, false, 1},     // prefix with EXACT OFF
      {"AB", true, false, false, true, 0},      // not with EXACT ON
      {"ABC   ", true, false, true, false, 1},  // trailing blanks ignored
      {"ABC ", false, false, true, false, 1},
      {"ABCD", false, false, true, false, 5},
      {"ABCD", true, false, false, true, 0},
      {"ABCDEFG", false, true, false, false, 2},  // longer than the key: next greater
      {"ABE", false, false, false, true, 0},      // missing, SOFTSEEK OFF: EOF
      {"ABE", false, true, false, false, 4},      // missing, SOFTSEEK ON: next greater
      {"D", false, true, false, true, 0},         // nothing greater: EOF
      {"", false, false, true, false, 1},         // empty key matches the first
      {"C", false, false, true, false, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.search) + (c.exact ? " exact" : "") + (c.soft ? " soft" : ""));
    SearchKey s{std::span(reinterpret_cast<const std::uint8_t*>(c.search.data()), c.search.size()),
                c.exact};
    auto out = ix->Seek(s, c.soft);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->found, c.found);
    EXPECT_EQ(out->eof, c.eof);
    if (!c.eof) {
      EXPECT_EQ(ix->record(), c.record);
    }
    EXPECT_EQ(ix->position(), c.eof ? Position::kEof : Position::kOnEntry);
  }
}

TEST_F(NdxTest, RemovalKeepsStructureUntilEmpty) {
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 100, false, "K"));
  auto ix = OpenIndex(h);
  std::mt19937 rng(3);
  std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> live;
  for (std::uint32_t r = 1; r <= 300; ++r) {
    auto k = CharKey("R" + std::to_string(rng() % 40), 100);
    ASSERT_TRUE(ix->Insert(k, r).ok());
    live.push_back({k, r});
  }
  std::shuffle(live.begin(), live.end(), rng);
  // A key that is not there.
  EXPECT_EQ(ix->Remove(CharKey("R1", 100), 999).code(), code::kKeyNotFound);
  while (!live.empty()) {
    ASSERT_TRUE(ix->Remove(live.back().first, live.back().second).ok());
    live.pop_back();
    if (live.size() % 25 == 0) {
      auto check = CheckIndexFile(ReadAll(dos_, h));
      ASSERT_TRUE(check.status.ok()) << live.size() << ": " << check.problem;
      ASSERT_EQ(check.entries.size(), live.size());
    }
  }
  auto bytes = ReadAll(dos_, h);
  const std::uint32_t root = format::LoadU32At(bytes, 0);
  EXPECT_EQ(format::LoadU32At(bytes, root * 512), 0u);  // an emptied root: an empty index
  auto first = ix->First();
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(*first);
  // It fills again from the empty root.
  ASSERT_TRUE(ix->Insert(CharKey("AGAIN", 100), 7).ok());
  EXPECT_EQ(Walk(*ix).size(), 1u);
}

TEST_F(NdxTest, UniqueKeepsTheFirstRecordOfAKey) {
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 4, true, "K"));
  auto ix = OpenIndex(h);
  ASSERT_TRUE(ix->Insert(CharKey("A", 4), 1).ok());
  ASSERT_TRUE(ix->Insert(CharKey("A", 4), 2).ok());
  ASSERT_TRUE(ix->Insert(CharKey("B", 4), 3).ok());
  auto all = Walk(*ix);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].record, 1u);
  // Changing record 2's key later: its old key is not in the index, and
  // that is no error for a UNIQUE index; the new key comes in.
  EXPECT_TRUE(ix->ReplaceKey(CharKey("A", 4), CharKey("C", 4), 2).ok());
  all = Walk(*ix);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].record, 2u);
  // An unchanged key touches nothing; a changed one moves the entry.
  const auto before = ReadAll(dos_, h);
  EXPECT_TRUE(ix->ReplaceKey(CharKey("B", 4), CharKey("B", 4), 3).ok());
  EXPECT_EQ(ReadAll(dos_, h), before);
  EXPECT_TRUE(ix->ReplaceKey(CharKey("B", 4), CharKey("0", 4), 3).ok());
  EXPECT_EQ(Walk(*ix)[0].record, 3u);
}

TEST_F(NdxTest, ZapLeavesAnEmptyIndexWithTheUniqueSetting) {
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 100, false, "K"));
  auto ix = OpenIndex(h);
  for (std::uint32_t r = 1; r <= 40; ++r)
    ASSERT_TRUE(ix->Insert(CharKey(std::to_string(r), 100), r).ok());
  ASSERT_TRUE(ix->Zap(true).ok());
  auto bytes = ReadAll(dos_, h);
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(format::LoadU32At(bytes, 0), 1u);
  EXPECT_EQ(format::LoadU32At(bytes, 4), 2u);
  EXPECT_EQ(bytes[23], 1);
  EXPECT_TRUE(Walk(*ix).empty());
  EXPECT_TRUE(ix->unique());
}

// The open marks go into bytes 508..511 without changing the file's date
// and time, and stay through the changes that rewrite the header.
TEST_F(NdxTest, OpenMarksKeepTheStampAndSurviveZap) {
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 100, false, "K"));
  const platform::DosStamp old{0x2345, 0x6000};
  ASSERT_EQ(dos_.SetStamp(h, old), platform::DosError::kOk);
  auto ix = OpenIndex(h);
  ASSERT_TRUE(ix->WriteMarks(9, 777).ok());
  auto st = dos_.GetStamp(h);
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(*st, old);
  for (std::uint32_t r = 1; r <= 20; ++r)
    ASSERT_TRUE(ix->Insert(CharKey(std::to_string(r), 100), r).ok());
  ASSERT_TRUE(ix->Zap(false).ok());
  auto b = ReadAll(dos_, h);
  EXPECT_EQ(format::LoadU16At(b, 508), 9);
  EXPECT_EQ(format::LoadU16At(b, 510), 777);
  ASSERT_TRUE(ix->WriteMarks(0, 0).ok());
  b = ReadAll(dos_, h);
  EXPECT_EQ(format::LoadU32At(b, 508), 0u);
}

// The position survives changes made through the same index and through
// another handle on the same file (another line).
TEST_F(NdxTest, PositionIsReestablishedAfterChanges) {
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 100, false, "K"));
  auto ix = OpenIndex(h, 1);
  for (std::uint32_t r = 1; r <= 20; ++r)
    ASSERT_TRUE(ix->Insert(CharKey("M" + std::to_string(100 + r), 100), r).ok());
  std::string k = "M110";
  auto sought = ix->Seek(
      SearchKey{std::span(reinterpret_cast<const std::uint8_t*>(k.data()), k.size())}, false);
  ASSERT_TRUE(sought.ok() && sought->found);
  // Many keys on both sides, splitting the pages around the position.
  for (std::uint32_t r = 21; r <= 80; ++r) {
    ASSERT_TRUE(ix->Insert(CharKey((r % 2 ? "A" : "Z") + std::to_string(r), 100), r).ok());
  }
  auto n = ix->Next();
  ASSERT_TRUE(n.ok() && *n);
  EXPECT_EQ(ix->record(), 11u);
  // The current entry itself goes: the next step lands on its follower.
  ASSERT_TRUE(ix->Remove(CharKey("M111", 100), 11).ok());
  n = ix->Next();
  ASSERT_TRUE(n.ok() && *n);
  EXPECT_EQ(ix->record(), 12u);

  // Another line on the same file.
  auto h2 = dos_.Open("C:\\T.NDX", platform::Access::kReadWrite);
  ASSERT_TRUE(h2.ok());
  PageCache other_cache;
  auto other = NdxIndex::Open(dos_, *h2, other_cache, 1);
  ASSERT_TRUE(other.ok());
  for (std::uint32_t r = 81; r <= 140; ++r) {
    ASSERT_TRUE((*other)->Insert(CharKey("M112" + std::to_string(r), 100), r).ok());
  }
  ix->MarkChangedElsewhere();
  n = ix->Next();
  ASSERT_TRUE(n.ok() && *n);
  EXPECT_EQ(ix->record(), 100u);  // "M112100" follows "M112" now
  n = ix->Prev();
  ASSERT_TRUE(n.ok() && *n);
  EXPECT_EQ(ix->record(), 12u);
  auto check = CheckIndexFile(ReadAll(dos_, h));
  EXPECT_TRUE(check.status.ok()) << check.problem;
  EXPECT_EQ(check.entries.size(), 139u);
}

// Damaged files: a byte changed at a named offset gives its code, from the
// open or from the first walk, and never a crash.
TEST_F(NdxTest, DamagedFilesGiveTheirCodes) {
  // A three-level index of key length 100 (4 keys a page).
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 100, false, "K"));
  {
    auto ix = OpenIndex(h);
    for (std::uint32_t r = 1; r <= 30; ++r)
      ASSERT_TRUE(ix->Insert(CharKey("K" + std::to_string(100 + r), 100), r).ok());
  }
  const auto good = ReadAll(dos_, h);
  const std::uint32_t root = format::LoadU32At(good, 0);
  const std::uint32_t pages = format::LoadU32At(good, 4);
  const std::uint32_t child0 = format::LoadU32At(good, root * 512 + 4);
  std::uint32_t leaf = 0;  // the first leaf with two entries or more
  for (std::uint32_t p = 1; p < pages && leaf == 0; ++p) {
    if (format::LoadU32At(good, p * 512 + 4) == 0 && format::LoadU32At(good, p * 512) >= 2)
      leaf = p;
  }
  ASSERT_NE(leaf, 0u);
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;  // written as a 32-bit word
    format::ErrorCode want;
    format::ErrorCode checker_want;  // the checker sees a loop as a page reached twice
  } kCases[] = {
      {"page count 0", kNdxPageCountAt, 0, code::kIndexDamaged, code::kIndexDamaged},
      {"root beyond the file", kNdxRootAt, pages + 5, code::kIndexDamaged, code::kIndexDamaged},
      {"root 0", kNdxRootAt, 0, code::kIndexDamaged, code::kIndexDamaged},
      {"key type 7", kNdxKeyTypeAt, 7, code::kIndexDamaged, code::kIndexDamaged},
      {"key length 0", kNdxKeyLengthAt, 0, code::kIndexDamaged, code::kIndexDamaged},
      {"entry size too small", kNdxEntrySizeAt, 0x00010000u | 20u, code::kIndexDamaged,
       code::kIndexDamaged},
      {"root entry count too large", root * 512, 200, code::kPageDamaged, code::kPageDamaged},
      {"child beyond the page count", root * 512 + 4, pages + 1, code::kPageDamaged,
       code::kPageDamaged},
      {"child loops to the root", child0 * 512 + 4, root, code::kIndexTooDeep, code::kPageDamaged},
      {"keys out of order in a leaf", leaf * 512 + 4 + 8, 0x7A7A7A7Au, code::kPageDamaged,
       code::kPageDamaged},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto bad = good;
    format::StoreU32At(bad, c.at, c.value);
    ASSERT_TRUE(testing::WriteAll(dos_, h, bad));
    PageCache cache;
    auto ix = NdxIndex::Open(dos_, h, cache, 9);
    format::ErrorCode got = format::ErrorCode::kOk;
    if (!ix.ok()) {
      got = ix.status().code();
    } else {
      auto r = (*ix)->First();
      for (int i = 0; r.ok() && *r && i < 100; ++i) r = (*ix)->Next();
      got = r.ok() ? format::ErrorCode::kOk : r.status().code();
    }
    EXPECT_EQ(got, c.want);
    // The checker agrees on the code.
    EXPECT_EQ(CheckIndexFile(bad).status.code(), c.checker_want);
  }
}

// A chain of inner pages, each with only its last child, over one leaf:
// 16 levels are the most a descent takes, 17 are error 1150.
TEST_F(NdxTest, SixteenLevelsAndNoMore) {
  for (int levels : {16, 17}) {
    SCOPED_TRACE(levels);
    NdxHeader hd = NewNdxHeader(KeyType::kCharacter, 4, false, "K");
    hd.page_count = static_cast<std::uint32_t>(levels + 1);
    std::vector<std::uint8_t> file(static_cast<std::size_t>(levels + 1) * 512, 0);
    EncodeNdxHeader(hd, std::span(file).first<512>());
    for (int p = 1; p < levels; ++p)
      format::StoreU32At(file, static_cast<std::size_t>(p) * 512 + 4,
                         static_cast<std::uint32_t>(p + 1));
    const std::size_t leaf = static_cast<std::size_t>(levels) * 512;
    format::StoreU32At(file, leaf, 1);
    format::StoreU32At(file, leaf + 8, 42);
    std::copy_n("LEAF", 4, file.begin() + static_cast<std::ptrdiff_t>(leaf) + 12);
    auto h = dos_.Create("C:\\DEEP.NDX");
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(testing::WriteAll(dos_, *h, file));
    PageCache cache;
    auto ix = NdxIndex::Open(dos_, *h, cache, 3);
    ASSERT_TRUE(ix.ok());
    auto first = (*ix)->First();
    auto check = CheckIndexFile(file);
    if (levels == 16) {
      ASSERT_TRUE(first.ok());
      EXPECT_TRUE(*first);
      EXPECT_EQ((*ix)->record(), 42u);
      EXPECT_TRUE(check.status.ok()) << check.problem;
      EXPECT_EQ(check.depth, 16);
    } else {
      EXPECT_EQ(first.status().code(), code::kIndexTooDeep);
      EXPECT_EQ(check.status.code(), code::kIndexTooDeep);
    }
    dos_.Close(*h);
  }
}

TEST(PageCacheTest, AllPinnedIsErrorAndDynamicBuffersFollowMemory) {
  struct Pages : PageFile {
    std::uint16_t file_id() const override { return 1; }
    format::Status ReadPage(std::uint32_t page,
                            std::span<std::uint8_t, kNdxPageSize> out) override {
      out[0] = static_cast<std::uint8_t>(page);
      ++reads;
      return format::Status();
    }
    format::Status WritePage(std::uint32_t, std::span<const std::uint8_t, kNdxPageSize>) override {
      return format::Status();
    }
    int reads = 0;
  } file;
  PageCache cache;
  for (std::uint32_t p = 1; p <= 3; ++p) ASSERT_TRUE(cache.Pin(file, p).ok());
  EXPECT_EQ(cache.Pin(file, 4).status().code(), code::kNoPageBuffer);
  // A page already held is found even when every buffer is pinned.
  auto again = cache.Pin(file, 2);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)[0], 2);
  cache.ReleasePins();
  ASSERT_TRUE(cache.Pin(file, 4).ok());
  cache.ReleasePins();

  EXPECT_EQ(cache.AdjustDynamicBuffers(511), 0);
  EXPECT_EQ(cache.AdjustDynamicBuffers(512 * 2 + 100), 1024);
  EXPECT_EQ(cache.dynamic_buffers(), 2);
  EXPECT_EQ(cache.AdjustDynamicBuffers(1 << 20), 25 * 512);
  EXPECT_EQ(cache.dynamic_buffers(), 27);
  // With 30 buffers, 30 pages stay cached: the second round reads nothing.
  for (std::uint32_t p = 1; p <= 30; ++p) ASSERT_TRUE(cache.Pin(file, p).ok());
  cache.ReleasePins();
  const int reads = file.reads;
  for (std::uint32_t p = 1; p <= 30; ++p) ASSERT_TRUE(cache.Pin(file, p).ok());
  EXPECT_EQ(file.reads, reads);
  cache.ReleasePins();
  // Memory short by 1000 bytes: two buffers go; a pinned one stays.
  ASSERT_TRUE(cache.Pin(file, 30).ok());
  EXPECT_EQ(cache.AdjustDynamicBuffers(-1000), -1024);
  EXPECT_EQ(cache.dynamic_buffers(), 25);
  EXPECT_EQ(cache.AdjustDynamicBuffers(-1000000), -24 * 512);
  EXPECT_EQ(cache.dynamic_buffers(), 1);  // the pinned one
  EXPECT_EQ(cache.Pin(file, 30).ok(), true);
  cache.ReleasePins();
}

// The pages read once are kept for every index object on the handle, but
// never in place of what the file holds: a write that failed after storing
// part of a page, or a change through another handle, is what the next
// reader finds, exactly as a reader without any cache would.
TEST_F(NdxTest, PagesKeptForTheHandleFollowTheFile) {
  testing::CountingDos faulty(dos_);
  int h = MakeFile(NewNdxHeader(KeyType::kCharacter, 100, false, "K"));
  auto writer = NdxIndex::Open(faulty, h, cache_, 1);
  ASSERT_TRUE(writer.ok());
  for (std::uint32_t r = 1; r <= 30; ++r)
    ASSERT_TRUE((*writer)->Insert(CharKey("K" + std::to_string(100 + 2 * r), 100), r).ok());
  // What a reader on the same handle sees, as the file's own check says.
  auto reads_as_the_file = [&](const std::string& when) {
    SCOPED_TRACE(when);
    PageCache fresh;
    auto reader = NdxIndex::Open(faulty, h, fresh, 2);
    ASSERT_TRUE(reader.ok());
    const IndexCheck check = CheckIndexFile(ReadAll(dos_, h));
    std::vector<IndexEntry> got;
    auto r = (*reader)->First();
    for (int i = 0; i < 200 && r.ok() && *r; ++i) {
      got.push_back(
          {std::string((*reader)->key().begin(), (*reader)->key().end()), (*reader)->record()});
      r = (*reader)->Next();
    }
    if (check.status.ok()) {
      ASSERT_TRUE(r.ok()) << r.status().number();
      EXPECT_EQ(got, check.entries);
    } else {
      EXPECT_FALSE(r.ok()) << "the file is damaged (" << check.problem << ") but reads sound";
    }
  };
  reads_as_the_file("all written");
  const std::vector<std::uint8_t> sound = ReadAll(dos_, h);

  // An insertion into the middle of a leaf whose one write stores only the
  // entry count: the file's page now counts one entry more than it holds.
  faulty.FailWrite(1, 4);
  EXPECT_FALSE((*writer)->Insert(CharKey("K131", 100), 99).ok());
  faulty.FailWrite(0);
  reads_as_the_file("a page write that stored 4 bytes");
  EXPECT_FALSE(CheckIndexFile(ReadAll(dos_, h)).status.ok());

  // Put back as it was through another handle on the file: a reader that
  // is told of the change reads it.
  {
    auto h2 = dos_.Open("C:\\T.NDX", platform::Access::kReadWrite);
    ASSERT_TRUE(h2.ok());
    ASSERT_TRUE(dos_.Write(*h2, sound).ok());
    (*writer)->MarkChangedElsewhere();
    reads_as_the_file("put back through another handle");
    ASSERT_TRUE(CheckIndexFile(ReadAll(dos_, h)).status.ok());
    auto first = (*writer)->First();
    ASSERT_TRUE(first.ok() && *first) << (first.ok() ? 0 : first.status().number());
    EXPECT_EQ((*writer)->record(), 1u);
  }
}

// Crash consistency of a change: the writes of an insertion that splits
// pages (a leaf alone, a leaf and inner pages, up to a new root), cut after
// each one in turn. Whatever was written, the index read again holds every
// key it held before exactly once and the new key at most once, the checker
// finds it sound, and the next change leaves the file itself sound with no
// split left under way. Both a new open (another run after a crash) and the
// index object whose write failed go on from there.
TEST_F(NdxTest, AnInsertionCutAfterAnyWriteLeavesEveryKeyOnce) {
  testing::CountingDos faulty(dos_);
  using Entries = std::multiset<std::pair<std::string, std::uint32_t>>;
  auto entries_of = [&](NdxIndex& ix) {
    Entries have;
    for (auto& e : Walk(ix)) have.insert({e.key, e.record});
    return have;
  };
  const struct {
    KeyType type;
    int length;
    int prefill;
    const char* insert;  // the key inserted (character), or its value
  } kCases[] = {
      // 4 keys a page: splits cascade through every level.
      {KeyType::kCharacter, 100, 40, "K99"},   // last: the rightmost path
      {KeyType::kCharacter, 100, 40, "K00"},   // first
      {KeyType::kCharacter, 100, 63, "K315"},  // in the middle, at each depth
      {KeyType::kCharacter, 100, 21, "K200"}, {KeyType::kNumeric, 8, 93, "47.5"},
  };
  int longest = 0;  // writes of the longest insertion seen
  int pending = 0;  // cuts that left a split to finish
  for (const auto& c : kCases) {
    const NdxHeader hd = NewNdxHeader(c.type, c.length, false, "K");
    auto make_key = [&](const std::string& text) {
      return c.type == KeyType::kNumeric ? NumKey(std::stod(text)) : CharKey(text, c.length);
    };
    for (int prefill = 1; prefill <= c.prefill; ++prefill) {
      for (int cut = 1;; ++cut) {
        SCOPED_TRACE(std::string(c.insert) + " after " + std::to_string(prefill) + " keys, write " +
                     std::to_string(cut) + " cut");
        dos_.Delete("C:\\W.NDX");
        auto hnd = faulty.Create("C:\\W.NDX", 0);
        ASSERT_TRUE(hnd.ok());
        ASSERT_TRUE(NdxIndex::Create(faulty, *hnd, hd).ok());
        PageCache cache;
        auto ix = NdxIndex::Open(faulty, *hnd, cache, 1);
        ASSERT_TRUE(ix.ok());
        std::uint32_t r = 0;
        // Keys 10, 20, 30, ... in a scattered order.
        for (int i = 0; i < prefill; ++i) {
          const int v = (i * 7) % prefill + 1;
          ASSERT_TRUE((*ix)
                          ->Insert(make_key((c.type == KeyType::kNumeric ? "" : "K") +
                                            std::to_string(v * 10)),
                                   ++r)
                          .ok());
        }
        const Entries before = entries_of(**ix);
        ASSERT_EQ(before.size(), static_cast<std::size_t>(prefill));
        const auto key = make_key(c.insert);
        const std::pair<std::string, std::uint32_t> added{std::string(key.begin(), key.end()),
                                                          r + 1};
        const int writes_before = faulty.writes();
        faulty.FailWrite(cut);
        format::Status s = (*ix)->Insert(key, ++r);
        faulty.FailWrite(0);
        if (s.ok()) {
          // No write was cut: the whole change is in and the file is sound.
          auto check = CheckIndexFile(ReadAll(dos_, *hnd));
          EXPECT_TRUE(check.status.ok()) << check.problem;
          EXPECT_FALSE(check.split_finished);
          Entries want = before;
          want.insert(added);
          EXPECT_EQ(entries_of(**ix), want);
          longest = std::max(longest, faulty.writes() - writes_before);
          faulty.Close(*hnd);
          break;
        }
        ASSERT_EQ(s.code(), MapDosError(platform::DosError::kDiskFull));
        ASSERT_LT(cut, 40);

        // The file as the crash left it: sound to the checker (a split cut
        // short read as finished), every old key once, the new one at most
        // once.
        const auto bytes = ReadAll(dos_, *hnd);
        auto check = CheckIndexFile(bytes);
        ASSERT_TRUE(check.status.ok()) << check.problem;
        pending += check.split_finished ? 1 : 0;
        Entries found;
        for (auto& e : check.entries) found.insert({e.key, e.record});
        Entries without = found;
        without.erase(added);
        EXPECT_EQ(without, before);
        EXPECT_LE(found.count(added), 1u);

        // Another run opens it: it reads what the checker read; its next
        // change finishes the split and the file is sound as it stands.
        for (bool same_object : {false, true}) {
          SCOPED_TRACE(same_object ? "the same index object" : "a new open");
          auto restore = dos_.Seek(*hnd, 0, platform::SeekOrigin::kStart);
          ASSERT_TRUE(restore.ok());
          ASSERT_TRUE(dos_.Write(*hnd, bytes).ok());
          PageCache fresh;
          std::unique_ptr<NdxIndex> reopened;
          NdxIndex* use = ix->get();
          if (same_object) {
            use->MarkChangedElsewhere();
          } else {
            auto o = NdxIndex::Open(dos_, *hnd, fresh, 2);
            ASSERT_TRUE(o.ok()) << o.status().number();
            reopened = std::move(*o);
            use = reopened.get();
            // The open finished the split on disk.
            const IndexCheck opened = CheckIndexFile(ReadAll(dos_, *hnd));
            EXPECT_TRUE(opened.status.ok()) << opened.problem;
            EXPECT_FALSE(opened.split_finished);
            EXPECT_FALSE(use->split_pending());
          }
          EXPECT_EQ(entries_of(*use), found);
          const auto later = make_key(c.type == KeyType::kNumeric ? "5" : "K5");
          ASSERT_TRUE(use->Insert(later, 1000).ok());
          auto after = CheckIndexFile(ReadAll(dos_, *hnd));
          ASSERT_TRUE(after.status.ok()) << after.problem;
          EXPECT_FALSE(after.split_finished);
          Entries want = found;
          want.insert({std::string(later.begin(), later.end()), 1000});
          Entries got;
          for (auto& e : after.entries) got.insert({e.key, e.record});
          EXPECT_EQ(got, want);
          EXPECT_EQ(entries_of(*use), want);
        }

        // (The index object goes first: the new opens below share its
        // handle, and the file is put back behind their backs.)
        ix->reset();

        // A second crash while the next change finishes the split, cut
        // after each of its writes: the file still reads as before that
        // change (plus its key at most once), and a later change finishes.
        for (int cut2 = 1; check.split_finished; ++cut2) {
          SCOPED_TRACE("finishing cut at write " + std::to_string(cut2));
          ASSERT_LT(cut2, 40);
          ASSERT_TRUE(dos_.Seek(*hnd, 0, platform::SeekOrigin::kStart).ok());
          ASSERT_TRUE(dos_.Write(*hnd, bytes).ok());
          ASSERT_TRUE(TruncateAt(dos_, *hnd, bytes.size()).ok());
          const auto later = make_key(c.type == KeyType::kNumeric ? "5" : "K5");
          const std::pair<std::string, std::uint32_t> later_entry{
              std::string(later.begin(), later.end()), 1000};
          format::Status fs;
          {
            // The open finishes the split, then the change goes in.
            PageCache fresh;
            faulty.FailWrite(cut2);
            auto o = NdxIndex::Open(faulty, *hnd, fresh, 2);
            ASSERT_TRUE(o.ok());
            fs = (*o)->Insert(later, 1000);
            faulty.FailWrite(0);
          }
          auto second = CheckIndexFile(ReadAll(dos_, *hnd));
          ASSERT_TRUE(second.status.ok()) << second.problem;
          Entries got;
          for (auto& e : second.entries) got.insert({e.key, e.record});
          EXPECT_LE(got.count(later_entry), 1u);
          if (!fs.ok()) got.erase(later_entry);
          Entries want = found;
          if (fs.ok()) want.insert(later_entry);
          EXPECT_EQ(got, want);
          if (fs.ok()) break;
          PageCache fresh;
          auto o = NdxIndex::Open(dos_, *hnd, fresh, 2);
          ASSERT_TRUE(o.ok());
          ASSERT_TRUE((*o)->Insert(later, 1001).ok());
          auto last = CheckIndexFile(ReadAll(dos_, *hnd));
          ASSERT_TRUE(last.status.ok()) << last.problem;
          EXPECT_FALSE(last.split_finished);
          EXPECT_EQ(last.entries.size(), second.entries.size() + 1);
        }
        faulty.Close(*hnd);
      }
    }
  }
  // Some insertion split a leaf, inner pages and the root: new pages, the
  // header, the old pages and the header again.
  EXPECT_GE(longest, 7);
  EXPECT_GT(pending, 0);
}

// Crash consistency of a removal: the removal of each key in turn, cut
// after each of its writes (the greatest entry of a leaf or of an inner
// page takes the page's write and the separator's above it). Whatever was
// written, the file is sound to the checker with every other key once and
// the removed key at most once; a new open reads the same, and its next
// change, cut short in turn, leaves the same again.
TEST_F(NdxTest, ARemovalCutAfterAnyWriteLeavesEveryOtherKeyOnce) {
  testing::CountingDos faulty(dos_);
  using Entries = std::multiset<std::pair<std::string, std::uint32_t>>;
  auto entries_of = [](const IndexCheck& c) {
    Entries e;
    for (auto& x : c.entries) e.insert({x.key, x.record});
    return e;
  };
  const NdxHeader hd = NewNdxHeader(KeyType::kCharacter, 100, false, "K");
  int h = MakeFile(hd);
  for (std::uint32_t r = 1; r <= 40; ++r) {
    auto ix = OpenIndex(h);
    ASSERT_TRUE(ix->Insert(CharKey("K" + std::to_string(100 + (r * 7) % 40), 100), r).ok());
  }
  const std::vector<std::uint8_t> full = ReadAll(dos_, h);
  const IndexCheck start = CheckIndexFile(full);
  ASSERT_TRUE(start.status.ok()) << start.problem;
  ASSERT_GE(start.depth, 3);
  auto put_back = [&](const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(dos_.Seek(h, 0, platform::SeekOrigin::kStart).ok());
    ASSERT_TRUE(dos_.Write(h, bytes).ok());
    ASSERT_TRUE(TruncateAt(dos_, h, bytes.size()).ok());
  };
  const auto later = CharKey("K5", 100);
  const std::pair<std::string, std::uint32_t> later_entry{std::string(later.begin(), later.end()),
                                                          1000};
  int pending = 0;
  for (const IndexEntry& gone : start.entries) {
    const std::pair<std::string, std::uint32_t> gone_entry{gone.key, gone.record};
    Entries others = entries_of(start);
    others.erase(others.find(gone_entry));
    for (int cut = 1;; ++cut) {
      SCOPED_TRACE("removing record " + std::to_string(gone.record) + ", write " +
                   std::to_string(cut) + " cut");
      ASSERT_LT(cut, 10);
      put_back(full);
      format::Status s;
      {
        PageCache fresh;
        auto ix = NdxIndex::Open(faulty, h, fresh, 2);
        ASSERT_TRUE(ix.ok());
        faulty.FailWrite(cut);
        s = (*ix)->Remove(std::span(reinterpret_cast<const std::uint8_t*>(gone.key.data()), 100),
                          gone.record);
        faulty.FailWrite(0);
      }
      const std::vector<std::uint8_t> bytes = ReadAll(dos_, h);
      const IndexCheck check = CheckIndexFile(bytes);
      ASSERT_TRUE(check.status.ok()) << check.problem;
      Entries found = entries_of(check);
      if (s.ok()) {
        EXPECT_FALSE(check.removal_finished);
        EXPECT_EQ(found, others);
        break;
      }
      pending += check.removal_finished ? 1 : 0;
      EXPECT_LE(found.count(gone_entry), 1u);
      Entries without = found;
      without.erase(gone_entry);
      EXPECT_EQ(without, others);
      if (check.removal_finished) {
        // Opened read only: it cannot be finished on disk, and reads as
        // finished all the same.
        auto ro = dos_.Open("C:\\T.NDX", platform::Access::kRead);
        ASSERT_TRUE(ro.ok());
        PageCache fresh;
        auto ix = NdxIndex::Open(dos_, *ro, fresh, 3);
        ASSERT_TRUE(ix.ok());
        EXPECT_TRUE((*ix)->split_pending());
        EXPECT_EQ(Walk(**ix), check.entries);
        EXPECT_EQ(ReadAll(dos_, h), bytes);
        ix->reset();
        ASSERT_EQ(dos_.Close(*ro), platform::DosError::kOk);
      }

      // The next change after the crash, cut after each of its writes too.
      for (int cut2 = 1;; ++cut2) {
        SCOPED_TRACE("the next change cut at write " + std::to_string(cut2));
        ASSERT_LT(cut2, 24);
        put_back(bytes);
        format::Status s2;
        {
          // The open finishes the removal, then the change goes in.
          PageCache fresh;
          faulty.FailWrite(cut2);
          auto ix = NdxIndex::Open(faulty, h, fresh, 2);
          ASSERT_TRUE(ix.ok());
          std::vector<IndexEntry> walked = Walk(**ix);
          EXPECT_EQ(walked, check.entries);
          s2 = (*ix)->Insert(later, 1000);
          faulty.FailWrite(0);
        }
        const IndexCheck after = CheckIndexFile(ReadAll(dos_, h));
        ASSERT_TRUE(after.status.ok()) << after.problem;
        Entries got = entries_of(after);
        if (s2.ok()) {
          EXPECT_FALSE(after.removal_finished || after.split_finished);
          Entries want = found;
          want.insert(later_entry);
          EXPECT_EQ(got, want);
          break;
        }
        EXPECT_LE(got.count(later_entry), 1u);
        got.erase(later_entry);
        EXPECT_EQ(got, found);
      }
    }
  }
  // Some removals took a page's greatest entry and were cut between its
  // page and its separator.
  EXPECT_GT(pending, 0);
}

}  // namespace
}  // namespace runtime::data
