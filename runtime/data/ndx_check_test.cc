/*
 * Tests the day numbers, then runs table, index and checker against each other. A five-record
 * table is written to an in-memory DOS, its keys are taken from the raw bytes and inserted into a
 * new index, and the index file is checked and compared. Copies of the sound result are then
 * altered to provoke each report. This repeats for a character and a date field, with and without
 * UNIQUE.
 */
#include "runtime/data/ndx_check.h"

#include <gtest/gtest.h>

#include "platform/dos/memory_dos.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/key_of_record.h"
#include "runtime/data/ndx_index.h"
#include "runtime/data/test_util.h"

namespace runtime::data {
namespace {

using testing::ReadAll;

TEST(KeyOfRecord, JulianDays) {
  EXPECT_EQ(JulianDayOfText("19600101"), 2436935);
  EXPECT_EQ(JulianDayOfText("20000101"), 2451545);
  // 2000 is divisible by 400, so it has a 29 February although it is a century year.
  EXPECT_EQ(JulianDayOfText("20000229") + 1, JulianDayOfText("20000301"));
  EXPECT_EQ(JulianDayOfText("        "), kEmptyDate);
  EXPECT_EQ(JulianDayOfText("2000130X"), kEmptyDate);
}

// The checker against a table: an index built from the table's records
// matches it; one record missing, one too many, or a UNIQUE index holding
// a second record of a key are each reported.
TEST(IndexAgainstTable, FindsMissingAndExtraRecords) {
  platform::MemoryDos dos;
  const FieldSpec fields[] = {{"NAME", 'C', 8, 0}, {"BORN", 'D', 8, 0}};
  auto th = dos.Create("C:\\T.DBF");
  ASSERT_TRUE(th.ok());
  ASSERT_TRUE(DbfTable::Create(dos, *th, fields, DbfDate{2026, 1, 1}).ok());
  auto t = DbfTable::Open(dos, *th);
  ASSERT_TRUE(t.ok());
  // One byte of deletion flag and two fields of 8 bytes.
  std::vector<std::uint8_t> rec(17);
  // OTTO and ANNA come twice, as does the date 19600101, so UNIQUE has something to leave out in
  // both indexes.
  const char* kNames[] = {"OTTO", "ANNA", "OTTO", "BEA", "ANNA"};
  const char* kDates[] = {"19600101", "        ", "20260102", "19991231", "19600101"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(t->AppendBlank(rec).ok());
    PutCharField(rec, t->field(0), kNames[i]);
    PutDateField(rec, t->field(1), kDates[i]);
    ASSERT_TRUE(t->WriteRecord(static_cast<std::uint32_t>(i + 1), rec).ok());
  }
  // KeysOfTable goes by the record count in the header bytes, so the header is flushed before the
  // file is read.
  ASSERT_TRUE(t->FlushHeader(DbfDate{2026, 1, 1}).ok());
  const auto table = ReadAll(dos, *th);

  for (bool unique : {false, true}) {
    // The lower-case name exercises the upper-casing in KeysOfTable.
    for (const char* field : {"NAME", "born"}) {
      SCOPED_TRACE(std::string(field) + (unique ? " unique" : ""));
      const bool is_name = field[0] == 'N';
      NdxHeader h =
          NewNdxHeader(is_name ? KeyType::kCharacter : KeyType::kNumeric, 8, unique, field);
      auto keys = KeysOfTable(table, h, field);
      ASSERT_TRUE(keys.has_value());
      ASSERT_EQ(keys->size(), 5u);
      auto ih = dos.Create("C:\\T.NDX");
      ASSERT_TRUE(ih.ok());
      ASSERT_TRUE(NdxIndex::Create(dos, *ih, h).ok());
      // Declared before the index, and so destroyed after it: the NdxIndex destructor still
      // releases pins and drops pages in this cache.
      PageCache cache;
      auto ix = NdxIndex::Open(dos, *ih, cache, 1);
      ASSERT_TRUE(ix.ok());
      for (const IndexEntry& e : *keys) {
        ASSERT_TRUE((*ix)
                        ->Insert(std::span(reinterpret_cast<const std::uint8_t*>(e.key.data()), 8),
                                 e.record)
                        .ok());
      }
      IndexCheck check = CheckIndexFile(ReadAll(dos, *ih));
      ASSERT_TRUE(check.status.ok()) << check.problem;
      // Three distinct names; four distinct dates, the blank one included.
      EXPECT_EQ(check.entries.size(), unique ? (is_name ? 3u : 4u) : 5u);
      EXPECT_EQ(CompareWithRecords(check, *keys), "");
      IndexCheck missing = check;
      missing.entries.erase(missing.entries.begin() + 1);
      EXPECT_NE(CompareWithRecords(missing, *keys).find("missing"), std::string::npos);
      IndexCheck extra = check;
      // The table has no record 9, so this pair cannot match an expected one.
      extra.entries.push_back({extra.entries.back().key, 9});
      EXPECT_NE(CompareWithRecords(extra, *keys).find("extra"), std::string::npos);
      dos.Close(*ih);
      dos.Delete("C:\\T.NDX");
    }
  }
  NdxHeader h = NewNdxHeader(KeyType::kNumeric, 8, false, "NAME");
  EXPECT_FALSE(KeysOfTable(table, h, "NAME").has_value());  // a character field for a numeric index
  EXPECT_FALSE(KeysOfTable(table, h, "NOPE").has_value());
}

}  // namespace
}  // namespace runtime::data
